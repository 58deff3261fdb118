#include <gtest/gtest.h>

#include "domain/non_wage_income.h"

using namespace qv;

namespace {

constexpr auto kLabour = NonWageCategory::Labour;
constexpr auto kAuthorship = NonWageCategory::Authorship;
constexpr auto kRoyalty = NonWageCategory::Royalty;

NonWagePayment payment(std::string payee, int month, NonWageCategory category, std::string project,
                       Fen income) {
    NonWagePayment p;
    p.payee = std::move(payee);
    p.year = 2026;
    p.month = month;
    p.category = category;
    p.project = std::move(project);
    p.income = income;
    return p;
}

} // namespace

TEST(NonWageIncome, EachPaymentIsWithheldOnItsOwnRule) {
    struct Case {
        const char* what;
        NonWageCategory category;
        Fen income, freeIncome, donation, reduction;
        Fen expenses, incomeAmount, taxable;
        int percent;
        Fen tax, withheld;
    };
    const Case cases[] = {
        {"labour 3,000", kLabour, 300000, 0, 0, 0, 80000, 220000, 220000, 20, 44000, 44000},
        {"labour at 4,000", kLabour, 400000, 0, 0, 0, 80000, 320000, 320000, 20, 64000, 64000},
        {"labour a fen above 4,000", kLabour, 400001, 0, 0, 0, 80000, 320001, 320001, 20, 64000,
         64000},
        {"labour below 800", kLabour, 50000, 0, 0, 0, 80000, 0, 0, 20, 0, 0},
        {"a zero payment", kLabour, 0, 0, 0, 0, 0, 0, 0, 20, 0, 0},
        {"a negative payment", kLabour, -300000, 0, 0, 0, 0, 0, 0, 20, 0, 0},
        {"收入额 a fen below 20,000", kLabour, 2499999, 0, 0, 0, 500000, 1999999, 1999999, 20,
         400000, 400000},
        {"收入额 20,000", kLabour, 2500000, 0, 0, 0, 500000, 2000000, 2000000, 20, 400000, 400000},
        {"收入额 a fen above 20,000", kLabour, 2500001, 0, 0, 0, 500000, 2000001, 2000001, 30,
         400000, 400000},
        {"收入额 30,000", kLabour, 3750000, 0, 0, 0, 750000, 3000000, 3000000, 30, 700000, 700000},
        {"收入额 a fen below 50,000", kLabour, 6249999, 0, 0, 0, 1250000, 4999999, 4999999, 30,
         1300000, 1300000},
        {"收入额 50,000", kLabour, 6250000, 0, 0, 0, 1250000, 5000000, 5000000, 30, 1300000,
         1300000},
        {"收入额 a fen above 50,000", kLabour, 6250001, 0, 0, 0, 1250000, 5000001, 5000001, 40,
         1300000, 1300000},
        {"labour 100,000", kLabour, 10000000, 0, 0, 0, 2000000, 8000000, 8000000, 40, 2500000,
         2500000},
        // The tax-free part and the donation come off the 收入额 before the bracket is found.
        {"tax-free above the payment", kLabour, 300000, 500000, 0, 0, 80000, 220000, 0, 20, 0, 0},
        {"a donation", kLabour, 1000000, 0, 100000, 0, 200000, 800000, 700000, 20, 140000, 140000},
        {"tax-free and donation move the bracket", kLabour, 3750000, 500000, 500000, 0, 750000,
         3000000, 2000000, 20, 400000, 400000},
        {"a reduction", kLabour, 300000, 0, 0, 10000, 80000, 220000, 220000, 20, 44000, 34000},
        {"a reduction above the tax", kLabour, 300000, 0, 0, 100000, 80000, 220000, 220000, 20,
         44000, 0},
        {"authorship at 800", kAuthorship, 80000, 0, 0, 0, 80000, 0, 0, 20, 0, 0},
        {"authorship at 4,000", kAuthorship, 400000, 0, 0, 0, 80000, 224000, 224000, 20, 44800,
         44800},
        {"authorship a fen above 4,000", kAuthorship, 400001, 0, 0, 0, 80000, 224001, 224001, 20,
         44800, 44800},
        {"authorship 10,000", kAuthorship, 1000000, 0, 0, 0, 200000, 560000, 560000, 20, 112000,
         112000},
        {"authorship 100,000 stays at 20 %", kAuthorship, 10000000, 0, 0, 0, 2000000, 5600000,
         5600000, 20, 1120000, 1120000},
        {"royalty at 4,000", kRoyalty, 400000, 0, 0, 0, 80000, 320000, 320000, 20, 64000, 64000},
        {"royalty a fen above 4,000", kRoyalty, 400001, 0, 0, 0, 80000, 320001, 320001, 20, 64000,
         64000},
        {"royalty 100,000 stays at 20 %", kRoyalty, 10000000, 0, 0, 0, 2000000, 8000000, 8000000,
         20, 1600000, 1600000},
    };
    for (const Case& c : cases) {
        const NonWageWithholding w =
            computeNonWageWithholding(c.category, c.income, c.freeIncome, c.donation, c.reduction);
        EXPECT_EQ(w.expenses, c.expenses) << c.what;
        EXPECT_EQ(w.incomeAmount, c.incomeAmount) << c.what;
        EXPECT_EQ(w.taxable, c.taxable) << c.what;
        EXPECT_EQ(w.percent, c.percent) << c.what;
        EXPECT_EQ(w.tax, c.tax) << c.what;
        EXPECT_EQ(w.withheld, c.withheld) << c.what;
        EXPECT_GE(w.withheld, 0) << c.what;
        EXPECT_EQ(w.tax - w.reductionUsed, w.withheld) << c.what;
    }
}

