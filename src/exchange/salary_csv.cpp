#include "exchange/salary_csv.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "domain/employee_name.h"
#include "domain/money.h"
#include "domain/text_util.h"
#include "exchange/input_limits.h"
#include "exchange/name_order.h"

namespace qv {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Removed from amount cells before reading: thousands separators and the currency marks
// people keep when they copy figures out of a payslip.
constexpr std::string_view kFullWidthYen = "\xEF\xBF\xA5"; // ￥ U+FFE5
constexpr std::string_view kYen = "\xC2\xA5";              // ¥ U+00A5
constexpr std::string_view kYuan = "\xE5\x85\x83";         // 元 U+5143

constexpr std::string_view kMonthSuffix = "月";

bool isAsciiBlank(unsigned char c) {
    return c == ' ' || (c >= 0x09 && c <= 0x0d);
}

// Nearly every cell starts and ends with a printable ASCII character or a Chinese one that
// is no space; only the rest needs the full Unicode trim.
std::string_view trimCell(std::string_view s) {
    if (s.empty())
        return s;
    const auto first = static_cast<unsigned char>(s.front());
    const auto last = static_cast<unsigned char>(s.back());
    const bool plainEnds =
        first < 0x80 && !isAsciiBlank(first) && last < 0x80 && !isAsciiBlank(last);
    return plainEnds ? s : trimUnicode(s);
}

// Calls onLine(view) for every line that survives the blank-line rule, in order.
template <typename OnLine> void forEachCsvLine(std::string_view text, OnLine&& onLine) {
    if (text.starts_with(kBom))
        text.remove_prefix(kBom.size());
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        const char* q = p;
        while (q < end && *q != '\n' && *q != '\r')
            ++q;
        const std::string_view line(p, static_cast<std::size_t>(q - p));
        if (!trimCell(line).empty())
            onLine(line);
        if (q < end && *q == '\r' && q + 1 < end && q[1] == '\n')
            ++q;
        p = q + 1;
    }
}

// Splits one line into trimmed field views. Field text is unescaped into scratch, which is
// sized to the line first (fields never grow), so the views stay valid until the next call.
// Returns false when the line ends inside quotes.
bool splitFieldsInto(std::string_view line, std::string& scratch,
                     std::vector<std::string_view>& fields, char delimiter = ',') {
    fields.clear();
    if (scratch.size() < line.size())
        scratch.resize(line.size());
    char* const base = scratch.data();
    char* out = base;
    char* fieldStart = base;
    bool quoted = false;
    const std::size_t n = line.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char c = line[i];
        if (quoted) {
            if (c == '"') {
                if (i + 1 < n && line[i + 1] == '"') {
                    *out++ = '"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                *out++ = c;
            }
        } else if (c == delimiter) {
            fields.push_back(
                trimCell(std::string_view(fieldStart, static_cast<std::size_t>(out - fieldStart))));
            fieldStart = out;
        } else if (c == '"') {
            quoted = true;
        } else {
            *out++ = c;
        }
    }
    fields.push_back(
        trimCell(std::string_view(fieldStart, static_cast<std::size_t>(out - fieldStart))));
    return !quoted;
}

// Comma separated, or tab separated (Excel's "Unicode text") when the first line that has
// either holds tabs and no comma. 0 stays undecided.
void decideDelimiter(std::string_view line, char& delimiter) {
    if (delimiter != 0)
        return;
    const bool tab = line.find('\t') != std::string_view::npos;
    const bool comma = line.find(',') != std::string_view::npos;
    if (tab || comma)
        delimiter = tab && !comma ? '\t' : ',';
}

bool containsAmountDecoration(std::string_view s) {
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        // ',' or the lead byte of ¥ (C2), ￥ (EF) or 元 (E5).
        if (c == ',' || c == 0xC2 || c == 0xEF || c == 0xE5)
            return true;
    }
    return false;
}

std::string withoutAmountDecoration(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const std::string_view rest = s.substr(i);
        if (rest.front() == ',') {
            ++i;
        } else if (rest.starts_with(kYen)) {
            i += kYen.size();
        } else if (rest.starts_with(kFullWidthYen)) {
            i += kFullWidthYen.size();
        } else if (rest.starts_with(kYuan)) {
            i += kYuan.size();
        } else {
            out.push_back(s[i]);
            ++i;
        }
    }
    return out;
}

// Shortest plain decimal text of an amount; whole numbers take the integer path, which is
// what nearly every cell of a payroll file holds.
void appendAmount(std::string& out, double value) {
    if (value == 0) {
        out.push_back('0');
        return;
    }
    if (std::fabs(value) < 1e15 && value == std::trunc(value)) {
        char buf[24];
        const auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(value));
        if (ec == std::errc()) {
            out.append(buf, ptr);
            return;
        }
    }
    out += shortestNumber(value);
}

void appendInt(std::string& out, long long value) {
    char buf[24];
    const auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, value);
    if (ec == std::errc())
        out.append(buf, ptr);
}

// "2025-03", "2025/3/1", "2025.3", "2025年3月" → the text after the year; anything else as it
// is. Four digits cannot be a month, so nothing that read as one before changes.
std::string_view withoutLeadingYear(std::string_view s) {
    if (s.size() < 5 ||
        !std::all_of(s.begin(), s.begin() + 4, [](char c) { return c >= '0' && c <= '9'; }))
        return s;
    std::string_view rest = s.substr(4);
    constexpr std::string_view kYearMark = "年";
    if (rest.starts_with(kYearMark))
        return rest.substr(kYearMark.size());
    if (rest.front() == '-' || rest.front() == '/' || rest.front() == '.')
        return rest.substr(1);
    return s;
}

// A cell quoted in a message: its first characters are enough to find it.
std::string shortCellText(std::string_view cell) {
    constexpr std::size_t kShown = 16;
    std::size_t chars = 0;
    for (std::size_t i = 0; i < cell.size(); ++i) {
        if ((static_cast<unsigned char>(cell[i]) & 0xC0) != 0x80 && chars++ == kShown)
            return std::string(cell.substr(0, i)) + "…";
    }
    return std::string(cell);
}

