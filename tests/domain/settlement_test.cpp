#include <gtest/gtest.h>

#include "domain/settlement.h"

using namespace qv;

TEST(AnnualSettlement, WorkedFigures) {
    struct Row {
        const char* name;
        int hireMonth;
        double wage, bonus;
        double income, taxable, tax, withheld, balance;
        BonusMethod treatment;
    };
    const Row rows[] = {
        // withheld with 6 × 5000 of deduction: (60000 − 30000) × 3% = 900; the settlement
        // grants 60000, so nothing is due and all 900 comes back
        {"July hire, no other income", 7, 10000, 0, 60000, 0, 0, 900, 900, BonusMethod::Separate},
        // wages 60000 × 10% − 2520 = 3480 withheld and due; the bonus 36000 × 3% = 1080 both
        {"steady full year", 1, 10000, 36000, 120000, 60000, 4560, 4560, 0, BonusMethod::Separate},
        // no wage tax withheld, 600 on the bonus alone; merged: (48000 + 20000 − 60000) × 3% = 240
        {"merging the bonus is better", 1, 4000, 20000, 68000, 8000, 240, 600, 360,
         BonusMethod::Merge},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        YearRecords y = emptyYear();
        for (auto& m : y)
            m.salary = r.wage;
        const Schedule schedule = computeWithholdingSchedule({r.hireMonth, std::nullopt, false, y});
        const AnnualSettlementEstimate e = estimateAnnualSettlement(schedule, r.bonus);
        EXPECT_EQ(e.annualIncome, toFen(r.income));
        EXPECT_EQ(e.annualTaxable, toFen(r.taxable));
        EXPECT_EQ(e.annualTax, toFen(r.tax));
        EXPECT_EQ(e.withheld, toFen(r.withheld));
        EXPECT_EQ(e.balance, toFen(r.balance));
        EXPECT_EQ(e.bonusTreatment, r.treatment);
        EXPECT_FALSE(e.exemptFromPayment);

        // The tax due is the comparison's better total.
        const BonusComparison c = compareBonusTaxation(schedule, r.bonus);
        EXPECT_EQ(e.annualTax, std::min(toFen(c.annualTaxWithoutBonus) + toFen(c.separateTax),
                                        toFen(c.annualTaxWithBonus)));
    }
}

TEST(AnnualSettlement, WhenAPaymentIsExempt) {
    struct Row {
        const char* name;
        double balance, income;
        bool exempt;
    };
    const Row rows[] = {
        {"refund is never exempt", 100, 50000, false},
        {"nothing either way", 0, 50000, false},
        {"400 to pay", -400, 200000, true},
        {"400.01 to pay on a high income", -400.01, 120000.01, false},
        {"any payment on an income of 120000", -5000, 120000, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(settlementPaymentExempt(toFen(r.balance), toFen(r.income)), r.exempt);
    }
}
