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

TEST(Rollover, SetsThe60000FlagExactlyForEmployeesWhoQualify) {
    struct Row {
        const char* name;
        const char* hire;
        const char* leave;
        double salary;        // every month of 2025
        int monthWithout = 0; // 1–12: that month has no wages
        double december = -1; // December's wages when not `salary`
        bool flagged;
        double bonus = 0; // the annual bonus of 2025
    };
    const Row rows[] = {
        // 12 × 5000 = 60000, not above the limit
        {"exactly 60000", "2023-01-01", nullptr, 5000, 0, -1, true},
        // 11 × 5000 + 5000.01 = 60000.01
        {"one fen above", "2023-01-01", nullptr, 5000, 0, 5000.01, false},
        {"4000 a month", "2020-06-01", nullptr, 4000, 0, -1, true},
        // 11 months with wages: withheld in only eleven months
        {"a month without wages", "2020-06-01", nullptr, 4000, 4, -1, false},
        // hired during January: January is a month of employment
        {"hired in January", "2025-01-20", nullptr, 4000, 0, -1, true},
        {"hired in February", "2025-02-01", nullptr, 4000, 0, -1, false},
        {"leaving in the new year", "2020-01-01", "2026-03-31", 4000, 0, -1, true},
        // 12 × 10000 = 120000
        {"above the limit", "2020-01-01", nullptr, 10000, 0, -1, false},
        // The bonus is wage income: 12 × 4500 + 10000 = 64000
        {"wages and bonus above", "2020-01-01", nullptr, 4500, 0, -1, false, 10000},
        // 12 × 4000 + 12000 = 60000
        {"wages and bonus at the limit", "2020-01-01", nullptr, 4000, 0, -1, true, 12000},
        // Tax-free income is not subtracted: 12 × 5000 + 0.01, of which much is tax-free
        {"a fen of bonus above", "2020-01-01", nullptr, 5000, 0, -1, false, 0.01},
    };
    RolloverInput in = sourceYear2025();
    in.employees.clear();
    in.monthlyRecords.clear();
    for (const Row& r : rows) {
        Employee e{
            r.name, "ws_src", r.name, OptText(r.hire), r.leave ? OptText(r.leave) : std::nullopt,
            false};
        YearRecords y = emptyYear();
        for (auto& m : y)
            m.salary = r.salary;
        if (r.monthWithout > 0)
            y[static_cast<std::size_t>(r.monthWithout - 1)].salary = 0;
        if (r.december >= 0)
            y[11].salary = r.december;
        for (auto& m : y)
            m.freeIncome = 2000;
        in.employees.push_back(e);
        in.monthlyRecords[e.id] = y;
        in.bonusRecords[e.id] = r.bonus;
    }
    const RolloverResult result = buildRolloverSnapshot(in);
    ASSERT_EQ(result.snapshot.employees.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(result.snapshot.employees[i].rule60k, rows[i].flagged);
    }

    // No twelve months to judge by: never flagged.
    const Employee steady{"x", "ws_src", "x", OptText("2020-01-01"), std::nullopt, false};
    EXPECT_FALSE(qualifiesForRule60k(steady, YearRecords(3), 2025));
    EXPECT_FALSE(qualifiesForRule60k(steady, emptyYear(), 2025));
}

TEST(Rule60k, OfferedOnlyToThoseHereOnTheFirstOfJanuary) {
    const struct {
        const char* hire;
        bool offered;
    } rows[] = {
        {"2019-07-15", true},  {"2024-12-31", true},  {"2025-01-01", true}, {"2025-01-02", false},
        {"2025-03-01", false}, {"2026-01-01", false}, {"", true},           {"不详", false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.hire);
        Employee e{"x", "ws", "张三", OptText(r.hire), std::nullopt, false, true};
        EXPECT_EQ(rule60kOffered(e, 2025), r.offered);
        EXPECT_EQ(rule60kApplies(e, 2025), r.offered);
        EXPECT_EQ(rule60kRefusal(e, 2025).empty(), r.offered);
        e.rule60k = false;
        EXPECT_FALSE(rule60kApplies(e, 2025));
    }
    const Employee march{"x", "ws", "张三", OptText("2025-03-01"), std::nullopt, false, true};
    EXPECT_EQ(rule60kRefusal(march, 2025),
              "入职日期 2025-03-01 晚于 2025 年 1 月 1 日，不适用6万元减除：该项仅适用于上一纳税"
              "年度各月均在本单位预扣预缴、本年 1 月起仍在本单位的员工（2020年第19号）");
}