TEST(NonWageIncome, TheExplanationShowsEveryStep) {
    struct Case {
        NonWageCategory category;
        Fen income, freeIncome, donation, reduction;
        const char* text;
    };
    const Case cases[] = {
        {kLabour, 300000, 0, 0, 0,
         "收入 3,000.00 元 ≤ 4,000 元，减除费用 800.00 元，收入额 2,200.00 元 × 20% = 440.00 元"},
        {kLabour, 2500001, 0, 0, 0,
         "收入 25,000.01 元 > 4,000 元，减除费用按收入的 20% 计 5,000.00 元，收入额 20,000.01 元 "
         "× 30% − 2,000.00 元 = 4,000.00 元"},
        {kLabour, 10000000, 0, 0, 0,
         "收入 100,000.00 元 > 4,000 元，减除费用按收入的 20% 计 20,000.00 元，收入额 80,000.00 "
         "元 × 40% − 7,000.00 元 = 25,000.00 元"},
        {kAuthorship, 400000, 0, 0, 0,
         "收入 4,000.00 元 ≤ 4,000 元，减除费用 800.00 元，收入额 3,200.00 元减按 70% 计 "
         "2,240.00 元 × 20% = 448.00 元"},
        {kRoyalty, 1000000, 0, 0, 0,
         "收入 10,000.00 元 > 4,000 元，减除费用按收入的 20% 计 2,000.00 元，收入额 8,000.00 元 "
         "× 20% = 1,600.00 元"},
        {kLabour, 1000000, 50000, 100000, 0,
         "收入 10,000.00 元 > 4,000 元，减除费用按收入的 20% 计 2,000.00 元，收入额 8,000.00 "
         "元，减除免税收入 500.00 元、准予扣除的捐赠额 1,000.00 元后应纳税所得额 6,500.00 元 × "
         "20% = 1,300.00 元"},
        {kLabour, 300000, 0, 0, 100000,
         "收入 3,000.00 元 ≤ 4,000 元，减除费用 800.00 元，收入额 2,200.00 元 × 20% = 440.00 "
         "元，减免税额 1,000.00 元，应预扣 0.00 元"},
        {kRoyalty, 0, 0, 0, 0, "收入 0.00 元，应预扣 0.00 元"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            computeNonWageWithholding(c.category, c.income, c.freeIncome, c.donation, c.reduction)
                .explanation,
            c.text);
    }
}

TEST(NonWageIncome, CategoriesAndAmountsReadAndWrite) {
    EXPECT_EQ(nonWageCategoryFromLabel("劳务报酬所得"), kLabour);
    EXPECT_EQ(nonWageCategoryFromLabel("稿酬"), kAuthorship);
    EXPECT_EQ(nonWageCategoryFromLabel("特许权使用费所得"), kRoyalty);
    EXPECT_EQ(nonWageCategoryFromLabel("工资薪金所得"), std::nullopt);
    EXPECT_EQ(nonWageCategoryLabel(kAuthorship), "稿酬所得");
    EXPECT_EQ(formatGroupedFen(0), "0.00");
    EXPECT_EQ(formatGroupedFen(5), "0.05");
    EXPECT_EQ(formatGroupedFen(99999), "999.99");
    EXPECT_EQ(formatGroupedFen(100000), "1,000.00");
    EXPECT_EQ(formatGroupedFen(123456789012), "1,234,567,890.12");
    EXPECT_EQ(formatGroupedFen(-250000), "-2,500.00");
}

