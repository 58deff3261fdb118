/*
 * Works out, in fen, the tax to withhold on payments other than wages, with a Chinese sentence
 * that shows the sum. computeNonWageWithholding handles one payment: it clamps the amounts, takes
 * off expenses, picks a rate and words the explanation from the same figures.
 * combineNonWagePayments first merges payments that share a project mark, then runs that
 * calculation once on each merged total. internWithholdingSchedule takes another path: it adds
 * labour payments up by month and hands them to the wage engine. Nothing is kept between calls.
 */
#include "domain/non_wage_income.h"

#include <algorithm>
#include <array>
#include <map>
#include <tuple>

#include "domain/monthly_record.h"

namespace qv {

namespace {

struct CategoryName {
    NonWageCategory category;
    std::string_view label;
    std::string_view shortLabel;
};
// Needs one row per category: if the count grows without a row, the spare entry reads as Labour
// with empty labels, and nonWageCategoryFromLabel would then match an empty text.
constexpr std::array<CategoryName, kNonWageCategoryCount> kCategoryNames{{
    {NonWageCategory::Labour, "劳务报酬所得", "劳务报酬"},
    {NonWageCategory::Authorship, "稿酬所得", "稿酬"},
    {NonWageCategory::Royalty, "特许权使用费所得", "特许权使用费"},
}};

// 预扣率表二, the labour remuneration's table, in fen: bound (inclusive), rate, quick deduction.
struct LabourBracket {
    Fen upTo;
    int percent;
    Fen quick;
};
// Rows must ascend, because labourBracket returns the first that fits. The quick deduction makes
// neighbouring rows meet: at 20,000 yuan both 20 % and 30 % less 2,000 give 4,000.
constexpr std::array<LabourBracket, 3> kLabourTable{{
    {2000000, 20, 0},
    {5000000, 30, 200000},
    {static_cast<Fen>(kFenLimit), 40, 700000},
}};

const LabourBracket& labourBracket(Fen taxable) {
    for (const LabourBracket& b : kLabourTable) {
        if (taxable <= b.upTo)
            return b;
    }
    // Clamped input always fits the last row; this covers a larger value.
    return kLabourTable.back();
}

// Amounts outside [0, limit] are slips: nothing is withheld on a negative payment, and the
// products of absurdly large ones stay inside 64 bits.
Fen clampAmount(Fen fen) {
    return std::clamp<Fen>(fen, 0, static_cast<Fen>(kFenLimit));
}

std::string yuan(Fen fen) {
    return formatGroupedFen(fen) + " 元";
}

} // namespace

std::string formatGroupedFen(Fen fen) {
    const bool negative = fen < 0;
    // The magnitude as unsigned, so the most negative value has one too.
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(fen) : static_cast<std::uint64_t>(fen);
    const std::string digits = std::to_string(magnitude / 100);
    std::string out = negative ? "-" : "";
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in wherever a multiple of three digits is left: 123456789 fen has the yuan
        // digits 1234567, so commas precede the 2 and the 5, giving "1,234,567.89".
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out.push_back(',');
        out.push_back(digits[i]);
    }
    const auto cents = static_cast<unsigned>(magnitude % 100);
    out.push_back('.');
    out.push_back(static_cast<char>('0' + cents / 10));
    out.push_back(static_cast<char>('0' + cents % 10));
    return out;
}

std::string_view nonWageCategoryLabel(NonWageCategory category) {
    for (const CategoryName& n : kCategoryNames) {
        if (n.category == category)
            return n.label;
    }
    // Reached only by a value outside the enum, which gets the labour label.
    return kCategoryNames.front().label;
}

std::optional<NonWageCategory> nonWageCategoryFromLabel(std::string_view label) {
    for (const CategoryName& n : kCategoryNames) {
        // The match is exact, so surrounding spaces or any other wording give none.
        if (label == n.label || label == n.shortLabel)
            return n.category;
    }
    return std::nullopt;
}

