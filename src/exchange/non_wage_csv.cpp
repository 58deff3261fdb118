#include "exchange/non_wage_csv.h"

#include <array>
#include <optional>

#include "domain/dates.h"
#include "domain/employee_name.h"
#include "domain/text_util.h"
#include "exchange/input_limits.h"
#include "exchange/salary_csv.h"

namespace qv {

namespace {

constexpr std::array<std::string_view, kPaymentColumnCount> kHeaders{
    "姓名",     "日期", "类别",     "项目",     "收入", "免税收入",    "准予扣除的捐赠额",
    "减免税额", "备注", "证件类型", "证件号码", "工号", "是否学生实习"};
constexpr std::array<std::string_view, kPaymentColumnCount> kKeys{
    "name",           "date",           "category",     "project", "income",
    "freeIncome",     "donation",       "taxReduction", "note",    "documentType",
    "documentNumber", "employeeNumber", "intern"};

std::string lineMessage(std::size_t line, std::string_view what) {
    return "第 " + std::to_string(line) + " 行：" + std::string(what);
}

// The date reader of hire and leave dates brings a day or month out of range back inside it;
// a payment's date decides its month, so a slip such as 2026-13-01 is refused instead. The
// first three runs of digits must be the date read.
std::optional<DateParts> readPaymentDate(std::string_view cell) {
    const auto date = parseDateText(cell);
    if (!date)
        return std::nullopt;
    std::array<long long, 3> numbers{};
    std::size_t found = 0;
    for (std::size_t i = 0; i < cell.size() && found < numbers.size();) {
        if (cell[i] < '0' || cell[i] > '9') {
            ++i;
            continue;
        }
        long long v = 0;
        for (; i < cell.size() && cell[i] >= '0' && cell[i] <= '9'; ++i)
            v = v > 100000 ? v : v * 10 + (cell[i] - '0');
        numbers[found++] = v;
    }
    if (found != numbers.size() || numbers[0] != date->year || numbers[1] != date->month ||
        numbers[2] != date->day)
        return std::nullopt;
    return date;
}

// The category as a label names it, or as the withholding client's 所得项目 of a labour
// payment does (its template written back in).
std::optional<NonWageCategory> readCategory(std::string_view cell) {
    if (const auto category = nonWageCategoryFromLabel(cell))
        return category;
    for (const std::string_view item :
         {"一般劳务报酬所得", "其他连续劳务报酬", "其他非连续劳务报酬"}) {
        if (cell == item)
            return NonWageCategory::Labour;
    }
    return std::nullopt;
}

} // namespace

std::string_view paymentColumnHeader(PaymentColumn column) {
    return kHeaders[static_cast<std::size_t>(column)];
}

std::string_view paymentColumnKey(PaymentColumn column) {
    return kKeys[static_cast<std::size_t>(column)];
}

bool paymentColumnRequired(PaymentColumn column) {
    return column == PaymentColumn::Name || column == PaymentColumn::Date ||
           column == PaymentColumn::Category || column == PaymentColumn::Income;
}

PaymentColumnMapping exactPaymentColumns(const std::vector<std::string>& header,
                                         std::size_t headerLine) {
    PaymentColumnMapping mapping;
    mapping.headerLine = headerLine;
    for (std::size_t c = 0; c < header.size(); ++c) {
        for (std::size_t k = 0; k < kHeaders.size(); ++k) {
            if (header[c] == kHeaders[k] && mapping.source[k] < 0)
                mapping.source[k] = static_cast<int>(c);
        }
    }
    return mapping;
}

std::optional<bool> parseYesNoCell(std::string_view cell, bool& valid) {
    valid = true;
    cell = trimUnicode(cell);
    if (cell.empty())
        return std::nullopt;
    for (const std::string_view yes :
         {"是", "Y", "y", "YES", "Yes", "yes", "1", "√", "TRUE", "true", "True"}) {
        if (cell == yes)
            return true;
    }
    for (const std::string_view no :
         {"否", "N", "n", "NO", "No", "no", "0", "×", "FALSE", "false", "False"}) {
        if (cell == no)
            return false;
    }
    valid = false;
    return std::nullopt;
}

ParsedNonWageCsv parseNonWageCsv(std::string_view text) {
    const auto rows = splitCsvRows(text, limits::kMaxTextLines);
    if (rows.empty()) {
        ParsedNonWageCsv result;
        result.messages.push_back("文件为空，缺少表头：" + std::string(kNonWageCsvHeader));
        return result;
    }
    return parseNonWageRows(rows, exactPaymentColumns(rows.front()));
}

ParsedNonWageCsv parseNonWageRows(const std::vector<std::vector<std::string>>& rows,
                                  const PaymentColumnMapping& mapping) {
    ParsedNonWageCsv result;
    std::string missing;
    for (std::size_t k = 0; k < kPaymentColumnCount; ++k) {
        if (paymentColumnRequired(static_cast<PaymentColumn>(k)) && mapping.source[k] < 0)
            missing += (missing.empty() ? "" : "、") + std::string(kHeaders[k]);
    }
    if (!missing.empty()) {
        result.messages.push_back("表头缺少列：" + missing + "（表头应为 " +
                                  std::string(kNonWageCsvHeader) + "）");
        return result;
    }
    const std::size_t headerRow = mapping.headerLine > 0 ? mapping.headerLine - 1 : 0;
    for (std::size_t i = headerRow + 1; i < rows.size(); ++i) {
        const std::vector<std::string>& cells = rows[i];
        const std::size_t line = i + 1;
        const auto cell = [&](PaymentColumn k) -> std::string_view {
            const int c = mapping[k];
            return c >= 0 && static_cast<std::size_t>(c) < cells.size()
                       ? trimUnicode(cells[static_cast<std::size_t>(c)])
                       : std::string_view();
        };
        NonWageCsvRow row;
        row.line = line;
        NonWagePayment& p = row.payment;
        // The roster's own rule for a name, so a payee created from this line is one the
        // program could have typed in.
        const CheckedName name = checkEmployeeName(cell(PaymentColumn::Name));
        if (name.fault) {
            result.messages.push_back(
                lineMessage(line, nameFaultMessage(*name.fault) + "，已跳过"));
            continue;
        }
        p.payee = name.name;
        if (p.payee.empty()) {
            result.messages.push_back(lineMessage(line, "姓名为空，已跳过"));
            continue;
        }
        const auto date = readPaymentDate(cell(PaymentColumn::Date));
        if (!date) {
            result.messages.push_back(lineMessage(line, "日期无效：" +
                                                            std::string(cell(PaymentColumn::Date)) +
                                                            "（须为 YYYY-MM-DD），已跳过"));
            continue;
        }
        row.date = formatIsoDate(date);
        p.year = date->year;
        p.month = date->month;
        const auto category = readCategory(cell(PaymentColumn::Category));
        if (!category) {
            result.messages.push_back(lineMessage(
                line, "类别无效：" + std::string(cell(PaymentColumn::Category)) +
                          "（须为 劳务报酬所得、稿酬所得 或 特许权使用费所得），已跳过"));
            continue;
        }
        p.category = *category;
        p.project = std::string(cell(PaymentColumn::Project));
        p.note = std::string(cell(PaymentColumn::Note));
        row.documentType = std::string(cell(PaymentColumn::DocumentType));
        row.documentNumber = std::string(cell(PaymentColumn::DocumentNumber));
        row.employeeNumber = std::string(cell(PaymentColumn::EmployeeNumber));
        bool ok = true;
        const auto amount = [&](PaymentColumn k, Fen& into) {
            const CsvAmount a = parseCsvAmount(cell(k));
            if (a.status == CsvAmount::Status::Given) {
                into = toFen(a.value);
            } else if (a.status == CsvAmount::Status::NotGiven) {
                into = 0;
            } else if (ok) {
                ok = false;
                const char* why = a.status == CsvAmount::Status::Negative   ? "为负数"
                                  : a.status == CsvAmount::Status::TooLarge ? "超出上限"
                                                                            : "不是数字";
                result.messages.push_back(lineMessage(line, std::string(paymentColumnHeader(k)) +
                                                                "“" + std::string(cell(k)) + "”" +
                                                                why + "，已跳过"));
            }
        };
        amount(PaymentColumn::Income, p.income);
        amount(PaymentColumn::FreeIncome, p.freeIncome);
        amount(PaymentColumn::Donation, p.donation);
        amount(PaymentColumn::Reduction, p.taxReduction);
        if (!ok)
            continue;
        bool valid = true;
        row.intern = parseYesNoCell(cell(PaymentColumn::Intern), valid);
        if (!valid) {
            result.messages.push_back(
                lineMessage(line, "是否学生实习“" + std::string(cell(PaymentColumn::Intern)) +
                                      "”无法识别（须为 是 或 否），已跳过"));
            continue;
        }
        result.rows.push_back(std::move(row));
    }
    return result;
}

} // namespace qv
