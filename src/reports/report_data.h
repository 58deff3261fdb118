#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "domain/bonus.h"
#include "domain/bonus_plan.h"
#include "domain/payees.h"
#include "domain/payroll_difference.h"
#include "domain/schedule_cache.h"
#include "domain/settlement.h"
#include "domain/workspace.h"

namespace qv {

class AppStore;

// One employee as the reports read it: its own inputs and the schedule the window shows.
struct ReportEmployee {
    Employee employee;
    std::shared_ptr<const YearRecords> months; // null: an empty year
    SharedSchedule schedule;                   // never null
    double bonus = 0;
};

// What every document of a unit is made from, taken from the store in one go on the
// interface thread. Everything in it is immutable and shared, so building and writing the
// documents can go on elsewhere while the clerk keeps editing.
struct ReportData {
    std::string unitName; // "单位" when no unit is open
    int taxYear = 0;
    std::vector<ReportEmployee> employees; // pinyin order
    // The open year's payments to payees by item and month, as the all-staff card shows them.
    NonWageTotals nonWage{};
};

// The open workspace with the store's own (cached) schedules, in pinyin order.
ReportData collectReportData(const AppStore& store);
// The same for one employee; no employee when the id is unknown.
ReportData collectReportData(const AppStore& store, const std::string& employeeId);
// Puts the employees in the one name order of the program.
void sortReportEmployees(std::vector<ReportEmployee>& employees);

// One row of the statement's twelve-month table.
struct StatementRow {
    int month = 0;
    double income = 0; // the month's wage income within the employment period
    double cumTaxable = 0;
    double rate = 0;
    double thisMonthTax = 0;
    double cumTax = 0;
    std::optional<double> withheld;   // the payslip's tax, none when not entered
    std::optional<double> difference; // withheld − due, none when not entered
};

// "个人全年预扣明细" of one employee, every figure it prints.
struct EmployeeStatement {
    std::string unitName;
    int taxYear = 0;
    std::string name;
    std::string hireDate;  // Chinese date or "—"
    std::string leaveDate; // Chinese date or "—"
    std::string firstTime; // the first-time status in words
    std::array<StatementRow, 12> rows{};
    double totalIncome = 0;
    double totalTax = 0;                // the twelve months' withholding
    double yearCumTax = 0;              // December's cumulative withholding
    PayrollDifferenceSum withheldSum;   // the entered payslip taxes
    PayrollDifferenceSum differenceSum; // their differences
    BonusComparison bonus;
    std::vector<std::string> bonusExplanation;
    std::string bonusPolicyNote; // empty when the separate taxation is in force
    BestBonusSplit bestSplit;
    std::optional<BonusTrapAdvice> trap;
    AnnualSettlementEstimate settlement;
};

EmployeeStatement buildEmployeeStatement(const ReportData& data, const ReportEmployee& employee);

// "全员预扣汇总": the all-staff table with its totals, rows in the data's order.
struct UnitSummary {
    std::string unitName;
    int taxYear = 0;
    AllStaffTable table;
    // The all-staff card's 预计汇算退补: one per row of the table, a positive balance a refund.
    std::vector<Fen> settlements;
    Fen settlementTotal = 0;
    // Under the total, when the year has payments to payees: one row per item paid
    // ("劳务报酬所得", …) and then "全部所得合计", the month's withholding of every item with
    // the wages. A month without a payment of the item has none.
    struct OtherIncomeRow {
        std::string label;
        std::array<std::optional<Fen>, 12> months{};
        Fen year = 0;
        bool total = false; // the row of every item together
    };
    std::vector<OtherIncomeRow> otherIncome;
};

UnitSummary buildUnitSummary(const ReportData& data);

} // namespace qv
