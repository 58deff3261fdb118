#include <gtest/gtest.h>

#include "domain/month_explanation.h"

using namespace qv;

namespace {
std::vector<std::string> explainSalary(double salary, int hire, std::optional<int> leave) {
    YearRecords y = emptyYear();
    for (auto& r : y)
        r.salary = salary;
    return explainSchedule(computeWithholdingSchedule({hire, leave, false, y}));
}
} // namespace

TEST(ExplainMonth, TenThousandAMonthSinceAnEarlierYear) {
    const auto t = explainSalary(10000, 1, std::nullopt);
    ASSERT_EQ(t.size(), 12u);
    EXPECT_EQ(t[0],
              "1 月累计应纳税所得额 5000.00 元，适用预扣率 3%（速算扣除数 0.00 元），本期应预扣 "
              "150.00 元。本月任职受雇月份数按 1 月计，累计减除费用 5000.00 元。");
    EXPECT_EQ(t[1],
              "2 月累计应纳税所得额 10000.00 元，适用预扣率 3%（速算扣除数 0.00 元），本期应预扣 "
              "150.00 元。本月任职受雇月份数按 2 月计，累计减除费用 10000.00 元。");
    EXPECT_NE(
        t[7].find("税率档由 3% 升至 10%（上月累计应纳税所得额 35000.00 元），速算扣除数同步调整。"),
        std::string::npos);
    EXPECT_NE(
        t[8].find(
            "本期税额较上月增加 70.00 元，主要因累计收入与任职月数增加推高了累计应纳税所得额。"),
        std::string::npos);
}

TEST(ExplainMonth, BeforeHiringAndAfterLeaving) {
    const auto july = explainSalary(20000, 7, std::nullopt);
    for (int m = 0; m < 6; ++m)
        EXPECT_EQ(july[m], std::to_string(m + 1) + " 月尚未入职或未在职，收入与预扣税额均为 0。");
    EXPECT_NE(july[6].find("税率档由 0% 升至 3%"), std::string::npos);

    const auto june = explainSalary(20000, 1, 6);
    EXPECT_EQ(june[6],
              "7 月无应税工资收入，本期应预扣税额为 0。离职后累计不再增加，后续月份本期应预扣"
              "税额自动为 0。");
}

TEST(ExplainMonth, LowerBracketGetsOnlyTheDecreaseSentence) {
    YearRecords y = emptyYear();
    for (auto& r : y)
        r.salary = 10000;
    y[8].specialAddl.housingLoan = 3000; // September's tax drops below August's
    const auto t = explainSchedule(computeWithholdingSchedule({1, std::nullopt, false, y}));
    EXPECT_EQ(t[8].find("税率档"), std::string::npos);
    EXPECT_NE(t[8].find("本期税额较上月减少 "), std::string::npos);
}

// A reduction lowers the withholding of the month that uses it up; the month after withholds
// the usual amount again. Neither change is one of income or deductions.
TEST(ExplainMonth, ChangesTheReductionsCauseNameThem) {
    struct Row {
        const char* name;
        double salary;
        std::vector<std::pair<int, double>> reductions;  // month, 减免税额
        std::vector<std::pair<int, double>> housingLoan; // month, 住房贷款利息
        int month;
        const char* sentence;
    };
    const Row rows[] = {
        // 10000 taxable a month at 3%: 300 a month, February 300 − 200
        {"the month a reduction is entered",
         15000,
         {{2, 200}},
         {},
         2,
         "本期税额较上月减少 200.00 元，主要因减免税额抵减了本期应纳税额（本月填报减免税额 "
         "200.00 元）。"},
        {"the month after",
         15000,
         {{2, 200}},
         {},
         3,
         "本期税额较上月增加 200.00 元，主要因减免税额对本期的抵减少于上月。"},
        // 500 is more than February's 300: 200 of it is left for March, which withholds 100
        {"a reduction larger than the month's tax",
         15000,
         {{2, 500}},
         {},
         2,
         "本期税额较上月减少 300.00 元，主要因减免税额抵减了本期应纳税额（本月填报减免税额 "
         "500.00 元）。"},
        {"what is left of it, used up the month after",
         15000,
         {{2, 500}},
         {},
         3,
         "本期税额较上月增加 100.00 元，主要因减免税额对本期的抵减少于上月。"},
        // 1000 of housing-loan interest takes 30 off as well
        {"a reduction and a deduction together",
         15000,
         {{2, 200}},
         {{2, 1000}},
         2,
         "本期税额较上月减少 230.00 元，与减免税额抵减（本月填报减免税额 200.00 元）及扣除增加"
         "或收入下降有关。"},
        {"a deduction alone",
         15000,
         {},
         {{2, 1000}},
         2,
         "本期税额较上月减少 30.00 元，可能与扣除增加或收入下降有关。"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        YearRecords y = emptyYear();
        for (auto& m : y)
            m.salary = r.salary;
        for (const auto& [month, amount] : r.reductions)
            y[static_cast<std::size_t>(month - 1)].taxReduction = amount;
        for (const auto& [month, amount] : r.housingLoan)
            y[static_cast<std::size_t>(month - 1)].specialAddl.housingLoan = amount;
        const auto t = explainSchedule(computeWithholdingSchedule({1, std::nullopt, false, y}));
        const std::string& text = t[static_cast<std::size_t>(r.month - 1)];
        EXPECT_NE(text.find(r.sentence), std::string::npos) << text;
    }
}
