// Cold-cache cost of the numbers behind every panel: a full year's schedule plus the bonus
// comparison, for a whole roster.
#include <benchmark/benchmark.h>

#include <random>

#include "domain/bonus.h"
#include "domain/bonus_plan.h"
#include "domain/dates.h"
#include "domain/schedule_cache.h"
#include "domain/settlement.h"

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

void countPerEmployeeYear(benchmark::State& state, int count) {
    state.SetItemsProcessed(state.iterations() * count);
    state.counters["ns_per_employee_year"] = benchmark::Counter(
        static_cast<double>(count),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The two computations themselves for a whole roster, every schedule a new one.
void BM_ScheduleAndBonus(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const Roster roster = makeRoster(count);
    for (auto _ : state) {
        double total = 0;
        for (int i = 0; i < count; ++i) {
            const auto idx = static_cast<std::size_t>(i);
            const auto& e = roster.employees[idx];
            const EmploymentPeriod p =
                deriveEmploymentPeriod(e.hireDate, e.leaveDate, 2025, e.isFirstTime);
            const Schedule s = computeWithholdingSchedule(p.hireMonth, p.leaveMonth, p.isFirstTime,
                                                          roster.years[idx]);
            total += compareBonusTaxation(s, roster.bonuses[idx]).savings;
        }
        benchmark::DoNotOptimize(total);
    }
    countPerEmployeeYear(state, count);
}
BENCHMARK(BM_ScheduleAndBonus)->Arg(10000)->Unit(benchmark::kMillisecond);

double throughCache(ScheduleCache& cache, const Roster& roster) {
    double total = 0;
    for (std::size_t i = 0; i < roster.employees.size(); ++i) {
        const Employee& e = roster.employees[i];
        auto s = cache.getOrCompute(e.id, {e, roster.years[i], 2025, 0});
        total += compareBonusTaxation(*s, roster.bonuses[i]).savings;
    }
    return total;
}

// The program's cold cache: its one long-lived cache emptied by clear() on a workspace
// switch, then every employee of the other roster (other ids) is a miss.
void BM_ScheduleAndBonusColdCache(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Roster rosters[2] = {makeRoster(count), makeRoster(count)};
    for (auto& e : rosters[1].employees)
        e.id += "_b";
    ScheduleCache cache;
    int shown = 0;
    for (auto _ : state) {
        cache.clear();
        shown = 1 - shown;
        const Roster& roster = rosters[shown];
        benchmark::DoNotOptimize(throughCache(cache, roster));
    }
    countPerEmployeeYear(state, count);
}
BENCHMARK(BM_ScheduleAndBonusColdCache)->Arg(10000)->Unit(benchmark::kMillisecond);

// A new cache object every pass, which the program never does (it keeps one): builds the
// table and allocates all 10,000 schedules (≈19 MB) each time. Depending on what ran
// before, glibc may hand the freed block back to the system at the end of a pass; then
// this also times the page faults of taking it again, expensive under this virtual machine.
void BM_ScheduleAndBonusNewCacheEachPass(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const Roster roster = makeRoster(count);
    for (auto _ : state) {
        ScheduleCache cache;
        benchmark::DoNotOptimize(throughCache(cache, roster));
    }
    countPerEmployeeYear(state, count);
}
BENCHMARK(BM_ScheduleAndBonusNewCacheEachPass)->Arg(10000)->Unit(benchmark::kMillisecond);

// The December planning figures for a whole roster, schedules included: every third
// employee under the 60000 rule, then the trap zone, the best split and the settlement.
void BM_PlanningFigures(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const Roster roster = makeRoster(count);
    for (auto _ : state) {
        Fen total = 0;
        for (int i = 0; i < count; ++i) {
            const auto idx = static_cast<std::size_t>(i);
            const auto& e = roster.employees[idx];
            const EmploymentPeriod p =
                deriveEmploymentPeriod(e.hireDate, e.leaveDate, 2025, e.isFirstTime);
            const Schedule s = computeWithholdingSchedule(p.hireMonth, p.leaveMonth, p.isFirstTime,
                                                          roster.years[idx], i % 3 == 1);
            const double bonus = roster.bonuses[idx];
            if (const auto trap = findBonusTrap(s, bonus))
                total += trap->afterTaxGain;
            total += findBestBonusSplit(s, bonus).savings;
            total += estimateAnnualSettlement(s, roster.years[idx], bonus).balance;
        }
        benchmark::DoNotOptimize(total);
    }
    countPerEmployeeYear(state, count);
}
BENCHMARK(BM_PlanningFigures)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ComputeScheduleOnly(benchmark::State& state) {
    const Roster roster = makeRoster(1000);
    ScheduleInput in{1, std::nullopt, false, roster.years[0]};
    for (auto _ : state)
        benchmark::DoNotOptimize(computeWithholdingSchedule(in));
}
BENCHMARK(BM_ComputeScheduleOnly);

} // namespace
