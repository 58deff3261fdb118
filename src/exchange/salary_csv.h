#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "domain/dates.h"
#include "domain/monthly_record.h"
#include "domain/workspace.h"

namespace qv {

// ---------------------------------------------------------------------------------------
// Columns

// 姓名, 月份, the original amount fields of kAmountFields in their order, 工资单个税扣缴 and
// 年终奖 (the 26 columns of every file the first versions wrote), then the added amount fields
// in their order. The columns themselves are one table in salary_csv.cpp that the reader, the
// writer and the workbook walk; name and month come first because the reader needs them
// before the rest.
inline constexpr std::size_t kSalaryCsvColumnCount = kAmountFieldCount + 4;
inline constexpr std::size_t kNameColumn = 0;
inline constexpr std::size_t kMonthColumn = 1;

// Header texts in file order (0-based column index).
const std::array<std::string_view, kSalaryCsvColumnCount>& salaryCsvHeaders();
// The field a column stands for: "name", "month", a key of kAmountFields,
// "payrollTaxWithheld" or "bonus"; empty past the last column.
std::string_view salaryCsvColumnKey(std::size_t column);
// The column of a field key ("salary", "bonus", …); kSalaryCsvColumnCount for none.
std::size_t salaryCsvColumnOf(std::string_view key);
// What a line writes in an amount column for this month of an employee's year: none for an
// empty cell (no payslip tax entered, the bonus outside January) and for name and month.
std::optional<double> salaryCsvCellAmount(std::size_t column, int month,
                                          const MonthlyRecord& record, double bonus);
// Spellings people type for the 企业(职业)年金 column that the reader accepts as well.
inline constexpr std::array<std::string_view, 2> kEnterpriseAnnuityExtraHeaders = {
    "企业职业年金", "企业（职业）年金"};

// An optional column after ours: "是" on a month marked as paid after leaving (离职后补发),
// empty otherwise. Written only when some month of the file is marked, so that every other
// file keeps the columns it had; readers that do not know it pass it over, and
// without it an import keeps the marks already stored.
inline constexpr std::string_view kPaidAfterLeavingHeader = "离职后补发";
inline constexpr std::string_view kPaidAfterLeavingMark = "是";

// Optional columns of who each employee is, after all the others: written only when some
// employee has an identity, read by their headers wherever they stand (a leading * as the
// withholding client's templates mark required columns is passed over). When a sheet gives
// 证件号码 or 工号, its rows are an employee's by them rather than by name.
struct SalaryCsvIdentityColumn {
    std::string_view header;
    std::string EmployeeIdentity::*field;
};
inline constexpr std::size_t kIdentityColumnCount = 8;
const std::array<SalaryCsvIdentityColumn, kIdentityColumnCount>& salaryCsvIdentityColumns();
// The identity column a header names (工号, 证件号码, *证件号码, 国籍(地区) …), or
// kIdentityColumnCount.
std::size_t identityColumnOfHeader(std::string_view header);

// Index of an amount field key ("salary", "enterpriseAnnuity", …) within kAmountFields,
// or kAmountFieldCount when there is no such field.
std::size_t amountFieldIndex(std::string_view key);

// ---------------------------------------------------------------------------------------
// Records as read from a file

// One month as a file gives it: every amount either read or not given (nullopt), so that
// an import lays only what the file holds over what is stored. Kept as plain values plus a
// mask of given fields: a large import holds one of these per line, and optionals would
// nearly double that memory.
class PartialMonthlyRecord {
public:
    // index: position in kAmountFields; out of range reads as not given.
    std::optional<double> amount(std::size_t index) const;
    // key: field name such as "salary"; an unknown key reads as not given.
    std::optional<double> amount(std::string_view key) const;
    void setAmount(std::size_t index, std::optional<double> value);
    // False (and nothing set) for an unknown key.
    bool setAmount(std::string_view key, std::optional<double> value);

