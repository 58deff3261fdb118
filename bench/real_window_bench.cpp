// The real main window as a payroll user meets it: the shell with all six cards on the board,
// a real database of 200, 2,000, 20,000 or 50,000 employees in each of two tax years, and the event
// loop run until it has nothing left to do. Each figure is the time from the user's action
// until the window is painted and idle:
//   BM_RealWindowKeystroke   one character typed into 本期收入
//   BM_RealWindowSelect      choosing another employee (the roster scrolls to it)
//   BM_RealWindowYearSwitch  switching to the other tax year
//   BM_RealWindowZoomFrame   one zoom step from the controls: its first frame (the time
//                            reported), the longest frame until every card is sharp again
//                            (`worst_frame_ms`, the median of each step's longest) and the
//                            whole of it (`sharp_ms`)
//   BM_RealWindowWheelZoom   a Ctrl+wheel gesture: its first frame (reported), a second step's
//                            frame (`next_frame_ms`) and the longest frame of the sharpening
//                            once the gesture has ended (`sharpen_worst_ms`)
//   BM_RealWindowStartup     process start until the workspace is painted and idle, in a
//                            child process (`board_ms`, the time reported); `first_card_ms`
//                            until the header and the first card on the board are painted;
//                            `pair_ms` is a hello-world window plus a raw SQLite read of the
//                            same rows, also a child process, and `ratio_first` and
//                            `ratio_board` the two figures over it; `rss_mb` and
//                            `kb_per_employee` the child's resident memory once started,
//                            `peak_rss_mb` the most it held on the way.
// For profiling: QV_PROFILE=1 skips the settling between iterations (a profiler then sees
// only the measured actions) and runs five times the iterations; QV_DEBUG_PAINT=1 prints
// every paint, the store's change flags and the labels whose text an action changed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPointer>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWheelEvent>

#include <QCoroTask>

#include <sqlite3.h>

#include "bench_window.h"
#include "host/sql_bridge.h"
#include "panel_factory.h"
#include "persistence/settings_store.h"
#include "persistence/storage_thread.h"
#include "persistence/workspace_repository.h"
#include "state/app_store.h"
#include "ui/board/board.h"
#include "ui/shell/app_shell.h"
#include "ui/shell/translations.h"
#include "ui/widgets/theme.h"

using namespace qv;

