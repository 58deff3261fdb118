// The store with a large roster loaded: the cost of one keystroke in an amount field (the
// edit plus the schedule the panels ask for next), redrawing the all-staff panel after one
// edit, installing a workspace, and the memory the loaded store holds.
#include <benchmark/benchmark.h>

#include "domain/schedule_cache.h"
#include "state/app_store.h"

#include <QCoreApplication>

#include <malloc.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <unistd.h>

using namespace qv;

namespace {

constexpr int kRoster = 2000;

// Timers need an application object; the benchmark never runs its event loop, so the
// debounced saves never fire (and no repository is set anyway).
void ensureApplication() {
    static int argc = 1;
    static char name[] = "bench_state";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    (void)app;
}

std::string hexId(std::mt19937_64& rng) {
    char text[13];
    std::snprintf(text, sizeof text, "%012llx",
                  static_cast<unsigned long long>(rng() & 0xffffffffffffULL));
    return std::string("emp_") + text;
}

WorkspaceSnapshot makeSnapshot(int count) {
    WorkspaceSnapshot s;
    s.organization =
        Organization{"org_0123456789ab", "某某科技有限公司", "2025-01-01T00:00:00.000Z"};
    s.workspace = Workspace{"ws_0123456789ab", s.organization.id, 2025};
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> wage(3000, 80000);
    for (int i = 0; i < count; ++i) {
        Employee e{hexId(rng),
                   s.workspace.id,
                   "员工" + std::to_string(i),
                   OptText(i % 7 == 0 ? "2025-05-01" : "2020-01-01"),
                   i % 11 == 0 ? OptText("2025-10-15") : std::nullopt,
                   i % 3 == 0};
        YearRecords y = emptyYear();
        for (MonthlyRecord& m : y) {
            m.salary = std::round(wage(rng) * 100) / 100;
            m.social.pension = std::round(m.salary * 8) / 100;
            m.social.medical = std::round(m.salary * 2) / 100;
            m.social.housingFund = std::round(m.salary * 7) / 100;
            m.specialAddl.childEducation = 2000;
            m.other.enterpriseAnnuity = 120.5;
            m.payrollTaxWithheld = 100;
        }
        s.monthlyRecords.emplace(e.id, std::move(y));
        s.bonusRecords.emplace(e.id, std::round(wage(rng) * 2));
        s.employees.push_back(std::move(e));
    }
    s.boardLayout = builtInDefaultLayout();
    return s;
}

long residentBytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

void computeAll(const AppStore& store) {
    for (const auto& entry : store.employees())
        benchmark::DoNotOptimize(store.getEmployeeCalc(entry.key));
}

// One keystroke: the edit, then the schedule the salary panel reads back.
void BM_EditSalaryThenSchedule(benchmark::State& state) {
    ensureApplication();
    AppStore store(nullptr);
    store.hydrateFromSnapshot(makeSnapshot(kRoster));
    computeAll(store);
    const std::string id = store.employees().keyAt(kRoster / 2);
    double salary = 12000;
    for (auto _ : state) {
        salary = salary == 12000 ? 12001 : 12000;
        store.updateMonthSalary(id, 6, salary);
        benchmark::DoNotOptimize(store.getEmployeeCalc(id));
    }
}
BENCHMARK(BM_EditSalaryThenSchedule)->Unit(benchmark::kMicrosecond);

// The all-staff panel after one edit: every schedule is asked for, one is recomputed.
void BM_AllSchedulesAfterOneEdit(benchmark::State& state) {
    ensureApplication();
    AppStore store(nullptr);
    store.hydrateFromSnapshot(makeSnapshot(kRoster));
    computeAll(store);
    const std::string id = store.employees().keyAt(7);
    double salary = 12000;
    int recomputed = 0;
    for (auto _ : state) {
        salary = salary == 12000 ? 12001 : 12000;
        store.updateMonthSalary(id, 3, salary);
        state.PauseTiming();
        store.scheduleCache().resetInvokeCounts();
        state.ResumeTiming();
        computeAll(store);
        state.PauseTiming();
        recomputed = 0;
        for (const auto& entry : store.employees())
            recomputed += store.scheduleCache().getInvokeCount(entry.key);
        state.ResumeTiming();
    }
    state.counters["recomputed"] = recomputed;
}
BENCHMARK(BM_AllSchedulesAfterOneEdit)->Unit(benchmark::kMicrosecond);

// Showing another workspace of the same size (switching the year or the unit).
void BM_InstallWorkspace(benchmark::State& state) {
    ensureApplication();
    AppStore store(nullptr);
    const WorkspaceSnapshot snapshot = makeSnapshot(kRoster);
    for (auto _ : state) {
        state.PauseTiming();
        WorkspaceSnapshot copy = snapshot;
        state.ResumeTiming();
        store.switchWorkspaceSnapshot(std::move(copy));
    }
}
BENCHMARK(BM_InstallWorkspace)->Unit(benchmark::kMillisecond);

// Resident memory of the loaded store (all schedules computed, as the all-staff panel
// leaves it) above an empty store.
void BM_LoadedStoreMemory(benchmark::State& state) {
    ensureApplication();
    for (auto _ : state) {
        AppStore store(nullptr);
        malloc_trim(0);
        const long before = residentBytes();
        {
            WorkspaceSnapshot snapshot = makeSnapshot(kRoster);
            store.hydrateFromSnapshot(std::move(snapshot));
        }
        computeAll(store);
        for (const auto& entry : store.employees())
            benchmark::DoNotOptimize(store.getBonusCompare(entry.key));
        malloc_trim(0);
        const long after = residentBytes();
        state.counters["extra_MB"] = static_cast<double>(after - before) / (1024.0 * 1024.0);
    }
}
BENCHMARK(BM_LoadedStoreMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

// What each step of the undo history costs when an action records it: the label and the
// maps as they stand (shared, not copied).
void BM_RecordOneStep(benchmark::State& state) {
    ensureApplication();
    AppStore store(nullptr);
    store.hydrateFromSnapshot(makeSnapshot(kRoster));
    UndoHistory history;
    const std::string id = store.employees().keyAt(kRoster / 2);
    for (auto _ : state) {
        const Employee* e = store.employee(id);
        history.record(
            {"修改 " + e->name + " 6 月 本期收入",
             EmployeeData{store.employees(), store.monthlyRecords(), store.bonusRecords(), {}},
             EmployeeData{store.employees(), store.monthlyRecords(), store.bonusRecords(), {}}});
    }
}
BENCHMARK(BM_RecordOneStep)->Unit(benchmark::kMicrosecond);

// A single-field edit with its step, as the entry card makes it.
void BM_EditWithItsStep(benchmark::State& state) {
    ensureApplication();
    AppStore store(nullptr);
    store.hydrateFromSnapshot(makeSnapshot(kRoster));
    const std::string id = store.employees().keyAt(kRoster / 2);
    double salary = 12000;
    for (auto _ : state) {
        salary += 1;
        store.updateMonthSalary(id, 6, salary);
    }
    state.counters["steps"] = static_cast<double>(store.history().undoCount());
}
BENCHMARK(BM_EditWithItsStep)->Unit(benchmark::kMicrosecond);

// Undo and redo of one field edit in the store (the window's part is in bench_shell).
void BM_UndoRedoInTheStore(benchmark::State& state) {
    ensureApplication();
    AppStore store(nullptr);
    store.hydrateFromSnapshot(makeSnapshot(kRoster));
    const std::string id = store.employees().keyAt(kRoster / 2);
    store.updateMonthSalary(id, 6, 54321.0);
    for (auto _ : state) {
        store.undo();
        store.redo();
    }
}
BENCHMARK(BM_UndoRedoInTheStore)->Unit(benchmark::kMicrosecond);

// Memory held by 200 steps of single-field edits spread over the roster.
void BM_HistoryOf200StepsMemory(benchmark::State& state) {
    ensureApplication();
    for (auto _ : state) {
        AppStore store(nullptr);
        store.hydrateFromSnapshot(makeSnapshot(kRoster));
        malloc_trim(0);
        const long before = residentBytes();
        for (int i = 0; i < 200; ++i)
            store.updateMonthSalary(store.employees().keyAt(static_cast<std::size_t>(i * 9)),
                                    1 + i % 12, 1000.0 + i);
        malloc_trim(0);
        const long after = residentBytes();
        state.counters["steps"] = static_cast<double>(store.history().undoCount());
        state.counters["history_MB"] = static_cast<double>(after - before) / (1024.0 * 1024.0);
    }
}
BENCHMARK(BM_HistoryOf200StepsMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