NonWageWithholding computeNonWageWithholding(NonWageCategory category, Fen incomeFen,
                                             Fen freeIncomeFen, Fen donationFen,
                                             Fen taxReductionFen) {
    NonWageWithholding w;
    w.category = category;
    w.income = clampAmount(incomeFen);
    w.freeIncome = clampAmount(freeIncomeFen);
    w.donation = clampAmount(donationFen);
    const Fen reduction = clampAmount(taxReductionFen);

    // Expenses: 800 yuan for income of at most 4,000, 20 % of an income above it.
    // Nothing is deducted from a payment of nothing.
    const bool flat = w.income <= kNonWageFlatExpenseLimitFen;
    w.expenses = w.income == 0 ? 0 : flat ? kNonWageFlatExpenseFen : ratePercentOf(w.income, 20);
    // An income below 800 yuan still shows the full 800 as expenses, so the difference is held at
    // 0.
    const Fen lessExpenses = std::max<Fen>(0, w.income - w.expenses);
    // Authorship's 收入额 is taken at 70 %.
    w.incomeAmount =
        category == NonWageCategory::Authorship ? ratePercentOf(lessExpenses, 70) : lessExpenses;
    // The tax-free part and the allowed donation come off the 收入额, as for wages.
    w.taxable = std::max<Fen>(0, w.incomeAmount - w.freeIncome - w.donation);
    if (category == NonWageCategory::Labour) {
        // Labour of 30,000 yuan: expenses 6,000, taxable 24,000, so the 30 % row applies and the
        // tax is 7,200 − 2,000 = 5,200.
        const LabourBracket& b = labourBracket(w.taxable);
        w.percent = b.percent;
        w.quick = b.quick;
    } else {
        w.percent = 20;
        w.quick = 0;
    }
    w.tax = std::max<Fen>(0, ratePercentOf(w.taxable, w.percent) - w.quick);
    // Capped at the tax, so withheld cannot fall below 0 and an unused reduction is not carried
    // anywhere.
    w.reductionUsed = std::min(reduction, w.tax);
    w.withheld = w.tax - w.reductionUsed;

    std::string text;
    if (w.income == 0) {
        text = "收入 0.00 元，应预扣 0.00 元";
    } else {
        text = "收入 " + yuan(w.income);
        if (flat)
            text += " ≤ 4,000 元，减除费用 " + yuan(w.expenses);
        else
            text += " > 4,000 元，减除费用按收入的 20% 计 " + yuan(w.expenses);
        if (category == NonWageCategory::Authorship)
            text += "，收入额 " + yuan(lessExpenses) + "减按 70% 计 " + yuan(w.incomeAmount);
        else
            text += "，收入额 " + yuan(w.incomeAmount);
        // Without either deduction the taxable amount equals the 收入额 just written, so the rate can
        // follow it directly.
        if (w.freeIncome > 0 || w.donation > 0) {
            text += "，减除";
            if (w.freeIncome > 0)
                text += "免税收入 " + yuan(w.freeIncome);
            if (w.freeIncome > 0 && w.donation > 0)
                text += "、";
            if (w.donation > 0)
                text += "准予扣除的捐赠额 " + yuan(w.donation);
            text += "后应纳税所得额 " + yuan(w.taxable);
        }
        text += " × " + std::to_string(w.percent) + "%";
        if (w.quick > 0)
            text += " − " + yuan(w.quick);
        text += " = " + yuan(w.tax);
        // Shows the reduction as entered, which may exceed the tax; the withheld figure already
        // reflects the cap.
        if (reduction > 0)
            text += "，减免税额 " + yuan(reduction) + "，应预扣 " + yuan(w.withheld);
    }
    w.explanation = std::move(text);
    return w;
}

std::vector<CombinedNonWagePayment>
combineNonWagePayments(std::span<const NonWagePayment> payments) {
    std::vector<CombinedNonWagePayment> out;
    using Key = std::tuple<std::string, int, int, int, std::string>;
    // Holds positions in out, not pointers, since push_back may move the elements.
    std::map<Key, std::size_t> byProject;
    // Each part is clamped before adding, so a negative payment counts as 0 instead of lowering
    // the others, and the sum stops at the limit.
    const auto add = [](Fen a, Fen b) { return clampAmount(clampAmount(a) + clampAmount(b)); };
    for (std::size_t i = 0; i < payments.size(); ++i) {
        const NonWagePayment& p = payments[i];
        if (!p.project.empty()) {
            const Key key{p.payee, p.year, p.month, static_cast<int>(p.category), p.project};
            // out.size() is the position the new entry takes at the push_back below, so nothing
            // may be appended to out in between.
            const auto [it, isNew] = byProject.try_emplace(key, out.size());
            if (!isNew) {
                CombinedNonWagePayment& c = out[it->second];
                c.parts.push_back(i);
                c.total.income = add(c.total.income, p.income);
                c.total.freeIncome = add(c.total.freeIncome, p.freeIncome);
                c.total.donation = add(c.total.donation, p.donation);
                c.total.taxReduction = add(c.total.taxReduction, p.taxReduction);
                continue;
            }
        }
        CombinedNonWagePayment c;
        c.parts.push_back(i);
        c.total = p;
        c.total.income = clampAmount(p.income);
        c.total.freeIncome = clampAmount(p.freeIncome);
        c.total.donation = clampAmount(p.donation);
        c.total.taxReduction = clampAmount(p.taxReduction);
        out.push_back(std::move(c));
    }
    // Runs only once the sums are complete, because expenses and rate depend on the total: two
    // labour payments of 3,000 yuan give 440 each on their own, but 960 as one payment of 6,000.
    for (CombinedNonWagePayment& c : out)
        c.withholding = computeNonWageWithholding(c.total);
    return out;
}

Schedule internWithholdingSchedule(int year, int firstMonth, std::optional<int> lastMonth,
                                   std::span<const NonWagePayment> payments) {
    std::array<Fen, kMonthsPerYear> income{}, free{}, donation{}, reduction{};
    for (const NonWagePayment& p : payments) {
        // The payee is not checked, so the caller must pass one person's payments only. The month
        // test also keeps the array index below in range.
        if (p.year != year || p.category != NonWageCategory::Labour || p.month < 1 ||
            p.month > kMonthsPerYear)
            continue;
        const auto m = static_cast<std::size_t>(p.month - 1);
        income[m] = clampAmount(income[m] + clampAmount(p.income));
        free[m] = clampAmount(free[m] + clampAmount(p.freeIncome));
        donation[m] = clampAmount(donation[m] + clampAmount(p.donation));
        reduction[m] = clampAmount(reduction[m] + clampAmount(p.taxReduction));
    }
    // The wage engine itself does the cumulative method, so an intern is withheld exactly as
    // an employee with the same figures would be.
    YearRecords months = emptyYear();
    // The arrays have twelve entries, so this relies on emptyYear() returning exactly twelve
    // records. Records hold yuan, hence the conversion from fen.
    for (std::size_t m = 0; m < months.size(); ++m) {
        months[m].salary = fromFen(income[m]);
        months[m].freeIncome = fromFen(free[m]);
        months[m].donation = fromFen(donation[m]);
        months[m].taxReduction = fromFen(reduction[m]);
    }
    return computeWithholdingSchedule(firstMonth, lastMonth, false, months);
}

} // namespace qv
