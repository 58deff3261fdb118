#include "reports/report_data.h"

#include "domain/dates.h"
#include "domain/rollover.h"
#include "exchange/name_order.h"
#include "state/app_store.h"

namespace qv {

namespace {

ReportEmployee reportEmployeeOf(const AppStore& store, const std::string& id,
                                const std::shared_ptr<const Employee>& employee) {
    ReportEmployee e;
    e.employee = *employee;
    if (const auto* months = store.monthlyRecords().find(id))
        e.months = *months;
    e.schedule = store.getEmployeeCalc(id);
    e.bonus = store.bonusOf(id);
    return e;
}

ReportData emptyData(const AppStore& store) {
    ReportData data;
    const auto& org = store.organization();
    data.unitName = org && !org->name.empty() ? org->name : std::string("单位");
    data.taxYear = store.taxYear();
    data.nonWage = store.nonWageMonthTotals();
    return data;
}

std::string firstTimeText(const Employee& e, int taxYear) {
    const EmploymentPeriod p =
        deriveEmploymentPeriod(e.hireDate, e.leaveDate, taxYear, e.isFirstTime);
    if (rule60kApplies(e, taxYear))
        return "往年已入职，适用6万元减除（2020年第19号）";
    if (!p.showFirstTimeOption)
        return "往年已入职，减除费用从 1 月起算";
    return p.isFirstTime ? "是（年度首次取得工资薪金，减除费用从 1 月起算）"
                         : "否（减除费用从入职月起算）";
}

} // namespace

void sortReportEmployees(std::vector<ReportEmployee>& employees) {
    stableSortByName(employees,
                     [](const ReportEmployee& e) -> std::string_view { return e.employee.name; });
}

ReportData collectReportData(const AppStore& store) {
    ReportData data = emptyData(store);
    data.employees.reserve(store.employees().size());
    for (const auto& [id, employee] : store.employees())
        data.employees.push_back(reportEmployeeOf(store, id, employee));
    sortReportEmployees(data.employees);
    return data;
}

ReportData collectReportData(const AppStore& store, const std::string& employeeId) {
    ReportData data = emptyData(store);
    if (const auto* employee = store.employees().find(employeeId))
        data.employees.push_back(reportEmployeeOf(store, employeeId, *employee));
    return data;
}

EmployeeStatement buildEmployeeStatement(const ReportData& data, const ReportEmployee& employee) {
    EmployeeStatement s;
    s.unitName = data.unitName;
    s.taxYear = data.taxYear;
    s.name = employee.employee.name;
    s.hireDate = formatChineseDate(employee.employee.hireDate);
    s.leaveDate = formatChineseDate(employee.employee.leaveDate);
    s.firstTime = firstTimeText(employee.employee, data.taxYear);

    static const Schedule kNoSchedule;
    const Schedule& schedule = employee.schedule ? *employee.schedule : kNoSchedule;
    Fen income = 0;
    Fen tax = 0;
    std::vector<std::optional<double>> withheld;
    std::vector<std::optional<double>> differences;
    for (std::size_t i = 0; i < s.rows.size(); ++i) {
        StatementRow& row = s.rows[i];
        row.month = static_cast<int>(i) + 1;
        if (i < schedule.size()) {
            const MonthResult& r = schedule[i];
            row.income = r.salary;
            row.cumTaxable = r.cumTaxable;
            row.rate = r.rate;
            row.thisMonthTax = r.thisMonthTax;
            row.cumTax = r.cumTax;
        }
        if (employee.months && i < employee.months->size())
            row.withheld = (*employee.months)[i].payrollTaxWithheld;
        row.difference = payrollDifference(row.withheld, row.thisMonthTax);
        income += toFen(row.income);
        tax += toFen(row.thisMonthTax);
        withheld.push_back(row.withheld);
        differences.push_back(row.difference);
    }
    s.totalIncome = fromFen(income);
    s.totalTax = fromFen(tax);
    s.yearCumTax = s.rows.back().cumTax;
    s.withheldSum = sumPayrollDifferences(withheld);
    s.differenceSum = sumPayrollDifferences(differences);

    s.bonus = compareBonusTaxation(schedule, employee.bonus);
    s.bonusExplanation = explainBonusComparison(s.bonus);
    s.bonusPolicyNote = separateBonusTaxPolicyNote(data.taxYear);
    s.bestSplit = findBestBonusSplit(schedule, employee.bonus);
    s.trap = findBonusTrap(schedule, employee.bonus);
    s.settlement =
        estimateAnnualSettlement(schedule,
                                 employee.months ? std::span<const MonthlyRecord>(*employee.months)
                                                 : std::span<const MonthlyRecord>(),
                                 employee.bonus);
    return s;
}

UnitSummary buildUnitSummary(const ReportData& data) {
    UnitSummary summary;
    summary.unitName = data.unitName;
    summary.taxYear = data.taxYear;
    std::vector<AllStaffRow> rows;
    rows.reserve(data.employees.size());
    summary.settlements.reserve(data.employees.size());
    for (const ReportEmployee& e : data.employees) {
        rows.push_back(allStaffRow(e.employee, e.schedule.get(), e.months.get()));
        const Fen balance =
            estimateAnnualSettlement(*e.schedule,
                                     e.months ? std::span<const MonthlyRecord>(*e.months)
                                              : std::span<const MonthlyRecord>(),
                                     e.bonus)
                .balance;
        summary.settlements.push_back(balance);
        summary.settlementTotal += balance;
    }
    summary.table = allStaffTableOf(std::move(rows));

    UnitSummary::OtherIncomeRow all{"全部所得合计", {}, 0, true};
    for (std::size_t m = 0; m < all.months.size(); ++m)
        all.months[m] = m < summary.table.colTotals.size() ? toFen(summary.table.colTotals[m]) : 0;
    for (int c = 0; c < kNonWageCategoryCount; ++c) {
        UnitSummary::OtherIncomeRow row{
            std::string(nonWageCategoryLabel(static_cast<NonWageCategory>(c))), {}, 0, false};
        bool paid = false;
        for (std::size_t m = 0; m < row.months.size(); ++m) {
            const NonWageMonthTotal& t = data.nonWage[static_cast<std::size_t>(c)][m];
            if (t.count == 0)
                continue;
            paid = true;
            row.months[m] = t.withheld;
            row.year += t.withheld;
            *all.months[m] += t.withheld;
        }
        if (paid)
            summary.otherIncome.push_back(std::move(row));
    }
    if (!summary.otherIncome.empty()) {
        for (const std::optional<Fen>& f : all.months)
            all.year += f.value_or(0);
        summary.otherIncome.push_back(std::move(all));
    }
    return summary;
}

} // namespace qv
