#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "domain/engine.h"
#include "domain/money.h"
#include "domain/monthly_record.h"

namespace qv {

// Whether a field of the record is money the employee pays, which a unit may take out of
// the wage: the social group, the other group, the personal pension and the donation. The
// special additional deductions and the reductions only lower the tax; the income fields
// are what the payslip starts from.
bool canBeTakenFromPay(const AmountField& field);
// The keys (kAmountFields' `key`) of those fields, in table order.
std::vector<std::string> payslipDeductionChoices();
// What a payslip takes from pay unless the unit chose otherwise: the four social-insurance
// and housing-fund contributions and the enterprise annuity (the tax is always taken).
std::vector<std::string> defaultPayslipDeductions();
// Keeps the known choices, once each, in table order; anything else is dropped.
std::vector<std::string> normalizePayslipDeductions(const std::vector<std::string>& keys);

enum class PayslipTaxSource {
    Payroll,  // the tax entered as withheld on the payroll (工资单个税扣缴)
    Computed, // none entered: the program's withholding of the month (本期应预扣)
};

struct PayslipLine {
    std::string key;   // the record field
    std::string label; // as the field table names it
    Fen amount = 0;
};

// The annual bonus paid with the month and taxed on its own.
struct PayslipBonus {
    Fen amount = 0;
    Fen tax = 0;
    Fen net = 0; // amount − tax
};

// Every figure of one employee's payslip for one month, in fen.
struct Payslip {
    int month = 0;
    Fen gross = 0;                       // 应发: the month's income (本期收入)
    std::vector<PayslipLine> deductions; // the unit's chosen fields, in table order
    Fen tax = 0;                         // 个人所得税 on the wage
    PayslipTaxSource taxSource = PayslipTaxSource::Computed;
    Fen totalDeductions = 0; // the deductions and the tax
    Fen net = 0;             // 实发 of the wage: gross − totalDeductions; may be negative
    std::optional<PayslipBonus> bonus;
    Fen netTotal = 0; // net plus the bonus after its tax
    // The wage would be paid out negative: it must never be shown without a warning.
    bool netNegative() const { return net < 0; }
};

struct PayslipInputs {
    const MonthlyRecord* record = nullptr; // null: nothing entered for the month
    const MonthResult* result = nullptr;   // the engine's month; null: not computed
    std::span<const std::string> deductionKeys;
    // The employee's annual bonus when it is paid with this month and taxed separately.
    std::optional<double> separateBonus;
};

// The payslip of one month. The tax is the payroll's where entered, else the engine's
// 本期应预扣 (a month outside the employment that was not paid after leaving is not
// counted by the engine and has none); the bonus tax is the one the bonus comparison uses.
// No tax is worked out here.
Payslip computePayslip(const PayslipInputs& in);

// Whether the employee gets a slip for the month: the engine counted the month and it
// holds data, or a bonus is paid with it.
bool hasPayslip(const MonthlyRecord* record, const MonthResult* result, bool bonusPaid);

} // namespace qv