namespace {

const QSize kWindowSize(1440, 900);
// Bumped whenever the generated data changes, so a stale database is never reused.
constexpr int kDataVersion = 1;

// Two years of one unit, each employee with twelve filled months and some with a bonus.
void fillDatabase(const QString& configDir, int employees) {
    auto bridge = std::make_shared<SqlBridge>(configDir);
    auto repo = WorkspaceRepository::openHost(bridge);
    for (int year : {2025, 2026}) {
        const auto created = repo->ensureOrgAndWorkspace("基准单位", year);
        WorkspaceSnapshot s;
        s.organization = created.organization;
        s.workspace = created.workspace;
        s.boardLayout = builtInDefaultLayout();
        for (int i = 0; i < employees; ++i) {
            Employee e{"emp_" + std::to_string(year) + "_" + std::to_string(i),
                       s.workspace.id,
                       "员工" + std::to_string(i),
                       OptText(i % 5 == 0 ? std::to_string(year) + "-04-01" : "2020-01-01"),
                       std::nullopt,
                       false};
            YearRecords months = emptyYear();
            for (int m = 0; m < 12; ++m) {
                MonthlyRecord& r = months[static_cast<std::size_t>(m)];
                r.salary = 8000 + (i * 37 + m * 101) % 20000;
                r.social.pension = 640;
                r.social.housingFund = 560;
                r.specialAddl.childEducation = i % 3 == 0 ? 2000 : 0;
                if (m < 6)
                    r.payrollTaxWithheld = 100 + i % 50;
            }
            s.monthlyRecords[e.id] = months;
            s.bonusRecords[e.id] = i % 4 == 0 ? 30000 : 0;
            s.employees.push_back(std::move(e));
        }
        repo->saveSnapshot(s);
    }
}

// One database per size, kept between runs under the temporary directory: filling 20,000
// employees twice takes longer than the benchmarks themselves. The benchmarks' own edits
// change a handful of amounts, which does not change what is measured. The folder is named
// after the user and the build, so two builds run at once (or two users of one machine)
// never share a database or remove each other's.
QString databaseDir(int employees) {
    static std::map<int, QString> made;
    if (auto it = made.find(employees); it != made.end())
        return it->second;
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = QString::number(::getuid());
    const QString build = QString::number(qHash(QCoreApplication::applicationFilePath()), 16);
    const QString dir = QDir::temp().filePath(QStringLiteral("quorvane-real-window-%1-%2-v%3-%4")
                                                  .arg(user, build)
                                                  .arg(kDataVersion)
                                                  .arg(employees));
    if (!QFile::exists(dir + QStringLiteral("/ready"))) {
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        fillDatabase(dir, employees);
        QFile ready(dir + QStringLiteral("/ready"));
        ready.open(QIODevice::WriteOnly);
    }
    made.emplace(employees, dir);
    return dir;
}

// The real window at the size a clerk's screen gives it.
struct Window : BenchWindow {
    explicit Window(const QString& configDir) : BenchWindow(configDir) {
        shell->resize(kWindowSize);
    }
};

// Counts the events the application delivers and the paints among them.
struct EventCounter : QObject {
    int events = 0;
    int paints = 0;
    bool eventFilter(QObject* o, QEvent* e) override {
        ++events;
        if (e->type() == QEvent::Paint) {
            ++paints;
            if (qEnvironmentVariableIsSet("QV_DEBUG_PAINT")) {
                const QRect r = static_cast<QPaintEvent*>(e)->rect();
                std::fprintf(stderr, "paint %s %s %dx%d+%d+%d\n", o->metaObject()->className(),
                             qPrintable(o->objectName()), r.width(), r.height(), r.x(), r.y());
            }
        }
        return false;
    }
};

// Runs the event loop until a whole pass delivers nothing: the action's own work, the
// refreshes it posted and the paint are done. Storage replies that arrive later (the save
// acknowledged a moment after) count too if they come while work is still going on.
// Returns the number of paints.
int runToIdle() {
    EventCounter counter;
    qApp->installEventFilter(&counter);
    for (int quietPasses = 0; quietPasses < 2;) {
        const int before = counter.events;
        if (qEnvironmentVariableIsSet("QV_DEBUG_PAINT"))
            std::fprintf(stderr, "-- pass\n");
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        quietPasses = counter.events == before ? quietPasses + 1 : 0;
    }
    qApp->removeEventFilter(&counter);
    return counter.paints;
}

// The end of every paint of the board's view, timed by the application (see BenchApplication).
std::vector<double>* g_paintEnds = nullptr;
QElapsedTimer g_clock;

// Runs to idle like runToIdle and returns the frames it took, in milliseconds: from the start
// to the end of the first paint of the board's view, from there to the end of the next, and so
// on. What comes after the last paint (steps that paint nothing) is not a frame.
std::vector<double> runFramesToIdle() {
    std::vector<double> ends;
    g_paintEnds = &ends;
    const double start = static_cast<double>(g_clock.nsecsElapsed()) / 1e6;
    runToIdle();
    g_paintEnds = nullptr;
    std::vector<double> frames;
    double last = start;
    for (double end : ends) {
        frames.push_back(end - last);
        last = end;
    }
    return frames;
}

double medianOf(std::vector<double> v) {
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Lets everything pending finish (saves included) before the next measured action.
void settle() {
    for (int i = 0; i < 3; ++i) {
        QTest::qWait(30);
        runToIdle();
    }
}

// Under a profiler (QV_PROFILE set) only the measured actions run between start and end.
void settleUnlessProfiling() {
    if (!qEnvironmentVariableIsSet("QV_PROFILE"))
        settle();
}

void startAndSettle(Window& w) {
    w.shell->show();
    QSignalSpy started(w.shell.get(), &AppShell::startFinished);
    w.shell->start();
    if (started.isEmpty())
        started.wait(120000);
    settle();
}

// The board's panels live in its scene, not among the window's children.
template <typename T> T* widgetNamed(const QString& nameEnd) {
    for (QWidget* w : QApplication::allWidgets())
        if (auto* t = qobject_cast<T*>(w);
            t && t->accessibleName().endsWith(nameEnd) && t->isVisible())
            return t;
    return nullptr;
}

// The median and the worst iteration, beside the mean Google Benchmark reports.
struct Samples {
    explicit Samples(benchmark::State& s) : state(s) {}
    ~Samples() {
        if (ms.empty())
            return;
        std::sort(ms.begin(), ms.end());
        state.counters["median_ms"] = ms[ms.size() / 2];
        state.counters["worst_ms"] = ms.back();
    }
    void add(double seconds) {
        state.SetIterationTime(seconds);
        ms.push_back(seconds * 1e3);
    }
    benchmark::State& state;
    std::vector<double> ms;
};

void BM_RealWindowKeystroke(benchmark::State& state) {
    const int employees = static_cast<int>(state.range(0));
    Window w(databaseDir(employees));
    startAndSettle(w);
    w.store->selectEmployee(w.store->employees().keyAt(w.store->employees().size() / 2));
    settle();
    QLineEdit* income = widgetNamed<QLineEdit>(QStringLiteral("月本期收入"));
    if (!income) {
        state.SkipWithError("no income field on screen");
        return;
    }
    if (qEnvironmentVariableIsSet("QV_DEBUG_PAINT"))
        QObject::connect(w.store.get(), &AppStore::changed, [](StoreChanges c) {
            std::fprintf(stderr, "store changed %x\n", unsigned(c.toInt()));
        });
    income->setFocus();
    income->selectAll();
    QTest::keyClicks(income, QStringLiteral("1234"));
    settle();
    bool add = true;
    int unpainted = 0;
    Samples samples(state);
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        std::map<QPointer<QLabel>, QString> texts;
        if (qEnvironmentVariableIsSet("QV_DEBUG_PAINT")) {
            std::fprintf(stderr, "---- key\n");
            for (QWidget* x : QApplication::allWidgets())
                if (auto* l = qobject_cast<QLabel*>(x))
                    texts[l] = l->text();
        }
        QTest::keyClick(income, add ? Qt::Key_5 : Qt::Key_Backspace);
        add = !add;
        unpainted += runToIdle() == 0 ? 1 : 0;
        for (auto& [l, before] : texts)
            if (l && l->text() != before)
                std::fprintf(stderr, "label %s [%s] wrap=%d fmt=%d parent=%s\n",
                             qPrintable(l->objectName()), qPrintable(l->text().left(60)),
                             l->wordWrap(), int(l->textFormat()),
                             l->parentWidget() ? l->parentWidget()->metaObject()->className() : "");
        samples.add(static_cast<double>(t.nsecsElapsed()) / 1e9);
        state.PauseTiming();
        settleUnlessProfiling(); // the save of this keystroke, before the next one
        state.ResumeTiming();
    }
    if (unpainted)
        state.SkipWithError("a keystroke painted nothing");
}

void BM_RealWindowSelect(benchmark::State& state) {
    const int employees = static_cast<int>(state.range(0));
    Window w(databaseDir(employees));
    startAndSettle(w);
    const EmployeeMap all = w.store->employees();
    std::size_t next = 1;
    Samples samples(state);
    for (auto _ : state) {
        // Each choice is another employee far down or up the list: the roster scrolls.
        const std::string id = all.keyAt(next);
        next = (next * 7 + all.size() / 3 + 13) % all.size();
        std::map<QPointer<QLabel>, QString> texts;
        if (qEnvironmentVariableIsSet("QV_DEBUG_PAINT")) {
            std::fprintf(stderr, "---- select\n");
            for (QWidget* x : QApplication::allWidgets())
                if (auto* l = qobject_cast<QLabel*>(x))
                    texts[l] = l->text();
        }
        QElapsedTimer t;
        t.start();
        w.store->selectEmployee(id);
        runToIdle();
        for (auto& [l, before] : texts)
            if (l && l->text() != before)
                std::fprintf(stderr, "label %s %s [%s] wrap=%d fmt=%d vis=%d parent=%s\n",
                             l->metaObject()->className(), qPrintable(l->objectName()),
                             qPrintable(l->text().left(50)), l->wordWrap(), int(l->textFormat()),
                             l->isVisible(),
                             l->parentWidget() ? l->parentWidget()->metaObject()->className() : "");
        samples.add(static_cast<double>(t.nsecsElapsed()) / 1e9);
        state.PauseTiming();
        settleUnlessProfiling();
        state.ResumeTiming();
    }
}

void BM_RealWindowYearSwitch(benchmark::State& state) {
    const int employees = static_cast<int>(state.range(0));
    Window w(databaseDir(employees));
    startAndSettle(w);
    int year = w.store->workspace() ? w.store->workspace()->year : 2025;
    Samples samples(state);
    for (auto _ : state) {
        year = year == 2025 ? 2026 : 2025;
        QElapsedTimer t;
        t.start();
        QCoro::waitFor(w.shell->switchYear(year));
        runToIdle();
        samples.add(static_cast<double>(t.nsecsElapsed()) / 1e9);
        if (!w.store->workspace() || w.store->workspace()->year != year)
            state.SkipWithError("switch failed");
        state.PauseTiming();
        settleUnlessProfiling();
        state.ResumeTiming();
    }
}

// A point of the view over no card (nor its grips), where the wheel zooms the board.
QPoint emptySpotOf(const Board* board) {
    const QRect view = board->viewport()->rect();
    for (int y = view.top() + 40; y < view.bottom() - 40; y += 8) {
        for (int x = view.left() + 40; x < view.right() - 40; x += 8) {
            bool free = true;
            for (const BoardCard& c : board->cards()) {
                const QRectF r(
                    board->boardToViewport({c.position.x, c.position.y}),
                    board->boardToViewport({c.position.x + c.width, c.position.y + c.height}));
                free = free && !r.adjusted(-30, -30, 30, 30).contains(QPointF(x, y));
            }
            if (free)
                return {x, y};
        }
    }
    return view.topLeft();
}

// Waits out a zoom: the gesture's end, the cards sharpened and their pictures drawn again once
// the board is quiet, so the next step starts from a board at rest.
void settleZoom() {
    if (qEnvironmentVariableIsSet("QV_PROFILE"))
        return;
    QTest::qWait(400);
    settle();
}

void BM_RealWindowZoomFrame(benchmark::State& state) {
    const int employees = static_cast<int>(state.range(0));
    Window w(databaseDir(employees));
    startAndSettle(w);
    Board* board = w.shell->findChild<Board*>();
    if (!board) {
        state.SkipWithError("no board");
        return;
    }
    settleZoom();
    bool in = true;
    std::vector<double> worst;
    std::vector<double> sharp;
    Samples samples(state);
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        if (in)
            board->zoomIn();
        else
            board->zoomOut();
        in = !in;
        const std::vector<double> frames = runFramesToIdle();
        sharp.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        if (frames.empty()) {
            state.SkipWithError("a zoom step painted nothing");
            return;
        }
        samples.add(frames.front() / 1e3);
        worst.push_back(*std::max_element(frames.begin(), frames.end()));
        state.PauseTiming();
        settleZoom();
        state.ResumeTiming();
    }
    state.counters["worst_frame_ms"] = medianOf(worst);
    state.counters["worst_frame_max_ms"] = *std::max_element(worst.begin(), worst.end());
    state.counters["sharp_ms"] = medianOf(sharp);
}

