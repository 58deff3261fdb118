#include <gtest/gtest.h>

#include "domain/bonus.h"

using namespace qv;

namespace {
Schedule wagesEveryMonth(double salary, double reductionInJanuary = 0) {
    YearRecords y = emptyYear();
    for (auto& r : y)
        r.salary = salary;
    y[0].taxReduction = reductionInJanuary;
    return computeWithholdingSchedule({1, std::nullopt, false, y});
}
} // namespace

TEST(BonusComparison, WorkedFigures) {
    struct Case {
        double wage, bonus;
        double separateTax, separateRate, wageTaxableOnly, unused, taxableWithBonus;
        double withoutBonus, withBonus, incremental, taxDelta;
        BonusMethod recommended;
    };
    const Case cases[] = {
        {10000, 36000, 1080, 0.03, 60000, 0, 96000, 3480, 7080, 3600, -2520, BonusMethod::Separate},
        {4000, 20000, 600, 0.03, 0, 12000, 8000, 0, 240, 240, 360, BonusMethod::Merge},
        {10000, 0, 0, 0.03, 60000, 0, 60000, 3480, 3480, 0, 0, BonusMethod::Separate},
        {10000, 36000.01, 3390, 0.10, 60000, 0, 96000.01, 3480, 7080, 3600, -210,
         BonusMethod::Separate},
        {10000, -500, 0, 0.03, 60000, 0, 60000, 3480, 3480, 0, 0, BonusMethod::Separate},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.wage << " / " << c.bonus);
        const auto r = compareBonusTaxation(wagesEveryMonth(c.wage), c.bonus);
        EXPECT_EQ(r.separateTax, c.separateTax);
        EXPECT_EQ(r.separateRate, c.separateRate);
        EXPECT_EQ(r.wageTaxableOnly, c.wageTaxableOnly);
        EXPECT_EQ(r.unusedAnnualDeduction, c.unused);
        EXPECT_EQ(r.taxableWithBonus, c.taxableWithBonus);
        EXPECT_EQ(r.annualTaxWithoutBonus, c.withoutBonus);
        EXPECT_EQ(r.annualTaxWithBonus, c.withBonus);
        EXPECT_EQ(r.mergeIncrementalTax, c.incremental);
        EXPECT_EQ(r.recommended, c.recommended);
        EXPECT_EQ(formatAmount(r.taxDelta), formatAmount(c.taxDelta));
        EXPECT_EQ(r.savings, std::fabs(r.taxDelta));
        EXPECT_GE(r.bonus, 0);
    }
}

TEST(BonusComparison, ReductionsLowerBothAnnualTaxesButNotBelowZero) {
    const auto r = compareBonusTaxation(wagesEveryMonth(10000, 500), 36000);
    EXPECT_EQ(r.annualTaxWithoutBonus, 2980);
    EXPECT_EQ(r.annualTaxWithBonus, 6580);
    const auto big = compareBonusTaxation(wagesEveryMonth(10000, 100000), 36000);
    EXPECT_EQ(big.annualTaxWithoutBonus, 0);
    EXPECT_EQ(big.annualTaxWithBonus, 0);
    EXPECT_EQ(big.recommended, BonusMethod::Merge);
}

TEST(BonusComparison, EmptyScheduleCountsAsZero) {
    const auto r = compareBonusTaxation({}, 1000);
    EXPECT_EQ(r.unusedAnnualDeduction, 60000);
    EXPECT_EQ(r.annualTaxWithBonus, 0);
}

TEST(SeparateBonusTax, OneQuickDeductionOnTheWholeBonus) {
    const auto s = separateBonusTax(36000.01);
    EXPECT_EQ(s.rate, 0.10);
    EXPECT_EQ(s.quick, 210);
    EXPECT_EQ(s.tax, 3390);
    EXPECT_EQ(separateBonusTax(36000).tax, 1080);
    EXPECT_EQ(annualTaxOnTaxable(96000), 7080);
    EXPECT_EQ(annualTaxOnTaxable(-5), 0);
}

TEST(ExplainBonusComparison, LinesForSeparateAndMerge) {
    const auto sep = explainBonusComparison(compareBonusTaxation(wagesEveryMonth(10000), 36000));
    ASSERT_EQ(sep.size(), 5u);
    EXPECT_EQ(sep[0],
              "年终奖金额 36000.00 元。单独计税：按奖金÷12=3000.00 元查按月换算表，税率 3%、"
              "速算扣除 0.00 元，应纳税额 1080.00 元。");
    EXPECT_EQ(sep[3], "推荐「单独计税」：工资税+奖金单独税合计 4560.00 元，比并入方案（7080.00 元）"
                      "少缴约 2520.00 元。");

    const auto merge = explainBonusComparison(compareBonusTaxation(wagesEveryMonth(4000), 20000));
    ASSERT_EQ(merge.size(), 6u);
    EXPECT_EQ(merge[2], "工资尚有 12000.00 元年度扣除未用完，奖金并入后可继续抵扣。");
    EXPECT_EQ(merge[3],
              "并入综合所得：应纳税所得额变为 8000.00 元，全年总税约 240.00 元（奖金增加的"
              "税额约 240.00 元）。");
    EXPECT_EQ(merge[4],
              "推荐「并入综合所得」：全年总税 240.00 元，比单独计税合计（600.00 元）少缴约 "
              "360.00 元。");
    EXPECT_EQ(formatRatePercent(0.45), "45%");
}

TEST(BonusComparison, PolicyNoteOnlyAfterTheAnnouncedLastYear) {
    EXPECT_EQ(separateBonusTaxPolicyNote(2025), "");
    EXPECT_EQ(separateBonusTaxPolicyNote(2027), "");
    EXPECT_EQ(
        separateBonusTaxPolicyNote(2028),
        "全年一次性奖金单独计税政策目前明确执行至2027年12月31日；2028年是否延续以届时政策为准。");
}

// The average is shown with as many decimals as it takes to lie in the row that taxes the
// bonus: two as a rule, more only just above a row's bound.
TEST(BonusMonthlyAverage, ShowsTheRowItIsTakenFrom) {
    struct Row {
        double bonus;
        const char* shown;
        const char* rate;
    };
    const Row rows[] = {
        {0, "0.00", "3%"},
        {20000, "1666.67", "3%"},
        {36000, "3000.00", "3%"},
        {36000.01, "3000.0008", "10%"},
        {36000.05, "3000.004", "10%"},
        {36000.12, "3000.01", "10%"},
        {144000, "12000.00", "10%"},
        {144000.01, "12000.0008", "20%"},
        // 12000.005 exactly: half a fen rounds up, into the row it belongs to
        {144000.06, "12000.01", "20%"},
        {960000.01, "80000.0008", "45%"},
        {1000000, "83333.33", "45%"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.bonus);
        EXPECT_EQ(formatBonusMonthlyAverage(bonusFenOf(r.bonus)), r.shown);
        const BonusComparison c = compareBonusTaxation(Schedule(12), r.bonus);
        EXPECT_EQ(formatRatePercent(c.separateRate), r.rate);
        const std::string line = explainBonusComparison(c).front();
        EXPECT_NE(
            line.find(std::string("按奖金÷12=") + r.shown + " 元查按月换算表，税率 " + r.rate),
            std::string::npos)
            << line;
    }
}