TEST(NonWageIncome, PaymentsOfOneProjectInOneMonthAreOnePayment) {
    const std::vector<NonWagePayment> payments{
        payment("张三", 3, kLabour, "讲座", 200000),  // 0: with 3 → 4,500
        payment("李四", 3, kLabour, "讲座", 200000),  // 1: another payee
        payment("张三", 4, kLabour, "讲座", 200000),  // 2: another month
        payment("张三", 3, kLabour, "讲座", 250000),  // 3
        payment("张三", 3, kLabour, "", 200000),      // 4: unmarked stays alone
        payment("张三", 3, kLabour, "", 200000),      // 5
        payment("张三", 3, kLabour, "设计", 200000),  // 6: another project
        payment("张三", 3, kRoyalty, "讲座", 200000), // 7: another category
    };
    const auto combined = combineNonWagePayments(payments);
    ASSERT_EQ(combined.size(), 7U);
    EXPECT_EQ(combined[0].parts, (std::vector<std::size_t>{0, 3}));
    EXPECT_EQ(combined[0].total.income, 450000);
    // One payment of 4,500: 20 % expenses, 3,600 × 20 %. Apart they would be 240 + 340.
    EXPECT_EQ(combined[0].withholding.expenses, 90000);
    EXPECT_EQ(combined[0].withholding.withheld, 72000);
    EXPECT_EQ(combined[0].withholding, computeNonWageWithholding(kLabour, 450000));
    for (std::size_t i = 1; i < combined.size(); ++i) {
        EXPECT_EQ(combined[i].parts.size(), 1U) << i;
        EXPECT_EQ(combined[i].withholding.withheld, 24000) << i;
    }
    EXPECT_EQ(combined[1].parts.front(), 1U);
    EXPECT_EQ(combined[3].parts.front(), 4U);
    EXPECT_EQ(combined[4].parts.front(), 5U);
    EXPECT_EQ(combined[6].parts.front(), 7U);

    // The parts' tax-free amounts, donations and reductions are summed too.
    std::vector<NonWagePayment> withDeductions{payment("王五", 5, kAuthorship, "连载", 300000),
                                               payment("王五", 5, kAuthorship, "连载", 300000)};
    withDeductions[0].freeIncome = 10000;
    withDeductions[1].donation = 20000;
    withDeductions[1].taxReduction = 5000;
    const auto one = combineNonWagePayments(withDeductions);
    ASSERT_EQ(one.size(), 1U);
    EXPECT_EQ(one[0].withholding,
              computeNonWageWithholding(kAuthorship, 600000, 10000, 20000, 5000));
    // 6,000 less 1,200 = 4,800, at 70 % 3,360, less 300 = 3,060 × 20 % = 612, less 50.
    EXPECT_EQ(one[0].withholding.withheld, 56200);
}

TEST(NonWageIncome, AnInternIsWithheldByTheWageEngine) {
    std::vector<NonWagePayment> payments{
        payment("实习生", 7, kLabour, "", 300000),
        payment("实习生", 8, kLabour, "", 800000),
        payment("实习生", 9, kLabour, "", 500000),
        payment("实习生", 9, kLabour, "", 900000),
        payment("实习生", 10, kLabour, "", 1200000),
        payment("实习生", 9, kRoyalty, "", 900000), // not part of the internship
    };
    payments[2].freeIncome = 50000;
    payments[3].donation = 30000;
    payments[4].taxReduction = 2000;
    NonWagePayment otherYear = payment("实习生", 8, kLabour, "", 800000);
    otherYear.year = 2025;
    payments.push_back(otherYear);

    const Schedule intern = internWithholdingSchedule(2026, 7, 10, payments);

    YearRecords months = emptyYear();
    months[6].salary = 3000;
    months[7].salary = 8000;
    months[8].salary = 14000;
    months[8].freeIncome = 500;
    months[8].donation = 300;
    months[9].salary = 12000;
    months[9].taxReduction = 20;
    EXPECT_EQ(intern, computeWithholdingSchedule(7, 10, false, months));

    // July: 3,000 under the month's 5,000. August: 11,000 − 10,000 = 1,000 × 3 %. September:
    // 25,000 − 800 − 15,000 = 9,200 × 3 % = 276, less 30. October: 37,000 − 800 − 20,000 =
    // 16,200 × 3 % = 486, less 20 reduction and the 276 withheld.
    ASSERT_EQ(intern.size(), 12U);
    EXPECT_EQ(intern[6].thisMonthTax, 0);
    EXPECT_EQ(intern[7].thisMonthTax, 30);
    EXPECT_EQ(intern[8].thisMonthTax, 246);
    EXPECT_EQ(intern[9].thisMonthTax, 190);
    EXPECT_EQ(intern[9].cumBasicDeduction, 20000);
    EXPECT_EQ(intern[11].cumTax, 466);
}
