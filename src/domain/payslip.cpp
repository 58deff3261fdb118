#include "domain/payslip.h"

#include <algorithm>
#include <string_view>

#include "domain/bonus.h"

namespace qv {

bool canBeTakenFromPay(const AmountField& field) {
    // Transport and communication allowances, a lawyer's case costs and the Tibet allowance are
    // deductible standards of the return, not money the employee pays out of the wage.
    const std::string_view key = field.key;
    if (key == "officialTransport" || key == "communication" || key == "lawyerFees" ||
        key == "tibetAdditionalDeduction")
        return false;
    return field.group == AmountGroup::Social || field.group == AmountGroup::Other ||
           key == "personalPension" || key == "donation";
}

std::vector<std::string> payslipDeductionChoices() {
    std::vector<std::string> keys;
    for (const AmountField& f : kAmountFields) {
        if (canBeTakenFromPay(f))
            keys.emplace_back(f.key);
    }
    return keys;
}

std::vector<std::string> defaultPayslipDeductions() {
    std::vector<std::string> keys;
    for (const AmountField& f : kAmountFields) {
        if (f.group == AmountGroup::Social || f.key == "enterpriseAnnuity")
            keys.emplace_back(f.key);
    }
    return keys;
}

std::vector<std::string> normalizePayslipDeductions(const std::vector<std::string>& keys) {
    std::vector<std::string> out;
    for (const AmountField& f : kAmountFields) {
        if (canBeTakenFromPay(f) && std::find(keys.begin(), keys.end(), f.key) != keys.end())
            out.emplace_back(f.key);
    }
    return out;
}

Payslip computePayslip(const PayslipInputs& in) {
    Payslip p;
    if (in.result)
        p.month = in.result->month;
    const bool counted = in.result && in.result->counted;
    const MonthlyRecord empty = emptyMonthlyRecord();
    const MonthlyRecord& record = counted && in.record ? *in.record : empty;

    p.gross = toFen(record.salary);
    for (const AmountField& f : kAmountFields) {
        if (!canBeTakenFromPay(f) || std::find(in.deductionKeys.begin(), in.deductionKeys.end(),
                                               f.key) == in.deductionKeys.end())
            continue;
        const Fen amount = toFen(f.get(record));
        p.deductions.push_back({std::string(f.key), std::string(f.label), amount});
        p.totalDeductions += amount;
    }
    const MonthlyRecord normalized = copyMonthlyRecord(record);
    if (counted && normalized.payrollTaxWithheld) {
        p.tax = toFen(*normalized.payrollTaxWithheld);
        p.taxSource = PayslipTaxSource::Payroll;
    } else {
        p.tax = counted ? toFen(in.result->thisMonthTax) : 0;
        p.taxSource = PayslipTaxSource::Computed;
    }
    p.totalDeductions += p.tax;
    p.net = p.gross - p.totalDeductions;
    p.netTotal = p.net;

    if (in.separateBonus) {
        const Fen amount = bonusFenOf(*in.separateBonus);
        if (amount > 0) {
            PayslipBonus b;
            b.amount = amount;
            b.tax = separateBonusTaxFen(amount);
            b.net = amount - b.tax;
            p.netTotal += b.net;
            p.bonus = b;
        }
    }
    return p;
}

bool hasPayslip(const MonthlyRecord* record, const MonthResult* result, bool bonusPaid) {
    return bonusPaid || (result && result->counted && hasMonthData(record));
}

} // namespace qv
