#pragma once

#include <string>

#include "domain/bonus.h"

namespace qv {

// What the employee's own annual settlement is likely to give back or ask for, assuming this
// unit paid all of the year's comprehensive income. The settlement always grants the full
// year's 60000 of basic deduction, however few months were worked here, and lets the
// employee take the bonus whichever way costs less, while the unit withheld month by month
// and taxed the bonus on its own: both differences show up here.
struct AnnualSettlementEstimate {
    Fen annualIncome =
        0; // the comprehensive income: wages less tax-free income, plus a merged bonus
    Fen annualTaxable = 0; // the comprehensive income's taxable amount under bonusTreatment
    Fen annualTax = 0;     // the year's tax, a separately taxed bonus's own tax included
    Fen withheld = 0;      // the twelve months' withholding and the bonus's separate tax
    Fen balance = 0;       // withheld − annualTax: positive is a refund, negative a payment
    BonusMethod bonusTreatment = BonusMethod::Separate;
    bool exemptFromPayment = false;
};

// A resident need not settle an amount to pay of at most 400 yuan, nor any amount when the
// year's comprehensive income is at most 120000 (announcement 2019 No. 94 and its
// successors). Refunds are always worth claiming, so only a payment can be exempt.
bool settlementPaymentExempt(Fen balance, Fen annualIncome);

AnnualSettlementEstimate estimateAnnualSettlement(const Schedule& schedule, double bonus);

// "预计汇算应退 X 元" for a refund or nothing either way, "预计汇算应补 X 元" for a payment.
std::string settlementBalanceText(const AnnualSettlementEstimate& e);
// {"annualTaxable", "annualTax", "withheld", "balance", "bonusTreatment", "exemptFromPayment"},
// amounts in yuan, a positive balance a refund.
Json settlementToJson(const AnnualSettlementEstimate& e);

} // namespace qv
