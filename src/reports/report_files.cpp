#include "reports/report_files.h"

#include "exchange/salary_csv.h"

namespace qv {

namespace {

std::string joinParts(std::string_view prefix, std::string_view unitName, int taxYear,
                      std::string_view last, std::string_view extension) {
    std::string out(prefix);
    out += '_';
    out += fileNameUnitPart(unitName);
    out += '_';
    out += std::to_string(taxYear);
    if (!last.empty()) {
        out += '_';
        out += fileNameUnitPart(last);
    }
    out += extension;
    return out;
}

} // namespace

std::string statementFileName(std::string_view unitName, int taxYear, std::string_view name) {
    return joinParts("预扣明细", unitName, taxYear, name.empty() ? "员工" : name, ".pdf");
}

std::string allStatementsFileName(std::string_view unitName, int taxYear) {
    return joinParts("预扣明细", unitName, taxYear, "全员", ".pdf");
}

std::string unitSummaryFileName(std::string_view unitName, int taxYear) {
    return joinParts("全员预扣汇总", unitName, taxYear, {}, ".pdf");
}

std::string resultsWorkbookFileName(std::string_view unitName, int taxYear) {
    return joinParts("预扣结果", unitName, taxYear, {}, ".xlsx");
}

std::string payslipFileName(std::string_view unitName, int taxYear, int month,
                            std::string_view extension) {
    return joinParts("工资条", unitName, taxYear, std::to_string(month) + "月", extension);
}

} // namespace qv
