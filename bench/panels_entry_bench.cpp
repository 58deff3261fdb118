// What payroll staff feel on a large roster: choosing an employee, typing one character into
// an amount field, and importing a 10,000-employee file. The roster card and the salary entry
// card are on screen side by side. Every iteration ends with the window drawn: "Redraw" lets
// the event loop paint what the change marked dirty, as on screen; "FullRepaint" paints both
// cards whole, the worst case. So the time includes the store update, the schedule, the
// refresh and the drawing.
#include <benchmark/benchmark.h>

#include "bench_application.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <QCoroTask>

#include <memory>

#include "domain/board_layout.h"
#include "exchange/salary_csv.h"
#include "state/app_store.h"
#include "ui/panels/roster/roster_panel.h"
#include "ui/panels/salary_entry/salary_csv_toolbar.h"
#include "ui/panels/salary_entry/salary_entry_panel.h"
#include "ui/widgets/notifications.h"
#include "ui/widgets/theme.h"

using namespace qv;

namespace {

QApplication& app() {
    return benchApplication([](QApplication& a) { applyApplicationTheme(a); });
}

WorkspaceSnapshot workspace(int employees) {
    WorkspaceSnapshot s;
    s.organization = Organization{"org_bench", "基准单位", "2025-01-01T00:00:00.000Z"};
    s.workspace = Workspace{"ws_bench", "org_bench", 2025};
    for (int i = 0; i < employees; ++i) {
        Employee e;
        e.id = "emp_" + std::to_string(i);
        e.workspaceId = s.workspace.id;
        e.name = "员工" + std::to_string(i);
        e.hireDate = i % 5 == 0 ? "2025-04-01" : "2022-07-01";
        YearRecords months = emptyYear();
        for (int m = 0; m < 12; ++m) {
            MonthlyRecord& r = months[static_cast<std::size_t>(m)];
            r.salary = 9000 + (i * 37 + m * 101) % 20000;
            r.social.pension = r.salary * 0.08;
            r.social.medical = r.salary * 0.02;
            r.social.housingFund = r.salary * 0.07;
            r.specialAddl.childEducation = i % 3 == 0 ? 2000 : 0;
            if (m < 6)
                r.payrollTaxWithheld = 100 + i % 50;
        }
        s.monthlyRecords.emplace(e.id, months);
        s.bonusRecords.emplace(e.id, i % 4 == 0 ? 30000.0 : 0.0);
        s.employees.push_back(std::move(e));
    }
    s.boardLayout = builtInDefaultLayout();
    return s;
}

// The two cards in a window, as the board shows them (each in its own card size).
struct Screen {
    explicit Screen(int employees) : store(std::make_unique<AppStore>(nullptr)) {
        app();
        store->hydrateFromSnapshot(workspace(employees));
        window = std::make_unique<QWidget>();
        auto* row = new QHBoxLayout(window.get());
        row->setContentsMargins(0, 0, 0, 0);
        notifications = new NotificationHost(window.get());
        roster = new RosterPanel(*store, notifications);
        roster->setFixedSize(739, 1010);
        salary = new SalaryEntryPanel(*store, notifications);
        salary->setFixedSize(995, 842);
        row->addWidget(roster, 0, Qt::AlignTop);
        row->addWidget(salary, 0, Qt::AlignTop);
        window->resize(1750, 1020);
        window->show();
        window->activateWindow();
        (void)QTest::qWaitForWindowActive(window.get());
        QCoreApplication::processEvents();
    }
    // What the window does after a change: paint the regions marked dirty.
    void redraw() {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    void paint() {
        roster->repaint();
        salary->repaint();
    }
    QLineEdit* field(const QString& name) const {
        for (QLineEdit* e : salary->findChildren<QLineEdit*>())
            if (e->accessibleName() == name)
                return e;
        return nullptr;
    }

    std::unique_ptr<AppStore> store;
    std::unique_ptr<QWidget> window;
    NotificationHost* notifications = nullptr;
    RosterPanel* roster = nullptr;
    SalaryEntryPanel* salary = nullptr;
};

template <bool Full> void BM_SelectEmployee(benchmark::State& state) {
    Screen screen(static_cast<int>(state.range(0)));
    const EmployeeMap employees = screen.store->employees();
    screen.redraw();
    std::size_t next = 1;
    for (auto _ : state) {
        // Each choice is a different employee, most of them never shown before (their
        // schedule is computed on the way).
        screen.store->selectEmployee(employees.keyAt(next));
        if (Full)
            screen.paint();
        else
            screen.redraw();
        next = (next * 7 + 13) % employees.size();
    }
}
BENCHMARK(BM_SelectEmployee<false>)
    ->Name("BM_SelectEmployee_Redraw")
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SelectEmployee<true>)
    ->Name("BM_SelectEmployee_FullRepaint")
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond);

