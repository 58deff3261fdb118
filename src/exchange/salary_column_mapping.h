#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "exchange/salary_csv.h"

namespace qv {

// Rows of a sheet as the preview gives them (row i is line i + 1 of the reader).
using PreviewRows = std::vector<std::vector<std::string>>;

// A mapping guessed from a payroll sheet's own header row: the header is the first of the
// opening rows with the most filled cells (a title above it has one), each header matched
// against our column names and the names payroll sheets commonly use (应发工资 → income,
// 养老保险 → pension, 代扣个税 → payslip tax, …). Without a month column the month named in
// a title ("2025年3月工资表") is taken for the whole file.
SalaryColumnMapping suggestColumnMapping(const PreviewRows& rows);

// The month a title names ("2025年3月工资表", "三月" does not count), if any.
std::optional<int> monthInTitle(std::string_view text);

// A header of a year-to-date column ("累计收入额", "累计专项附加扣除"): the year so far,
// not the month.
bool isYearToDateHeader(std::string_view header);

// A header as the suggestions compare it: spaces dropped, full-width parentheses made plain,
// a unit such as "(元)" at the end and the templates' star ("*姓名") dropped.
std::string normalizeColumnHeader(std::string_view header);

// The column (of our columns) a header text of someone else's sheet suggests, or none. A
// header with the official templates' star ("*姓名") reads as the same header without it.
std::optional<std::size_t> suggestedColumnForHeader(std::string_view header);

// The mapping as remembered for a unit: by header text rather than position, so that next
// month's sheet maps even when its columns moved. {"columns": {"name": "姓名", "salary":
// "应发工资", …}, "monthFromFile": true|false}.
std::string columnMappingToJson(const SalaryColumnMapping& mapping, const PreviewRows& rows);
// The remembered mapping laid onto a new sheet: its header row is the one that holds the most
// remembered header texts. None when the text is unreadable or the sheet has no column
// for 姓名 among them. A value of the wrong type counts as not remembered (its default) and
// its name goes into `wrongTypes`, for the log.
std::optional<SalaryColumnMapping>
columnMappingFromJson(std::string_view json, const PreviewRows& rows,
                      std::vector<std::string>* wrongTypes = nullptr);

} // namespace qv
