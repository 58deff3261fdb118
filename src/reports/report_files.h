#pragma once

#include <string>
#include <string_view>

namespace qv {

// Names proposed for the documents, built like the salary export's: the parts with the
// characters Windows refuses replaced, joined by "_".
std::string statementFileName(std::string_view unitName, int taxYear, std::string_view name);
std::string allStatementsFileName(std::string_view unitName, int taxYear);
std::string unitSummaryFileName(std::string_view unitName, int taxYear);
std::string resultsWorkbookFileName(std::string_view unitName, int taxYear);
// "工资条_{unit}_{year}_{month}月" with the extension given (".pdf", ".xlsx").
std::string payslipFileName(std::string_view unitName, int taxYear, int month,
                            std::string_view extension);

} // namespace qv
