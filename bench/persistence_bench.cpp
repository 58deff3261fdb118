// Storage speed with a large roster: 2,000 employees × 12 months in one workspace, on a
// real database file opened the way the program opens it.
//
// Targets: saveSnapshot ≤ 1 s, loadWorkspace ≤ 300 ms, saveIncremental of one employee
// ≤ 5 ms, exportBackupBytes + restoreBackupBytes of 5 such workspaces ≤ 5 s.

#include "host/sql_bridge.h"
#include "persistence/backup.h"
#include "persistence/workspace_repository.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using namespace qv;

constexpr int kEmployees = 2000;

MonthlyRecord payrollMonth(int employee, int month) {
    MonthlyRecord r;
    r.salary = 8000 + employee % 50 * 250 + month * 10.5;
    r.social = {r.salary * 0.08, r.salary * 0.02, r.salary * 0.005, r.salary * 0.07};
    r.specialAddl.childEducation = employee % 3 == 0 ? 2000 : 0;
    r.specialAddl.housingRent = employee % 4 == 0 ? 1500 : 0;
    r.specialAddl.elderlySupport = employee % 5 == 0 ? 3000 : 0;
    r.other.enterpriseAnnuity = 120.25;
    r.donation = employee % 7 == 0 ? 100 : 0;
    if (month < 11)
        r.payrollTaxWithheld = 210.37 + month;
    return r;
}

WorkspaceSnapshot largeSnapshot(const std::string& suffix, int year) {
    WorkspaceSnapshot s;
    s.organization = {"org_" + suffix, "基准单位" + suffix, "2025-01-31T08:15:30.123Z"};
    s.workspace = {"ws_" + suffix, s.organization.id, year};
    s.employees.reserve(kEmployees);
    for (int i = 0; i < kEmployees; ++i) {
        const std::string id = "emp_" + suffix + "_" + std::to_string(i);
        s.employees.push_back({id, s.workspace.id, "员工" + std::to_string(i),
                               std::string("2019-07-01"), std::nullopt, i % 10 == 0});
        YearRecords year12;
        for (int m = 0; m < kMonthsPerYear; ++m)
            year12.push_back(payrollMonth(i, m));
        s.monthlyRecords[id] = std::move(year12);
        s.bonusRecords[id] = 24000 + i;
    }
    s.boardLayout = builtInDefaultLayout();
    return s;
}

struct Database {
    QTemporaryDir dir;
    std::shared_ptr<SqlBridge> bridge = std::make_shared<SqlBridge>(dir.path());
    std::unique_ptr<WorkspaceRepository> repo = WorkspaceRepository::openHost(bridge);
};

void BM_SaveSnapshot(benchmark::State& state) {
    Database db;
    WorkspaceSnapshot s = largeSnapshot("a", 2025);
    // The first round writes into an empty workspace, the others over the stored one.
    for (auto _ : state) {
        db.repo->saveSnapshot(s);
    }
}
BENCHMARK(BM_SaveSnapshot)->Unit(benchmark::kMillisecond)->Iterations(4)->UseRealTime();

void BM_LoadWorkspace(benchmark::State& state) {
    Database db;
    db.repo->saveSnapshot(largeSnapshot("a", 2025));
    for (auto _ : state) {
        auto loaded = db.repo->loadWorkspace("ws_a");
        benchmark::DoNotOptimize(loaded);
    }
}
BENCHMARK(BM_LoadWorkspace)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_SaveIncrementalOneEmployee(benchmark::State& state) {
    Database db;
    const WorkspaceSnapshot s = largeSnapshot("a", 2025);
    db.repo->saveSnapshot(s);
    IncrementalSave change;
    change.organization = s.organization;
    change.workspace = s.workspace;
    const Employee& edited = s.employees[kEmployees / 2];
    change.dirtyEmployees = {edited};
    change.monthlyRecords[edited.id] = s.monthlyRecords.at(edited.id);
    change.bonusRecords[edited.id] = 1;
    int round = 0;
    for (auto _ : state) {
        change.monthlyRecords[edited.id][3].salary = 9000 + ++round;
        db.repo->saveIncremental(change);
    }
}
BENCHMARK(BM_SaveIncrementalOneEmployee)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ExportAndRestoreFiveWorkspaces(benchmark::State& state) {
    Database db;
    for (int i = 0; i < 5; ++i)
        db.repo->saveSnapshot(largeSnapshot(std::to_string(i), 2021 + i));
    std::size_t bytes = 0;
    for (auto _ : state) {
        const QByteArray backup = exportBackupBytes(*db.repo);
        restoreBackupBytes(*db.repo, backup);
        bytes = static_cast<std::size_t>(backup.size());
    }
    state.counters["backup_MiB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
}
BENCHMARK(BM_ExportAndRestoreFiveWorkspaces)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2)
    ->UseRealTime();

// The two halves of the round trip on their own, to see where the time goes.
void BM_ExportFiveWorkspaces(benchmark::State& state) {
    Database db;
    for (int i = 0; i < 5; ++i)
        db.repo->saveSnapshot(largeSnapshot(std::to_string(i), 2021 + i));
    for (auto _ : state) {
        QByteArray backup = exportBackupBytes(*db.repo);
        benchmark::DoNotOptimize(backup);
    }
}
BENCHMARK(BM_ExportFiveWorkspaces)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

} // namespace