void BM_RealWindowWheelZoom(benchmark::State& state) {
    const int employees = static_cast<int>(state.range(0));
    Window w(databaseDir(employees));
    startAndSettle(w);
    Board* board = w.shell->findChild<Board*>();
    if (!board) {
        state.SkipWithError("no board");
        return;
    }
    settleZoom();
    const QPoint centre = emptySpotOf(board);
    const auto wheel = [&](int notches) {
        QWheelEvent e(QPointF(centre), QPointF(board->viewport()->mapToGlobal(centre)), QPoint(),
                      QPoint(0, 120 * notches), Qt::NoButton, Qt::ControlModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(board->viewport(), &e);
    };
    int direction = 1;
    std::vector<double> next;
    std::vector<double> sharpen;
    Samples samples(state);
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const double zoomBefore = board->currentView().zoom;
        wheel(direction);
        if (board->currentView().zoom == zoomBefore) {
            state.SkipWithError("the wheel did not zoom");
            return;
        }
        const std::vector<double> first = runFramesToIdle();
        if (first.empty()) {
            state.SkipWithError("a wheel step painted nothing");
            return;
        }
        samples.add(first.front() / 1e3);
        state.PauseTiming();
        wheel(direction);
        const std::vector<double> second = runFramesToIdle();
        next.push_back(second.empty() ? -1 : second.front());
        // The gesture ends without the loop running, so its sharpening is counted here.
        QThread::msleep(200);
        const std::vector<double> after = runFramesToIdle();
        sharpen.push_back(after.empty() ? 0 : *std::max_element(after.begin(), after.end()));
        direction = -direction;
        settleZoom();
        state.ResumeTiming();
    }
    state.counters["next_frame_ms"] = medianOf(next);
    state.counters["sharpen_worst_ms"] = medianOf(sharpen);
}

