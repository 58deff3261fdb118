#include <gtest/gtest.h>

#include "domain/rollover.h"

using namespace qv;

namespace {

Employee employee(const std::string& id, const char* leave, bool firstTime = false) {
    Employee e{id,
               "ws_src",
               "员工" + id,
               OptText("2024-03-01"),
               leave ? OptText(leave) : std::nullopt,
               firstTime};
    return e;
}

RolloverInput sourceYear2025() {
    RolloverInput in;
    in.sourceYear = 2025;
    in.nextYear = 2026;
    in.organization = {"org_1", "测试单位", "2025-01-01T00:00:00.000Z"};
    in.nextWorkspaceId = "ws_next";
    in.employees = {employee("a", nullptr, true), employee("b", "2026-03-31"),
                    employee("c", "someday"), employee("d", "2025-12-31"),
                    employee("e", "2024-05-01")};
    YearRecords a = emptyYear();
    for (int m = 0; m < 6; ++m)
        a[m].salary = 1000.0 * (m + 1);
    a[5].social.pension = 80;
    in.monthlyRecords["a"] = a;
    YearRecords b = emptyYear();
    b[11].payrollTaxWithheld = 80;
    in.monthlyRecords["b"] = b;
    in.monthlyRecords["c"] = YearRecords(3); // malformed: counts as an empty year
    BoardNode n = defaultBoardNodes()[1];
    n.data["employeeId"] = "a";
    n.data["extra"] = 7;
    n.position = {12.5, -3};
    in.boardLayout = {{n}, BoardViewport{1, 2, 0.75}};
    int counter = 0;
    in.newEmployeeId = [counter]() mutable { return "emp_new" + std::to_string(++counter); };
    return in;
}

} // namespace

TEST(Rollover, CarriesEmployeesStillEmployedAndCountsTheRest) {
    const auto r = buildRolloverSnapshot(sourceYear2025());
    EXPECT_EQ(r.inheritedEmployeeCount, 3);
    EXPECT_EQ(r.skippedEmployeeCount, 2);
    const auto& emps = r.snapshot.employees;
    ASSERT_EQ(emps.size(), 3u);
    EXPECT_EQ(emps[0].name, "员工a");
    EXPECT_EQ(emps[1].leaveDate, OptText("2026-03-31"));
    EXPECT_EQ(emps[2].leaveDate, OptText("someday"));
    for (const auto& e : emps) {
        EXPECT_EQ(e.workspaceId, "ws_next");
        EXPECT_FALSE(e.isFirstTime);
        EXPECT_EQ(e.hireDate, OptText("2024-03-01"));
        EXPECT_EQ(e.id.rfind("emp_new", 0), 0u);
        EXPECT_EQ(r.snapshot.bonusRecords.at(e.id), 0);
    }
    EXPECT_EQ(r.snapshot.workspace, (Workspace{"ws_next", "org_1", 2026}));
}

TEST(Rollover, LastMonthWithDataIsCarriedIntoAllTwelveIndependently) {
    auto r = buildRolloverSnapshot(sourceYear2025());
    const auto& emps = r.snapshot.employees;
    auto& a = r.snapshot.monthlyRecords.at(emps[0].id);
    ASSERT_EQ(a.size(), 12u);
    for (const auto& m : a) {
        EXPECT_EQ(m.salary, 6000);
        EXPECT_EQ(m.social.pension, 80);
    }
    a[3].salary = 1;
    EXPECT_EQ(a[4].salary, 6000);

    // Only a payslip tax in December: December itself is carried, the payslip tax too.
    for (const auto& m : r.snapshot.monthlyRecords.at(emps[1].id)) {
        EXPECT_EQ(m.payrollTaxWithheld, 80.0);
        EXPECT_FALSE(hasMonthData(m));
    }
    for (const auto& m : r.snapshot.monthlyRecords.at(emps[2].id))
        EXPECT_EQ(m, emptyMonthlyRecord());
}

TEST(Rollover, BoardNodesLoseTheirEmployeeButKeepTheRest) {
    const auto r = buildRolloverSnapshot(sourceYear2025());
    ASSERT_EQ(r.snapshot.boardLayout.nodes.size(), 1u);
    const auto& n = r.snapshot.boardLayout.nodes[0];
    EXPECT_FALSE(n.data.contains("employeeId"));
    EXPECT_EQ(n.data["extra"], 7);
    EXPECT_EQ(n.position, (BoardPosition{12.5, -3}));
    EXPECT_EQ(r.snapshot.boardLayout.viewport, (BoardViewport{1, 2, 0.75}));
}

TEST(Rollover, NobodyLeftGivesAnEmptyRosterWithTheLayout) {
    auto in = sourceYear2025();
    in.employees = {employee("d", "2025-12-31")};
    const auto r = buildRolloverSnapshot(in);
    EXPECT_TRUE(r.snapshot.employees.empty());
    EXPECT_EQ(r.skippedEmployeeCount, 1);
    EXPECT_EQ(r.snapshot.boardLayout.nodes.size(), 1u);
}

TEST(CarriedMonthTemplate, FallsBackToDecemberWithoutData) {
    YearRecords y = emptyYear();
    y[11].payrollTaxWithheld = -4;
    EXPECT_EQ(carriedMonthTemplate(y).payrollTaxWithheld, 0.0);
    EXPECT_EQ(carriedMonthTemplate(YearRecords{}), emptyMonthlyRecord());
}
