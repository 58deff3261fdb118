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