    std::optional<double> payrollTaxWithheld() const { return slot(kPayrollSlot); }
    void setPayrollTaxWithheld(std::optional<double> value) { setSlot(kPayrollSlot, value); }

    // Whether the month is marked as paid after leaving; none when the file has no such
    // column.
    std::optional<bool> paidAfterLeaving() const {
        return (m_given >> kMarkGivenBit) & 1u
                   ? std::optional<bool>(((m_given >> kMarkValueBit) & 1u) != 0)
                   : std::nullopt;
    }
    void setPaidAfterLeaving(std::optional<bool> value) {
        m_given &= ~((1u << kMarkGivenBit) | (1u << kMarkValueBit));
        if (value)
            m_given |= (1u << kMarkGivenBit) | (*value ? 1u << kMarkValueBit : 0u);
    }

    bool givesNothing() const { return m_given == 0; }
    // Slots that are not given always hold 0, so plain member comparison is right.
    bool operator==(const PartialMonthlyRecord&) const = default;

private:
    static constexpr std::size_t kPayrollSlot = kAmountFieldCount;
    static constexpr unsigned kMarkGivenBit = 30;
    static constexpr unsigned kMarkValueBit = 31;
    std::optional<double> slot(std::size_t i) const {
        return (m_given >> i) & 1u ? std::optional<double>(m_values[i]) : std::nullopt;
    }
    void setSlot(std::size_t i, std::optional<double> value) {
        m_values[i] = value.value_or(0);
        m_given = value ? (m_given | (1u << i)) : (m_given & ~(1u << i));
    }

    std::array<double, kAmountFieldCount + 1> m_values{};
    std::uint32_t m_given = 0;
    static_assert(kAmountFieldCount + 1 <= kMarkGivenBit, "one bit of m_given per slot");
};

// Given amounts replace the existing ones; payrollTaxWithheld is only ever replaced by a
// finite value (raised to at least 0), never cleared; a given mark of back pay replaces the
// stored one.
MonthlyRecord mergePartialRecord(const MonthlyRecord& existing,
                                 const PartialMonthlyRecord& partial);

struct ParsedSalaryRow {
    std::string name;
    int month = 1; // 1–12
    PartialMonthlyRecord data;
    std::optional<double> bonus;
    bool bonusProvided = false;
    // The line it was read from, as the reader counts them (for messages). Not part of what
    // the row says, so rows of the same data compare equal wherever they stood.
    std::size_t line = 0;
    // Who the row is about, when the sheet has identity columns and the line gives a
    // 证件号码 or 工号 (checked by checkIdentity); shared by the rows of one person.
    std::shared_ptr<const EmployeeIdentity> identity{};
    bool operator==(const ParsedSalaryRow& o) const {
        return name == o.name && month == o.month && data == o.data && bonus == o.bonus &&
               bonusProvided == o.bonusProvided &&
               (identity == o.identity || (identity && o.identity && *identity == *o.identity));
    }
};

// Whose row it is: the 证件号码 when given, else the 工号, else the name. Rows of one key
// are one person's months; two people of one name with different numbers are two keys.
std::string salaryRowKey(std::string_view name, const EmployeeIdentity* identity);

// Two people of one name in one file: the reader cannot tell whose month is whose, so it
// takes none of that name's rows. runs: the first and last line of each set of months.
std::string namesakeLinesMessage(std::string_view name,
                                 const std::vector<std::pair<std::size_t, std::size_t>>& runs);

struct ParsedSalaryCsv {
    std::vector<ParsedSalaryRow> rows;
    std::vector<std::string> messages; // texts for the user, in line order
    std::size_t skippedRows = 0;       // lines with data that were not taken
    // The first line named neither 姓名 nor 月份 as the program writes them: a payroll sheet
    // of its own making, which can still be read through a SalaryColumnMapping.
    bool foreignHeader = false;
};

// Which column of someone else's payroll sheet feeds which column of ours. Lines are
// counted as the reader counts them (blank lines left out, 1 = the first).
struct SalaryColumnMapping {
    // For each of our columns (salaryCsvHeaders() order) the 0-based column of the file, or
    // -1 for "不导入". The month column is ignored while fixedMonth is set.
    std::array<int, kSalaryCsvColumnCount> source;
    // The same for the identity columns (salaryCsvIdentityColumns() order).
    std::array<int, kIdentityColumnCount> identitySource;
    // The line holding the file's own headers; lines up to it (titles) are passed over.
    std::size_t headerLine = 1;
    // One month for every line: payroll sheets usually hold one month each.
    std::optional<int> fixedMonth;

