#include "domain/payroll_difference.h"

#include <cmath>
#include <cstdlib>

namespace qv {

std::optional<double> payrollDifference(std::optional<double> withheld, double due) {
    if (!withheld || !std::isfinite(*withheld))
        return std::nullopt;
    return fromFen(toFen(*withheld) - toFen(std::isfinite(due) ? due : 0));
}

PayrollDifferenceSum sumPayrollDifferences(const std::vector<std::optional<double>>& diffs) {
    Fen total = 0;
    PayrollDifferenceSum result;
    for (const auto& d : diffs) {
        if (d && std::isfinite(*d)) {
            total += toFen(*d);
            ++result.monthsWithData;
        }
    }
    if (result.monthsWithData > 0)
        result.sum = fromFen(total);
    return result;
}

std::optional<std::string> payrollDifferenceText(std::optional<double> diff) {
    if (!diff || !std::isfinite(*diff))
        return std::nullopt;
    if (*diff > 0)
        return "多扣 " + formatAmount(*diff) +
               " 元，累计预扣法下以后月份预扣时自动抵减；已申报缴纳的税款只能通过更正申报退还";
    if (*diff < 0)
        return "少扣 " + formatAmount(std::fabs(*diff)) + " 元，建议在未来工资单扣回";
    return std::string("与本期应预扣一致");
}

std::string formatOptionalAmount(std::optional<double> amount) {
    if (!amount || !std::isfinite(*amount))
        return "—";
    return formatAmount(*amount);
}

std::string signPrefix(std::optional<double> amount) {
    return amount && std::isfinite(*amount) && *amount > 0 ? "+" : "";
}

std::string formatDifference(std::optional<double> diff) {
    return signPrefix(diff) + formatOptionalAmount(diff);
}

DifferenceTone differenceTone(std::optional<double> diff) {
    if (!diff || !std::isfinite(*diff) || *diff == 0)
        return DifferenceTone::Neutral;
    return *diff > 0 ? DifferenceTone::OverWithheld : DifferenceTone::UnderWithheld;
}

AllStaffRow allStaffRow(const Employee& e, const Schedule* schedule, const YearRecords* records) {
    AllStaffRow row;
    row.employeeId = e.id;
    row.name = e.name;
    row.monthly.assign(kMonthsPerYear, 0.0);
    row.monthlyDiffs.assign(kMonthsPerYear, std::nullopt);
    Fen total = 0;
    const bool haveRecords =
        records != nullptr && records->size() == static_cast<std::size_t>(kMonthsPerYear);
    for (std::size_t m = 0; m < static_cast<std::size_t>(kMonthsPerYear); ++m) {
        const double tax =
            schedule != nullptr && m < schedule->size() ? (*schedule)[m].thisMonthTax : 0.0;
        row.monthly[m] = tax;
        total += toFen(tax);
        if (haveRecords)
            row.monthlyDiffs[m] = payrollDifference((*records)[m].payrollTaxWithheld, tax);
    }
    row.yearTotal = fromFen(total);
    row.diffSum = sumPayrollDifferences(row.monthlyDiffs).sum;
    return row;
}

AllStaffTable allStaffTableOf(std::vector<AllStaffRow> rows) {
    AllStaffTable table;
    std::vector<Fen> colFen(kMonthsPerYear, 0);
    std::vector<std::optional<double>> diffSums;
    diffSums.reserve(rows.size());
    for (const AllStaffRow& row : rows) {
        for (std::size_t m = 0; m < colFen.size() && m < row.monthly.size(); ++m)
            colFen[m] += toFen(row.monthly[m]);
        diffSums.push_back(row.diffSum);
    }
    Fen grand = 0;
    for (Fen f : colFen) {
        table.colTotals.push_back(fromFen(f));
        grand += f;
    }
    table.grandTotal = fromFen(grand);
    table.totalDifference = sumPayrollDifferences(diffSums).sum;
    table.rows = std::move(rows);
    return table;
}

AllStaffTable allStaffWithholding(const std::vector<Employee>& employeesInDisplayOrder,
                                  const ScheduleLookup& scheduleOf,
                                  const std::map<std::string, YearRecords>& monthlyRecords) {
    std::vector<AllStaffRow> rows;
    rows.reserve(employeesInDisplayOrder.size());
    for (const Employee& e : employeesInDisplayOrder) {
        const auto rec = monthlyRecords.find(e.id);
        rows.push_back(allStaffRow(e, scheduleOf ? scheduleOf(e) : nullptr,
                                   rec == monthlyRecords.end() ? nullptr : &rec->second));
    }
    return allStaffTableOf(std::move(rows));
}

} // namespace qv