std::string lineMessage(std::size_t lineNumber, std::string_view name, std::string_view what) {
    std::string m = "第 ";
    appendInt(m, static_cast<long long>(lineNumber));
    m += " 行（";
    m += name;
    m += "）：";
    m += what;
    return m;
}

// ---------------------------------------------------------------------------------------
// The columns

// What the reader fills from one line's amount cells.
struct ReadRow {
    PartialMonthlyRecord& data;
    std::optional<double>& bonus;
};
// What one line of an employee's year holds.
struct WriteRow {
    int month;
    const MonthlyRecord& record;
    double bonus;
};

struct SalaryCsvColumn {
    std::string_view key; // the record's field, "name", "month" or "bonus"
    std::string_view header;
    // Stores a given amount; null for name and month, which the reader takes first.
    void (*read)(ReadRow& row, double value);
    // The amount of the cell, none for an empty one; null for name and month.
    std::optional<double> (*amount)(const WriteRow& row);
};

template <std::size_t I> void readAmountColumn(ReadRow& row, double value) {
    row.data.setAmount(I, value);
}
template <std::size_t I> std::optional<double> amountOfColumn(const WriteRow& row) {
    return kAmountFields[I].get(row.record);
}
template <std::size_t I> constexpr SalaryCsvColumn amountColumn() {
    return {kAmountFields[I].key, kAmountFields[I].label, &readAmountColumn<I>, &amountOfColumn<I>};
}

// The amount fields in column order: the original ones in table order, then the added ones.
constexpr std::size_t kOriginalFieldCount = static_cast<std::size_t>(
    std::count_if(kAmountFields.begin(), kAmountFields.end(),
                  [](const AmountField& f) { return f.origin == FieldOrigin::Original; }));
constexpr std::array<std::size_t, kAmountFieldCount> kFieldOfAmountColumn = [] {
    std::array<std::size_t, kAmountFieldCount> order{};
    std::size_t n = 0;
    for (const FieldOrigin origin : {FieldOrigin::Original, FieldOrigin::Added}) {
        for (std::size_t i = 0; i < kAmountFieldCount; ++i) {
            if (kAmountFields[i].origin == origin)
                order[n++] = i;
        }
    }
    return order;
}();

// 姓名 and 月份, the original amounts, 工资单个税扣缴 and 年终奖 are the columns every file of the
// program has had; the added amounts follow them.
template <std::size_t... J, std::size_t... K>
constexpr std::array<SalaryCsvColumn, kSalaryCsvColumnCount>
makeColumns(std::index_sequence<J...>, std::index_sequence<K...>) {
    return {{
        {"name", "姓名", nullptr, nullptr},
        {"month", "月份", nullptr, nullptr},
        amountColumn<kFieldOfAmountColumn[J]>()...,
        {"payrollTaxWithheld", "工资单个税扣缴",
         [](ReadRow& r, double v) { r.data.setPayrollTaxWithheld(v); },
         [](const WriteRow& r) -> std::optional<double> {
             // An empty cell: nothing was entered, which is not 0.
             const std::optional<double>& tax = r.record.payrollTaxWithheld;
             return tax && std::isfinite(*tax) ? tax : std::nullopt;
         }},
        // One amount per employee and year: written in January, read from any month.
        {"bonus", "年终奖", [](ReadRow& r, double v) { r.bonus = v; },
         [](const WriteRow& r) {
             return r.month == 1 ? std::optional<double>(r.bonus) : std::nullopt;
         }},
        amountColumn<kFieldOfAmountColumn[kOriginalFieldCount + K]>()...,
    }};
}

constexpr std::array<SalaryCsvColumn, kSalaryCsvColumnCount> kColumns =
    makeColumns(std::make_index_sequence<kOriginalFieldCount>{},
                std::make_index_sequence<kAmountFieldCount - kOriginalFieldCount>{});

// The columns of the files written before any field was added stay where they were.
static_assert(kColumns[kNameColumn].header == "姓名" && kColumns[kMonthColumn].header == "月份");
static_assert(kColumns[kOriginalFieldCount + 2].key == "payrollTaxWithheld" &&
              kColumns[kOriginalFieldCount + 3].key == "bonus");
// GCC's UBSan build keeps null checks on function addresses, which then no longer compare
// in a constant expression; the ordinary builds check the table for it.
#ifndef QUORVANE_SANITIZE
static_assert([] {
    for (std::size_t c = 0; c < kColumns.size(); ++c) {
        const bool required = c == kNameColumn || c == kMonthColumn;
        if ((kColumns[c].amount == nullptr) != required ||
            (kColumns[c].read == nullptr) != required)
            return false;
    }
    return true;
}());
#endif

std::size_t enterpriseAnnuityColumn() {
    static const std::size_t column = salaryCsvColumnOf("enterpriseAnnuity");
    return column;
}

// Column of a header cell, or kSalaryCsvColumnCount when the text names no column.
std::size_t columnOfHeader(std::string_view text) {
    const auto& headers = salaryCsvHeaders();
    for (std::size_t c = 0; c < headers.size(); ++c) {
        if (headers[c] == text)
            return c;
    }
    for (std::string_view extra : kEnterpriseAnnuityExtraHeaders) {
        if (extra == text)
            return enterpriseAnnuityColumn();
    }
    return kSalaryCsvColumnCount;
}

} // namespace

// ---------------------------------------------------------------------------------------

const std::array<SalaryCsvIdentityColumn, kIdentityColumnCount>& salaryCsvIdentityColumns() {
    // The withholding client's own headers, so that its person sheet reads as it is.
    static constexpr std::array<SalaryCsvIdentityColumn, kIdentityColumnCount> columns{{
        {"工号", &EmployeeIdentity::employeeNumber},
        {"证件类型", &EmployeeIdentity::documentType},
        {"证件号码", &EmployeeIdentity::documentNumber},
        {"国籍（地区）", &EmployeeIdentity::nationality},
        {"性别", &EmployeeIdentity::gender},
        {"出生日期", &EmployeeIdentity::birthDate},
        {"手机号码", &EmployeeIdentity::mobile},
        {"任职受雇从业类型", &EmployeeIdentity::employmentType},
    }};
    return columns;
}