    SalaryColumnMapping() {
        source.fill(-1);
        identitySource.fill(-1);
    }
    bool operator==(const SalaryColumnMapping&) const = default;
};

// One row of a workbook sheet: its cells in column order (empty views for empty cells)
// and the columns whose cell holds a formula error such as #DIV/0!.
struct SheetRow {
    std::span<const std::string_view> cells;
    std::span<const std::size_t> errorColumns;
};

// The letters a spreadsheet names a column by: 0 → "A", 25 → "Z", 26 → "AA".
std::string spreadsheetColumnLetters(std::size_t index);

// Excel keeps at most this many characters in a cell; a longer one comes from no
// spreadsheet and is refused rather than taken as a name.
inline constexpr std::size_t kMaxCellChars = 32767;
// More than kMaxCellChars characters (UTF-8).
bool exceedsMaxCellChars(std::string_view cell);

// The refusal of a text line beyond limits::kMaxLineBytes.
std::string lineTooLongMessage();

// Reads a whole file (UTF-8, BOM optional). Never throws: faults are reported per line.
// A name whose rows give one month twice with different figures belongs to two people (or
// to a sheet nobody can read one way): none of its rows is kept, and a message names the
// lines of each set of months.
ParsedSalaryCsv parseSalaryCsv(std::string_view text);

// The same reading, fed piece by piece in file order, so that a file of any size is never
// held whole: a piece may end anywhere, even inside a line or between CR and LF. Only the
// line being read is buffered.
class SalaryCsvReader {
public:
    // Without a mapping the first line is read as the program's own header row.
    explicit SalaryCsvReader(const SalaryColumnMapping* mapping = nullptr);
    ~SalaryCsvReader();
    SalaryCsvReader(const SalaryCsvReader&) = delete;
    SalaryCsvReader& operator=(const SalaryCsvReader&) = delete;

    // UTF-8 text. Fields are separated by commas, or by tabs when the first line that has
    // either holds tabs and no comma (Excel's "Unicode text").
    void feed(std::string_view bytes);
    // One row of a workbook, read by the same rules as one line of text. Not mixed with feed.
    void feedRow(const SheetRow& row);
    // After the last piece: what parseSalaryCsv gives for the whole text. Call once.
    ParsedSalaryCsv finish();
    // The file as a whole is already refused (a line or a count beyond the readers'
    // limits, a cell no spreadsheet holds): feeding more changes nothing.
    bool failed() const;

private:
    struct State;
    std::unique_ptr<State> m;
};

struct SalaryImportEntry {
    std::string name;
    // The person's identity as the sheet gives it; none when it gives neither number.
    std::shared_ptr<const EmployeeIdentity> identity;
    std::map<int, PartialMonthlyRecord> months; // month 1–12 → that month's partial record
    std::optional<double> bonus;
    // The first and last line of the file that gave the name (0 when not read from a file).
    std::size_t firstLine = 0;
    std::size_t lastLine = 0;
};

// Rows grouped by employee name, names in order of first appearance in the file.
class SalaryImport {
public:
    // The entry of a name, created (no months, no bonus) at the first call for it.
    SalaryImportEntry& entryFor(std::string_view name);
    // The same under a salaryRowKey, which for a row with an identity is not its name.
    SalaryImportEntry& entryForKey(const std::string& key, std::string_view name);
    // The entry of the name (rows without a number), else the first of the people of the name.
    const SalaryImportEntry* find(std::string_view name) const;
    const std::vector<SalaryImportEntry>& byEmployeeName() const { return m_entries; }
    std::size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }

private:
    std::vector<SalaryImportEntry> m_entries;
    std::unordered_map<std::string, std::size_t> m_indexByName;
};

