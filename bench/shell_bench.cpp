// The window as a payroll user meets it, with 2,000 employees in each of two tax years:
// start-up until the workspace is shown, switching between the years, and the longest
// stall of the interface thread while a save retries against a locked database.
#include <benchmark/benchmark.h>
#include <cstdio>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <QCoroTask>

#include <sqlite3.h>

#include "bench_window.h"
#include "host/sql_bridge.h"
#include "panel_factory.h"
#include "persistence/settings_store.h"
#include "persistence/storage_thread.h"
#include "persistence/workspace_repository.h"
#include "state/app_store.h"
#include "ui/shell/app_shell.h"
#include "ui/widgets/theme.h"

using namespace qv;

namespace {

constexpr int kEmployees = 2000;

// Two years of one unit, 2,000 employees each with twelve filled months.
void fillDatabase(const QString& configDir) {
    auto bridge = std::make_shared<SqlBridge>(configDir);
    auto repo = WorkspaceRepository::openHost(bridge);
    for (int year : {2025, 2026}) {
        const auto created = repo->ensureOrgAndWorkspace("基准单位", year);
        WorkspaceSnapshot s;
        s.organization = created.organization;
        s.workspace = created.workspace;
        s.boardLayout = builtInDefaultLayout();
        for (int i = 0; i < kEmployees; ++i) {
            Employee e{"emp_" + std::to_string(year) + "_" + std::to_string(i),
                       s.workspace.id,
                       "员工" + std::to_string(i),
                       OptText("2020-01-01"),
                       std::nullopt,
                       false};
            YearRecords months = emptyYear();
            for (auto& m : months) {
                m.salary = 8000 + (i % 50) * 600;
                m.social.pension = 640;
                m.social.housingFund = 560;
                m.specialAddl.childEducation = 2000;
            }
            s.monthlyRecords[e.id] = months;
            s.bonusRecords[e.id] = 20000;
            s.employees.push_back(std::move(e));
        }
        repo->saveSnapshot(s);
    }
}

using Window = BenchWindow;

QTemporaryDir& sharedData() {
    static QTemporaryDir dir;
    static bool filled = [] {
        fillDatabase(dir.path());
        return true;
    }();
    (void)filled;
    return dir;
}

// Work deferred by the panels (coalesced refreshes, the first paint) runs after the flow
// returns; the workspace counts as shown only once the interface thread has settled.
// Returns the time on `since` at which the last busy stretch (a tick late by more than
// 15 ms) ended, watching until 300 ms pass without one.
qint64 settledAt(const QElapsedTimer& since) {
    QApplication::processEvents();
    qint64 settled = since.elapsed();
    QElapsedTimer gap, quiet;
    gap.start();
    quiet.start();
    QTimer tick;
    QEventLoop loop;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (gap.elapsed() > 15) {
            settled = since.elapsed();
            quiet.restart();
        }
        gap.restart();
        if (quiet.elapsed() >= 300)
            loop.quit();
    });
    tick.start(5);
    loop.exec();
    return settled;
}

// Shows the window, opens its workspace and waits until the interface thread has settled.
void startAndSettle(Window& w) {
    w.shell->show();
    QSignalSpy started(w.shell.get(), &AppShell::startFinished);
    w.shell->start();
    if (started.isEmpty())
        started.wait(30000);
    QElapsedTimer sinceStart;
    sinceStart.start();
    settledAt(sinceStart);
}

void BM_StartupToShownWorkspace(benchmark::State& state) {
    const QString dir = sharedData().path();
    for (auto _ : state) {
        Window w(dir);
        QElapsedTimer t;
        t.start();
        w.shell->show();
        QSignalSpy started(w.shell.get(), &AppShell::startFinished);
        w.shell->start();
        if (started.isEmpty())
            started.wait(30000);
        state.SetIterationTime(static_cast<double>(settledAt(t)) / 1e3);
        if (w.store->employees().size() != static_cast<std::size_t>(kEmployees))
            state.SkipWithError("workspace not shown");
    }
}
BENCHMARK(BM_StartupToShownWorkspace)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