std::size_t identityColumnOfHeader(std::string_view header) {
    header = trimCell(header);
    while (header.starts_with("*") || header.starts_with("＊")) {
        header.remove_prefix(header.starts_with("*") ? 1 : std::string_view("＊").size());
        header = trimCell(header);
    }
    if (header == "国籍(地区)" || header == "国籍")
        return 3;
    const auto& columns = salaryCsvIdentityColumns();
    for (std::size_t k = 0; k < columns.size(); ++k) {
        if (columns[k].header == header)
            return k;
    }
    return kIdentityColumnCount;
}

std::string salaryRowKey(std::string_view name, const EmployeeIdentity* identity) {
    // Control characters never reach a kept name, so these keys cannot meet a name's.
    if (identity != nullptr && !identity->documentNumber.empty())
        return "\x01" + documentNumberKey(identity->documentNumber);
    if (identity != nullptr && !identity->employeeNumber.empty())
        return "\x02" + identity->employeeNumber;
    return std::string(name);
}

const std::array<std::string_view, kSalaryCsvColumnCount>& salaryCsvHeaders() {
    static constexpr auto headers = [] {
        std::array<std::string_view, kSalaryCsvColumnCount> h{};
        for (std::size_t c = 0; c < h.size(); ++c)
            h[c] = kColumns[c].header;
        return h;
    }();
    return headers;
}

std::string spreadsheetColumnLetters(std::size_t index) {
    std::string letters;
    for (std::size_t n = index + 1; n > 0; n = (n - 1) / 26)
        letters.insert(letters.begin(), static_cast<char>('A' + (n - 1) % 26));
    return letters;
}

bool exceedsMaxCellChars(std::string_view cell) {
    // Only a long cell is counted; nearly every cell stops at the size test.
    return cell.size() > kMaxCellChars &&
           static_cast<std::size_t>(std::count_if(cell.begin(), cell.end(), [](char c) {
               return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
           })) > kMaxCellChars;
}

std::string_view salaryCsvColumnKey(std::size_t column) {
    return column < kColumns.size() ? kColumns[column].key : std::string_view();
}

std::size_t salaryCsvColumnOf(std::string_view key) {
    for (std::size_t c = 0; c < kColumns.size(); ++c) {
        if (kColumns[c].key == key)
            return c;
    }
    return kSalaryCsvColumnCount;
}

std::optional<double> salaryCsvCellAmount(std::size_t column, int month,
                                          const MonthlyRecord& record, double bonus) {
    if (column >= kColumns.size() || kColumns[column].amount == nullptr)
        return std::nullopt;
    return kColumns[column].amount(WriteRow{month, record, bonus});
}

std::size_t amountFieldIndex(std::string_view key) {
    for (std::size_t i = 0; i < kAmountFields.size(); ++i) {
        if (kAmountFields[i].key == key)
            return i;
    }
    return kAmountFieldCount;
}

std::optional<double> PartialMonthlyRecord::amount(std::size_t index) const {
    return index < kAmountFieldCount ? slot(index) : std::nullopt;
}

std::optional<double> PartialMonthlyRecord::amount(std::string_view key) const {
    return amount(amountFieldIndex(key));
}

void PartialMonthlyRecord::setAmount(std::size_t index, std::optional<double> value) {
    if (index < kAmountFieldCount)
        setSlot(index, value);
}

bool PartialMonthlyRecord::setAmount(std::string_view key, std::optional<double> value) {
    const std::size_t index = amountFieldIndex(key);
    if (index >= kAmountFieldCount)
        return false;
    setSlot(index, value);
    return true;
}

MonthlyRecord mergePartialRecord(const MonthlyRecord& existing,
                                 const PartialMonthlyRecord& partial) {
    MonthlyRecord merged = copyMonthlyRecord(existing);
    for (std::size_t i = 0; i < kAmountFields.size(); ++i) {
        if (const std::optional<double> v = partial.amount(i))
            kAmountFields[i].ref(merged) = *v;
    }
    // An import never clears an entered payslip tax: only a real value replaces it.
    const std::optional<double> payroll = partial.payrollTaxWithheld();
    if (payroll && std::isfinite(*payroll))
        merged.payrollTaxWithheld = std::max(0.0, *payroll);
    if (const std::optional<bool> mark = partial.paidAfterLeaving())
        merged.paidAfterLeaving = *mark;
    return merged;
}

// ---------------------------------------------------------------------------------------
// Format helpers

void appendCsvField(std::string& out, std::string_view value) {
    if (value.find_first_of("\",\r\n") == std::string_view::npos) {
        out += value;
        return;
    }
    out.push_back('"');
    for (const char c : value) {
        if (c == '"')
            out.push_back('"');
        out.push_back(c);
    }
    out.push_back('"');
}

std::string csvField(std::string_view value) {
    std::string out;
    appendCsvField(out, value);
    return out;
}

std::vector<std::string_view> splitCsvLines(std::string_view text) {
    std::vector<std::string_view> lines;
    forEachCsvLine(text, [&lines](std::string_view line) { lines.push_back(line); });
    return lines;
}

std::vector<std::string> splitCsvLine(std::string_view line) {
    std::string scratch;
    std::vector<std::string_view> views;
    splitFieldsInto(line, scratch, views);
    return std::vector<std::string>(views.begin(), views.end());
}

std::vector<std::vector<std::string>> splitCsvRows(std::string_view text, std::size_t maxRows) {
    std::vector<std::vector<std::string>> rows;
    std::string scratch;
    std::vector<std::string_view> fields;
    char delimiter = 0;
    forEachCsvLine(text, [&](std::string_view line) {
        if (rows.size() >= maxRows)
            return;
        decideDelimiter(line, delimiter);
        splitFieldsInto(line, scratch, fields, delimiter == 0 ? ',' : delimiter);
        rows.emplace_back(fields.begin(), fields.end());
    });
    return rows;
}

