#include "test_support.h"

#include "persistence/storage_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace qv {
namespace {

// The repository is opened on the thread that will use it, as start-up does.
std::shared_ptr<WorkspaceRepository> openOnThread(StorageThread& thread,
                                                  std::shared_ptr<SqlBridge> bridge) {
    QFuture<std::shared_ptr<WorkspaceRepository>> opened =
        thread.run([bridge]() -> std::shared_ptr<WorkspaceRepository> {
            return WorkspaceRepository::openHost(bridge);
        });
    return opened.result();
}

TEST(StorageThread, RunsJobsOneAtATimeInOrderOnOneThreadOffTheCaller) {
    auto thread = std::make_shared<StorageThread>();
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    std::vector<QFuture<int>> futures;
    for (int i = 0; i < 50; ++i) {
        futures.push_back(thread->run([&, i] {
            if (running.fetch_add(1) != 0)
                overlapped = true;
            order.push_back(i);
            threads.push_back(std::this_thread::get_id());
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            running.fetch_sub(1);
            return i * i;
        }));
    }
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(futures[static_cast<std::size_t>(i)].result(), i * i);
    EXPECT_FALSE(overlapped);
    std::vector<int> expected(50);
    for (int i = 0; i < 50; ++i)
        expected[static_cast<std::size_t>(i)] = i;
    EXPECT_EQ(order, expected);
    for (const auto& id : threads) {
        EXPECT_EQ(id, threads.front());
        EXPECT_NE(id, std::this_thread::get_id());
    }
}

TEST(StorageThread, AJobsExceptionReachesTheFutureAndLaterJobsStillRun) {
    StorageThread thread;
    QFuture<void> failing = thread.run([] { throw std::runtime_error("database is locked"); });
    QFuture<std::string> next = thread.run([] { return std::string("after"); });
    try {
        failing.waitForFinished();
        FAIL() << "the failure was lost";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "database is locked");
    }
    EXPECT_EQ(next.result(), "after");
}

TEST(AsyncRepository, RunsRepositoryCallsOnTheStorageThread) {
    auto thread = std::make_shared<StorageThread>();
    QTemporaryDir dir;
    auto bridge = std::make_shared<SqlBridge>(dir.path());
    AsyncRepository repo(thread, openOnThread(*thread, bridge));

    QFuture<OrgAndWorkspace> created =
        repo.run([](WorkspaceRepository& r) { return r.ensureOrgAndWorkspace("甲", 2025); });
    QFuture<std::vector<WorkspaceSummary>> listed =
        repo.run([](WorkspaceRepository& r) { return r.listWorkspaces(); });
    ASSERT_EQ(listed.result().size(), 1u);
    EXPECT_EQ(listed.result().front().id, created.result().workspace.id);

    QFuture<bool> refused = repo.run([](WorkspaceRepository& r) {
        // A unit of work that fails surfaces through the future with the engine's text.
        r.client().execute("INSERT INTO workspaces (id, org_id, year) VALUES (?, ?, ?)",
                           {std::string("ws_x"), std::string("org_missing"), 2025.0});
        return true;
    });
    EXPECT_THROW(refused.waitForFinished(), std::exception);
}

// Quitting while a save is stuck: another program holds the write lock (or the save runs a
// statement that would take a minute), and the interface thread asks the storage to stop.
TEST(AsyncRepository, AbortAndCloseEndsAStuckSaveAtOnceAndLeavesTheFileWhole) {
    struct Case {
        const char* what;
        bool otherHoldsTheLock;
        // Inside SQLite's wait for the lock (8000 ms per attempt), or between attempts.
        int busyTimeoutMs;
        // Left alone, the save would take this long: 7 × 8 s, the six back-off waits, or
        // however long a count to a billion takes.
        const char* unabortedTime;
    };
    const std::vector<Case> cases{
        {"waiting inside SQLite for another program's lock", true, 8000, "56 s"},
        {"waiting between attempts", true, 0, "3.2 s"},
        {"running a long statement inside its own transaction", false, 8000, "a minute"},
    };
    const std::string insertOrg =
        "INSERT INTO organizations (id, name, created_at) VALUES (?, ?, 'x')";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto thread = std::make_shared<StorageThread>();
        QTemporaryDir dir;
        auto bridge = std::make_shared<SqlBridge>(dir.path());
        AsyncRepository repo(thread, openOnThread(*thread, bridge));
        const std::string timeout = "PRAGMA busy_timeout = " + std::to_string(c.busyTimeoutMs);
        repo.run([timeout](WorkspaceRepository& r) { r.client().execute(timeout); })
            .waitForFinished();

        const QString path = bridge->databasePath(databaseUrl());
        test::RawConnection other(path);
        if (c.otherHoldsTheLock)
            other.exec("BEGIN IMMEDIATE");

        std::atomic<int> attempts{0};
        QFuture<void> save = repo.run([&attempts, &insertOrg](WorkspaceRepository& r) {
            r.client().withTransaction([&] {
                ++attempts;
                r.client().execute(insertOrg, {std::string("org_mine"), std::string("mine")});
                r.client().select("WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 "
                                  "FROM c WHERE x < 1000000000) SELECT count(*) FROM c");
            });
        });
        QFuture<void> queued = repo.run([&insertOrg](WorkspaceRepository& r) {
            r.client().withTransaction([&] {
                r.client().execute(insertOrg, {std::string("org_later"), std::string("later")});
            });
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // No early return: the queued jobs refer to this frame.
        EXPECT_FALSE(save.isFinished());

        const auto started = std::chrono::steady_clock::now();
        repo.abortAndClose();
        EXPECT_THROW(save.waitForFinished(), std::exception);
        EXPECT_THROW(queued.waitForFinished(), std::exception);
        thread->waitForIdle();
        const auto took = std::chrono::steady_clock::now() - started;
        // Generous against a busy machine; left alone it would take the unaborted time.
        EXPECT_LT(took, std::chrono::seconds(2)) << "left alone: " << c.unabortedTime;
        EXPECT_LE(attempts.load(), 1);

        if (c.otherHoldsTheLock)
            other.exec("COMMIT");
        // The lock is free and nothing of the aborted save is left.
        test::RawConnection writer(path);
        writer.exec("BEGIN IMMEDIATE; INSERT INTO organizations VALUES ('org_after', 'a', 'x'); "
                    "COMMIT");
        EXPECT_EQ(writer.rows("SELECT id FROM organizations"),
                  std::vector<std::string>{"org_after"});
        EXPECT_EQ(writer.rows("PRAGMA integrity_check"), std::vector<std::string>{"ok"});
    }
}

} // namespace
} // namespace qv
