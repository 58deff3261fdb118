/*
 * Builds sample workspaces in memory and runs panels against a real store, repository and window,
 * with a test's calls blocking until the background work is done. The constructor opens the
 * storage and attaches its repository to the store. A test then calls open(), which sends a
 * workspace through the repository into the store, creates a panel and hands it to show().
 * Repository calls return futures, and awaitFuture() turns them into plain results while events
 * keep running. open() must come before reloadFromDatabase(), because it sets the workspace id
 * that the reload asks for.
 */
#include "roster_salary_support.h"

#include <QApplication>
#include <QBoxLayout>
#include <QPainter>
#include <QTest>

#include <QCoroFuture>

#include "domain/board_layout.h"
#include "host/sql_bridge.h"
#include "persistence/settings_store.h"
#include "persistence/storage_opening.h"
#include "persistence/storage_thread.h"
#include "persistence/workspace_repository.h"
#include "ui/widgets/notifications.h"
#include "ui/widgets/theme.h"

namespace qv::entrytest {

namespace {

class TestWindow : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        paintWindowBackground(p, rect());
    }
};

// Polls through qWaitFor, which keeps handling events, so work that needs this thread's event loop
// can go on during the wait. After 20 seconds it throws instead of hanging the test run.
template <class T> T awaitFuture(QFuture<T> future) {
    const bool done = QTest::qWaitFor([&future] { return future.isFinished(); }, 20000);
    if (!done)
        throw std::runtime_error("timed out waiting for the storage thread");
    // QFuture<void> has no result(). Both branches rethrow an exception stored in the future, so a
    // failed storage call reaches the test.
    if constexpr (std::is_void_v<T>)
        future.waitForFinished();
    else
        return future.result();
}

} // namespace

std::string personId(int n) {
    return "emp_" + std::to_string(n);
}

WorkspaceSnapshot entryWorkspace(const std::vector<Person>& people, int year,
                                 const std::string& unitName) {
    WorkspaceSnapshot s;
    s.organization = Organization{"org_entry", unitName, "2025-01-01T00:00:00.000Z"};
    s.workspace = Workspace{"ws_entry_" + std::to_string(year), "org_entry", year};
    for (std::size_t i = 0; i < people.size(); ++i) {
        const Person& p = people[i];
        Employee e;
        e.id = personId(static_cast<int>(i));
        e.workspaceId = s.workspace.id;
        e.name = p.name;
        e.hireDate = p.hireDate;
        // An empty text in Person leaves the optional date unset; it is not stored as an empty
        // date.
        if (!p.leaveDate.empty())
            e.leaveDate = p.leaveDate;
        e.isFirstTime = p.isFirstTime;
        YearRecords months = emptyYear();
        for (MonthlyRecord& r : months)
            r.salary = p.salary;
        s.monthlyRecords.emplace(e.id, months);
        // Both maps get an entry for each person, even with zero amounts, so tests can use
        // at(personId(n)), where n is the position in the list.
        s.bonusRecords.emplace(e.id, 0.0);
        s.employees.push_back(std::move(e));
    }
    s.boardLayout = builtInDefaultLayout();
    return s;
}

// The bridge and the settings are built from dir.path(), so dir must stay declared before them:
// members are initialised in declaration order.
EntryPanelTest::EntryPanelTest()
    : thread(std::make_shared<StorageThread>()), bridge(std::make_shared<SqlBridge>(dir.path())),
      settings(std::make_shared<SettingsStore>(SettingsStore::defaultFilePath(dir.path()))) {
    const QString configDir = dir.path();
    OpenedStorage opened =
        QCoro::waitFor(openStorage({thread, bridge, settings, [configDir] { return configDir; }}));
    repo = opened.repo;
    store = std::make_unique<AppStore>(settings);
    store->setRepo(repo);

    window = std::make_unique<TestWindow>();
    window->setWindowTitle(QStringLiteral("Quorvane"));
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(16, 16, 16, 16);
    notifications = new NotificationHost(window.get());
}

EntryPanelTest::~EntryPanelTest() {
    // Panels first (they hold the store), then every pending save, then the storage.
    window.reset();
    // An exception leaving a destructor would end the whole test program, so a failed or timed-out
    // save is swallowed and the remaining teardown still runs.
    try {
        awaitFuture(store->flushPersist());
    } catch (...) {
    }
    store.reset();
    repo.reset();
    thread->waitForIdle();
}

void EntryPanelTest::open(const WorkspaceSnapshot& snapshot) {
    workspaceId = snapshot.workspace.id;
    awaitFuture(repo->run([snapshot](WorkspaceRepository& r) { r.saveSnapshot(snapshot); }));
    const std::string id = workspaceId;
    std::optional<WorkspaceSnapshot> loaded =
        awaitFuture(repo->run([id](WorkspaceRepository& r) { return r.loadWorkspace(id); }));
    // A fatal assertion returns from open() alone; the calling test carries on, with nothing
    // installed in the store.
    ASSERT_TRUE(loaded.has_value());
    store->hydrateFromSnapshot(std::move(*loaded));
}

void EntryPanelTest::show(QWidget* panel, QSize size) {
    window->layout()->addWidget(panel);
    window->resize(size);
    window->show();
    window->activateWindow();
    (void)QTest::qWaitForWindowActive(window.get());
    settle();
    test::checkModels(panel);
}

WorkspaceSnapshot EntryPanelTest::reloadFromDatabase() {
    awaitFuture(store->flushPersist());
    const std::string id = workspaceId;
    std::optional<WorkspaceSnapshot> loaded =
        awaitFuture(repo->run([id](WorkspaceRepository& r) { return r.loadWorkspace(id); }));
    // Throws because GoogleTest's fatal assertions cannot be used in a function that returns a
    // value.
    if (!loaded)
        throw std::runtime_error("workspace missing from the database");
    return *loaded;
}

void EntryPanelTest::run(QCoro::Task<> task) {
    QCoro::waitFor(std::move(task));
}

QString EntryPanelTest::lastNotification() const {
    const QList<Notification*> all = notifications->allNotifications();
    return all.isEmpty() ? QString() : all.first()->text();
}

int EntryPanelTest::notificationCount() const {
    return static_cast<int>(notifications->allNotifications().size());
}

} // namespace qv::entrytest