// A later row for the same name and month replaces the earlier one as a whole.
SalaryImport groupImportRowsByName(const std::vector<ParsedSalaryRow>& rows);

// ---------------------------------------------------------------------------------------
// Writing

struct SalaryExportEntry {
    std::string name;
    YearRecords records; // index 0 = January; missing months are written as empty records
    double bonus = 0;
    EmployeeIdentity identity{}; // written in the identity columns when not the default
};

// BOM, header row, twelve rows per entry; every line ends with LF.
std::string buildSalaryCsv(const std::vector<SalaryExportEntry>& entries);

// Every employee (or only the one with onlyEmployeeId; none when it is unknown) ordered by
// name, with its twelve records (emptyYear when absent or malformed) and bonus (0 when none).
std::vector<SalaryExportEntry>
collectExportEntries(const std::vector<Employee>& employees,
                     const std::map<std::string, YearRecords>& monthlyRecords,
                     const std::map<std::string, double>& bonusRecords,
                     std::optional<std::string_view> onlyEmployeeId = std::nullopt);

// The sample January of the template offered when the roster is empty.
MonthlyRecord sampleMonthlyRecord();
// Names are trimmed and empty ones dropped; with none left the template holds 示例员工.
std::string buildSalaryTemplate(const std::vector<std::string>& names);

// A part of a file name: the text (the unit's name, "单位" when none or empty) with every
// character Windows refuses in file names replaced by "_". Every exported file is named
// from such parts.
std::string fileNameUnitPart(std::optional<std::string_view> unitName);
// File names. The clock is the caller's: today / currentYear stand in for a missing year.
std::string salaryExportFileName(std::optional<std::string_view> unitName, std::optional<int> year,
                                 const DateParts& today);
std::string salaryTemplateFileName(std::optional<std::string_view> unitName,
                                   std::optional<int> year, int currentYear);

// ---------------------------------------------------------------------------------------
// Format helpers

// Quotes a field that holds a double quote, comma, CR or LF; anything else is unchanged.
std::string csvField(std::string_view value);
void appendCsvField(std::string& out, std::string_view value);

// Lines of a file after dropping one leading BOM, with CR LF and lone CR read as LF, and
// without empty or whitespace-only lines. The views point into text.
std::vector<std::string_view> splitCsvLines(std::string_view text);

// Fields of one line: quotes switch quoting on and off, "" inside quotes is one quote,
// commas outside quotes separate; every field is trimmed.
std::vector<std::string> splitCsvLine(std::string_view line);

// The first maxRows lines of a text as the reader sees them (same blank-line rule, same
// choice of comma or tab), each split into trimmed fields; row i is line i + 1.
std::vector<std::vector<std::string>> splitCsvRows(std::string_view text, std::size_t maxRows);

struct CsvAmount {
    enum class Status { Given, NotGiven, Invalid, Negative, TooLarge };
    Status status = Status::NotGiven;
    double value = 0; // only for Given: non-negative, rounded to whole fen in decimal
};
inline constexpr std::string_view kCsvAmountInvalidReason = "金额须为非负数字，留空则保留原值";

// Empty → not given; thousands separators, ¥/￥ and 元 are ignored; anything but a finite
// decimal number is invalid, a number below zero negative; above kAmountCeilingFen it is too
// large. The
// digits are rounded to fen as written (36000.005 → 36000.01), never through a double.
CsvAmount parseCsvAmount(std::string_view cell);
// 3, 03, 3月, 3月份 → 3; a year first (2025-03, 2025/3/1, 2025年3月, what a date cell of a
// workbook reads as) gives the month after it; nullopt unless the month is 1–12.
std::optional<int> parseCsvMonth(std::string_view cell);

} // namespace qv
