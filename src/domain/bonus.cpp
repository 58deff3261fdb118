#include "domain/bonus.h"

#include "domain/json_text.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace qv {

Fen bonusFenOf(double bonus) {
    return toFen(std::max(0.0, std::isfinite(bonus) ? bonus : 0.0));
}

Fen separateBonusTaxFen(Fen bonusFen) {
    if (bonusFen <= 0)
        return 0;
    const RateBracket& br = findBonusBracketFen(bonusFen);
    // The rate applies to the whole bonus with a single quick deduction.
    return std::max<Fen>(0, ratePercentOf(bonusFen, br.percent) - toFen(br.quick));
}

SeparateBonusTax separateBonusTax(double bonus) {
    SeparateBonusTax r;
    const Fen b = bonusFenOf(bonus);
    if (b <= 0)
        return r;
    r.monthlyAvg = fromFen(b) / 12.0;
    const RateBracket& br = findBonusBracketFen(b);
    r.rate = br.rate;
    r.quick = br.quick;
    r.tax = fromFen(separateBonusTaxFen(b));
    return r;
}

std::string formatBonusMonthlyAverage(Fen bonusFen) {
    if (bonusFen <= 0)
        return formatAmount(0);
    // Rounded in whole numbers, an exact half fen upward, so the text and the row it is
    // checked against are the same figure.
    const Fen shownFen = bonusFen / 12 + (bonusFen % 12 >= 6 ? 1 : 0);
    const std::string twoDecimals = formatAmount(fromFen(shownFen));
    const RateBracket& taxedBy = findBonusBracketFen(bonusFen);
    if (&findBonusBracketFen(shownFen * 12) == &taxedBy)
        return twoDecimals;
    // Only an average less than half a fen above a row's bound rounds onto the bound. A
    // bonus in fen divided by 12 leaves at least 1/12 fen over it, so four decimals at most
    // show it is above; the digits are cut, not rounded, so each one shown is the true one.
    std::string text = twoDecimals;
    Fen scaled = shownFen; // the bound in units of the last decimal shown
    Fen numerator = bonusFen;
    for (int decimals = 3; decimals <= 6; ++decimals) {
        scaled *= 10;
        numerator *= 10;
        const Fen truncated = numerator / 12; // the average cut to `decimals` decimals
        if (truncated > scaled) {
            const Fen unit = [&] {
                Fen u = 1;
                for (int i = 0; i < decimals; ++i)
                    u *= 10;
                return u;
            }();
            std::string frac = std::to_string(truncated % unit);
            frac.insert(0, static_cast<std::size_t>(decimals) - frac.size(), '0');
            text = std::to_string(truncated / unit) + "." + frac;
            break;
        }
    }
    return text;
}

Fen annualTaxFen(Fen taxable) {
    taxable = std::max<Fen>(0, taxable);
    const FenBracket& br = findAnnualBracketFen(taxable);
    return std::max<Fen>(0, ratePercentOf(taxable, br.bracket->percent) - br.quick);
}

AnnualWageBasis annualWageBasis(const Schedule& schedule) {
    const MonthResult dec = schedule.size() >= 12 ? schedule[11] : MonthResult{};
    AnnualWageBasis basis;
    // The annual view uses the resident's full-year deduction, not the schedule's
    // 5000 per employment month, and keeps the sign so that an unused deduction can
    // absorb part of a merged bonus.
    basis.taxable = toFen(dec.cumIncome) - toFen(dec.cumFreeIncome) - kAnnualBasicDeductionFen -
                    toFen(dec.cumSocialDeduct) - toFen(dec.cumSpecialAddl) -
                    toFen(dec.cumOtherDeduct);
    for (const MonthResult& r : schedule) {
        if (r.taxReduction != 0 || r.treatyReduction != 0) // mostly none: skip the rounding
            basis.reductions += toFen(r.taxReduction) + toFen(r.treatyReduction);
    }
    return basis;
}

Fen annualTaxAfterReductionsFen(Fen taxable, Fen reductions) {
    // Whole fen survive the trip to yuan and back unchanged (up to the conversion's limit),
    // so the annual tax is taken straight from the fen figures.
    const Fen capped = std::min<Fen>(std::max<Fen>(0, taxable), static_cast<Fen>(kFenLimit));
    return std::max<Fen>(0, annualTaxFen(capped) - reductions);
}

double annualTaxOnTaxable(double taxable) {
    return fromFen(annualTaxFen(toFen(std::max(0.0, std::isfinite(taxable) ? taxable : 0.0))));
}

