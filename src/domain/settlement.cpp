#include "domain/settlement.h"

#include "domain/json_text.h"

#include <algorithm>
#include <cmath>

namespace qv {

namespace {
constexpr Fen kPaymentExemptLimitFen = 40000;
constexpr Fen kIncomeExemptLimitFen = 12000000;

const char* methodLabel(BonusMethod m) {
    return m == BonusMethod::Separate ? "「单独计税」" : "「并入综合所得」";
}

std::string yuan(Fen f) {
    return formatAmount(fromFen(f));
}

// The tax the unit withholds on a bonus merged into the wages: paid with the last month's
// wages, the cumulative method taxes it on that month's year-to-date figures (the schedule's
// own basic deduction, not the settlement's full year), less what the months withheld.
Fen mergedBonusWithholding(const Schedule& schedule, Fen bonusFen) {
    if (bonusFen <= 0 || schedule.empty())
        return 0;
    const MonthResult& last = schedule.back();
    const Fen taxable = toFen(last.cumIncome) - toFen(last.cumFreeIncome) -
                        toFen(last.cumBasicDeduction) - toFen(last.cumSocialDeduct) -
                        toFen(last.cumSpecialAddl) - toFen(last.cumOtherDeduct);
    Fen reductions = 0;
    for (const MonthResult& r : schedule)
        reductions += toFen(r.taxReduction + r.treatyReduction);
    const Fen due = annualTaxAfterReductionsFen(taxable + bonusFen, reductions);
    return std::max<Fen>(0, due - toFen(last.cumTax));
}
} // namespace

SettlementExemption settlementExemption(Fen balance, Fen annualIncome) {
    if (balance >= 0)
        return SettlementExemption::None;
    const bool lowIncome = annualIncome <= kIncomeExemptLimitFen;
    const bool small = -balance <= kPaymentExemptLimitFen;
    if (lowIncome && small)
        return SettlementExemption::Both;
    if (lowIncome)
        return SettlementExemption::LowIncome;
    return small ? SettlementExemption::SmallPayment : SettlementExemption::None;
}

bool settlementPaymentExempt(Fen balance, Fen annualIncome) {
    return settlementExemption(balance, annualIncome) != SettlementExemption::None;
}

AnnualSettlementEstimate estimateAnnualSettlement(const Schedule& schedule,
                                                  std::span<const MonthlyRecord> records,
                                                  double bonus) {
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

    Fen wages = 0;
    for (std::size_t i = 0; i < schedule.size(); ++i) {
        const MonthResult& r = schedule[i];
        wages = toFen(r.cumIncome) - toFen(r.cumFreeIncome);
        if (!r.counted)
            continue;
        const std::optional<double> payslip =
            i < records.size() ? records[i].payrollTaxWithheld : std::nullopt;
        if (payslip && std::isfinite(*payslip)) {
            e.wageWithheld += std::max<Fen>(0, toFen(*payslip));
            ++e.payslipMonths;
        } else {
            e.wageWithheld += toFen(r.thisMonthTax);
            ++e.computedMonths;
        }
    }
    e.bonusWithheld = separate ? bonusSeparateTax : mergedBonusWithholding(schedule, bonusFen);
    e.annualIncome = wages + (separate ? 0 : bonusFen);
    e.withheld = e.wageWithheld + e.bonusWithheld;
    e.balance = e.withheld - e.annualTax;
    e.exemption = settlementExemption(e.balance, e.annualIncome);
    e.exemptFromPayment = e.exemption != SettlementExemption::None;
    return e;
}

std::string settlementBalanceText(const AnnualSettlementEstimate& e) {
    if (e.balance == 0)
        return "预计汇算无需退补";
    return (e.balance > 0 ? "预计汇算应退 " : "预计汇算应补 ") +
           yuan(e.balance > 0 ? e.balance : -e.balance) + " 元";
}

std::string settlementCellText(Fen balance) {
    if (balance == 0)
        return yuan(0);
    return (balance > 0 ? "应退 " : "应补 ") + yuan(balance > 0 ? balance : -balance);
}

std::string settlementBasisText(const AnnualSettlementEstimate& e) {
    std::string text = "已预扣预缴 " + yuan(e.withheld) + " 元：工资 " + yuan(e.wageWithheld) +
                       " 元（" + std::to_string(e.payslipMonths) + " 个月按工资单个税扣缴，" +
                       std::to_string(e.computedMonths) + " 个月按本程序计算），年终奖按推荐的" +
                       methodLabel(e.bonusTreatment) + "预扣 " + yuan(e.bonusWithheld) +
                       " 元。汇算按全年减除费用 60000.00 元和年度税率表计算：应纳税所得额 " +
                       yuan(e.annualTaxable) + " 元，应纳税额 " + yuan(e.annualTax) +
                       " 元（年终奖按对员工更省的" + methodLabel(e.bonusTreatment) + "）。";
    return text;
}

std::string settlementExemptionText(const AnnualSettlementEstimate& e) {
    switch (e.exemption) {
    case SettlementExemption::None:
        return {};
    case SettlementExemption::LowIncome:
        return "汇算需补税但综合所得收入全年不超过12万元，依规无需办理汇算。";
    case SettlementExemption::SmallPayment:
        return "汇算需补税金额不超过400元，依规无需办理汇算。";
    case SettlementExemption::Both:
        return "汇算需补税但综合所得收入全年不超过12万元，且需补税金额不超过400元，依规无需办理"
               "汇算。";
    }
    return {};
}

void writeSettlement(JsonWriter& w, const AnnualSettlementEstimate& e) {
    w.beginObject();
    w.key("annualTaxable").number(fromFen(e.annualTaxable));
    w.key("annualTax").number(fromFen(e.annualTax));
    w.key("withheld").number(fromFen(e.withheld));
    w.key("balance").number(fromFen(e.balance));
    w.key("bonusTreatment").text(bonusMethodName(e.bonusTreatment));
    w.key("exemptFromPayment").boolean(e.exemptFromPayment);
    w.key("wageWithheld").number(fromFen(e.wageWithheld));
    w.key("bonusWithheld").number(fromFen(e.bonusWithheld));
    w.key("payslipMonths").integer(e.payslipMonths);
    w.key("computedMonths").integer(e.computedMonths);
    w.endObject();
}

} // namespace qv
