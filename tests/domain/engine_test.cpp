#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "domain/engine.h"

using namespace qv;

namespace {

YearRecords salaryEveryMonth(double salary) {
    YearRecords y = emptyYear();
    for (auto& r : y)
        r.salary = salary;
    return y;
}

std::vector<double> monthlyTax(const Schedule& s) {
    std::vector<double> v;
    for (const auto& r : s)
        v.push_back(r.thisMonthTax);
    return v;
}

} // namespace

TEST(Money, ToFenRoundsTheDoubleProductHalfUp) {
    struct Case {
        double yuan;
        Fen fen;
    };
    const Case cases[] = {
        {0.285, 28},        {0.125, 13},   {1.005, 100},
        {0.015, 2},         {-0.125, -12}, {10000, 1000000},
        {0.004 + 0.004, 1}, {0.004, 0},    {123456789.99, 12345678999},
    };
    for (const auto& c : cases)
        EXPECT_EQ(toFen(c.yuan), c.fen) << c.yuan;
    EXPECT_EQ(toFen(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(toFen(std::numeric_limits<double>::infinity()), 0);
    EXPECT_EQ(fromFen(12345), 123.45);
}

TEST(Money, FormatAmountHasTwoDecimalsAndRoundsTrueHalvesAwayFromZero) {
    struct Case {
        double v;
        const char* text;
    };
    const Case cases[] = {
        {0, "0.00"},
        {1234567.5, "1234567.50"},
        {0.125, "0.13"},
        {-0.125, "-0.13"},
        {0.285, "0.28"},
        {2.675, "2.67"},
        {-150, "-150.00"},
        {0.999, "1.00"},
        {99.995, "100.00"},
        {-0.001, "0.00"},
        {1e12, "1000000000000.00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatAmount(c.v), c.text) << c.v;
}

TEST(RateTables, BracketBoundsAreInclusive) {
    EXPECT_EQ(findBracket(annualRateTable(), 0).rate, 0.03);
    EXPECT_EQ(findBracket(annualRateTable(), 36000).rate, 0.03);
    EXPECT_EQ(findBracket(annualRateTable(), 36000.01).rate, 0.10);
    EXPECT_EQ(findBracket(annualRateTable(), 960000.01).quick, 181920);
    EXPECT_EQ(findBracket(monthlyRateTable(), 3000).rate, 0.03);
    EXPECT_EQ(findBracket(monthlyRateTable(), 3000.01).quick, 210);
    EXPECT_EQ(findBracket(monthlyRateTable(), 1e9).rate, 0.45);
}

TEST(Schedule, EmployedAllYearAt10000) {
    const auto s = computeWithholdingSchedule({1, std::nullopt, false, salaryEveryMonth(10000)});
    ASSERT_EQ(s.size(), 12u);
    EXPECT_EQ(monthlyTax(s),
              (std::vector<double>{150, 150, 150, 150, 150, 150, 150, 430, 500, 500, 500, 500}));
    EXPECT_EQ(s[7].cumTaxable, 40000);
    EXPECT_EQ(s[7].rate, 0.10);
    EXPECT_EQ(s[7].quickDeduction, 2520);
    EXPECT_EQ(s[11].cumTax, 3480);
    EXPECT_EQ(s[11].cumBasicDeduction, 60000);
}

TEST(Schedule, HiredInJulyIgnoresEarlierRecordsAndFirstTimeShiftsTheDeduction) {
    const auto regular =
        computeWithholdingSchedule({7, std::nullopt, false, salaryEveryMonth(20000)});
    EXPECT_EQ(monthlyTax(regular),
              (std::vector<double>{0, 0, 0, 0, 0, 0, 450, 450, 1080, 1500, 1500, 1500}));
    for (int m = 0; m < 6; ++m) {
        EXPECT_EQ(regular[m].employmentMonthsUsed, 0);
        EXPECT_EQ(regular[m].cumIncome, 0);
        EXPECT_EQ(regular[m].salary, 0);
    }
    EXPECT_EQ(regular[6].employmentMonthsUsed, 1);

    const auto first = computeWithholdingSchedule({7, std::nullopt, true, salaryEveryMonth(20000)});
    EXPECT_EQ(monthlyTax(first),
              (std::vector<double>{0, 0, 0, 0, 0, 0, 0, 0, 450, 450, 1080, 1500}));
    EXPECT_EQ(first[5].employmentMonthsUsed, 0);
    EXPECT_EQ(first[6].employmentMonthsUsed, 7);
    EXPECT_EQ(first[11].employmentMonthsUsed, 12);
}

TEST(Schedule, AfterLeavingTheSumsFreezeAndRecordsAreIgnored) {
    const auto s = computeWithholdingSchedule({1, 6, false, salaryEveryMonth(20000)});
    EXPECT_EQ(s[5].thisMonthTax, 1500);
    for (int m = 6; m < 12; ++m) {
        EXPECT_EQ(s[m].thisMonthTax, 0);
        EXPECT_EQ(s[m].employmentMonthsUsed, 6);
        EXPECT_EQ(s[m].cumBasicDeduction, 30000);
        EXPECT_EQ(s[m].cumTaxable, 90000);
        EXPECT_EQ(s[m].rate, 0.10);
        EXPECT_EQ(s[m].salary, 0);
        EXPECT_EQ(s[m].cumIncome, 120000);
    }
}

TEST(Schedule, NoEmploymentMonthGivesAllZeroRows) {
    for (auto input : {ScheduleInput{13, std::nullopt, true, salaryEveryMonth(50000)},
                       ScheduleInput{8, 5, false, salaryEveryMonth(50000)}}) {
        for (const auto& r : computeWithholdingSchedule(input)) {
            EXPECT_EQ(r.thisMonthTax, 0);
            EXPECT_EQ(r.cumTaxable, 0);
            EXPECT_EQ(r.employmentMonthsUsed, 0);
            EXPECT_EQ(r.rate, 0);
        }
    }
}

TEST(Schedule, RateStepsAtExactly36000AndZeroTaxableStaysInLevelOne) {
    YearRecords y = emptyYear();
    y[0].salary = 41000; // taxable 36000.00 after the 5000 deduction
    auto s = computeWithholdingSchedule({1, std::nullopt, false, y});
    EXPECT_EQ(s[0].rate, 0.03);
    EXPECT_EQ(s[0].thisMonthTax, 1080);
    y[0].salary = 41000.01;
    s = computeWithholdingSchedule({1, std::nullopt, false, y});
    EXPECT_EQ(s[0].rate, 0.10);
    EXPECT_EQ(s[0].thisMonthTax, 1080); // 3600.001 - 2520 = 1080.001 → 1080.00
    EXPECT_EQ(computeWithholdingSchedule({1, std::nullopt, false, emptyYear()})[0].rate, 0.03);
}

TEST(Schedule, ReductionsAreCumulativeAndNeverMakeTaxNegative) {
    YearRecords y = salaryEveryMonth(10000);
    y[0].taxReduction = 100;
    y[0].treatyReduction = 100; // 200 against a due of 150
    const auto s = computeWithholdingSchedule({1, std::nullopt, false, y});
    EXPECT_EQ(s[0].thisMonthTax, 0);
    EXPECT_EQ(s[1].thisMonthTax, 100); // due 300 − 200
    EXPECT_EQ(s[2].thisMonthTax, 150);
    EXPECT_EQ(s[0].taxReduction, 100);
}

TEST(Schedule, FallingIncomeWithholdsNothingUntilTheCumulativeDueCatchesUp) {
    YearRecords y = salaryEveryMonth(10000);
    y[1].specialAddl.housingLoan = 5000; // February deductions exceed its share
    const auto s = computeWithholdingSchedule({1, std::nullopt, false, y});
    EXPECT_EQ(s[0].thisMonthTax, 150);
    EXPECT_EQ(s[1].thisMonthTax, 0);
    EXPECT_EQ(s[1].cumTax, 150);
    EXPECT_EQ(s[2].thisMonthTax, 150); // cumulative due 300 − 150
}

TEST(Schedule, GroupTotalsAreRoundedAsSums) {
    YearRecords y = emptyYear();
    y[0].salary = 5000.01;
    y[0].social.pension = 0.004;
    y[0].social.medical = 0.004;
    const auto s = computeWithholdingSchedule({1, std::nullopt, false, y});
    EXPECT_EQ(s[0].socialDeduct, 0.01);
    EXPECT_EQ(s[0].cumTaxable, 0);
}

// Published example of the cumulative method: 30000 a month, 4500 of social insurance and
// housing fund, 2000 of special additional deductions.
TEST(Schedule, OfficialExampleOf30000AMonth) {
    YearRecords y = salaryEveryMonth(30000);
    for (auto& r : y) {
        r.social.pension = 2400;
        r.social.medical = 600;
        r.social.unemployment = 150;
        r.social.housingFund = 1350;
        r.specialAddl.childEducation = 1000;
        r.specialAddl.elderlySupport = 1000;
    }
    const auto s = computeWithholdingSchedule({1, std::nullopt, false, y});
    EXPECT_EQ(s[0].thisMonthTax, 555);
    EXPECT_EQ(s[1].thisMonthTax, 625);
    EXPECT_EQ(s[2].thisMonthTax, 1850);
    EXPECT_EQ(s[2].cumTaxable, 55500);
    EXPECT_EQ(s[11].cumTax, 27480);
}

TEST(Schedule, ShortOrLongYearCountsAsEmpty) {
    const auto s = computeWithholdingSchedule({1, std::nullopt, false, YearRecords(3)});
    ASSERT_EQ(s.size(), 12u);
    EXPECT_EQ(s[11].cumIncome, 0);
}

// Whole fen, as the engine hands them out, show exactly their digits, at any size.
TEST(Money, FormatAmountOfWholeFenShowsTheirDigits) {
    for (const Fen base : {Fen(0), Fen(99999900), Fen(100000000000), Fen(99999999999999)}) {
        for (Fen k = base; k < base + 20000; ++k) {
            const std::string digits = std::to_string(k);
            const std::string expected =
                (k < 100 ? std::string("0") : digits.substr(0, digits.size() - 2)) + "." +
                (k < 10 ? "0" + digits : digits.substr(digits.size() - 2));
            ASSERT_EQ(formatAmount(fromFen(k)), expected) << k;
            ASSERT_EQ(formatAmount(-fromFen(k)), k == 0 ? expected : "-" + expected) << k;
        }
    }
}

TEST(Schedule, FullYearDeductionFromJanuaryForLowIncomeLastYear) {
    struct Row {
        const char* name;
        double salary;
        std::vector<double> tax;
    };
    const Row rows[] = {
        {"4000 a month stays untaxed", 4000, std::vector<double>(12, 0.0)},
        // without the rule 500 a month at 3% = 15; with it 55000 by October is all deducted,
        // November: (60500 − 60000) × 3% = 15, December: 6000 × 3% − 15 = 165
        {"5500 a month crosses in November", 5500, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 15, 165}},
        // October: 65000 − 60000 = 5000 → 150; November 11500 → 345 − 150 = 195; December
        // 18000 → 540 − 345 = 195: the same 540 as 1500 a month at 3%, only later
        {"6500 a month crosses in October", 6500, {0, 0, 0, 0, 0, 0, 0, 0, 0, 150, 195, 195}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ScheduleInput in{1, std::nullopt, false, salaryEveryMonth(r.salary)};
        in.rule60k = true;
        const auto s = computeWithholdingSchedule(in);
        EXPECT_EQ(monthlyTax(s), r.tax);
        EXPECT_EQ(s[0].cumBasicDeduction, 60000);
        EXPECT_EQ(s[11].cumBasicDeduction, 60000);
    }
}

// Back pay after leaving (离职后补发): the month joins the cumulative figures without a
// basic deduction of its own. Left 30 June after 10000 a month: 60000 − 30000 = 30000 →
// 900 withheld by June.
TEST(Engine, BackPayAfterLeavingIsTaxedWithoutABasicDeductionOfItsOwn) {
    struct Row {
        const char* name;
        std::optional<int> leave;
        std::vector<int> marked;     // months 1–12 marked as paid after leaving
        std::map<int, double> extra; // month → salary beyond the six months of 10000
        double julySocial = 0;
        std::vector<double> tax; // thisMonthTax, January to December
        double yearIncome;
    };
    const std::vector<double> six(6, 150.0);
    auto then = [&](std::vector<double> rest) {
        std::vector<double> v = six;
        v.insert(v.end(), rest.begin(), rest.end());
        return v;
    };
    const Row rows[] = {
        // Unmarked, a July payment counts for nothing, as before.
        {"unmarked", 6, {}, {{7, 30000}}, 0, then({0, 0, 0, 0, 0, 0}), 60000},
        // 90000 − 30000 = 60000 → 6000 − 2520 = 3480, less the 900 before: 2580
        {"marked July", 6, {7}, {{7, 30000}}, 0, then({2580, 0, 0, 0, 0, 0}), 90000},
        // Its own social insurance is deducted: 59000 → 3380 − 900
        {"with its deductions", 6, {7}, {{7, 30000}}, 1000, then({2480, 0, 0, 0, 0, 0}), 90000},
        // Two payments, one of them after an unmarked month: July carries June's figures.
        // September: 60000 + 20000 − 30000 = 50000 → 2480 − 900 = 1580; November + 5000:
        // 55000 → 2980 − 2480 = 500
        {"September and November",
         6,
         {9, 11},
         {{9, 20000}, {11, 5000}},
         0,
         then({0, 0, 1580, 0, 500, 0}),
         85000},
        // A mark inside employment changes nothing; without a leave date neither.
        {"marked June", 6, {6}, {}, 0, then({0, 0, 0, 0, 0, 0}), 60000},
        {"no leave date", std::nullopt, {3}, {}, 0, std::vector<double>(6, 150.0), 60000},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        YearRecords y = emptyYear();
        for (int m = 1; m <= 6; ++m)
            y[m - 1].salary = 10000;
        for (const auto& [m, salary] : r.extra)
            y[m - 1].salary = salary;
        for (int m : r.marked)
            y[m - 1].paidAfterLeaving = true;
        y[6].social.pension = r.julySocial;
        const Schedule s = computeWithholdingSchedule({1, r.leave, false, y});
        if (!r.leave) {
            const std::vector<double> tax = monthlyTax(s);
            EXPECT_EQ(std::vector<double>(tax.begin(), tax.begin() + 6), r.tax);
            EXPECT_FALSE(s[2].paidAfterLeaving);
            continue;
        }
        EXPECT_EQ(monthlyTax(s), r.tax);
        EXPECT_EQ(s[11].cumIncome, r.yearIncome);
        for (const MonthResult& m : s) {
            SCOPED_TRACE(m.month);
            // Never more than the six months of employment.
            EXPECT_EQ(m.cumBasicDeduction, 5000.0 * std::min(m.month, 6));
            const bool marked = m.month > 6 && std::find(r.marked.begin(), r.marked.end(),
                                                         m.month) != r.marked.end();
            EXPECT_EQ(m.paidAfterLeaving, marked);
        }
    }
}
