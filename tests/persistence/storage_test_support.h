#pragma once

#include "domain/workspace.h"
#include "host/sql_bridge.h"
#include "persistence/settings_store.h"
#include "persistence/storage_opening.h"
#include "persistence/storage_thread.h"
#include "persistence/workspace_repository.h"
#include "state/app_store.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <exception>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qv::test {

// How many of the store changes a spy on AppStore::changed saw touched `what`.
inline int changesTouching(const QSignalSpy& spy, StoreChanges what) {
    int count = 0;
    for (const QList<QVariant>& arguments : spy)
        if (arguments.at(0).value<StoreChanges>() & what)
            ++count;
    return count;
}

// Runs the event loop until the future is done (tests only), then returns its result or
// rethrows its failure.
template <class T> T await(QFuture<T> future, int timeoutMs = 20000) {
    const bool done = QTest::qWaitFor([&future] { return future.isFinished(); }, timeoutMs);
    if (!done)
        throw std::runtime_error("timed out waiting for a future");
    if constexpr (std::is_void_v<T>)
        future.waitForFinished();
    else
        return future.result();
}

// The same for a coroutine. (QCoro::waitFor never returns when the task throws.)
template <class T> T awaitTask(QCoro::Task<T> task, int timeoutMs = 20000) {
    std::optional<T> result;
    std::exception_ptr failure;
    bool done = false;
    auto runner = [](QCoro::Task<T> t, std::optional<T>& r, std::exception_ptr& f,
                     bool& d) -> QCoro::Task<> {
        try {
            r = co_await std::move(t);
        } catch (...) {
            f = std::current_exception();
        }
        d = true;
    };
    auto running = runner(std::move(task), result, failure, done);
    if (!QTest::qWaitFor([&done] { return done; }, timeoutMs))
        throw std::runtime_error("timed out waiting for a task");
    if (failure)
        std::rethrow_exception(failure);
    return std::move(*result);
}

// A configuration directory with the program's database file opened the way start-up
// opens it (storage thread, bridge, one-time import) and a settings file beside it.
struct TestStorage {
    TestStorage();
    ~TestStorage();

    // Runs job(repository) on the storage thread and waits for it.
    template <class Job> auto run(Job&& job) { return await(repo->run(std::forward<Job>(job))); }
    std::optional<WorkspaceSnapshot> load(const std::string& workspaceId);
    void save(const WorkspaceSnapshot& snapshot);
    // Makes every write of the connection fail the way a read-only database does.
    void setReadOnly(bool readOnly);

    QTemporaryDir dir;
    std::shared_ptr<StorageThread> thread;
    std::shared_ptr<SqlBridge> bridge;
    std::shared_ptr<SettingsStore> settings;
    std::shared_ptr<AsyncRepository> repo;
    std::string dbPathHint;
};

// Holds the storage thread until opened, so a test can act while a save is "writing".
class StorageGate {
public:
    explicit StorageGate(StorageThread& thread);
    ~StorageGate(); // opens the gate if the test did not
    void open();

private:
    std::promise<void> m_open;
    bool m_opened = false;
};

// A unit "测试单位" with one year and the named employees, each with a salary of
// 10000 in every month, a social contribution and no bonus.
WorkspaceSnapshot makeSnapshot(const std::string& workspaceId, int year,
                               const std::vector<std::string>& names);
// The id makeSnapshot gives the n-th employee (0-based).
std::string employeeId(const std::string& workspaceId, int n);

} // namespace qv::test