BonusComparison compareBonusTaxation(const Schedule& schedule, double bonus) {
    BonusComparison c;
    c.bonus = std::max(0.0, std::isfinite(bonus) ? bonus : 0.0);
    const SeparateBonusTax sep = separateBonusTax(c.bonus);
    c.separateTax = sep.tax;
    c.separateRate = sep.rate;
    c.separateQuick = sep.quick;
    c.monthlyAvg = sep.monthlyAvg;

    const AnnualWageBasis basis = annualWageBasis(schedule);
    const Fen a = basis.taxable;
    c.wageTaxableOnly = fromFen(std::max<Fen>(0, a));
    c.unusedAnnualDeduction = fromFen(std::max<Fen>(0, -a));

    const Fen withoutBonus = annualTaxAfterReductionsFen(a, basis.reductions);
    c.annualTaxWithoutBonus = fromFen(withoutBonus);
    const Fen taxableWithBonus = std::max<Fen>(0, a + toFen(c.bonus));
    c.taxableWithBonus = fromFen(taxableWithBonus);
    const Fen withBonus = annualTaxAfterReductionsFen(taxableWithBonus, basis.reductions);
    c.annualTaxWithBonus = fromFen(withBonus);
    c.mergeIncrementalTax = std::max(0.0, fromFen(withBonus - withoutBonus));

    const Fen separateTotal = withoutBonus + toFen(c.separateTax);
    const Fen mergedTotal = withBonus;
    c.recommended = separateTotal <= mergedTotal ? BonusMethod::Separate : BonusMethod::Merge;
    c.taxDelta = fromFen(separateTotal - mergedTotal);
    c.savings = std::fabs(c.taxDelta);
    return c;
}

std::string formatRatePercent(double rate) {
    if (!std::isfinite(rate))
        rate = 0;
    return std::to_string(static_cast<long long>(std::llround(rate * 100.0))) + "%";
}

std::vector<std::string> explainBonusComparison(const BonusComparison& c) {
    const std::string separateTotal =
        formatAmount(fromFen(toFen(c.annualTaxWithoutBonus) + toFen(c.separateTax)));
    const std::string mergedTotal = formatAmount(c.annualTaxWithBonus);
    std::vector<std::string> lines;
    lines.push_back("年终奖金额 " + formatAmount(c.bonus) +
                    " 元。单独计税：按奖金÷12=" + formatBonusMonthlyAverage(bonusFenOf(c.bonus)) +
                    " 元查按月换算表，税率 " + formatRatePercent(c.separateRate) + "、速算扣除 " +
                    formatAmount(c.separateQuick) + " 元，应纳税额 " + formatAmount(c.separateTax) +
                    " 元。");
    lines.push_back(
        "按居民个人全年减除费用 60,000 元及已填扣除、减免税额估算，工资年度应纳税所得额 " +
        formatAmount(c.wageTaxableOnly) + " 元，不含奖金的年度税额约 " +
        formatAmount(c.annualTaxWithoutBonus) + " 元；这与工资已预缴税额可能不同。");
    if (c.unusedAnnualDeduction > 0)
        lines.push_back("工资尚有 " + formatAmount(c.unusedAnnualDeduction) +
                        " 元年度扣除未用完，奖金并入后可继续抵扣。");
    lines.push_back("并入综合所得：应纳税所得额变为 " + formatAmount(c.taxableWithBonus) +
                    " 元，全年总税约 " + formatAmount(c.annualTaxWithBonus) +
                    " 元（奖金增加的税额约 " + formatAmount(c.mergeIncrementalTax) + " 元）。");
    if (c.recommended == BonusMethod::Separate)
        lines.push_back("推荐「单独计税」：工资税+奖金单独税合计 " + separateTotal +
                        " 元，比并入方案（" + mergedTotal + " 元）少缴约 " +
                        formatAmount(c.savings) + " 元。");
    else
        lines.push_back("推荐「并入综合所得」：全年总税 " + mergedTotal + " 元，比单独计税合计（" +
                        separateTotal + " 元）少缴约 " + formatAmount(c.savings) + " 元。");
    lines.push_back("以上仅按本工作区已填工资、扣除和奖金预估。年内另有任职单位或其他综合所得时，请"
                    "合并核对，以最终汇算清缴为准。");
    return lines;
}

std::string separateBonusTaxPolicyNote(int taxYear) {
    if (taxYear <= kSeparateBonusTaxLastYear)
        return {};
    return "全年一次性奖金单独计税政策目前明确执行至" + std::to_string(kSeparateBonusTaxLastYear) +
           "年12月31日；" + std::to_string(taxYear) + "年是否延续以届时政策为准。";
}

const char* bonusMethodName(BonusMethod m) {
    return m == BonusMethod::Separate ? "separate" : "merge";
}

void writeBonusComparison(JsonWriter& w, const BonusComparison& c) {
    w.beginObject();
    w.key("bonus").number(c.bonus);
    w.key("separateTax").number(c.separateTax);
    w.key("separateRate").number(c.separateRate);
    w.key("separateQuick").number(c.separateQuick);
    w.key("monthlyAvg").number(c.monthlyAvg);
    w.key("wageTaxableOnly").number(c.wageTaxableOnly);
    w.key("unusedAnnualDeduction").number(c.unusedAnnualDeduction);
    w.key("taxableWithBonus").number(c.taxableWithBonus);
    w.key("annualTaxWithoutBonus").number(c.annualTaxWithoutBonus);
    w.key("annualTaxWithBonus").number(c.annualTaxWithBonus);
    w.key("mergeIncrementalTax").number(c.mergeIncrementalTax);
    w.key("recommended").text(bonusMethodName(c.recommended));
    w.key("taxDelta").number(c.taxDelta);
    w.key("savings").number(c.savings);
    w.endObject();
}

} // namespace qv