// ---- start-up, in child processes -------------------------------------------------------

// The child's part: start the program's window over `dir` and exit as soon as the workspace
// is shown and the loop idle. Exits without tearing down: the parent times the start only.
// Says "first-card" on standard output once the board has painted a card, which the parent
// times as it arrives.
struct FirstCardWatch : QObject {
    bool said = false;
    bool eventFilter(QObject* o, QEvent* e) override {
        const auto* board =
            e->type() == QEvent::Paint ? qobject_cast<Board*>(o->parent()) : nullptr;
        if (!said && board && !board->cards().empty()) {
            // The view's paint event draws the cards in it: the first card is on screen once
            // the event is handled, which the next pass of the loop tells.
            said = true;
            QTimer::singleShot(0, [] {
                std::fputs("first-card\n", stdout);
                std::fflush(stdout);
            });
        }
        return false;
    }
};

// A line of /proc/self/status in kB ("VmRSS:", "VmHWM:"), or -1.
long long statusKb(const char* key) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(static_cast<qsizetype>(std::strlen(key)))
                .trimmed()
                .split(' ')
                .front()
                .toLongLong();
    return -1;
}

int startupChild(const QString& dir) {
    int argc = 1;
    char name[] = "quorvane";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    installChineseTranslations(app);
    applyApplicationTheme(app);
    auto* w = new Window(dir);
    auto* watch = new FirstCardWatch;
    app.installEventFilter(watch);
    w->shell->show();
    QObject::connect(w->shell.get(), &AppShell::startFinished, [] {
        runToIdle();
        // What the started window holds, and the most it held on the way.
        std::printf("memory %lld %lld\n", statusKb("VmRSS:"), statusKb("VmHWM:"));
        std::fflush(nullptr);
        _exit(0);
    });
    w->shell->start();
    return app.exec();
}

