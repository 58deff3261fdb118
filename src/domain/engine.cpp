/*
 * Computes a year's wage tax withholding month by month on cumulative figures. Each month's
 * amounts are converted to whole fen and added to running totals; the annual bracket for the
 * cumulative taxable income gives the tax due so far, and what was already withheld is taken off.
 * The overloads of computeWithholdingSchedule all end in the one that fills a caller's Schedule.
 * Yuan values are kept beside the fen for the results, which writeMonthResult puts into JSON.
 */
#include "domain/engine.h"

#include "domain/json_text.h"

#include <algorithm>
#include <limits>

namespace qv {

namespace {
// The rate is written once, in per-cent; percent / 100.0 is the double nearest to it, the
// same value the literal 0.35 gives.
RateBracket bracket(std::optional<double> upTo, int percent, double quick) {
    return {upTo, percent / 100.0, quick, percent};
}
} // namespace

// Rows rise by limit and end with an open one, as the searches take the first row that reaches the
// amount. The quick deduction makes up for taxing everything at the top rate: 40000 at 10% less
// 2520 is 1480, the same as 36000 at 3% plus 4000 at 10%.
const std::vector<RateBracket>& annualRateTable() {
    static const std::vector<RateBracket> table{
        bracket(36000.0, 3, 0),
        bracket(144000.0, 10, 2520),
        bracket(300000.0, 20, 16920),
        bracket(420000.0, 25, 31920),
        bracket(660000.0, 30, 52920),
        bracket(960000.0, 35, 85920),
        bracket(std::nullopt, 45, 181920),
    };
    return table;
}

const std::vector<RateBracket>& monthlyRateTable() {
    static const std::vector<RateBracket> table{
        bracket(3000.0, 3, 0),
        bracket(12000.0, 10, 210),
        bracket(25000.0, 20, 1410),
        bracket(35000.0, 25, 2660),
        bracket(55000.0, 30, 4410),
        bracket(80000.0, 35, 7160),
        bracket(std::nullopt, 45, 15160),
    };
    return table;
}

const RateBracket& findBonusBracketFen(Fen bonusFen) {
    const auto& table = monthlyRateTable();
    for (const RateBracket& b : table) {
        // The limit is multiplied by 12 so that the bonus need not be divided and rounded:
        // 36000.00 yuan is still in the 3% row (3000 × 12), and one fen more moves to 10%.
        if (!b.upTo || toFen(*b.upTo) * 12 >= bonusFen)
            return b;
    }
    return table.back();
}

// A limit belongs to its own row, and a negative amount gets the first one. The table must not be
// empty, because back() is the fallback.
const RateBracket& findBracket(std::span<const RateBracket> table, double amountYuan) {
    for (const RateBracket& b : table) {
        if (!b.upTo || *b.upTo >= amountYuan)
            return b;
    }
    return table.back();
}

namespace {

struct Employment {
    int hireMonth;
    std::optional<int> leaveMonth;
    bool isFirstTime;

