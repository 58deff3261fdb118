#pragma once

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

struct NonWageCsvRow {
    std::size_t line = 0; // as the reader counts lines: blank ones left out, 1 = the header
    std::string date;     // YYYY-MM-DD
    NonWagePayment payment;
};

struct ParsedNonWageCsv {
    std::vector<NonWageCsvRow> rows;
    std::vector<std::string> messages; // one per line left out, and for a missing column
};

// Reads a whole UTF-8 text (BOM optional). Never throws: a line that cannot be read is left
// out with a message naming it.
ParsedNonWageCsv parseNonWageCsv(std::string_view text);

} // namespace qv
