#include "test_support.h"

#include "persistence/storage_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace qv {
namespace {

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
    // The repository is opened on the thread that will use it.
    QFuture<std::shared_ptr<WorkspaceRepository>> opened =
        thread->run([bridge]() -> std::shared_ptr<WorkspaceRepository> {
            return WorkspaceRepository::openHost(bridge);
        });
    AsyncRepository repo(thread, opened.result());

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

} // namespace
} // namespace qv