CsvAmount parseCsvAmount(std::string_view cell) {
    cell = trimCell(cell);
    if (cell.empty())
        return {CsvAmount::Status::NotGiven, 0};
    AmountText read;
    if (containsAmountDecoration(cell)) {
        const std::string cleaned = withoutAmountDecoration(cell);
        read = readAmountText(trimUnicode(cleaned));
    } else {
        read = readAmountText(cell);
    }
    // -0 reads as 0; anything below it is refused rather than raised, so that a sign typo
    // does not silently become a zero wage.
    if (read.status == AmountText::Status::Invalid)
        return {CsvAmount::Status::Invalid, 0};
    if (read.negative)
        return {CsvAmount::Status::Negative, 0};
    if (read.status == AmountText::Status::TooLarge)
        return {CsvAmount::Status::TooLarge, 0};
    return {CsvAmount::Status::Given, fromFen(read.fen)};
}

std::optional<int> parseCsvMonth(std::string_view cell) {
    std::string_view s = trimUnicode(cell);
    if (s.empty())
        return std::nullopt;
    if (s.ends_with(kMonthSuffix))
        s.remove_suffix(kMonthSuffix.size());
    s = withoutLeadingYear(s);
    const std::optional<long long> v = leadingInteger(s);
    if (!v || *v < 1 || *v > kMonthsPerYear)
        return std::nullopt;
    return static_cast<int>(*v);
}

// ---------------------------------------------------------------------------------------
// Reading

namespace {

std::string tooManyLinesMessage() {
    return "文件超过 " + groupedDigits(limits::kMaxTextLines) +
           " 行，超出一个单位全年工资明细的上限；未导入任何数据";
}

std::string tooManyEmployeesMessage() {
    return "文件中的员工超过 " + groupedDigits(limits::kMaxEmployeesPerUnit) +
           " 人，超出一个单位的上限；未导入任何数据";
}

} // namespace

std::string lineTooLongMessage() {
    return "文件中有一行超过 " + std::to_string(limits::kMaxLineBytes >> 20) +
           " MB，不是工资表的内容；未导入任何数据";
}

struct SalaryCsvReader::State {
    ParsedSalaryCsv result;
    std::string scratch;
    std::vector<std::string_view> fields;

    // Position of each column in the file, or -1 when absent.
    std::array<long, kSalaryCsvColumnCount> position;
    std::array<long, kIdentityColumnCount> identityPosition;
    bool anyIdentityColumn() const {
        return std::any_of(identityPosition.begin(), identityPosition.end(),
                           [](long p) { return p >= 0; });
    }
    // The identity of the previous row, shared with this one when they agree.
    std::shared_ptr<const EmployeeIdentity> lastIdentity;
    long paidAfterLeavingPosition = -1; // the optional 离职后补发 column
    // Set by a mapping: the header line is someone else's and only passed over.
    bool mapped = false;
    std::size_t headerLine = 1;
    std::optional<int> fixedMonth;
    // ',' or '\t', decided by the first line that holds either; 0 until then.
    char delimiter = 0;
    // A fault of the file as a whole found after its first lines: no row is kept.
    std::optional<std::string> fileFault;

    struct BonusSeen {
        double last = 0;
        bool inconsistent = false;
    };
    std::unordered_map<std::string, BonusSeen> bonusByName;
    bool anyInconsistent = false;
    // Everyone the file names so far: more than a unit can hold is no import.
    std::unordered_set<std::string> names;

    // Drops the rows of every name that gives a month twice with different figures, saying
    // which lines they are.
    static void refuseNamesakes(ParsedSalaryCsv& result);

    std::size_t lineNumber = 0;
    bool headerMissing = false;
    std::vector<std::string> sheetHeader; // the cells of the header line

    // "C 列「应发工资」": the column of the sheet that feeds our column c, by its letter and
    // the header the sheet gives it (ours when its cell is empty).
    std::string sheetColumnLabel(std::size_t c) const;
    // A "累计…" column chosen for an amount: the year so far, which taken as the month's
    // value would count the earlier months again. The sheet is refused with the reason.
    void refuseYearToDateColumns();

    // Splitting the byte stream into lines.
    std::string pending;       // the start of a line whose end has not arrived yet
    bool atFileStart = true;   // the next complete line is the file's first: it may carry a BOM
    bool skipLineFeed = false; // the last piece ended with CR: an LF first in the next one pairs

    void takePhysicalLine(std::string_view line);
    // A line longer than any payroll sheet has: the rest of the file is not read.
    void lineTooLong() {
        if (!fileFault)
            fileFault = lineTooLongMessage();
        std::string().swap(pending);
        result.rows.clear();
        lineNumber = std::max<std::size_t>(lineNumber, 1);
    }
    void readLine(std::string_view line);
    void readFields(bool balanced, std::span<const std::size_t> errorColumns);
};

void SalaryCsvReader::State::takePhysicalLine(std::string_view line) {
    if (atFileStart) {
        atFileStart = false;
        if (line.starts_with(kBom))
            line.remove_prefix(kBom.size());
    }
    if (!trimCell(line).empty())
        readLine(line);
}

void SalaryCsvReader::State::readLine(std::string_view line) {
    decideDelimiter(line, delimiter);
    const bool balanced = splitFieldsInto(line, scratch, fields, delimiter == 0 ? ',' : delimiter);
    readFields(balanced, {});
}