TEST(Rollover, CarriesPayeesWithNewIdsAndEndsInternshipsThatAreOver) {
    auto in = sourceYear2025();
    Payee lecturer;
    lecturer.id = "p1";
    lecturer.workspaceId = "ws_src";
    lecturer.name = "张讲师";
    lecturer.identity.documentNumber = "11010519491231002X";
    lecturer.identity.employeeNumber = "0012";
    Payee student = lecturer;
    student.id = "p2";
    student.name = "李实习";
    student.identity = {};
    student.intern = true;
    student.internStart = "2025-07-01";
    in.payees = {lecturer, student};
    int counter = 0;
    in.newPayeeId = [counter]() mutable { return "payee_new" + std::to_string(++counter); };

    const auto r = buildRolloverSnapshot(in);
    EXPECT_EQ(r.inheritedPayeeCount, 2);
    ASSERT_EQ(r.snapshot.payees.size(), 2u);
    Payee expected = lecturer;
    expected.id = "payee_new1";
    expected.workspaceId = "ws_next";
    EXPECT_EQ(r.snapshot.payees[0], expected);
    EXPECT_EQ(r.snapshot.payees[1].id, "payee_new2");
    EXPECT_EQ(r.snapshot.payees[1].workspaceId, "ws_next");
    EXPECT_TRUE(r.snapshot.payees[1].intern);
    EXPECT_TRUE(r.snapshot.payments.empty());
    // Nothing else of the year changes for them.
    const auto without = buildRolloverSnapshot(sourceYear2025());
    EXPECT_EQ(without.inheritedPayeeCount, 0);
    EXPECT_EQ(without.snapshot.employees, r.snapshot.employees);
    EXPECT_EQ(without.snapshot.monthlyRecords, r.snapshot.monthlyRecords);
    EXPECT_EQ(without.snapshot.boardLayout, r.snapshot.boardLayout);

    // Rolling 2025 over into 2026.
    const struct {
        bool intern;
        const char* start;
        const char* end;
        bool keptIntern;
        const char* keptStart;
        const char* keptEnd;
    } cases[] = {
        {true, nullptr, nullptr, true, nullptr, nullptr},
        {true, "2025-07-01", nullptr, true, "2025-07-01", nullptr}, // still running
        {true, "2025-07-01", "2026-01-01", true, "2025-07-01", "2026-01-01"},
        {true, "2026-03-01", "2026-06-30", true, "2026-03-01", "2026-06-30"},
        {true, "2025-07-01", "2025-12-31", false, nullptr, nullptr}, // over with the year
        {true, nullptr, "2024-08-31", false, nullptr, nullptr},
        {false, "2025-03-01", "2025-05-31", false, nullptr, nullptr},
        {false, nullptr, nullptr, false, nullptr, nullptr},
    };
    auto text = [](const char* t) { return t ? OptText(t) : std::nullopt; };
    for (const auto& c : cases) {
        Payee p = lecturer;
        p.intern = c.intern;
        p.internStart = text(c.start);
        p.internEnd = text(c.end);
        const Payee carried = carriedPayee(p, 2026);
        const std::string label =
            (c.start ? c.start : "-") + std::string(" ") + (c.end ? c.end : "-");
        EXPECT_EQ(carried.intern, c.keptIntern) << label;
        EXPECT_EQ(carried.internStart, text(c.keptStart)) << label;
        EXPECT_EQ(carried.internEnd, text(c.keptEnd)) << label;
        EXPECT_EQ(carried.name, p.name);
        EXPECT_EQ(carried.identity, p.identity);
    }
}
