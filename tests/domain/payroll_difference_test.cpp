#include <gtest/gtest.h>

#include "domain/payroll_difference.h"

using namespace qv;

TEST(PayrollDifference, SignTextAndTone) {
    struct Case {
        std::optional<double> withheld;
        double due;
        const char* cell;
        const char* text; // nullptr: none
        DifferenceTone tone;
    };
    const Case cases[] = {
        {123.45, 100, "+23.45",
         "多扣 23.45 元，累计预扣法下以后月份预扣时自动抵减；已申报缴纳的税款只能通过更正申报退还",
         DifferenceTone::OverWithheld},
        {0.0, 150, "-150.00", "少扣 150.00 元，建议在未来工资单扣回",
         DifferenceTone::UnderWithheld},
        {150.0, 150, "0.00", "与本期应预扣一致", DifferenceTone::Neutral},
        {std::nullopt, 150, "—", nullptr, DifferenceTone::Neutral},
        {80.0, std::numeric_limits<double>::quiet_NaN(), "+80.00",
         "多扣 80.00 元，累计预扣法下以后月份预扣时自动抵减；已申报缴纳的税款只能通过更正申报退还",
         DifferenceTone::OverWithheld},
    };
    for (const auto& c : cases) {
        const auto d = payrollDifference(c.withheld, c.due);
        EXPECT_EQ(formatDifference(d), c.cell);
        EXPECT_EQ(payrollDifferenceText(d),
                  c.text ? std::optional<std::string>(c.text) : std::nullopt);
        EXPECT_EQ(differenceTone(d), c.tone);
    }
}

TEST(PayrollDifference, SumsInFenAndCountsEnteredZeros) {
    const auto s = sumPayrollDifferences({0.10, 0.20, -0.30, std::nullopt, 0.0});
    EXPECT_EQ(s.sum, 0.0);
    EXPECT_EQ(s.monthsWithData, 4);
    EXPECT_EQ(payrollDifferenceText(s.sum), "与本期应预扣一致");
    const auto none = sumPayrollDifferences({std::nullopt, std::nullopt});
    EXPECT_EQ(none.sum, std::nullopt);
    EXPECT_EQ(none.monthsWithData, 0);
}

TEST(AllStaffWithholding, RowsTotalsAndDifferences) {
    YearRecords ten = emptyYear(), idle = emptyYear();
    for (auto& r : ten)
        r.salary = 10000;
    ten[0].payrollTaxWithheld = 160;
    ten[6].payrollTaxWithheld = 140;
    idle[3].payrollTaxWithheld = 5; // outside employment: compared with 0
    const std::vector<Employee> emps{{"a", "ws", "李四", OptText("2020-01-01"), {}, false},
                                     {"b", "ws", "王五", OptText("2030-01-01"), {}, false}};
    std::map<std::string, Schedule> schedules{
        {"a", computeWithholdingSchedule({1, std::nullopt, false, ten})},
        {"b", computeWithholdingSchedule({13, std::nullopt, false, idle})}};
    const auto table = allStaffWithholding(
        emps, [&](const Employee& e) { return &schedules.at(e.id); }, {{"a", ten}, {"b", idle}});
    ASSERT_EQ(table.rows.size(), 2u);
    EXPECT_EQ(table.rows[0].yearTotal, 3480);
    EXPECT_EQ(table.rows[0].diffSum, 0.0); // +10 and −10
    EXPECT_EQ(table.rows[1].monthlyDiffs[3], 5.0);
    EXPECT_EQ(table.colTotals[7], 430);
    EXPECT_EQ(table.grandTotal, 3480);
    EXPECT_EQ(table.totalDifference, 5.0);

    const auto empty = allStaffWithholding({emps[1]}, nullptr, {});
    EXPECT_EQ(empty.rows[0].diffSum, std::nullopt);
    EXPECT_EQ(empty.totalDifference, std::nullopt);
    EXPECT_EQ(empty.rows[0].monthly.size(), 12u);
}
