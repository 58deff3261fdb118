#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "domain/engine.h"
#include "domain/workspace.h"

namespace qv {

// withheld − due, in fen; none when nothing was entered on the payslip.
std::optional<double> payrollDifference(std::optional<double> withheld, double due);

struct PayrollDifferenceSum {
    std::optional<double> sum;
    int monthsWithData = 0;
};
PayrollDifferenceSum sumPayrollDifferences(const std::vector<std::optional<double>>& diffs);

// "多扣 … 元，…" / "少扣 … 元，…" / "与本期应预扣一致", none for none.
std::optional<std::string> payrollDifferenceText(std::optional<double> diff);
// Two decimals, or "—" for none or a value that is not a finite number.
std::string formatOptionalAmount(std::optional<double> amount);
// "+" before a positive amount, nothing otherwise (negatives carry their own "-").
std::string signPrefix(std::optional<double> amount);
// The text of a difference cell: sign and amount, or "—".
std::string formatDifference(std::optional<double> diff);

enum class DifferenceTone { Neutral, OverWithheld, UnderWithheld };
DifferenceTone differenceTone(std::optional<double> diff);

struct AllStaffRow {
    std::string employeeId;
    std::string name;
    std::vector<double> monthly; // twelve thisMonthTax values
    double yearTotal = 0;
    std::vector<std::optional<double>> monthlyDiffs; // twelve
    std::optional<double> diffSum;
};

struct AllStaffTable {
    std::vector<AllStaffRow> rows;
    std::vector<double> colTotals; // twelve
    double grandTotal = 0;
    std::optional<double> totalDifference;
};

using ScheduleLookup = std::function<const Schedule*(const Employee&)>;

// Rows in the given (display) order. Sums are taken in fen so totals add up to the fen.
// The table of these rows with its totals, added up in fen so that they match the rows.
AllStaffTable allStaffTableOf(std::vector<AllStaffRow> rows);
AllStaffTable allStaffWithholding(const std::vector<Employee>& employeesInDisplayOrder,
                                  const ScheduleLookup& scheduleOf,
                                  const std::map<std::string, YearRecords>& monthlyRecords);
// One employee's row, for refreshing a single line after an edit.
AllStaffRow allStaffRow(const Employee& e, const Schedule* schedule, const YearRecords* records);

} // namespace qv