// The reference: the smallest window Qt shows, with one line of text, and every row the
// workspace consists of read through SQLite with no program code in between.
int pairChild(const QString& dir) {
    int argc = 1;
    char name[] = "hello";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    QLabel hello(QStringLiteral("你好，世界"));
    hello.resize(kWindowSize);
    hello.show();
    runToIdle();
    sqlite3* db = nullptr;
    const QByteArray path = QDir(dir).filePath(QStringLiteral("quorvane.db")).toUtf8();
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
        return 3;
    long long cells = 0;
    for (const char* table : {"organizations", "workspaces", "employees", "monthly_records",
                              "bonuses", "board_layouts"}) {
        sqlite3_stmt* st = nullptr;
        const std::string sql = std::string("SELECT * FROM ") + table;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK)
            continue;
        while (sqlite3_step(st) == SQLITE_ROW) {
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                if (sqlite3_column_type(st, c) == SQLITE_TEXT)
                    cells += sqlite3_column_bytes(st, c);
                else
                    cells += sqlite3_column_int64(st, c) != 0;
            }
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    std::fflush(nullptr);
    _exit(cells > 0 ? 0 : 4);
}

struct ChildTimes {
    double firstCardMs = -1; // when the child said "first-card", if it did
    double wholeMs = -1;     // when it ended; -1 when it failed
    double residentKb = -1;  // resident memory once started (start-up child only)
    double peakKb = -1;      // the most resident on the way
};

ChildTimes timeChild(const QString& mode, const QString& dir) {
    QProcess p;
    p.setProgram(QCoreApplication::applicationFilePath());
    p.setArguments({mode, dir});
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ChildTimes times;
    QElapsedTimer t;
    t.start();
    p.start();
    QByteArray said;
    while (p.state() != QProcess::NotRunning && t.elapsed() < 120000) {
        if (p.waitForReadyRead(10)) {
            said += p.readAll();
            if (times.firstCardMs < 0 && said.contains("first-card"))
                times.firstCardMs = static_cast<double>(t.nsecsElapsed()) / 1e6;
        }
    }
    p.waitForFinished(1000);
    said += p.readAll();
    if (const qsizetype at = said.indexOf("memory "); at >= 0) {
        const QList<QByteArray> kb = said.mid(at + 7).split('\n').front().split(' ');
        if (kb.size() == 2) {
            times.residentKb = kb[0].toDouble();
            times.peakKb = kb[1].toDouble();
        }
    }
    const double ms = static_cast<double>(t.nsecsElapsed()) / 1e6;
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return times;
    times.wholeMs = ms;
    return times;
}