    bool isEmploymentMonth(int m) const {
        return m >= hireMonth && (!leaveMonth || m <= *leaveMonth);
    }
    // Months that earn a basic deduction up to month m. A first-time employee counts from January:
    // hired in July, July gives 7 instead of 1. After leaving the count stands still: hired in
    // March and gone in August, October gives 6, or 8 for a first-time employee. Leaving before
    // the hire month gives 0.
    int countEmploymentMonths(int m) const {
        if (m < hireMonth)
            return 0;
        if (leaveMonth && m > *leaveMonth) {
            if (*leaveMonth < hireMonth)
                return 0;
            return isFirstTime ? *leaveMonth : *leaveMonth - hireMonth + 1;
        }
        return isFirstTime ? m : m - hireMonth + 1;
    }
};

} // namespace

Schedule computeWithholdingSchedule(const ScheduleInput& input) {
    return computeWithholdingSchedule(input.hireMonth, input.leaveMonth, input.isFirstTime,
                                      input.months, input.rule60k);
}

namespace {

struct AnnualFenTable {
    std::vector<FenBracket> rows;
    AnnualFenTable() {
        for (const RateBracket& b : annualRateTable())
            rows.push_back(
                {b.upTo ? toFen(*b.upTo) : std::numeric_limits<Fen>::max(), &b, toFen(b.quick)});
    }
};

} // namespace

const FenBracket& findAnnualBracketFen(Fen taxable) {
    static const AnnualFenTable table;
    for (const FenBracket& row : table.rows) {
        if (row.upTo >= taxable)
            return row;
    }
    return table.rows.back();
}

Schedule computeWithholdingSchedule(int hireMonth, std::optional<int> leaveMonth, bool isFirstTime,
                                    std::span<const MonthlyRecord> months, bool rule60k) {
    Schedule out;
    computeWithholdingSchedule(hireMonth, leaveMonth, isFirstTime, months, out, rule60k);
    return out;
}

namespace {

// Payroll amounts mostly repeat from month to month and many stay 0; the conversions to
// fen and back are most of a schedule's cost, so each is done only when its input changed.
// Equal inputs give equal results (0 and -0 alike), so nothing is rounded differently.
struct MonthAmount {
    double input = 0;
    Fen fen = 0;
    double yuan = 0;
    void set(double value) {
        if (value != input) {
            input = value;
            fen = toFen(value);
            yuan = fromFen(fen);
        }
    }
};

// The running total is held in fen and yuan is derived from it afresh, so rounding errors of
// doubles do not build up over the year.
struct Cumulative {
    Fen fen = 0;
    double yuan = 0;
    void add(Fen delta) {
        if (delta != 0) {
            fen += delta;
            yuan = fromFen(fen);
        }
    }
};

} // namespace

void computeWithholdingSchedule(int hireMonth, std::optional<int> leaveMonth, bool isFirstTime,
                                std::span<const MonthlyRecord> months, Schedule& out,
                                bool rule60k) {
    // A hire month below 1 would inflate the count of months: with 0, January would already give
    // 2.
    const Employment emp{hireMonth < 1 ? 1 : hireMonth, leaveMonth, isFirstTime};
    // Unless there are exactly twelve records none is read; twelve results still come out, with
    // zero amounts and the basic deduction.
    const bool haveYear = months.size() == static_cast<std::size_t>(kMonthsPerYear);

    MonthAmount salary, free, social, special, other, reduction, taxReduction, treaty;
    Cumulative cumIncome, cumFree, cumSocial, cumSpecial, cumOther, cumTax;
    Fen cumReduction = 0;
    // Every row is reset, so a Schedule used again carries nothing over from its last employee.
    out.assign(kMonthsPerYear, MonthResult{});

    for (int m = 1; m <= kMonthsPerYear; ++m) {
        MonthResult& r = out[static_cast<std::size_t>(m - 1)];
        r.month = m;
        const MonthlyRecord* month = haveYear ? &months[static_cast<std::size_t>(m - 1)] : nullptr;
        // A month after leaving that holds back pay: its income and deductions join the
        // year's cumulative figures, but it is no month of employment, so it brings no basic
        // deduction of its own (the months counted stay those up to leaving).
        const bool backPay = month != nullptr && month->paidAfterLeaving && emp.leaveMonth &&
                             m > *emp.leaveMonth && *emp.leaveMonth >= emp.hireMonth;
        r.paidAfterLeaving = backPay;
        // Months outside employment count as empty records: every amount stays 0.
        if (month != nullptr && (backPay || emp.isEmploymentMonth(m))) {
            const MonthlyRecord& rec = *month;
            salary.set(rec.salary);
            free.set(rec.freeIncome);
            social.set(sumSocial(rec));
            special.set(sumSpecialAddl(rec));
            other.set(sumOther(rec) + rec.donation);
            // The two reductions are added before conversion for the cumulative figure, and
            // converted singly below for display.
            reduction.set(rec.taxReduction + rec.treatyReduction);
            taxReduction.set(rec.taxReduction);
            treaty.set(rec.treatyReduction);
            cumIncome.add(salary.fen);
            cumFree.add(free.fen);
            cumSocial.add(social.fen);
            cumSpecial.add(special.fen);
            cumOther.add(other.fen);
            cumReduction += reduction.fen;
            r.salary = salary.yuan;
            r.freeIncome = free.yuan;
            r.socialDeduct = social.yuan;
            r.specialAddl = special.yuan;
            r.otherDeduct = other.yuan;
            r.taxReduction = taxReduction.yuan;
            r.treatyReduction = treaty.yuan;
            r.counted = true;
        }

        r.employmentMonthsUsed = emp.countEmploymentMonths(m);
        const bool afterLeaving = emp.leaveMonth && m > *emp.leaveMonth && !backPay;

        if (!afterLeaving && r.employmentMonthsUsed > 0) {
            // Under rule60k the full-year deduction applies from the first month counted;
            // otherwise it grows, for instance to 15000 yuan after three months.
            const Fen cumBasic = rule60k ? kFullYearBasicDeductionFen
                                         : kBasicDeductionPerMonthFen * r.employmentMonthsUsed;
            const Fen taxable = std::max<Fen>(0, cumIncome.fen - cumFree.fen - cumBasic -
                                                     cumSocial.fen - cumSpecial.fen - cumOther.fen);
            const FenBracket& b = findAnnualBracketFen(taxable);
            // With a salary of 30000 and no other deductions, month one has 25000 taxable and 750
            // due. Month two has 50000 taxable, 5000 - 2520 = 2480 due, and so 1730 to withhold.
            const Fen due = std::max<Fen>(0, ratePercentOf(taxable, b.bracket->percent) - b.quick -
                                                 cumReduction);
            // When the cumulative tax due falls below what was withheld, the month withholds 0 and
            // nothing is paid back here. cumTax keeps its level, and later months withhold again
            // only once the due amount exceeds it.
            const Fen thisMonthTax = std::max<Fen>(0, due - cumTax.fen);
            cumTax.add(thisMonthTax);
            r.thisMonthTax = thisMonthTax == 0 ? 0.0 : fromFen(thisMonthTax);
            r.cumTaxable = taxable == 0 ? 0.0 : fromFen(taxable);
            r.rate = b.bracket->rate;
            r.quickDeduction = b.bracket->quick;
        } else if (afterLeaving && m > 1) {
            const MonthResult& previous = out[static_cast<std::size_t>(m - 2)];
            r.cumTaxable = previous.cumTaxable;
            r.rate = previous.rate;
            r.quickDeduction = previous.quickDeduction;
        }

        // The running totals are written for all twelve months, so the December row holds the
        // year's totals even for someone who left earlier.
        r.cumIncome = cumIncome.yuan;
        r.cumFreeIncome = cumFree.yuan;
        // 5000 yuan a month: a whole number of yuan, exact without dividing.
        r.fullYearDeduction = rule60k && r.employmentMonthsUsed > 0;
        r.cumBasicDeduction = r.fullYearDeduction ? fromFen(kFullYearBasicDeductionFen)
                                                  : 5000.0 * r.employmentMonthsUsed;
        r.cumSocialDeduct = cumSocial.yuan;
        r.cumSpecialAddl = cumSpecial.yuan;
        r.cumOtherDeduct = cumOther.yuan;
        r.cumTax = cumTax.yuan;
    }
}

// The flags paidAfterLeaving, counted and fullYearDeduction are not written, so a reader of this
// JSON cannot tell a back pay month by a flag.
void writeMonthResult(JsonWriter& w, const MonthResult& r) {
    w.beginObject();
    w.key("month").integer(r.month);
    w.key("cumIncome").number(r.cumIncome);
    w.key("cumFreeIncome").number(r.cumFreeIncome);
    w.key("cumBasicDeduction").number(r.cumBasicDeduction);
    w.key("cumSocialDeduct").number(r.cumSocialDeduct);
    w.key("cumSpecialAddl").number(r.cumSpecialAddl);
    w.key("cumOtherDeduct").number(r.cumOtherDeduct);
    w.key("cumTaxable").number(r.cumTaxable);
    w.key("thisMonthTax").number(r.thisMonthTax);
    w.key("cumTax").number(r.cumTax);
    w.key("employmentMonthsUsed").integer(r.employmentMonthsUsed);
    w.key("rate").number(r.rate);
    w.key("quickDeduction").number(r.quickDeduction);
    w.key("salary").number(r.salary);
    w.key("freeIncome").number(r.freeIncome);
    w.key("socialDeduct").number(r.socialDeduct);
    w.key("specialAddl").number(r.specialAddl);
    w.key("otherDeduct").number(r.otherDeduct);
    w.key("taxReduction").number(r.taxReduction);
    w.key("treatyReduction").number(r.treatyReduction);
    w.endObject();
}

} // namespace qv
