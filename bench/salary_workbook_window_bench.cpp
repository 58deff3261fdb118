// A clerk imports a 10,000-row .xlsx (834 employees × 12 months) with "导入 CSV": the file
// is read off the interface thread (the progress bar running) and applied to the store,
// with the salary entry card on screen. Measured from the click until the summary is shown,
// with the longest stretch in which the window could not answer.
#include <benchmark/benchmark.h>

#include "bench_application.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <QCoroTask>

#include <memory>

#include "domain/board_layout.h"
#include "exchange/salary_workbook.h"
#include "state/app_store.h"
#include "ui/panels/salary_entry/salary_csv_toolbar.h"
#include "ui/panels/salary_entry/salary_entry_panel.h"
#include "ui/widgets/notifications.h"
#include "ui/widgets/theme.h"

using namespace qv;

namespace {

QApplication& app() {
    return benchApplication([](QApplication& a) { applyApplicationTheme(a); });
}

WorkspaceSnapshot emptyWorkspace() {
    WorkspaceSnapshot s;
    s.organization = Organization{"org_bench", "基准单位", "2025-01-01T00:00:00.000Z"};
    s.workspace = Workspace{"ws_bench", "org_bench", 2025};
    s.boardLayout = builtInDefaultLayout();
    return s;
}

void BM_ImportTenThousandRowWorkbook(benchmark::State& state) {
    app();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("import.xlsx"));
    std::vector<SalaryExportEntry> entries;
    for (int i = 0; i * kMonthsPerYear < 10'000; ++i) {
        SalaryExportEntry e;
        e.name = "导入员工" + std::to_string(i);
        e.records = emptyYear();
        for (int m = 0; m < kMonthsPerYear; ++m) {
            MonthlyRecord& r = e.records[static_cast<std::size_t>(m)];
            r.salary = 8000 + (i * 13 + m) % 9000 + 0.55;
            r.social.pension = 640;
            r.social.housingFund = 560;
            r.payrollTaxWithheld = 123.45;
        }
        e.bonus = i % 5 == 0 ? 20000 : 0;
        entries.push_back(std::move(e));
    }
    if (writeSalaryWorkbook(path.toStdString(), entries)) {
        state.SkipWithError("cannot write the workbook");
        return;
    }

    AppStore store(nullptr);
    QWidget window;
    auto* notifications = new NotificationHost(&window);
    auto* salary = new SalaryEntryPanel(store, notifications, &window);
    salary->setFixedSize(995, 842);
    window.resize(1000, 860);
    window.show();
    QCoreApplication::processEvents();
    SalaryCsvToolbar* toolbar =
        salary->findChild<SalaryCsvToolbar*>(QStringLiteral("salaryCsvToolbar"));
    toolbar->setFileDialogs(
        {[](QWidget*, QString, QString, QStringList,
            QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
         [path](QWidget*, QString, QStringList, QString) -> QCoro::Task<std::optional<QString>> {
             co_return std::optional<QString>(path);
         },
         {}});

    double longestBlockMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        store.hydrateFromSnapshot(emptyWorkspace());
        QCoreApplication::processEvents();
        bool done = false;
        const auto connection =
            QObject::connect(toolbar, &SalaryCsvToolbar::flowFinished, [&done] { done = true; });
        state.ResumeTiming();

        QCoro::Task<> flow = toolbar->importCsv();
        QElapsedTimer turn;
        turn.start();
        while (!done) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            longestBlockMs =
                std::max(longestBlockMs, static_cast<double>(turn.nsecsElapsed()) / 1e6);
            turn.restart();
        }
        QCoreApplication::processEvents();

        state.PauseTiming();
        QObject::disconnect(connection);
        if (store.employees().size() != entries.size())
            state.SkipWithError("the import did not create every employee");
        state.ResumeTiming();
    }
    state.counters["longest_ui_block_ms"] = longestBlockMs;
}
BENCHMARK(BM_ImportTenThousandRowWorkbook)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

} // namespace
