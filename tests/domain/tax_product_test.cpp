#include <gtest/gtest.h>

#include <numeric>

#include "domain/bonus.h"

using namespace qv;

// A product of a whole number of fen and a whole per-cent rate is exact in decimals; where
// it ends in exactly half a fen, the half-up rule must take the fen above. These amounts
// are where binary rates (0.35 lies below 35/100) went wrong, so every one of them in a
// bracket's range is checked, for the annual tax and for the separately taxed bonus (the
// monthly table times 12 has the same bounds).
TEST(TaxProduct, EveryHalfFenProductRoundsUpInEveryBracket) {
    const auto& annual = annualRateTable();
    const auto& monthly = monthlyRateTable();
    ASSERT_EQ(annual.size(), monthly.size());
    Fen lower = 0;
    for (std::size_t i = 0; i < annual.size(); ++i) {
        const int p = annual[i].percent;
        ASSERT_EQ(monthly[i].percent, p);
        EXPECT_EQ(annual[i].rate, p / 100.0);
        // The open last bracket is checked over a range as wide as the one before it.
        const Fen upper = annual[i].upTo ? toFen(*annual[i].upTo) : lower + 30000000;
        const Fen step = 100 / std::gcd(p, 100);
        Fen first = lower + 1;
        while (first <= lower + step && (first * p) % 100 != 50)
            ++first;
        // 20 % never makes half a fen: 20 × n ends in an even number of tens.
        if ((first * p) % 100 != 50) {
            EXPECT_EQ(p, 20);
            lower = upper;
            continue;
        }
        long checked = 0, wrong = 0;
        Fen firstWrong = 0;
        for (Fen t = first; t <= upper; t += step) {
            const Fen exact = (t * p + 50) / 100; // t·p/100 is some k + 0.5: half up is k + 1
            const double yuan = fromFen(t);
            const bool annualOk = toFen(annualTaxOnTaxable(yuan)) == exact - toFen(annual[i].quick);
            const bool bonusOk =
                toFen(separateBonusTax(yuan).tax) == exact - toFen(monthly[i].quick);
            if (!annualOk || !bonusOk) {
                if (wrong++ == 0)
                    firstWrong = t;
            }
            ++checked;
        }
        EXPECT_GT(checked, 0) << p;
        EXPECT_EQ(wrong, 0) << p << "%: first wrong at " << fromFen(firstWrong) << " yuan";
        lower = upper;
    }
}

TEST(TaxProduct, WithholdingAndBonusTakeTheHalfFenUpward) {
    struct Case {
        const char* name;
        double januarySalary; // 5000 of it is the month's basic deduction
        double bonus;
        double januaryTax;
        double separateBonusTax;
    };
    const Case cases[] = {
        // 838860.90 × 35 % = 293601.315, less 85920
        {"withholding at 35%", 843860.90, 0, 207681.32, 0},
        // 900000.10 × 35 % = 315000.035, less 85920 (annual) or 7160 (bonus)
        {"35% bracket, both", 905000.10, 900000.10, 229080.04, 307840.04},
        // 36000.05 × 10 % = 3600.005, less 210
        {"bonus at 10%", 5000, 36000.05, 0, 3390.01},
        // 660000.10 × 30 % = 198000.03; bonus ÷ 12 just above 55000 takes 35 %
        {"bonus bracket edge", 5000, 660000.10, 0, 223840.04},
    };
    for (const Case& c : cases) {
        YearRecords y = emptyYear();
        y[0].salary = c.januarySalary;
        const Schedule s = computeWithholdingSchedule({1, std::nullopt, false, y});
        EXPECT_EQ(s[0].thisMonthTax, c.januaryTax) << c.name;
        EXPECT_EQ(separateBonusTax(c.bonus).tax, c.separateBonusTax) << c.name;
    }
}

TEST(TaxProduct, RatePercentOfRoundsHalvesUpAlsoBelowZero) {
    EXPECT_EQ(ratePercentOf(90000010, 35), 31500004);
    EXPECT_EQ(ratePercentOf(90000010, 0), 0);
    EXPECT_EQ(ratePercentOf(-10, 35), -3);  // -3.5 fen: half up is -3
    EXPECT_EQ(ratePercentOf(-30, 35), -10); // -10.5
    EXPECT_EQ(ratePercentOf(12 * 100000000000000LL, 45), 540000000000000LL);
}
