#pragma once

#include <string>
#include <vector>

#include "domain/payslip.h"
#include "reports/report_data.h"

namespace qv {

// One employee's strip.
struct PayslipEntry {
    std::string name;
    std::string employeeNumber; // 工号, empty when none was entered
    Payslip slip;
};

// A deduction as a column of the month: the field, its label and the unit's total.
struct PayslipColumn {
    std::string key;
    std::string label;
    Fen total = 0;
};

// Every payslip of a unit's month, and the totals the summary page prints.
struct PayslipBook {
    std::string unitName;
    int taxYear = 0;
    int month = 0;
    std::vector<PayslipColumn> deductions; // the unit's chosen fields, table order
    std::vector<PayslipEntry> entries;     // the data's order (pinyin)
    bool withBonus = false;                // some strip carries a bonus line
    Fen totalGross = 0;
    Fen totalTax = 0;
    Fen totalDeductions = 0; // the deductions and the tax
    Fen totalNet = 0;        // the wages' net
    Fen totalBonus = 0;
    Fen totalBonusTax = 0;
    Fen totalNetTotal = 0; // what is paid out: nets and bonuses after their tax
    int negativeNets = 0;  // strips whose wage net is below 0
    int payrollTaxes = 0;  // strips whose tax is the payroll's, not the program's
};

struct PayslipChoices {
    int month = 1;                       // 1–12
    std::vector<std::string> deductions; // record field keys taken from pay
    bool bonusPaid = false;              // the annual bonus, taxed separately, paid this month
};

// The employees who get a slip for the month, each with the figures of computePayslip.
PayslipBook buildPayslipBook(const ReportData& data, const PayslipChoices& choices);

// "{year}年{month}月"
std::string payslipPeriodText(int taxYear, int month);

} // namespace qv
