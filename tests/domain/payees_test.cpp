#include <gtest/gtest.h>

#include "domain/engine.h"
#include "domain/payees.h"
#include "domain/workspace.h"

using namespace qv;

namespace {

constexpr auto kLabour = NonWageCategory::Labour;
constexpr auto kRoyalty = NonWageCategory::Royalty;

Payee payee(std::string id, std::string name, bool intern = false, OptText start = {},
            OptText end = {}) {
    Payee p;
    p.id = std::move(id);
    p.workspaceId = "w";
    p.name = std::move(name);
    p.intern = intern;
    p.internStart = std::move(start);
    p.internEnd = std::move(end);
    return p;
}

PayeePayment payment(std::string id, std::string payeeId, std::string date,
                     NonWageCategory category, std::string project, Fen income) {
    PayeePayment p;
    p.id = std::move(id);
    p.payeeId = std::move(payeeId);
    p.date = std::move(date);
    p.category = category;
    p.project = std::move(project);
    p.income = income;
    return p;
}

WorkspaceSnapshot snapshotOf(std::vector<Payee> payees, std::vector<PayeePayment> payments) {
    WorkspaceSnapshot s;
    s.workspace = {"w", "o", 2026};
    s.payees = std::move(payees);
    s.payments = std::move(payments);
    return s;
}

} // namespace