void SalaryCsvReader::State::readFields(bool balanced, std::span<const std::size_t> errorColumns) {
    ++lineNumber;
    if (headerMissing || fileFault)
        return;
    if (lineNumber > limits::kMaxTextLines) {
        fileFault = tooManyLinesMessage();
        return;
    }
    if (lineNumber < headerLine)
        return;
    if (lineNumber == headerLine) {
        // Messages name the sheet's own header, as the clerk sees it.
        sheetHeader.assign(fields.begin(), fields.end());
        if (mapped) {
            refuseYearToDateColumns();
            return;
        }
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const std::size_t c = columnOfHeader(fields[i]);
            if (c < kSalaryCsvColumnCount)
                position[c] = static_cast<long>(i); // a repeated header: the later wins
            else if (fields[i] == kPaidAfterLeavingHeader)
                paidAfterLeavingPosition = static_cast<long>(i);
            else if (const std::size_t k = identityColumnOfHeader(fields[i]);
                     k < kIdentityColumnCount)
                identityPosition[k] = static_cast<long>(i);
        }
        headerMissing = position[kNameColumn] < 0 || position[kMonthColumn] < 0;
        return;
    }
    // No spreadsheet holds such a cell: whatever it is, it is not a payroll sheet, and a
    // name of megabytes must not reach the roster.
    for (const std::string_view f : fields) {
        if (exceedsMaxCellChars(f)) {
            std::string message = "第 ";
            appendInt(message, static_cast<long long>(lineNumber));
            message += " 行有一个超过 32767 个字符的单元格，不是工资表的内容；未导入任何数据";
            fileFault = std::move(message);
            return;
        }
    }
    // A formula that failed leaves no figure to take; guessing one would put a wrong wage
    // into the year, so the whole sheet waits until the formula is fixed.
    for (const std::size_t e : errorColumns) {
        for (std::size_t c = 0; c < kSalaryCsvColumnCount; ++c) {
            if (position[c] != static_cast<long>(e) || (c == kMonthColumn && fixedMonth))
                continue;
            std::string message = "第 ";
            appendInt(message, static_cast<long long>(lineNumber));
            message += " 行 ";
            message += sheetColumnLabel(c);
            message += "是公式错误值";
            if (e < fields.size() && !fields[e].empty()) {
                message += "（";
                message += fields[e];
                message += "）";
            }
            message += "，请在表格软件中改正公式后再导入；未导入任何数据";
            fileFault = std::move(message);
            return;
        }
    }
    // A quote left open swallows the rest of the line into one cell: whatever the columns
    // then hold is not what the line meant.
    if (!balanced) {
        std::string message = "第 ";
        appendInt(message, static_cast<long long>(lineNumber));
        message += " 行：引号不成对，已跳过该行";
        ++result.skippedRows;
        result.messages.push_back(std::move(message));
        return;
    }
    if (std::all_of(fields.begin(), fields.end(), [](std::string_view f) { return f.empty(); }))
        return;
    const auto cell = [&](std::size_t column) -> std::string_view {
        const long p = position[column];
        return p >= 0 && static_cast<std::size_t>(p) < fields.size() ? fields[p]
                                                                     : std::string_view();
    };

    // The roster's one rule for names: invisible characters go, a name that would break
    // lines and files or disguise itself is refused with its line.
    const CheckedName checkedName = checkEmployeeName(cell(kNameColumn));
    if (checkedName.fault) {
        std::string message = "第 ";
        appendInt(message, static_cast<long long>(lineNumber));
        message += " 行：";
        message += nameFaultMessage(*checkedName.fault);
        message += "，已跳过";
        result.messages.push_back(std::move(message));
        return;
    }
    const std::string_view name = checkedName.name;
    if (name.empty()) {
        std::string message = "第 ";
        appendInt(message, static_cast<long long>(lineNumber));
        message += " 行：姓名为空，已跳过";
        ++result.skippedRows;
        result.messages.push_back(std::move(message));
        return;
    }
    const std::optional<int> month = fixedMonth ? fixedMonth : parseCsvMonth(cell(kMonthColumn));
    if (!month) {
        ++result.skippedRows;
        result.messages.push_back(lineMessage(lineNumber, name, "月份无效，已跳过"));
        return;
    }

    PartialMonthlyRecord data;
    std::optional<double> bonus;
    ReadRow target{data, bonus};
    for (std::size_t c = 0; c < kColumns.size(); ++c) {
        const SalaryCsvColumn& column = kColumns[c];
        if (column.read == nullptr || position[c] < 0)
            continue;
        const CsvAmount a = parseCsvAmount(cell(c));
        if (a.status == CsvAmount::Status::Invalid || a.status == CsvAmount::Status::Negative ||
            a.status == CsvAmount::Status::TooLarge) {
            std::string what = sheetColumnLabel(c);
            what += a.status == CsvAmount::Status::Invalid    ? "不是数字"
                    : a.status == CsvAmount::Status::Negative ? "为负数"
                                                              : "超出范围";
            what += "（";
            what += shortCellText(cell(c));
            what += "），已跳过该行";
            ++result.skippedRows;
            result.messages.push_back(lineMessage(lineNumber, name, what));
            return;
        }
        if (a.status == CsvAmount::Status::Given)
            column.read(target, a.value);
    }

    if (paidAfterLeavingPosition >= 0) {
        const std::string_view mark =
            static_cast<std::size_t>(paidAfterLeavingPosition) < fields.size()
                ? fields[static_cast<std::size_t>(paidAfterLeavingPosition)]
                : std::string_view();
        if (!mark.empty() && mark != kPaidAfterLeavingMark && mark != "否") {
            std::string what = "“离职后补发”应为“是”、“否”或留空（";
            what += shortCellText(mark);
            what += "），已跳过该行";
            result.messages.push_back(lineMessage(lineNumber, name, what));
            return;
        }
        data.setPaidAfterLeaving(mark == kPaidAfterLeavingMark);
    }

    std::shared_ptr<const EmployeeIdentity> identity;
    if (anyIdentityColumn()) {
        EmployeeIdentity given;
        bool anyGiven = false;
        for (std::size_t k = 0; k < kIdentityColumnCount; ++k) {
            const long p = identityPosition[k];
            const std::string_view value = p >= 0 && static_cast<std::size_t>(p) < fields.size()
                                               ? fields[static_cast<std::size_t>(p)]
                                               : std::string_view();
            if (!value.empty()) {
                given.*salaryCsvIdentityColumns()[k].field = std::string(value);
                anyGiven = true;
            }
        }
        if (anyGiven) {
            IdentityCheck checked = checkIdentity(given);
            // A faulty number cannot say who the row is; the name still can (and the
            // namesake rule then guards it), so the wages are not lost over a typo.
            if (!checked.fault.empty()) {
                result.messages.push_back(
                    lineMessage(lineNumber, name, checked.fault + "，该行按姓名对应员工"));
            } else if (!checked.identity.documentNumber.empty() ||
                       !checked.identity.employeeNumber.empty()) {
                // (Without either number there is nothing to know the person by: the row is
                // the name's, as without the columns.)
                if (lastIdentity && *lastIdentity == checked.identity) {
                    identity = lastIdentity;
                } else {
                    identity =
                        std::make_shared<const EmployeeIdentity>(std::move(checked.identity));
                    lastIdentity = identity;
                }
            }
        }
    }
    const std::string key = salaryRowKey(name, identity.get());

    if (names.size() >= limits::kMaxEmployeesPerUnit && !names.contains(key)) {
        fileFault = tooManyEmployeesMessage();
        result.rows.clear();
        return;
    }
    // Moved in whole: aggregate construction in place is not portable to every compiler
    // we build with.
    result.rows.emplace_back(ParsedSalaryRow{std::string(name), *month, data, bonus,
                                             bonus.has_value(), lineNumber, identity});
    names.insert(key);

    if (bonus) {
        // Compared with the amount given most recently for the person, which this line's
        // amount then becomes.
        const auto [it, inserted] = bonusByName.try_emplace(key, BonusSeen{*bonus});
        if (!inserted) {
            if (it->second.last != *bonus) {
                result.messages.push_back(lineMessage(lineNumber, name,
                                                      "年终奖金额不一致，已跳过该员工全部记录；"
                                                      "请只在一行填写全年奖金，其余留空"));
                it->second.inconsistent = true;
                anyInconsistent = true;
            }
            it->second.last = *bonus;
        }
    }
}

