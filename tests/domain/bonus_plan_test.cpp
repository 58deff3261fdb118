#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>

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

// The year's least tax over every split of the bonus, fen by fen, with the largest
// separate part of that total.
struct BruteSplit {
    Fen separate = 0;
    Fen totalTax = std::numeric_limits<Fen>::max();
};
BruteSplit bruteForceSplit(const AnnualWageBasis& basis, Fen bonusFen) {
    BruteSplit best;
    for (Fen s = 0; s <= bonusFen; ++s) {
        const Fen total = splitBonusTotalTax(basis, bonusFen, s);
        if (total <= best.totalTax)
            best = {s, total};
    }
    return best;
}

AnnualWageBasis basisOfWages(double monthlyWage, double reductionInJanuary = 0) {
    return annualWageBasis(wagesEveryMonth(monthlyWage, reductionInJanuary));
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

TEST(BonusTrapZones, InsideAndOutside) {
    struct Row {
        const char* name;
        double bonus;
        bool inZone;
        double edge;
    };
    const Row rows[] = {
        {"no bonus", 0, false, 0},
        {"on the edge", 36000, false, 0},
        // 36000.01 − (3600.00 − 210) = 32610.01 against 36000 − 1080 = 34920
        {"one fen above the edge", 36000.01, true, 36000},
        {"top of the zone keeps the same", 38566.67, true, 36000},
        {"one fen above the zone", 38566.68, false, 0},
        // 150000 − (30000 − 1410) = 121410 against 144000 − 14190 = 129810
        {"inside the second zone", 150000, true, 144000},
        // 1000000 − (450000 − 15160) = 565160 against 960000 − 328840 = 631160
        {"inside the top zone", 1000000, true, 960000},
        {"far above every zone", 2000000, false, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const auto zone = findBonusTrapZone(yuan(r.bonus));
        ASSERT_EQ(zone.has_value(), r.inZone);
        if (zone) {
            EXPECT_EQ(zone->from, yuan(r.edge));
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
        ASSERT_EQ(findBonusTrapZone(fen).has_value(), trapped) << b;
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
        // 12000 unused: 3% either way up to S = 8000 (taxable 0); a split saving nothing is
        // no split, and merging is the better whole method
        {"unused deduction, tie", 4000, 0, 20000, 0, 240, 0},
        // wages taxable 180000. S = 144000: 14400 − 210 = 14190; merged 436000 at 30%:
        // 130800 − 52920 = 77880; 92070 against all separate 97340 + 19080 = 116420 and
        // all merged 580000 × 30% − 52920 = 121080
        {"real split", 20000, 0, 400000, 144000, 92070, 24350},
        // wages taxable 0, 5000 of reductions cover a merged 75200 (7520 − 2520 = 5000);
        // S = 24800 at 3% = 744, against all merged 7480 − 5000 = 2480; up to 24800.16 the
        // separate tax still rounds to 744.00, and the larger part wins the tie
        {"reductions cover the merged part", 5000, 5000, 100000, 24800.16, 744, 1736},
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
                        (total == best.totalTax && (best.savings == 0 || yuan(s) <= best.separate)))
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

// Rounding each tax to the fen makes the total only piecewise linear: the least total can
// lie a few fen beside a break point.
TEST(BestBonusSplit, ExactToTheFen) {
    // No wages: 60000 of deduction unused. All merged 1819.92 × 3% = 54.5976 → 54.60, all
    // separate 61819.92 × 10% − 210 = 5971.99; 1819.83 separate is 54.5949 → 54.59 and the
    // merged 0.09 costs 0.0027 → 0.00.
    const AnnualWageBasis none = basisOfWages(0);
    const BestBonusSplit best = findBestBonusSplit(none, yuan(61819.92));
    EXPECT_EQ(best.totalTax, yuan(54.59));
    EXPECT_EQ(best.savings, yuan(0.01));
    EXPECT_EQ(best.totalTax, bruteForceSplit(none, yuan(61819.92)).totalTax);
    EXPECT_EQ(best.separate, bruteForceSplit(none, yuan(61819.92)).separate);
}

TEST(BestBonusSplit, MatchesABruteForceToTheFen) {
    // Wage bases where the bonus's few thousand yuan cross what matters: unused deduction
    // running out, the first annual edge, reductions running out, whole tax on both parts.
    std::mt19937 random(20261231);
    std::uniform_int_distribution<Fen> bonusFen(1, 150000);
    std::uniform_int_distribution<Fen> offsetFen(0, 150000);
    struct Base {
        const char* name;
        Fen taxableBelow; // the wage base lies this far below
        Fen reductions;
    };
    const Base bases[] = {
        {"unused deduction", 0, 0},
        {"first annual edge", 3600000, 0},
        {"second annual edge", 14400000, 0},
        {"reductions", 3000000, 95000},
    };
    for (const Base& b : bases) {
        SCOPED_TRACE(b.name);
        for (int i = 0; i < 600; ++i) {
            const AnnualWageBasis basis{b.taxableBelow - offsetFen(random), b.reductions};
            const Fen bonus = bonusFen(random);
            const BestBonusSplit best = findBestBonusSplit(basis, bonus);
            const BruteSplit brute = bruteForceSplit(basis, bonus);
            ASSERT_EQ(best.totalTax, brute.totalTax) << basis.taxable << " " << bonus;
            const Fen plain = std::min(splitBonusTotalTax(basis, bonus, bonus),
                                       splitBonusTotalTax(basis, bonus, 0));
            ASSERT_EQ(best.savings, plain - brute.totalTax);
            // A split is shown only when it saves a fen; then it is the brute force's own.
            if (best.savings > 0) {
                ASSERT_EQ(best.separate, brute.separate) << basis.taxable << " " << bonus;
            } else {
                ASSERT_TRUE(best.separate == 0 || best.separate == bonus);
            }
        }
    }
}

TEST(BestBonusSplit, ASplitThatSavesNothingIsTheBetterWholeMethod) {
    struct Row {
        const char* name;
        double wage, bonus;
        double separate;
    };
    const Row rows[] = {
        // 36000 of deduction unused: any separate part up to 16000 costs the same 3% merging
        // would cost (nothing), so no split
        {"merging wins, ties inside", 3000, 20000, 0},
        {"separate wins", 10000, 36000, 36000},
        // wages taxable 0 exactly: every split is 3% of the whole bonus
        {"a tie everywhere", 5000, 30000, 30000},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const BestBonusSplit best = findBestBonusSplit(basisOfWages(r.wage), yuan(r.bonus));
        EXPECT_EQ(best.savings, 0);
        EXPECT_EQ(best.separate, yuan(r.separate));
        EXPECT_EQ(best.merged, yuan(r.bonus) - yuan(r.separate));
    }
}

TEST(BonusTrapAdvice, OnlyWhenPayingTheEdgeTheBestWayLeavesMore) {
    // Wages 3000 a month, bonus 38000: merging is recommended (14000 taxable, 420), and
    // 36000 merged would leave 36000 − 360 = 35640 against 38000 − 420 = 37580. Measured
    // against separate taxation alone the old advice said "改发 36000.00 元，员工税后可多得
    // 510.00 元".
    EXPECT_FALSE(findBonusTrap(wagesEveryMonth(3000), 38000).has_value());
    // Wages 10000 a month, bonus 38000: separate is recommended, but 36000 separate and 2000
    // merged (4760 in all) keeps 38000 − 1280 against 36000 − 1080 for the edge.
    EXPECT_FALSE(findBonusTrap(wagesEveryMonth(10000), 38000).has_value());
}

// Over a grid of wages and of bonuses in and around every trap zone: the advice appears
// exactly when the edge, taxed the best way (every split tried, fen by fen), leaves the
// employee more than the bonus taxed the best way, and states that gain.
TEST(BonusTrapAdvice, AgreesWithAnExhaustiveSearch) {
    const double wages[] = {0, 3000, 5000, 8000, 10000, 20000, 60000};
    const double firstZone[] = {36000.01, 36000.02, 36000.5,  36001,   36100,
                                37000,    38000,    38566.67, 38566.68};
    int trapped = 0;
    for (const double wage : wages) {
        const AnnualWageBasis basis = basisOfWages(wage);
        const auto kept = [&](Fen bonus) { return bonus - bruteForceSplit(basis, bonus).totalTax; };
        const Fen keptAtEdge = kept(yuan(36000));
        for (const double bonus : firstZone) {
            SCOPED_TRACE(std::to_string(wage) + " " + std::to_string(bonus));
            const Fen gain = keptAtEdge - kept(yuan(bonus));
            const auto advice = findBonusTrap(basis, yuan(bonus));
            const bool inZone = findBonusTrapZone(yuan(bonus)).has_value();
            ASSERT_EQ(advice.has_value(), inZone && gain > 0);
            if (advice) {
                EXPECT_EQ(advice->payInstead, yuan(36000));
                EXPECT_EQ(advice->afterTaxGain, gain);
                ++trapped;
            }
        }
        // The higher zones through the best split itself, checked above against the brute
        // force: following the advice never costs the employee money.
        for (const BonusTrapZone& z : bonusTrapZones()) {
            for (const Fen bonus : {z.from + 1, (z.from + z.to) / 2, z.to}) {
                const auto keptBest = [&](Fen b) {
                    return b - findBestBonusSplit(basis, b).totalTax;
                };
                const Fen gain = keptBest(z.from) - keptBest(bonus);
                const auto advice = findBonusTrap(basis, bonus);
                ASSERT_EQ(advice.has_value(), gain > 0) << wage << " " << bonus;
                if (advice) {
                    EXPECT_EQ(advice->afterTaxGain, gain);
                }
            }
        }
    }
    // With the split at hand, a bonus above an edge always keeps more than the edge: the
    // part above it can be merged at 45 per cent at most.
    EXPECT_EQ(trapped, 0);
}