TEST(Payees, EachPaymentIsWithheldByItsPayeesRule) {
    // 李四 is a student interning July to October; his labour pay in those months is withheld
    // by the wage method, his royalty and his December fee per payment.
    const WorkspaceSnapshot s = snapshotOf(
        {payee("a", "张三"), payee("b", "李四", true, "2026-07-01", "2026-10-31"),
         payee("c", "王五", true)},
        {
            payment("p1", "a", "2026-03-05", kLabour, "", 300000),
            payment("p2", "a", "2026-04-05", kLabour, "讲座", 200000),
            payment("p3", "a", "2026-04-20", kLabour, "讲座", 250000),
            payment("p4", "a", "2026-05-20", kLabour, "讲座", 250000), // another month
            payment("p5", "b", "2026-07-10", kLabour, "", 400000),
            payment("p6", "b", "2026-08-10", kLabour, "", 600000),
            payment("p7", "b", "2026-09-03", kLabour, "", 300000),
            payment("p8", "b", "2026-09-25", kLabour, "另一项", 500000),
            payment("p9", "b", "2026-09-25", kRoyalty, "", 100000),
            payment("p10", "b", "2026-10-10", kLabour, "", 500000),
            payment("p11", "b", "2026-12-10", kLabour, "", 300000), // after the internship
            payment("p12", "c", "2026-05-10", kLabour, "", 300000), // no start: from May
            payment("p13", "c", "2026-06-10", kLabour, "", 800000),
            payment("p14", "x", "2026-06-10", kLabour, "", 300000), // payee unknown
            payment("p15", "a", "2025-12-31", kLabour, "", 300000), // another year
        });
    struct Expect {
        const char* id;
        Fen withheld;
        bool cumulative;
        std::vector<std::string> combinedWith;
    };
    const Expect expected[] = {
        {"p1", 44000, false, {}},
        {"p2", 72000, false, {"p3"}}, // 4,500: 900 expenses, 3,600 × 20 %
        {"p3", 0, false, {"p2"}},
        {"p4", 34000, false, {}},
        {"p5", 0, true, {}},        // 4,000 − 5,000
        {"p6", 0, true, {}},        // 10,000 − 10,000
        {"p7", 9000, true, {"p8"}}, // 18,000 − 15,000 = 3,000 × 3 %
        {"p8", 0, true, {"p7"}},
        {"p9", 4000, false, {}},
        {"p10", 0, true, {}}, // 23,000 − 20,000: still 90 in all
        {"p11", 44000, false, {}},
        {"p12", 0, true, {}},
        {"p13", 3000, true, {}}, // 11,000 − 10,000 = 1,000 × 3 %
        {"p14", 44000, false, {}},
        {"p15", 44000, false, {}},
    };
    const std::vector<PaymentResult> results = computePaymentResults(s);
    ASSERT_EQ(results.size(), std::size(expected));
    for (std::size_t i = 0; i < results.size(); ++i) {
        SCOPED_TRACE(expected[i].id);
        EXPECT_EQ(results[i].paymentId, expected[i].id);
        EXPECT_EQ(results[i].withheld, expected[i].withheld);
        EXPECT_EQ(results[i].cumulative, expected[i].cumulative);
        EXPECT_EQ(results[i].combinedWith, expected[i].combinedWith);
        EXPECT_EQ(results[i].firstPart,
                  expected[i].withheld != 0 || expected[i].combinedWith.empty());
    }

    EXPECT_EQ(
        results[0].explanation,
        "收入 3,000.00 元 ≤ 4,000 元，减除费用 800.00 元，收入额 2,200.00 元 × 20% = 440.00 元");
    EXPECT_EQ(results[1].explanation, "同一项目同月 2 笔合并为一次：收入 4,500.00 元 > 4,000 "
                                      "元，减除费用按收入的 20% 计 900.00 元，收入额 3,600.00 元 "
                                      "× 20% = 720.00 元");
    EXPECT_EQ(results[2].explanation,
              "与 2026-04-05 的一笔同一项目同月合并为一次，预扣税额记在该笔");
    EXPECT_EQ(results[6].explanation,
              "学生实习按累计预扣法：累计收入 18,000.00 元 − 累计减除费用 5,000.00 元 × 3 个月 = "
              "累计应纳税所得额 3,000.00 元 × 3% − 已预扣 0.00 元，本月应预扣 90.00 元");
    EXPECT_EQ(results[7].explanation,
              "与 2026-09-03 的一笔同月按累计预扣法合并计算，预扣税额记在该笔");
    EXPECT_EQ(results[9].explanation,
              "学生实习按累计预扣法：累计收入 23,000.00 元 − 累计减除费用 5,000.00 元 × 4 个月 = "
              "累计应纳税所得额 3,000.00 元 × 3% − 已预扣 90.00 元，本月应预扣 0.00 元");

    const NonWageTotals totals = nonWageTotals(s);
    const auto& labour = totals[static_cast<std::size_t>(kLabour)];
    EXPECT_EQ(labour[3], (NonWageMonthTotal{2, 450000, 72000}));
    EXPECT_EQ(labour[5], (NonWageMonthTotal{2, 1100000, 47000}));
    EXPECT_EQ(labour[8], (NonWageMonthTotal{2, 800000, 9000}));
    EXPECT_EQ(labour[11], (NonWageMonthTotal{1, 300000, 44000}));
    EXPECT_EQ(labour[0], NonWageMonthTotal{}); // the 2025 payment is left out
    EXPECT_EQ(totals[static_cast<std::size_t>(kRoyalty)][8], (NonWageMonthTotal{1, 100000, 4000}));
}

