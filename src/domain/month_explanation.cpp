#include "domain/month_explanation.h"

#include <algorithm>
#include <cmath>

#include "domain/bonus.h"

namespace qv {

namespace {

// The cumulative due before reductions: a row's taxable income on its own bracket.
Fen grossDueFen(const MonthResult& r) {
    const int percent = static_cast<int>(std::llround(r.rate * 100.0));
    return std::max<Fen>(0, ratePercentOf(toFen(r.cumTaxable), percent) - toFen(r.quickDeduction));
}

} // namespace

std::string explainMonth(const MonthResult* previous, const MonthResult& t,
                         std::optional<WithholdingWithoutReductions> withoutReductions) {
    const std::string month = std::to_string(t.month) + " 月";
    if (t.salary == 0 && t.thisMonthTax == 0) {
        if (t.employmentMonthsUsed == 0)
            return month + "尚未入职或未在职，收入与预扣税额均为 0。";
        return month + "无应税工资收入，本期应预扣税额为 0。离职后累计不再增加，后续月份本期应预扣"
                       "税额自动为 0。";
    }
    std::string text = month + "累计应纳税所得额 " + formatAmount(t.cumTaxable) +
                       " 元，适用预扣率 " + formatRatePercent(t.rate) + "（速算扣除数 " +
                       formatAmount(t.quickDeduction) + " 元），本期应预扣 " +
                       formatAmount(t.thisMonthTax) + " 元。";
    if (previous != nullptr) {
        // In fen, so the difference shown is exactly the difference of the two shown amounts.
        const Fen changeFen = toFen(t.thisMonthTax) - toFen(previous->thisMonthTax);
        const double change = fromFen(changeFen);
        // A reduction lowers the withholding of the month it is used up in: the cumulative
        // due drops by it while what earlier months withheld stays. Had the year no
        // reductions, the change would be this; the rest of it is the reductions' doing.
        const Fen changeWithout =
            withoutReductions ? withoutReductions->month - withoutReductions->previous : changeFen;
        const bool byReductionsAlone = changeWithout == 0;
        const bool byReductionsToo = changeWithout != changeFen;
        if (t.rate > previous->rate) {
            text += "税率档由 " + formatRatePercent(previous->rate) + " 升至 " +
                    formatRatePercent(t.rate) + "（上月累计应纳税所得额 " +
                    formatAmount(previous->cumTaxable) + " 元），速算扣除数同步调整。";
        } else if (changeFen > 0) {
            text += "本期税额较上月增加 " + formatAmount(change) + " 元，";
            if (byReductionsAlone)
                text += "主要因减免税额对本期的抵减少于上月。";
            else if (byReductionsToo)
                text += "与累计应纳税所得额增加及减免税额对本期的抵减变化有关。";
            else
                text += "主要因累计收入与任职月数增加推高了累计应纳税所得额。";
        } else if (changeFen < 0) {
            const Fen own = toFen(t.taxReduction) + toFen(t.treatyReduction);
            const std::string entered =
                own > 0 ? "（本月填报减免税额 " + formatAmount(fromFen(own)) + " 元）" : "";
            text += "本期税额较上月减少 " + formatAmount(-change) + " 元，";
            if (byReductionsAlone)
                text += "主要因减免税额抵减了本期应纳税额" + entered + "。";
            else if (byReductionsToo)
                text += "与减免税额抵减" + entered + "及扣除增加或收入下降有关。";
            else
                text += "可能与扣除增加或收入下降有关。";
        }
    }
    if (t.paidAfterLeaving)
        text += "本月为离职后补发：收入与扣除并入累计，不另计减除费用，";
    text += "本月任职受雇月份数按 " + std::to_string(t.employmentMonthsUsed) + " 月计，";
    if (t.fullYearDeduction)
        text += "适用6万元减除（2020年第19号），";
    text += "累计减除费用 " + formatAmount(t.cumBasicDeduction) + " 元。";
    return text;
}

std::vector<std::string> explainSchedule(const Schedule& schedule) {
    std::vector<std::string> texts;
    texts.reserve(schedule.size());
    // The schedule again without reductions: the same cumulative dues before them, and what
    // the months would have withheld on those alone.
    Fen withheldWithout = 0;
    Fen previousWithout = 0;
    for (std::size_t i = 0; i < schedule.size(); ++i) {
        const MonthResult& r = schedule[i];
        // Rows that withheld nothing of their own keep the cumulative figures unchanged
        // (before hiring, after leaving); they add nothing here either.
        const Fen without = r.counted && r.employmentMonthsUsed > 0
                                ? std::max<Fen>(0, grossDueFen(r) - withheldWithout)
                                : 0;
        withheldWithout += without;
        texts.push_back(explainMonth(i == 0 ? nullptr : &schedule[i - 1], r,
                                     WithholdingWithoutReductions{previousWithout, without}));
        previousWithout = without;
    }
    return texts;
}

} // namespace qv