std::string SalaryCsvReader::State::sheetColumnLabel(std::size_t c) const {
    std::string out;
    const long p = position[c];
    if (p >= 0) {
        out = spreadsheetColumnLetters(static_cast<std::size_t>(p));
        out += " 列";
    }
    const std::string_view own = p >= 0 && static_cast<std::size_t>(p) < sheetHeader.size()
                                     ? std::string_view(sheetHeader[p])
                                     : std::string_view();
    out += "「";
    out += own.empty() ? kColumns[c].header : own;
    out += "」";
    return out;
}

void SalaryCsvReader::State::refuseYearToDateColumns() {
    for (std::size_t c = 0; c < kColumns.size(); ++c) {
        const long p = position[c];
        if (kColumns[c].read == nullptr || p < 0 ||
            static_cast<std::size_t>(p) >= sheetHeader.size())
            continue;
        std::string_view h = trimCell(sheetHeader[static_cast<std::size_t>(p)]);
        while (h.starts_with("*") || h.starts_with("＊"))
            h = trimCell(h.substr(h.starts_with("*") ? 1 : std::string_view("＊").size()));
        if (!h.starts_with("累计"))
            continue;
        std::string message = sheetColumnLabel(c);
        message += "是本年累计数，不是当月数：作为「";
        message += kColumns[c].header;
        message += "」导入会把以前月份再算一次。请改选当月数的列，或选「不导入」；未导入任何数据";
        fileFault = std::move(message);
        return;
    }
}

void SalaryCsvReader::State::refuseNamesakes(ParsedSalaryCsv& result) {
    struct Seen {
        std::array<std::int32_t, kMonthsPerYear> rowOfMonth; // in the current run; -1 none
        std::vector<std::pair<std::size_t, std::size_t>> runs;
        bool conflict = false;
    };
    std::unordered_map<std::string, Seen> byName; // by salaryRowKey
    bool any = false;
    for (std::size_t i = 0; i < result.rows.size(); ++i) {
        const ParsedSalaryRow& row = result.rows[i];
        auto [it, inserted] = byName.try_emplace(salaryRowKey(row.name, row.identity.get()));
        Seen& seen = it->second;
        const auto m = static_cast<std::size_t>(row.month - 1);
        if (inserted || seen.rowOfMonth[m] >= 0) {
            if (!inserted) {
                // The same figures twice (a sheet pasted twice) say nothing new.
                const ParsedSalaryRow& earlier =
                    result.rows[static_cast<std::size_t>(seen.rowOfMonth[m])];
                if (!(earlier == row)) {
                    seen.conflict = true;
                    any = true;
                }
            }
            seen.rowOfMonth.fill(-1);
            seen.runs.emplace_back(row.line, row.line);
        }
        seen.rowOfMonth[m] = static_cast<std::int32_t>(i);
        seen.runs.back().second = row.line;
    }
    if (!any)
        return;
    std::vector<std::pair<std::size_t, std::string>> refused; // first line, message
    std::unordered_set<std::string> names;                    // the keys refused
    std::unordered_map<std::size_t, std::string_view> nameOfLine;
    for (const ParsedSalaryRow& row : result.rows)
        nameOfLine.emplace(row.line, row.name);
    for (const auto& [key, seen] : byName) {
        if (!seen.conflict)
            continue;
        refused.emplace_back(
            seen.runs.front().first,
            namesakeLinesMessage(nameOfLine.at(seen.runs.front().first), seen.runs));
        names.emplace(key);
    }
    byName.clear();
    std::sort(refused.begin(), refused.end());
    for (auto& [line, message] : refused)
        result.messages.push_back(std::move(message));
    result.skippedRows += std::erase_if(result.rows, [&names](const ParsedSalaryRow& row) {
        return names.contains(salaryRowKey(row.name, row.identity.get()));
    });
}

