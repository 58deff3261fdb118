#include "exchange/non_wage_csv.h"

#include <array>
#include <optional>

#include "domain/dates.h"
#include "exchange/input_limits.h"
#include "exchange/salary_csv.h"

namespace qv {

namespace {

enum Column { Name, Date, Category, Project, Income, FreeIncome, Donation, Reduction, Note, Count };
constexpr std::array<std::string_view, Count> kHeaders{
    "姓名", "日期", "类别", "项目", "收入", "免税收入", "准予扣除的捐赠额", "减免税额", "备注"};
constexpr std::array<bool, Count> kRequired{true,  true,  true,  false, true,
                                            false, false, false, false};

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

} // namespace

ParsedNonWageCsv parseNonWageCsv(std::string_view text) {
    ParsedNonWageCsv result;
    const auto rows = splitCsvRows(text, limits::kMaxTextLines);
    if (rows.empty()) {
        result.messages.push_back("文件为空，缺少表头：" + std::string(kNonWageCsvHeader));
        return result;
    }
    std::array<std::optional<std::size_t>, Count> columnOf{};
    for (std::size_t c = 0; c < rows.front().size(); ++c) {
        for (std::size_t k = 0; k < kHeaders.size(); ++k) {
            if (rows.front()[c] == kHeaders[k] && !columnOf[k])
                columnOf[k] = c;
        }
    }
    std::string missing;
    for (std::size_t k = 0; k < kHeaders.size(); ++k) {
        if (kRequired[k] && !columnOf[k])
            missing += (missing.empty() ? "" : "、") + std::string(kHeaders[k]);
    }
    if (!missing.empty()) {
        result.messages.push_back("表头缺少列：" + missing + "（表头应为 " +
                                  std::string(kNonWageCsvHeader) + "）");
        return result;
    }
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const std::vector<std::string>& cells = rows[i];
        const std::size_t line = i + 1;
        const auto cell = [&](Column k) -> std::string_view {
            const auto c = columnOf[k];
            return c && *c < cells.size() ? std::string_view(cells[*c]) : std::string_view();
        };
        NonWageCsvRow row;
        row.line = line;
        NonWagePayment& p = row.payment;
        p.payee = std::string(cell(Name));
        if (p.payee.empty()) {
            result.messages.push_back(lineMessage(line, "姓名为空，已跳过"));
            continue;
        }
        const auto date = readPaymentDate(cell(Date));
        if (!date) {
            result.messages.push_back(lineMessage(line, "日期无效：" + std::string(cell(Date)) +
                                                            "（须为 YYYY-MM-DD），已跳过"));
            continue;
        }
        row.date = formatIsoDate(date);
        p.year = date->year;
        p.month = date->month;
        const auto category = nonWageCategoryFromLabel(cell(Category));
        if (!category) {
            result.messages.push_back(lineMessage(
                line, "类别无效：" + std::string(cell(Category)) +
                          "（须为 劳务报酬所得、稿酬所得 或 特许权使用费所得），已跳过"));
            continue;
        }
        p.category = *category;
        p.project = std::string(cell(Project));
        p.note = std::string(cell(Note));
        bool ok = true;
        const auto amount = [&](Column k, Fen& into) {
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
                result.messages.push_back(lineMessage(line, std::string(kHeaders[k]) + "“" +
                                                                std::string(cell(k)) + "”" + why +
                                                                "，已跳过"));
            }
        };
        amount(Income, p.income);
        amount(FreeIncome, p.freeIncome);
        amount(Donation, p.donation);
        amount(Reduction, p.taxReduction);
        if (ok)
            result.rows.push_back(std::move(row));
    }
    return result;
}

} // namespace qv
