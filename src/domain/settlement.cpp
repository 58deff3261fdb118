#include "domain/settlement.h"

#include <algorithm>

namespace qv {

namespace {
constexpr Fen kPaymentExemptLimitFen = 40000;
constexpr Fen kIncomeExemptLimitFen = 12000000;
} // namespace

bool settlementPaymentExempt(Fen balance, Fen annualIncome) {
    return balance < 0 &&
           (-balance <= kPaymentExemptLimitFen || annualIncome <= kIncomeExemptLimitFen);
}

AnnualSettlementEstimate estimateAnnualSettlement(const Schedule& schedule, double bonus) {
    AnnualSettlementEstimate e;
    const Fen bonusFen = bonusFenOf(bonus);
    const AnnualWageBasis basis = annualWageBasis(schedule);
    // The comparison's two totals, from the same formulas, so that the estimate and the
    // bonus card never disagree by a fen.
    const Fen bonusSeparateTax = separateBonusTaxFen(bonusFen);
    const Fen separateTotal =
        annualTaxAfterReductionsFen(basis.taxable, basis.reductions) + bonusSeparateTax;
    const Fen mergedTotal = annualTaxAfterReductionsFen(basis.taxable + bonusFen, basis.reductions);
    e.bonusTreatment = separateTotal <= mergedTotal ? BonusMethod::Separate : BonusMethod::Merge;
    const bool separate = e.bonusTreatment == BonusMethod::Separate;
    e.annualTax = separate ? separateTotal : mergedTotal;
    e.annualTaxable = std::max<Fen>(0, basis.taxable + (separate ? 0 : bonusFen));

    Fen withheldWages = 0;
    Fen wages = 0;
    for (const MonthResult& r : schedule) {
        withheldWages += toFen(r.thisMonthTax);
        wages = toFen(r.cumIncome) - toFen(r.cumFreeIncome);
    }
    e.annualIncome = wages + (separate ? 0 : bonusFen);
    e.withheld = withheldWages + bonusSeparateTax;
    e.balance = e.withheld - e.annualTax;
    e.exemptFromPayment = settlementPaymentExempt(e.balance, e.annualIncome);
    return e;
}

std::string settlementBalanceText(const AnnualSettlementEstimate& e) {
    return (e.balance >= 0 ? "预计汇算应退 " : "预计汇算应补 ") +
           formatAmount(fromFen(e.balance >= 0 ? e.balance : -e.balance)) + " 元";
}

Json settlementToJson(const AnnualSettlementEstimate& e) {
    Json j = Json::object();
    j["annualTaxable"] = jsonNumber(fromFen(e.annualTaxable));
    j["annualTax"] = jsonNumber(fromFen(e.annualTax));
    j["withheld"] = jsonNumber(fromFen(e.withheld));
    j["balance"] = jsonNumber(fromFen(e.balance));
    j["bonusTreatment"] = bonusMethodName(e.bonusTreatment);
    j["exemptFromPayment"] = e.exemptFromPayment;
    return j;
}

} // namespace qv
