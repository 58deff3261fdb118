#include <gtest/gtest.h>

#include "domain/settlement.h"

using namespace qv;

namespace {
struct Employee {
    int hireMonth = 1;
    double wage = 0;
    // The payslip's tax month by month from January, where the clerk entered one.
    std::vector<std::optional<double>> payslip{};
};

YearRecords yearOf(const Employee& p) {
    YearRecords y = emptyYear();
    for (std::size_t m = 0; m < y.size(); ++m) {
        y[m].salary = p.wage;
        if (m < p.payslip.size())
            y[m].payrollTaxWithheld = p.payslip[m];
    }
    return y;
}

std::vector<std::optional<double>> payslipEveryMonth(double tax) {
    return std::vector<std::optional<double>>(12, tax);
}
} // namespace

// Withheld is the payslip where one is entered, the program's withholding elsewhere, plus the
// bonus's tax the recommended way; due is the annual table with the bonus the cheaper way.
TEST(AnnualSettlement, EveryBranchWithItsFigures) {
    struct Row {
        const char* name;
        Employee employee;
        double bonus;
        double income, taxable, tax, wageWithheld, bonusWithheld, balance;
        int payslipMonths, computedMonths;
        BonusMethod treatment;
        SettlementExemption exemption;
        const char* text;
    };
    const Row rows[] = {
        // nothing withheld on the payslips; (240000 − 60000) × 20% − 16920 = 19080 due
        {"20000 a month, payslip tax 0 every month",
         {1, 20000, payslipEveryMonth(0)},
         0,
         240000,
         180000,
         19080,
         0,
         0,
         -19080,
         12,
         0,
         BonusMethod::Separate,
         SettlementExemption::None,
         "预计汇算应补 19080.00 元"},
        // wages 60000 × 10% − 2520 = 3480 withheld and due; the bonus 36000 × 3% = 1080 both
        {"steady full year, nothing entered",
         {1, 10000},
         36000,
         120000,
         60000,
         4560,
         3480,
         1080,
         0,
         0,
         12,
         BonusMethod::Separate,
         SettlementExemption::None,
         "预计汇算无需退补"},
        // withheld with 6 × 5000 of deduction: (60000 − 30000) × 3% = 900; the settlement
        // grants 60000, so nothing is due and all 900 comes back. March's payslip lies before
        // the hire and is no part of this schedule.
        {"July hire",
         {7, 10000, {std::nullopt, std::nullopt, 500.0}},
         0,
         60000,
         0,
         0,
         900,
         0,
         900,
         0,
         6,
         BonusMethod::Separate,
         SettlementExemption::None,
         "预计汇算应退 900.00 元"},
        // merged is cheaper: (48000 + 20000 − 60000) × 3% = 240, and merged into December's
        // wages the cumulative method withholds the same 240 on the bonus
        {"merging the bonus is better",
         {1, 4000},
         20000,
         68000,
         8000,
         240,
         0,
         240,
         0,
         0,
         12,
         BonusMethod::Merge,
         SettlementExemption::None,
         "预计汇算无需退补"},
        // hired in July the schedule deducts 30000 only: (24000 + 20000 − 30000) × 3% = 420
        // withheld on the merged bonus; the year's 60000 leaves nothing due
        {"merged bonus of a July hire",
         {7, 4000},
         20000,
         44000,
         0,
         0,
         0,
         420,
         420,
         0,
         6,
         BonusMethod::Merge,
         SettlementExemption::None,
         "预计汇算应退 420.00 元"},
        // (96000 − 60000) × 3% = 1080 due, nothing paid over; an income of 96000 is exempt
        {"low income",
         {1, 8000, payslipEveryMonth(0)},
         0,
         96000,
         36000,
         1080,
         0,
         0,
         -1080,
         12,
         0,
         BonusMethod::Separate,
         SettlementExemption::LowIncome,
         "预计汇算应补 1080.00 元"},
        // (180000 − 60000) × 10% − 2520 = 9480 due; January's payslip shows 0 where the
        // program withholds 10000 × 3% = 300
        {"small payment",
         {1, 15000, {0.0}},
         0,
         180000,
         120000,
         9480,
         9180,
         0,
         -300,
         1,
         11,
         BonusMethod::Separate,
         SettlementExemption::SmallPayment,
         "预计汇算应补 300.00 元"},
        // January's 3000 × 3% = 90 not withheld, on an income of 96000
        {"both exemptions",
         {1, 8000, {0.0}},
         0,
         96000,
         36000,
         1080,
         990,
         0,
         -90,
         1,
         11,
         BonusMethod::Separate,
         SettlementExemption::Both,
         "预计汇算应补 90.00 元"},
        // 400.01 to pay on 180000: 9480 due, 9079.99 withheld
        {"a fen over 400",
         {1, 15000, {0.0, 200.0, 299.99}},
         0,
         180000,
         120000,
         9480,
         9079.99,
         0,
         -400.01,
         3,
         9,
         BonusMethod::Separate,
         SettlementExemption::None,
         "预计汇算应补 400.01 元"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const YearRecords y = yearOf(r.employee);
        const Schedule schedule =
            computeWithholdingSchedule({r.employee.hireMonth, std::nullopt, false, y});
        const AnnualSettlementEstimate e = estimateAnnualSettlement(schedule, y, r.bonus);
        EXPECT_EQ(e.annualIncome, toFen(r.income));
        EXPECT_EQ(e.annualTaxable, toFen(r.taxable));
        EXPECT_EQ(e.annualTax, toFen(r.tax));
        EXPECT_EQ(e.wageWithheld, toFen(r.wageWithheld));
        EXPECT_EQ(e.bonusWithheld, toFen(r.bonusWithheld));
        EXPECT_EQ(e.withheld, toFen(r.wageWithheld) + toFen(r.bonusWithheld));
        EXPECT_EQ(e.balance, toFen(r.balance));
        EXPECT_EQ(e.payslipMonths, r.payslipMonths);
        EXPECT_EQ(e.computedMonths, r.computedMonths);
        EXPECT_EQ(e.bonusTreatment, r.treatment);
        EXPECT_EQ(e.exemption, r.exemption);
        EXPECT_EQ(e.exemptFromPayment, r.exemption != SettlementExemption::None);
        EXPECT_EQ(settlementBalanceText(e), r.text);

        // The tax due is the comparison's better total, and the bonus is withheld the way the
        // comparison recommends.
        const BonusComparison c = compareBonusTaxation(schedule, r.bonus);
        EXPECT_EQ(e.annualTax, std::min(toFen(c.annualTaxWithoutBonus) + toFen(c.separateTax),
                                        toFen(c.annualTaxWithBonus)));
        EXPECT_EQ(e.bonusTreatment, c.recommended);
    }
}

TEST(AnnualSettlement, TextsSayHowTheFiguresWereReached) {
    const Employee p{1, 15000, {0.0}};
    const YearRecords y = yearOf(p);
    const Schedule schedule = computeWithholdingSchedule({1, std::nullopt, false, y});
    const AnnualSettlementEstimate e = estimateAnnualSettlement(schedule, y, 0);
    EXPECT_EQ(settlementBasisText(e),
              "已预扣预缴 9180.00 元：工资 9180.00 元（1 个月按工资单个税扣缴，11 个月按本程序"
              "计算），年终奖按推荐的「单独计税」预扣 0.00 元。汇算按全年减除费用 60000.00 元和"
              "年度税率表计算：应纳税所得额 120000.00 元，应纳税额 9480.00 元（年终奖按对员工更"
              "省的「单独计税」）。");
    EXPECT_EQ(settlementExemptionText(e), "汇算需补税金额不超过400元，依规无需办理汇算。");

    AnnualSettlementEstimate low = e;
    low.exemption = SettlementExemption::LowIncome;
    EXPECT_EQ(settlementExemptionText(low),
              "汇算需补税但综合所得收入全年不超过12万元，依规无需办理汇算。");
    low.exemption = SettlementExemption::None;
    EXPECT_EQ(settlementExemptionText(low), "");
}

TEST(AnnualSettlement, WhenAPaymentIsExempt) {
    struct Row {
        const char* name;
        double balance, income;
        SettlementExemption exemption;
    };
    const Row rows[] = {
        {"refund is never exempt", 100, 50000, SettlementExemption::None},
        {"nothing either way", 0, 50000, SettlementExemption::None},
        {"400 to pay", -400, 200000, SettlementExemption::SmallPayment},
        {"400.01 to pay on a high income", -400.01, 120000.01, SettlementExemption::None},
        {"any payment on an income of 120000", -5000, 120000, SettlementExemption::LowIncome},
        {"both", -10, 120000, SettlementExemption::Both},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(settlementExemption(toFen(r.balance), toFen(r.income)), r.exemption);
        EXPECT_EQ(settlementPaymentExempt(toFen(r.balance), toFen(r.income)),
                  r.exemption != SettlementExemption::None);
    }
}