std::string namesakeLinesMessage(std::string_view name,
                                 const std::vector<std::pair<std::size_t, std::size_t>>& runs) {
    std::string m;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (i > 0)
            m += i + 1 == runs.size() ? "与" : "、";
        m += "第 ";
        appendInt(m, static_cast<long long>(runs[i].first));
        if (runs[i].second != runs[i].first) {
            m += "–";
            appendInt(m, static_cast<long long>(runs[i].second));
        }
        m += " 行";
    }
    m += "同为「";
    m += name;
    m += "」，无法区分，已跳过；请在文件中加入工号或证件号码列";
    return m;
}

SalaryCsvReader::SalaryCsvReader(const SalaryColumnMapping* mapping)
    : m(std::make_unique<State>()) {
    m->fields.reserve(kSalaryCsvColumnCount);
    m->position.fill(-1);
    m->identityPosition.fill(-1);
    if (mapping) {
        for (std::size_t k = 0; k < kIdentityColumnCount; ++k)
            m->identityPosition[k] = mapping->identitySource[k];
        m->mapped = true;
        m->headerLine = std::max<std::size_t>(mapping->headerLine, 1);
        m->fixedMonth = mapping->fixedMonth;
        for (std::size_t c = 0; c < kSalaryCsvColumnCount; ++c)
            m->position[c] = mapping->source[c];
        // Without a name there is nothing to match; without a month nothing to place.
        m->headerMissing =
            m->position[kNameColumn] < 0 || (!m->fixedMonth && m->position[kMonthColumn] < 0);
    }
}

void SalaryCsvReader::feedRow(const SheetRow& row) {
    if (m->fileFault)
        return;
    // A row without any text is a blank line: not counted, as in a text file.
    if (std::all_of(row.cells.begin(), row.cells.end(),
                    [](std::string_view c) { return trimCell(c).empty(); }) &&
        row.errorColumns.empty())
        return;
    m->fields.clear();
    for (const std::string_view c : row.cells)
        m->fields.push_back(trimCell(c));
    m->readFields(true, row.errorColumns);
}

SalaryCsvReader::~SalaryCsvReader() = default;

bool SalaryCsvReader::failed() const {
    return m->fileFault.has_value();
}

void SalaryCsvReader::feed(std::string_view bytes) {
    if (m->fileFault)
        return;
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    if (m->skipLineFeed && p < end) {
        m->skipLineFeed = false;
        if (*p == '\n')
            ++p;
    }
    while (p < end) {
        const char* q = p;
        while (q < end && *q != '\n' && *q != '\r')
            ++q;
        if (q == end) {
            m->pending.append(p, end);
            if (m->pending.size() > limits::kMaxLineBytes)
                m->lineTooLong();
            return;
        }
        const std::string_view piece(p, static_cast<std::size_t>(q - p));
        if (m->pending.empty()) {
            m->takePhysicalLine(piece);
        } else {
            m->pending.append(piece);
            m->takePhysicalLine(m->pending);
            m->pending.clear();
        }
        if (*q == '\r') {
            if (q + 1 < end) {
                if (q[1] == '\n')
                    ++q;
            } else {
                m->skipLineFeed = true;
            }
        }
        p = q + 1;
    }
}

ParsedSalaryCsv SalaryCsvReader::finish() {
    if (!m->pending.empty()) {
        m->takePhysicalLine(m->pending);
        m->pending.clear();
    }
    ParsedSalaryCsv result = std::move(m->result);
    if (m->lineNumber == 0) {
        result.messages.emplace_back("文件为空");
        return result;
    }
    if (m->headerMissing) {
        result.rows.clear();
        result.messages.clear();
        result.messages.emplace_back("缺少必要列：姓名、月份");
        result.foreignHeader = !m->mapped;
        return result;
    }
    if (m->fileFault) {
        result.rows.clear();
        result.messages.assign(1, std::move(*m->fileFault));
        return result;
    }
    State::refuseNamesakes(result);
    if (m->anyInconsistent) {
        const auto& seen = m->bonusByName;
        result.skippedRows += std::erase_if(result.rows, [&seen](const ParsedSalaryRow& row) {
            const auto it = seen.find(salaryRowKey(row.name, row.identity.get()));
            return it != seen.end() && it->second.inconsistent;
        });
    }
    return result;
}

ParsedSalaryCsv parseSalaryCsv(std::string_view text) {
    SalaryCsvReader reader;
    reader.feed(text);
    return reader.finish();
}

SalaryImportEntry& SalaryImport::entryFor(std::string_view name) {
    return entryForKey(std::string(name), name);
}

SalaryImportEntry& SalaryImport::entryForKey(const std::string& key, std::string_view name) {
    const auto [it, inserted] = m_indexByName.try_emplace(key, m_entries.size());
    if (inserted) {
        SalaryImportEntry& entry = m_entries.emplace_back();
        entry.name.assign(name);
        return entry;
    }
    return m_entries[it->second];
}

const SalaryImportEntry* SalaryImport::find(std::string_view name) const {
    if (const auto it = m_indexByName.find(std::string(name)); it != m_indexByName.end())
        return &m_entries[it->second];
    // The entries of people known by a number are not indexed by their name.
    for (const SalaryImportEntry& entry : m_entries) {
        if (entry.name == name)
            return &entry;
    }
    return nullptr;
}

SalaryImport groupImportRowsByName(const std::vector<ParsedSalaryRow>& rows) {
    SalaryImport import;
    SalaryImportEntry* entry = nullptr;
    for (const ParsedSalaryRow& row : rows) {
        // A file lists an employee's months one after another: skip the lookup then. The
        // pointer is renewed before any other entry is created, so it never dangles.
        if (!entry || entry->name != row.name || entry->identity != row.identity) {
            entry = &import.entryForKey(salaryRowKey(row.name, row.identity.get()), row.name);
            if (row.identity && !entry->identity)
                entry->identity = row.identity;
        }
        entry->months.insert_or_assign(row.month, row.data);
        if (entry->firstLine == 0)
            entry->firstLine = row.line;
        entry->lastLine = std::max(entry->lastLine, row.line);
        if (row.bonusProvided && row.bonus)
            entry->bonus = row.bonus;
    }
    return import;
}

// ---------------------------------------------------------------------------------------
// Writing

