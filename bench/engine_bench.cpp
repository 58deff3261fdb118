// Cold-cache cost of the numbers behind every panel: a full year's schedule plus the bonus
// comparison, for a whole roster.
#include <benchmark/benchmark.h>

#include <random>

#include "domain/bonus.h"
#include "domain/schedule_cache.h"

using namespace qv;

namespace {

struct Roster {
    std::vector<Employee> employees;
    std::vector<YearRecords> years;
    std::vector<double> bonuses;
};

Roster makeRoster(int count) {
    Roster r;
    std::mt19937 rng(42);
    std::uniform_real_distribution<double> wage(3000, 80000);
    for (int i = 0; i < count; ++i) {
        r.employees.push_back(Employee{"emp_" + std::to_string(i), "ws", "员工" + std::to_string(i),
                                       OptText(i % 7 == 0 ? "2025-05-01" : "2020-01-01"),
                                       i % 11 == 0 ? OptText("2025-10-15") : std::nullopt,
                                       i % 3 == 0});
        YearRecords y = emptyYear();
        for (auto& m : y) {
            m.salary = std::round(wage(rng) * 100) / 100;
            m.social.pension = m.salary * 0.08;
            m.social.medical = m.salary * 0.02;
            m.social.housingFund = m.salary * 0.07;
            m.specialAddl.childEducation = 2000;
            m.other.enterpriseAnnuity = 120.5;
            m.taxReduction = i % 5 == 0 ? 30 : 0;
        }
        r.years.push_back(std::move(y));
        r.bonuses.push_back(wage(rng) * 2);
    }
    return r;
}

void BM_ScheduleAndBonusColdCache(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const Roster roster = makeRoster(count);
    for (auto _ : state) {
        ScheduleCache cache; // cold: every employee is a miss
        double total = 0;
        for (int i = 0; i < count; ++i) {
            const auto& e = roster.employees[static_cast<std::size_t>(i)];
            auto s =
                cache.getOrCompute(e.id, {e, roster.years[static_cast<std::size_t>(i)], 2025, 0});
            total += compareBonusTaxation(*s, roster.bonuses[static_cast<std::size_t>(i)]).savings;
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["ns_per_employee_year"] = benchmark::Counter(
        static_cast<double>(count),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ScheduleAndBonusColdCache)->Arg(10000)->Unit(benchmark::kMillisecond);

// The program's own cold case: one long-lived cache emptied by clear(), as after switching
// to another workspace; only the schedules are recomputed, the map is already grown.
void BM_ScheduleAndBonusAfterClear(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const Roster roster = makeRoster(count);
    ScheduleCache cache;
    for (auto _ : state) {
        cache.clear();
        double total = 0;
        for (int i = 0; i < count; ++i) {
            const auto& e = roster.employees[static_cast<std::size_t>(i)];
            auto s =
                cache.getOrCompute(e.id, {e, roster.years[static_cast<std::size_t>(i)], 2025, 0});
            total += compareBonusTaxation(*s, roster.bonuses[static_cast<std::size_t>(i)]).savings;
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_ScheduleAndBonusAfterClear)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ComputeScheduleOnly(benchmark::State& state) {
    const Roster roster = makeRoster(1000);
    ScheduleInput in{1, std::nullopt, false, roster.years[0]};
    for (auto _ : state)
        benchmark::DoNotOptimize(computeWithholdingSchedule(in));
}
BENCHMARK(BM_ComputeScheduleOnly);

} // namespace