template <bool Full> void BM_TypeOneCharacter(benchmark::State& state) {
    Screen screen(static_cast<int>(state.range(0)));
    screen.store->selectEmployee(screen.store->employees().keyAt(1000));
    screen.salary->chooseMonth(3);
    QCoreApplication::processEvents();
    QLineEdit* income = screen.field(QStringLiteral("3月本期收入"));
    income->setFocus();
    income->selectAll();
    QTest::keyClicks(income, QStringLiteral("1234"));
    screen.redraw();
    bool add = true;
    for (auto _ : state) {
        // One keystroke: the store takes the new amount, the schedule of this employee is
        // computed again, the card refreshes, and both cards are painted.
        if (add)
            QTest::keyClick(income, '5');
        else
            QTest::keyClick(income, Qt::Key_Backspace);
        add = !add;
        if (Full)
            screen.paint();
        else
            screen.redraw();
    }
}
BENCHMARK(BM_TypeOneCharacter<false>)
    ->Name("BM_TypeOneCharacter_Redraw")
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TypeOneCharacter<true>)
    ->Name("BM_TypeOneCharacter_FullRepaint")
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond);

void BM_ImportTenThousandEmployees(benchmark::State& state) {
    Screen screen(0);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("import.csv"));
    {
        std::vector<SalaryExportEntry> entries;
        for (int i = 0; i < 10000; ++i) {
            SalaryExportEntry e;
            e.name = "导入员工" + std::to_string(i);
            e.records = emptyYear();
            for (int m = 0; m < 12; ++m) {
                MonthlyRecord& r = e.records[static_cast<std::size_t>(m)];
                r.salary = 8000 + (i * 13 + m) % 9000;
                r.social.pension = 640;
                r.social.housingFund = 560;
                r.specialAddl.housingRent = i % 2 ? 1500 : 0;
            }
            e.bonus = i % 5 == 0 ? 20000 : 0;
            entries.push_back(std::move(e));
        }
        const std::string text = buildSalaryCsv(entries);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(text.data(), static_cast<qint64>(text.size()));
        state.counters["file_MB"] = static_cast<double>(text.size()) / 1e6;
    }
    SalaryCsvToolbar* toolbar =
        screen.salary->findChild<SalaryCsvToolbar*>(QStringLiteral("salaryCsvToolbar"));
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
        screen.store->hydrateFromSnapshot(workspace(0));
        QCoreApplication::processEvents();
        bool done = false;
        const auto connection =
            QObject::connect(toolbar, &SalaryCsvToolbar::flowFinished, [&done] { done = true; });
        state.ResumeTiming();

        // The click, then the event loop as the window runs it until the summary is shown.
        // The longest stretch between two turns of the loop is how long the window could not
        // answer the user.
        QCoro::Task<> flow = toolbar->importCsv();
        QElapsedTimer turn;
        turn.start();
        while (!done) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            longestBlockMs =
                std::max(longestBlockMs, static_cast<double>(turn.nsecsElapsed()) / 1e6);
            turn.restart();
        }
        screen.redraw();

        state.PauseTiming();
        QObject::disconnect(connection);
        if (screen.store->employees().size() != 10000)
            state.SkipWithError("import did not create 10,000 employees");
        state.ResumeTiming();
    }
    state.counters["longest_ui_block_ms"] = longestBlockMs;
}
BENCHMARK(BM_ImportTenThousandEmployees)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

} // namespace