TEST(Payees, AnInternIsWithheldAsTheWageEngineWithholdsTheSameFigures) {
    // Deductions and reductions of several months, the wage table's 10 % bracket reached.
    PayeePayment withDeductions = payment("q2", "b", "2026-04-15", kLabour, "", 5000000);
    withDeductions.freeIncome = 100000;
    withDeductions.donation = 200000;
    PayeePayment withReduction = payment("q4", "b", "2026-06-15", kLabour, "", 1200000);
    withReduction.taxReduction = 30000;
    const WorkspaceSnapshot s =
        snapshotOf({payee("b", "李四", true, "2025-09-01")},
                   {payment("q1", "b", "2026-02-15", kLabour, "", 800000), withDeductions,
                    payment("q3", "b", "2026-05-15", kLabour, "", 900000), withReduction});
    YearRecords months = emptyYear();
    months[1].salary = 8000;
    months[3].salary = 50000;
    months[3].freeIncome = 1000;
    months[3].donation = 2000;
    months[4].salary = 9000;
    months[5].salary = 12000;
    months[5].taxReduction = 300;
    const Schedule engine = computeWithholdingSchedule(1, std::nullopt, false, months);
    const std::vector<PaymentResult> results = computePaymentResults(s);
    const int monthOf[] = {2, 4, 5, 6};
    Fen sum = 0;
    for (std::size_t i = 0; i < results.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(results[i].cumulative);
        EXPECT_EQ(results[i].withheld,
                  toFen(engine[static_cast<std::size_t>(monthOf[i] - 1)].thisMonthTax));
        sum += results[i].withheld;
    }
    EXPECT_EQ(sum, toFen(engine[5].cumTax));
    EXPECT_GT(sum, 0);
    EXPECT_NE(results[1].explanation.find("− 累计免税收入 1,000.00 元"), std::string::npos);
    EXPECT_NE(results[1].explanation.find("− 累计准予扣除的捐赠额 2,000.00 元"), std::string::npos);
    EXPECT_NE(results[3].explanation.find("− 累计减免税额 300.00 元"), std::string::npos);
}

TEST(Payees, AnInternshipOutsideTheYearWithholdsPerPayment) {
    for (const auto& [start, end] :
         std::vector<std::pair<OptText, OptText>>{{"2027-01-01", std::nullopt},
                                                  {std::nullopt, "2025-12-31"},
                                                  {"2026-01-01", "2026-02-28"}}) {
        const WorkspaceSnapshot s =
            snapshotOf({payee("b", "李四", true, start, end)},
                       {payment("p", "b", "2026-03-10", kLabour, "", 300000)});
        const auto results = computePaymentResults(s);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_FALSE(results[0].cumulative);
        EXPECT_EQ(results[0].withheld, 44000);
    }
}

TEST(Payees, FaultsAreNamedInChinese) {
    const std::pair<Payee, std::string> payees[] = {
        {payee("a", "张三"), ""},
        {payee("a", "  "), "收款人姓名不能为空"},
        {payee("a", "张三", true, "2026-02-30"), "实习开始日期无效：2026-02-30"},
        {payee("a", "张三", true, "2026-07-01", "2026-06-30"), "实习结束日期早于开始日期"},
    };
    for (const auto& [p, fault] : payees)
        EXPECT_EQ(checkPayee(p).fault, fault) << p.name;
    EXPECT_EQ(checkPayee(payee("a", " 张三 ")).payee.name, "张三");
    EXPECT_FALSE(checkPayee(payee("a", "张三", true, "")).payee.internStart.has_value());

    PayeePayment negative = payment("p", "a", "2026-03-01", kLabour, "", 100);
    negative.donation = -1;
    PayeePayment tooLarge = payment("p", "a", "2026-03-01", kLabour, "", kAmountCeilingFen + 1);
    const std::pair<PayeePayment, std::string> payments[] = {
        {payment("p", "a", "2026-12-31", kLabour, "", 0), ""},
        {payment("p", "a", "2026-02-29", kLabour, "", 100), "支付日期无效：2026-02-29"},
        {payment("p", "a", "", kLabour, "", 100), "支付日期无效：（空）"},
        {payment("p", "a", "2026-3-1", kLabour, "", 100), "支付日期无效：2026-3-1"},
        {payment("p", "a", "2027-01-01", kLabour, "", 100), "支付日期 2027-01-01 不在 2026 年内"},
        {negative, "准予扣除的捐赠额不能为负数"},
        {tooLarge, "收入超过 1,000,000,000 元，不是有效金额"},
    };
    for (const auto& [p, fault] : payments)
        EXPECT_EQ(paymentFault(p, 2026), fault) << p.date;
}