void BM_RealWindowStartup(benchmark::State& state) {
    const QString dir = databaseDir(static_cast<int>(state.range(0)));
    double pairTotal = 0;
    double startTotal = 0;
    double firstTotal = 0;
    double residentTotal = 0;
    double peakTotal = 0;
    std::vector<double> firsts;
    Samples samples(state);
    for (auto _ : state) {
        const double pair = timeChild(QStringLiteral("--pair-child"), dir).wholeMs;
        const ChildTimes start = timeChild(QStringLiteral("--startup-child"), dir);
        if (pair < 0 || start.wholeMs < 0 || start.firstCardMs < 0) {
            state.SkipWithError("a child process failed");
            return;
        }
        pairTotal += pair;
        startTotal += start.wholeMs;
        firstTotal += start.firstCardMs;
        residentTotal += start.residentKb;
        peakTotal += start.peakKb;
        firsts.push_back(start.firstCardMs);
        samples.add(start.wholeMs / 1e3);
    }
    const double n =
        static_cast<double>(std::max<benchmark::IterationCount>(1, state.iterations()));
    std::sort(firsts.begin(), firsts.end());
    state.counters["pair_ms"] = pairTotal / n;
    state.counters["first_card_ms"] = firsts[firsts.size() / 2];
    state.counters["board_ms"] = startTotal / n;
    state.counters["ratio_first"] = firstTotal / pairTotal;
    state.counters["ratio_board"] = startTotal / pairTotal;
    // Memory after start, whole process: the window, the board and one year of the roster.
    const double employees = static_cast<double>(state.range(0));
    state.counters["rss_mb"] = residentTotal / n / 1024;
    state.counters["peak_rss_mb"] = peakTotal / n / 1024;
    state.counters["kb_per_employee"] = residentTotal / n / employees;
    state.counters["peak_kb_per_employee"] = peakTotal / n / employees;
}

// Times the end of every paint of the board's view while a frame count runs.
struct BenchApplication : QApplication {
    BenchApplication(int& argc, char** argv) : QApplication(argc, argv) {}
    bool notify(QObject* receiver, QEvent* event) override {
        const bool boardPaint = g_paintEnds && event->type() == QEvent::Paint &&
                                qobject_cast<Board*>(receiver->parent());
        const bool result = QApplication::notify(receiver, event);
        if (boardPaint)
            g_paintEnds->push_back(static_cast<double>(g_clock.nsecsElapsed()) / 1e6);
        return result;
    }
};

void sizes(benchmark::internal::Benchmark* b) {
    b->Arg(200)->Arg(2000)->Arg(20000)->Arg(50000)->UseManualTime()->Unit(benchmark::kMillisecond);
}

// A profile wants more of the action than a measurement does.
benchmark::IterationCount iterations(benchmark::IterationCount n) {
    return std::getenv("QV_PROFILE") ? n * 5 : n;
}

BENCHMARK(BM_RealWindowKeystroke)->Apply(sizes)->Iterations(iterations(30));
BENCHMARK(BM_RealWindowSelect)->Apply(sizes)->Iterations(iterations(20));
BENCHMARK(BM_RealWindowYearSwitch)->Apply(sizes)->Iterations(iterations(6));
BENCHMARK(BM_RealWindowZoomFrame)->Apply(sizes)->Iterations(iterations(10));
BENCHMARK(BM_RealWindowWheelZoom)->Apply(sizes)->Iterations(iterations(10));
BENCHMARK(BM_RealWindowStartup)->Apply(sizes)->Iterations(iterations(5));

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const QString runtime = QDir::temp().filePath(QStringLiteral("quorvane-bench-runtime"));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    }
    if (argc == 3 && std::string(argv[1]) == "--startup-child")
        return startupChild(QString::fromLocal8Bit(argv[2]));
    if (argc == 3 && std::string(argv[1]) == "--pair-child")
        return pairChild(QString::fromLocal8Bit(argv[2]));
    BenchApplication app(argc, argv);
    applyApplicationTheme(app);
    g_clock.start();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
