#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/non_wage_income.h"

namespace qv {

// A payments file: one header line naming the columns, then one payment a line. 姓名, 日期,
// 类别 and 收入 are needed; the rest may be left out or empty. The columns are found by their
// header, so their order is free.
inline constexpr std::string_view kNonWageCsvHeader =
    "姓名,日期,类别,项目,收入,免税收入,准予扣除的捐赠额,减免税额,备注";

// The columns a payments file may have: the ones of kNonWageCsvHeader, then who the payee is
// (as the roster writes it) and whether a labour payment goes to a student on an internship.
enum class PaymentColumn {
    Name,
    Date,
    Category,
    Project,
    Income,
    FreeIncome,
    Donation,
    Reduction,
    Note,
    DocumentType,
    DocumentNumber,
    EmployeeNumber,
    Intern,
};
inline constexpr std::size_t kPaymentColumnCount = 13;

// Our own header of a column ("姓名", "证件号码", "是否学生实习", …) and its key for a
// remembered mapping ("name", "documentNumber", "intern", …).
std::string_view paymentColumnHeader(PaymentColumn column);
std::string_view paymentColumnKey(PaymentColumn column);
// 姓名, 日期, 类别 and 收入: a file without one of them cannot be read.
bool paymentColumnRequired(PaymentColumn column);

// Which column of a file holds each of ours (0-based, -1: not in the file) and which line
// is the header (1-based, blank lines not counted).
struct PaymentColumnMapping {
    std::size_t headerLine = 1;
    std::array<int, kPaymentColumnCount> source;
    PaymentColumnMapping() { source.fill(-1); }
    int& operator[](PaymentColumn c) { return source[static_cast<std::size_t>(c)]; }
    int operator[](PaymentColumn c) const { return source[static_cast<std::size_t>(c)]; }
    bool operator==(const PaymentColumnMapping&) const = default;
};

// Our columns found by their exact header in the given header row.
PaymentColumnMapping exactPaymentColumns(const std::vector<std::string>& header,
                                         std::size_t headerLine = 1);

struct NonWageCsvRow {
    std::size_t line = 0; // as the reader counts lines: blank ones left out, 1 = the header
    std::string date;     // YYYY-MM-DD
    NonWagePayment payment;
    // Who the payee is, when the file says (trimmed as written; checkIdentity cleans them).
    std::string documentType;
    std::string documentNumber;
    std::string employeeNumber;
    // 是否学生实习 as written: none when the file has no such column or the cell is empty.
    std::optional<bool> intern;
};

struct ParsedNonWageCsv {
    std::vector<NonWageCsvRow> rows;
    std::vector<std::string> messages; // one per line left out, and for a missing column
};

// Reads a whole UTF-8 text (BOM optional). Never throws: a line that cannot be read is left
// out with a message naming it.
ParsedNonWageCsv parseNonWageCsv(std::string_view text);

// The same over rows already split into cells (row i is line i + 1, blank rows left out),
// with the columns the mapping names. A mapping without 姓名, 日期, 类别 or 收入 reads
// nothing and says which are missing.
ParsedNonWageCsv parseNonWageRows(const std::vector<std::vector<std::string>>& rows,
                                  const PaymentColumnMapping& mapping);

// 是否学生实习 as a clerk writes it: 是/否, Y/N, 1/0, √; empty is none.
std::optional<bool> parseYesNoCell(std::string_view cell, bool& valid);

} // namespace qv