void BM_SwitchBetweenYears(benchmark::State& state) {
    Window w(sharedData().path());
    startAndSettle(w);
    int year = w.store->workspace() ? w.store->workspace()->year : 2025;
    for (auto _ : state) {
        year = year == 2025 ? 2026 : 2025;
        QElapsedTimer t;
        t.start();
        QCoro::waitFor(w.shell->switchYear(year));
        state.SetIterationTime(static_cast<double>(settledAt(t)) / 1e3);
        if (!w.store->workspace() || w.store->workspace()->year != year)
            state.SkipWithError("switch failed");
    }
}
BENCHMARK(BM_SwitchBetweenYears)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);

// Undo of one amount edit in the real window: the store reinstalls the data, marks the
// employee, every card redraws and the window is painted.
void BM_UndoOneFieldEdit(benchmark::State& state) {
    Window w(sharedData().path());
    startAndSettle(w);
    const std::string id = w.store->employees().keyAt(w.store->employees().size() / 2);
    w.store->selectEmployee(id);
    QElapsedTimer clock;
    clock.start();
    settledAt(clock);
    double salary = 12345;
    double editSeconds = 0;
    for (auto _ : state) {
        salary += 1;
        // The edit itself, for comparison: undo costs what the edit costs.
        QElapsedTimer e;
        e.start();
        w.store->updateMonthSalary(id, 6, salary);
        QApplication::processEvents();
        editSeconds += static_cast<double>(e.nsecsElapsed()) / 1e9;
        settledAt(clock);
        QElapsedTimer t;
        t.start();
        w.shell->undo();
        // The cards' redraws are posted; this runs them, the paint included.
        QApplication::processEvents();
        state.SetIterationTime(static_cast<double>(t.nsecsElapsed()) / 1e9);
        if (w.store->monthRecordsOf(id)[5].salary == salary)
            state.SkipWithError("undo did nothing");
    }
    state.counters["edit_ms"] =
        editSeconds * 1e3 /
        static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
}
BENCHMARK(BM_UndoOneFieldEdit)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);

// While another connection holds the write lock, an edit's save retries for a while; the
// interface thread must keep turning. Reports the longest gap between 10 ms ticks.
void BM_StallWhileSaveRetries(benchmark::State& state) {
    const QString dir = sharedData().path();
    Window w(dir);
    // The stall measured is the one during the save, not the window's first appearance
    // (timed above as part of start-up).
    startAndSettle(w);
    double worstMs = 0;
    int stillRetrying = 0; // passes whose save was still waiting when the lock was let go
    for (auto _ : state) {
        sqlite3* other = nullptr;
        sqlite3_open((dir + QStringLiteral("/quorvane.db")).toUtf8().constData(), &other);
        sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);

        const std::string id = w.store->employees().keyAt(0);
        w.store->updateMonthSalary(id, 5, 12345.0);
        auto saving = w.store->persistNow();
        QElapsedTimer gap;
        gap.start();
        QElapsedTimer since;
        since.start();
        double worst = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const double g = gap.nsecsElapsed() / 1e6;
            if (g > 15 && qEnvironmentVariableIsSet("QV_TRACE_GAPS"))
                std::fprintf(stderr, "gap %.1f ms at %lld ms\n", g, (long long)since.elapsed());
            worst = std::max(worst, g);
            gap.restart();
        });
        tick.start(10);
        QTest::qWait(1500); // the save keeps retrying meanwhile
        stillRetrying += saving.isFinished() ? 0 : 1;
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        while (!saving.isFinished())
            QTest::qWait(20);
        tick.stop();
        worstMs = std::max(worstMs, worst);
        state.SetIterationTime(worst / 1e3);
    }
    state.counters["worst_stall_ms"] = worstMs;
    state.counters["saves_still_retrying"] = stillRetrying;
}
BENCHMARK(BM_StallWhileSaveRetries)->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    applyApplicationTheme(app);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
