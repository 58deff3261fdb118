#include <gtest/gtest.h>

#include "domain/schedule_cache.h"

using namespace qv;

TEST(ScheduleCache, RecomputesOnlyWhenRevisionOrYearChanges) {
    ScheduleCache cache;
    Employee e{"emp_1", "ws", "张三", OptText("2025-07-01"), std::nullopt, false};
    YearRecords months = emptyYear();
    for (auto& m : months)
        m.salary = 20000;

    auto first = cache.getOrCompute(e.id, {e, months, 2025, 0});
    EXPECT_EQ(cache.getInvokeCount(e.id), 1);
    EXPECT_EQ((*first)[6].thisMonthTax, 450); // hired in July of the tax year

    // A payslip-tax edit leaves the revision alone: the cached schedule is served.
    months[0].payrollTaxWithheld = 99;
    EXPECT_EQ(cache.getOrCompute(e.id, {e, months, 2025, 0}), first);
    EXPECT_EQ(cache.getInvokeCount(e.id), 1);

    months[7].salary = 30000;
    auto second = cache.getOrCompute(e.id, {e, months, 2025, 1});
    EXPECT_EQ(cache.getInvokeCount(e.id), 2);
    EXPECT_EQ(cache.getOrCompute(e.id, {e, months, 2025, 1}), second);
    EXPECT_EQ(cache.getInvokeCount(e.id), 2);

    // Another tax year: hired in an earlier year, employed from January.
    auto other = cache.getOrCompute(e.id, {e, months, 2026, 1});
    EXPECT_EQ(cache.getInvokeCount(e.id), 3);
    EXPECT_EQ((*other)[0].employmentMonthsUsed, 1);
}

TEST(ScheduleCache, InvalidateClearAndCounters) {
    ScheduleCache cache;
    Employee e{"emp_1", "ws", "李四", std::nullopt, std::nullopt, false};
    const YearRecords shortYear(5); // not twelve: computed as an empty year
    auto s = cache.getOrCompute(e.id, {e, shortYear, 2025, 0});
    EXPECT_EQ(s->size(), 12u);
    cache.invalidate(e.id);
    cache.getOrCompute(e.id, {e, shortYear, 2025, 0});
    EXPECT_EQ(cache.getInvokeCount(e.id), 2);
    cache.clear();
    EXPECT_EQ(cache.getInvokeCount(e.id), 2); // clearing entries keeps the counters
    cache.getOrCompute(e.id, {e, shortYear, 2025, 0});
    EXPECT_EQ(cache.getInvokeCount(e.id), 3);
    cache.resetInvokeCounts();
    EXPECT_EQ(cache.getInvokeCount(e.id), 0);
    EXPECT_EQ(cache.getInvokeCount("nobody"), 0);
}

// The cache recycles schedule storage: one still held elsewhere must never be overwritten,
// and recycled storage must give the same figures as a fresh computation.
TEST(ScheduleCache, HeldSchedulesStayUnchangedWhileStorageIsRecycled) {
    ScheduleCache cache;
    std::vector<Employee> staff;
    for (int i = 0; i < 40; ++i)
        staff.push_back(Employee{"emp_" + std::to_string(i), "ws", "员工", OptText("2025-01-01"),
                                 std::nullopt, false});
    auto yearOf = [](double salary) {
        YearRecords y = emptyYear();
        for (auto& m : y)
            m.salary = salary;
        return y;
    };
    const YearRecords low = yearOf(8000), high = yearOf(60000);

    std::vector<SharedSchedule> held;
    for (const auto& e : staff)
        held.push_back(cache.getOrCompute(e.id, {e, low, 2025, 0}));
    const Schedule lowCopy = *held[0];
    held.resize(20); // half are released: their storage becomes free for reuse

    cache.clear();
    for (const auto& e : staff)
        cache.getOrCompute(e.id, {e, high, 2025, 0});
    cache.invalidate(staff[3].id);
    cache.getOrCompute(staff[3].id, {staff[3], high, 2025, 1});

    for (const auto& s : held)
        EXPECT_EQ(*s, lowCopy);
    const Schedule expected = computeWithholdingSchedule({1, std::nullopt, false, high});
    for (const auto& e : staff)
        EXPECT_EQ(*cache.getOrCompute(e.id, {e, high, 2025, e.id == staff[3].id ? 1 : 0}), expected)
            << e.id;
    EXPECT_EQ(cache.size(), staff.size());

    // Dropping counter-only slots rebuilds the table; the others are still found.
    cache.invalidate(staff[0].id);
    cache.resetInvokeCounts();
    EXPECT_EQ(cache.size(), staff.size() - 1);
    EXPECT_EQ(cache.getOrCompute(staff[5].id, {staff[5], high, 2025, 0})->at(11), expected[11]);
    EXPECT_EQ(cache.getInvokeCount(staff[5].id), 0);
}

