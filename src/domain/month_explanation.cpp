/*
 * Puts a computed schedule into words, one text per month. explainSchedule pairs each month with
 * the one before it, and explainMonth builds the text from the figures of the two without
 * computing any tax itself, so the schedule has to be in month order.
 */
#include "domain/month_explanation.h"

#include "domain/bonus.h"

namespace qv {

std::string explainMonth(const MonthResult* previous, const MonthResult& t) {
    const std::string month = std::to_string(t.month) + " 月";
    // Both must be zero: a month without salary that still has tax gets the full text below.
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
        const double change = fromFen(toFen(t.thisMonthTax) - toFen(previous->thisMonthTax));
        // A higher rate takes precedence over the change in tax, so at most one of these sentences
        // is added. A lower rate shows only through the amount.
        if (t.rate > previous->rate) {
            text += "税率档由 " + formatRatePercent(previous->rate) + " 升至 " +
                    formatRatePercent(t.rate) + "（上月累计应纳税所得额 " +
                    formatAmount(previous->cumTaxable) + " 元），速算扣除数同步调整。";
        } else if (change > 0.005) {
            // The change is a whole number of fen, so 0.005 separates none (0.00) from the
            // smallest (0.01).
            text += "本期税额较上月增加 " + formatAmount(change) +
                    " 元，主要因累计收入与任职月数增加推高了累计应纳税所得额。";
        } else if (change < -0.005) {
            text += "本期税额较上月减少 " + formatAmount(-change) +
                    " 元，可能与扣除增加或收入下降有关。";
        }
    }
    text += "本月任职受雇月份数按 " + std::to_string(t.employmentMonthsUsed) +
            " 月计，累计减除费用 " + formatAmount(t.cumBasicDeduction) + " 元。";
    return text;
}

std::vector<std::string> explainSchedule(const Schedule& schedule) {
    std::vector<std::string> texts;
    texts.reserve(schedule.size());
    for (std::size_t i = 0; i < schedule.size(); ++i)
        texts.push_back(explainMonth(i == 0 ? nullptr : &schedule[i - 1], schedule[i]));
    return texts;
}

} // namespace qv
