#pragma once

#include <span>
#include <string>

#include "domain/bonus.h"

namespace qv {

// Why a payment the settlement asks for need not be made (国家税务总局公告2019年第94号 and the
// yearly settlement announcements after it): "汇算需补税但综合所得收入全年不超过12万元" and
// "汇算需补税金额不超过400元".
enum class SettlementExemption { None, LowIncome, SmallPayment, Both };

// What the employee's own annual settlement is likely to give back or ask for, assuming this
// unit paid all of the year's comprehensive income. The settlement always grants the full
// year's 60000 of basic deduction, however few months were worked here, and lets the
// employee take the bonus whichever way costs less; what was prepaid is what the payslips
// show where the clerk entered it, the program's own withholding elsewhere, and the bonus's
// tax under the way the program recommends withholding it.
struct AnnualSettlementEstimate {
    Fen annualIncome =
        0; // the comprehensive income: wages less tax-free income, plus a merged bonus
    Fen annualTaxable = 0;  // the comprehensive income's taxable amount under bonusTreatment
    Fen annualTax = 0;      // the year's tax, a separately taxed bonus's own tax included
    Fen wageWithheld = 0;   // the months' withholding, from payslips where entered
    int payslipMonths = 0;  // months whose entered payslip tax counts
    int computedMonths = 0; // months counted at the program's own withholding
    Fen bonusWithheld = 0;  // the bonus's tax withheld the recommended way
    Fen withheld = 0;       // wageWithheld + bonusWithheld
    Fen balance = 0;        // withheld − annualTax: positive is a refund, negative a payment
    // The cheaper way for the employee, which is also the way the program recommends
    // withholding the bonus: both compare the same two totals.
    BonusMethod bonusTreatment = BonusMethod::Separate;
    SettlementExemption exemption = SettlementExemption::None;
    bool exemptFromPayment = false;
};

// A resident need not settle an amount to pay of at most 400 yuan, nor any amount when the
// year's comprehensive income is at most 120000. Refunds are always worth claiming, so only
// a payment can be exempt.
SettlementExemption settlementExemption(Fen balance, Fen annualIncome);
bool settlementPaymentExempt(Fen balance, Fen annualIncome);

// records are the months the schedule was computed from (empty: nothing entered).
AnnualSettlementEstimate estimateAnnualSettlement(const Schedule& schedule,
                                                  std::span<const MonthlyRecord> records,
                                                  double bonus);

// "预计汇算应退 X 元", "预计汇算应补 X 元" or "预计汇算无需退补".
std::string settlementBalanceText(const AnnualSettlementEstimate& e);
// A table cell: "应退 120.00" or "应补 35.00" (which way the money goes says more than a
// sign), "0.00" when nothing is due either way.
std::string settlementCellText(Fen balance);
// How the estimate was reached: the prepaid tax month by month and the bonus's part, and
// the year's tax on the annual table.
std::string settlementBasisText(const AnnualSettlementEstimate& e);
// The exemption in the announcement's words; empty when none applies.
std::string settlementExemptionText(const AnnualSettlementEstimate& e);
// {"annualTaxable", "annualTax", "withheld", "balance", "bonusTreatment", "exemptFromPayment",
// "wageWithheld", "bonusWithheld", "payslipMonths", "computedMonths"}, amounts in yuan, a
// positive balance a refund.
class JsonWriter;
void writeSettlement(JsonWriter& w, const AnnualSettlementEstimate& e);

} // namespace qv