TEST(ScheduleCache, TheSixtyThousandFlagIsPartOfTheKey) {
    ScheduleCache cache;
    Employee e{"emp_1", "ws", "张三", OptText("2020-01-01"), std::nullopt, false};
    YearRecords months = emptyYear();
    for (auto& m : months)
        m.salary = 8000;

    // (8000 − 5000) × 3% = 90 in January
    EXPECT_EQ((*cache.getOrCompute(e.id, {e, months, 2025, 0}))[0].thisMonthTax, 90);
    // Same revision, flag set: 8000 is within the 60000 of January, no tax until August
    // (8 × 8000 = 64000, (64000 − 60000) × 3% = 120)
    e.rule60k = true;
    const auto flagged = cache.getOrCompute(e.id, {e, months, 2025, 0});
    EXPECT_EQ(cache.getInvokeCount(e.id), 2);
    EXPECT_EQ((*flagged)[6].cumTax, 0);
    EXPECT_EQ((*flagged)[7].thisMonthTax, 120);
    EXPECT_EQ(cache.getOrCompute(e.id, {e, months, 2025, 0}), flagged);
    EXPECT_EQ(cache.getInvokeCount(e.id), 2);
}

// "6万元减除" is for someone here since before 1 January; a flag stored for a later hire is
// not applied. 20000 a month from July: 6 × 20000 − 30000 = 90000 → 9000 − 2520 = 6480 due;
// with the 60000 it would be 60000 → 3480.
TEST(ScheduleCache, TheSixtyThousandFlagAppliesOnlyToThoseHereOnTheFirstOfJanuary) {
    const struct {
        const char* hire;
        double yearTax;
    } rows[] = {
        {"2025-07-01", 6480},
        {"2025-03-01", 30000 - 16920}, // 200000 − 50000 = 150000 at 20%
        {"2025-01-02", 36000 - 16920}, // January is a month of employment either way
        {"2025-01-01", 36000 - 16920}, // 240000 − 60000 = 180000 at 20%
        {"2024-07-01", 36000 - 16920},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.hire);
        ScheduleCache cache;
        Employee e{"emp_1", "ws", "张三", OptText(r.hire), std::nullopt, false, true};
        YearRecords months = emptyYear();
        for (auto& m : months)
            m.salary = 20000;
        EXPECT_EQ((*cache.getOrCompute(e.id, {e, months, 2025, 0}))[11].cumTax, r.yearTax);
    }
}

// A workspace's schedules computed before it is installed (on several threads for a large
// roster) must be exactly what the cache would compute itself, and must be served without
// another computation; another year's are not taken.
TEST(ScheduleCache, AdoptedSchedulesAreTheOnesItWouldCompute) {
    WorkspaceSnapshot s;
    s.workspace = {"ws", "org", 2025};
    const char* const hires[] = {"2025-07-01", "2020-01-01", "2025-01-02", "2026-02-01"};
    for (int i = 0; i < 9000; ++i) {
        Employee e{"emp_" + std::to_string(i),
                   "ws",
                   "员工",
                   OptText(hires[i % 4]),
                   i % 7 == 0 ? OptText("2025-10-31") : std::nullopt,
                   i % 5 == 0,
                   i % 3 == 0};
        if (i % 11 != 0) { // some have no months at all, some too few
            YearRecords months = i % 13 == 0 ? YearRecords(5) : emptyYear();
            for (std::size_t m = 0; m < months.size(); ++m)
                months[m].salary = 6000 + (i * 37 + static_cast<int>(m) * 101) % 30000;
            s.monthlyRecords[e.id] = months;
        }
        s.employees.push_back(std::move(e));
    }

    ScheduleCache adopted;
    adopted.adopt(precomputeSchedules(s));
    ScheduleCache own;
    static const YearRecords kNone;
    for (const Employee& e : s.employees) {
        const auto months = s.monthlyRecords.find(e.id);
        const YearRecords& given = months != s.monthlyRecords.end() ? months->second : kNone;
        const auto expected = own.getOrCompute(e.id, {e, given, 2025, 0});
        const auto served = adopted.getOrCompute(e.id, {e, given, 2025, 0});
        ASSERT_EQ(*served, *expected) << e.id;
        EXPECT_EQ(adopted.getInvokeCount(e.id), 1) << e.id; // computed once, before adopting
        // A later edit (another revision) is computed as usual.
        if (e.id == "emp_3") {
            EXPECT_NE(adopted.getOrCompute(e.id, {e, given, 2025, 1}), served);
        }
    }
    EXPECT_EQ(adopted.size(), s.employees.size());

    // Another year's schedules never answer for this one.
    ScheduleCache otherYear;
    otherYear.adopt(precomputeSchedules(s));
    const Employee& first = s.employees[1];
    otherYear.getOrCompute(first.id, {first, s.monthlyRecords.at(first.id), 2026, 0});
    EXPECT_EQ(otherYear.getInvokeCount(first.id), 2);
}