std::string buildSalaryCsv(const std::vector<SalaryExportEntry>& entries) {
    const MonthlyRecord empty = emptyMonthlyRecord();

    std::string out;
    // Mostly small whole amounts: about 64 bytes per row plus the name.
    std::size_t estimate = 512;
    for (const SalaryExportEntry& e : entries)
        estimate += kMonthsPerYear * (e.name.size() + 72);
    out.reserve(estimate);

    const bool anyMarked = std::any_of(entries.begin(), entries.end(), [](const auto& e) {
        return std::any_of(e.records.begin(), e.records.end(),
                           [](const MonthlyRecord& r) { return r.paidAfterLeaving; });
    });
    const bool anyIdentity = std::any_of(entries.begin(), entries.end(), [](const auto& e) {
        return !isDefaultIdentity(e.identity);
    });

    out += kBom;
    for (std::size_t c = 0; c < kColumns.size(); ++c) {
        if (c > 0)
            out.push_back(',');
        appendCsvField(out, kColumns[c].header);
    }
    if (anyMarked) {
        out.push_back(',');
        out += kPaidAfterLeavingHeader;
    }
    if (anyIdentity) {
        for (const SalaryCsvIdentityColumn& column : salaryCsvIdentityColumns()) {
            out.push_back(',');
            appendCsvField(out, column.header);
        }
    }
    out.push_back('\n');

    std::string name;
    for (const SalaryExportEntry& e : entries) {
        name.clear();
        appendCsvField(name, e.name);
        for (int m = 1; m <= kMonthsPerYear; ++m) {
            const std::size_t i = static_cast<std::size_t>(m - 1);
            const WriteRow row{m, i < e.records.size() ? e.records[i] : empty, e.bonus};
            out += name;
            out.push_back(',');
            appendInt(out, m);
            for (std::size_t c = kMonthColumn + 1; c < kColumns.size(); ++c) {
                out.push_back(',');
                if (const std::optional<double> v = kColumns[c].amount(row))
                    appendAmount(out, *v);
            }
            if (anyMarked) {
                out.push_back(',');
                if (row.record.paidAfterLeaving)
                    out += kPaidAfterLeavingMark;
            }
            if (anyIdentity) {
                // An employee without one leaves the cells empty, which reads as no identity.
                const bool has = !isDefaultIdentity(e.identity);
                for (const SalaryCsvIdentityColumn& column : salaryCsvIdentityColumns()) {
                    out.push_back(',');
                    if (has)
                        appendCsvField(out, e.identity.*column.field);
                }
            }
            out.push_back('\n');
        }
    }
    return out;
}

std::vector<SalaryExportEntry>
collectExportEntries(const std::vector<Employee>& employees,
                     const std::map<std::string, YearRecords>& monthlyRecords,
                     const std::map<std::string, double>& bonusRecords,
                     std::optional<std::string_view> onlyEmployeeId) {
    std::vector<const Employee*> chosen;
    chosen.reserve(onlyEmployeeId ? 1 : employees.size());
    for (const Employee& e : employees) {
        if (!onlyEmployeeId || e.id == *onlyEmployeeId)
            chosen.push_back(&e);
    }
    stableSortByName(chosen, [](const Employee* e) -> std::string_view { return e->name; });

    std::vector<SalaryExportEntry> entries;
    entries.reserve(chosen.size());
    for (const Employee* e : chosen) {
        SalaryExportEntry& entry = entries.emplace_back();
        entry.name = e->name;
        entry.identity = e->identity;
        const auto r = monthlyRecords.find(e->id);
        if (r != monthlyRecords.end() && r->second.size() == kMonthsPerYear)
            entry.records = r->second;
        else
            entry.records = emptyYear();
        const auto b = bonusRecords.find(e->id);
        entry.bonus = b != bonusRecords.end() ? b->second : 0;
    }
    return entries;
}

MonthlyRecord sampleMonthlyRecord() {
    MonthlyRecord r = emptyMonthlyRecord();
    r.salary = 10000;
    r.social.pension = 800;
    r.social.medical = 200;
    r.social.unemployment = 50;
    r.social.housingFund = 1200;
    r.specialAddl.childEducation = 1000;
    return r;
}

std::string buildSalaryTemplate(const std::vector<std::string>& names) {
    std::vector<SalaryExportEntry> entries;
    for (const std::string& raw : names) {
        const std::string_view name = trimUnicode(raw);
        if (name.empty())
            continue;
        entries.push_back({std::string(name), emptyYear(), 0});
    }
    if (entries.empty()) {
        YearRecords year = emptyYear();
        year[0] = sampleMonthlyRecord();
        entries.push_back({"示例员工", std::move(year), 0});
    }
    return buildSalaryCsv(entries);
}

// Characters that Windows refuses in file names become "_".
std::string fileNameUnitPart(std::optional<std::string_view> unitName) {
    const std::string_view unit = unitName && !unitName->empty() ? *unitName : "单位";
    std::string out(unit);
    constexpr std::string_view forbidden = "\\/:*?\"<>|";
    for (char& c : out) {
        if (forbidden.find(c) != std::string_view::npos)
            c = '_';
    }
    return out;
}

std::string salaryExportFileName(std::optional<std::string_view> unitName, std::optional<int> year,
                                 const DateParts& today) {
    std::string out = "月度工资_";
    out += fileNameUnitPart(unitName);
    out.push_back('_');
    appendInt(out, year.value_or(today.year));
    out.push_back('_');
    char date[16];
    const int n =
        std::snprintf(date, sizeof date, "%04d%02d%02d", today.year, today.month, today.day);
    out.append(date, n > 0 ? static_cast<std::size_t>(n) : 0);
    out += ".csv";
    return out;
}

std::string salaryTemplateFileName(std::optional<std::string_view> unitName,
                                   std::optional<int> year, int currentYear) {
    std::string out = "月度工资导入模板_";
    out += fileNameUnitPart(unitName);
    out.push_back('_');
    appendInt(out, year.value_or(currentYear));
    out += ".csv";
    return out;
}

} // namespace qv
