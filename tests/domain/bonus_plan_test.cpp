#include <gtest/gtest.h>

#include <algorithm>

#include "domain/bonus_plan.h"

using namespace qv;

namespace {
Schedule wagesEveryMonth(double salary, double reductionInJanuary = 0) {
    YearRecords y = emptyYear();
    for (auto& r : y)
        r.salary = salary;
    y[0].taxReduction = reductionInJanuary;
    return computeWithholdingSchedule({1, std::nullopt, false, y});
}

Fen yuan(double y) {
    return toFen(y);
}
} // namespace

TEST(BonusTrapZones, EveryEdgeOfTheMonthlyTable) {
    // U solves U − T(U) = E − T(E) with T(U) = U × r' − q' of the next bracket:
    // U = (E − T(E) − q') / (1 − r'), then the last fen that still keeps no more.
    struct Row {
        const char* name;
        double from, to;
    };
    const Row rows[] = {
        // (36000 − 1080 − 210) / 0.9 = 38566.666…; 38566.67 keeps 34920.00, .68 keeps .01 more
        {"3%→10%", 36000, 38566.67},
        // (144000 − 14190 − 1410) / 0.8 = 160500
        {"10%→20%", 144000, 160500},
        // (300000 − 58590 − 2660) / 0.75 = 318333.333…; at .34 the tax 79583.335 rounds up
        // to 79583.34 and the employee keeps 241410.00, the same as at the edge
        {"20%→25%", 300000, 318333.34},
        // (420000 − 102340 − 4410) / 0.7 = 447500
        {"25%→30%", 420000, 447500},
        // (660000 − 193590 − 7160) / 0.65 = 706538.461…; .46 keeps 466410.00, .47 one fen more
        {"30%→35%", 660000, 706538.46},
        // (960000 − 328840 − 15160) / 0.55 = 1120000
        {"35%→45%", 960000, 1120000},
    };
    const auto& zones = bonusTrapZones();
    ASSERT_EQ(zones.size(), std::size(rows));
    for (std::size_t i = 0; i < zones.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(zones[i].from, yuan(rows[i].from));
        EXPECT_EQ(zones[i].to, yuan(rows[i].to));
    }
}

TEST(BonusTrapZones, AdviceInsideAndOutside) {
    struct Row {
        const char* name;
        double bonus;
        bool inZone;
        double payInstead, gain;
    };
    const Row rows[] = {
        {"no bonus", 0, false, 0, 0},
        {"on the edge", 36000, false, 0, 0},
        // 36000.01 − (3600.00 − 210) = 32610.01 against 36000 − 1080 = 34920
        {"one fen above the edge", 36000.01, true, 36000, 2309.99},
        {"top of the zone keeps the same", 38566.67, true, 36000, 0},
        {"one fen above the zone", 38566.68, false, 0, 0},
        // 150000 − (30000 − 1410) = 121410 against 144000 − 14190 = 129810
        {"inside the second zone", 150000, true, 144000, 8400},
        // 1000000 − (450000 − 15160) = 565160 against 960000 − 328840 = 631160
        {"inside the top zone", 1000000, true, 960000, 66000},
        {"far above every zone", 2000000, false, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const auto advice = findBonusTrap(yuan(r.bonus));
        ASSERT_EQ(advice.has_value(), r.inZone);
        if (advice) {
            EXPECT_EQ(advice->payInstead, yuan(r.payInstead));
            EXPECT_EQ(advice->afterTaxGain, yuan(r.gain));
            EXPECT_EQ(advice->zone.from, yuan(r.payInstead));
        }
    }
}

// In whole yuan the after-tax amount rises strictly within a bracket, so "some smaller
// amount keeps at least as much" can be tried literally against every smaller amount.
TEST(BonusTrapZones, MatchTheDefinitionOverEveryWholeYuan) {
    Fen bestKeptBelow = -1;
    for (Fen b = 0; b <= 1200000; ++b) {
        const Fen fen = b * 100;
        const Fen kept = fen - toFen(separateBonusTax(static_cast<double>(b)).tax);
        const bool trapped = bestKeptBelow >= kept;
        ASSERT_EQ(findBonusTrap(fen).has_value(), trapped) << b;
        bestKeptBelow = std::max(bestKeptBelow, kept);
    }
}

TEST(BestBonusSplit, WorkedFigures) {
    struct Row {
        const char* name;
        double wage, reduction, bonus;
        double separate, totalTax, savings;
    };
    const Row rows[] = {
        // wages taxable 60000 at 10%, the bonus at 3% alone: 3480 + 1080 = 4560
        {"all separate", 10000, 0, 36000, 36000, 4560, 0},
        // 36000 of deduction unused: merged taxable −4000, no tax; any separate part costs 3%
        {"all merged", 3000, 0, 20000, 0, 0, 0},
        // 12000 unused: 3% either way up to S = 8000 (taxable 0), the larger S on the tie
        {"unused deduction, tie", 4000, 0, 20000, 8000, 240, 0},
        // wages taxable 180000. S = 144000: 14400 − 210 = 14190; merged 436000 at 30%:
        // 130800 − 52920 = 77880; 92070 against all separate 97340 + 19080 = 116420 and
        // all merged 580000 × 30% − 52920 = 121080
        {"real split", 20000, 0, 400000, 144000, 92070, 24350},
        // wages taxable 0, 5000 of reductions cover a merged 75200 (7520 − 2520 = 5000);
        // S = 24800 at 3% = 744, against all merged 7480 − 5000 = 2480
        {"reductions cover the merged part", 5000, 5000, 100000, 24800, 744, 1736},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const Schedule schedule = wagesEveryMonth(r.wage, r.reduction);
        const BestBonusSplit best = findBestBonusSplit(schedule, r.bonus);
        EXPECT_EQ(best.separate, yuan(r.separate));
        EXPECT_EQ(best.merged, yuan(r.bonus) - yuan(r.separate));
        EXPECT_EQ(best.totalTax, yuan(r.totalTax));
        EXPECT_EQ(best.savings, yuan(r.savings));

        // The two ends are the comparison's own totals.
        const BonusComparison c = compareBonusTaxation(schedule, r.bonus);
        const AnnualWageBasis basis = annualWageBasis(schedule);
        EXPECT_EQ(splitBonusTotalTax(basis, yuan(r.bonus), yuan(r.bonus)),
                  yuan(c.annualTaxWithoutBonus) + yuan(c.separateTax));
        EXPECT_EQ(splitBonusTotalTax(basis, yuan(r.bonus), 0), yuan(c.annualTaxWithBonus));

        // Every whole-yuan split, totalled from the public yuan functions: none beats the
        // chosen one, and none of equal total has a larger separate part.
        const double a = fromFen(basis.taxable);
        const double reductions = fromFen(basis.reductions);
        for (double s = 0; s <= r.bonus; s += 1) {
            const double annual =
                std::max(0.0, annualTaxOnTaxable(std::max(0.0, a + r.bonus - s)) - reductions);
            const Fen total = yuan(separateBonusTax(s).tax) + yuan(annual);
            ASSERT_TRUE(total > best.totalTax ||
                        (total == best.totalTax && yuan(s) <= best.separate))
                << s;
        }
    }
}

TEST(BestBonusSplit, NoBonusAndNegativeBonus) {
    for (const double bonus : {0.0, -500.0}) {
        const BestBonusSplit best = findBestBonusSplit(wagesEveryMonth(10000), bonus);
        EXPECT_EQ(best.separate, 0);
        EXPECT_EQ(best.merged, 0);
        EXPECT_EQ(best.totalTax, yuan(3480));
        EXPECT_EQ(best.savings, 0);
    }
}
