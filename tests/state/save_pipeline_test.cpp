// The store's edits reaching a real database file through the save pipeline: debounce,
// one save at a time, marks cleared only for what was written, failures kept for the next
// save, and edits that arrive while a workspace is being replaced.

#include "storage_test_support.h"

#include "domain/json_text.h"
#include "persistence/dirty_tracker.h"
#include "persistence/save_pipeline.h"
#include "state/app_store.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <mutex>

namespace qv {
namespace {

using test::await;
using test::employeeId;
using test::makeSnapshot;
using test::StorageGate;

class PipelineTest : public ::testing::Test {
protected:
    PipelineTest()
        : store(storage.settings), writes(&store.savePipeline(), &SavePipeline::writeFinished) {
        storage.save(makeSnapshot("ws1", 2025, {"张三", "李四"}));
        store.setRepo(storage.repo);
        store.hydrateFromSnapshot(*storage.load("ws1"));
    }

    MonthlyRecord stored(const std::string& id, int month, const std::string& ws = "ws1") {
        const auto snapshot = storage.load(ws);
        return snapshot->monthlyRecords.at(id)[static_cast<std::size_t>(month - 1)];
    }
    bool storedEmployee(const std::string& id, const std::string& ws = "ws1") {
        const auto snapshot = storage.load(ws);
        return std::any_of(snapshot->employees.begin(), snapshot->employees.end(),
                           [&id](const Employee& e) { return e.id == id; });
    }
    bool waitForWrites(int count, int timeoutMs = 5000) {
        return QTest::qWaitFor([&] { return writes.count() >= count; }, timeoutMs);
    }

    test::TestStorage storage;
    AppStore store;
    QSignalSpy writes;
    const std::string a = employeeId("ws1", 0);
    const std::string b = employeeId("ws1", 1);
};

TEST_F(PipelineTest, TenEditsWithinTheQuietPeriodMakeOneSave) {
    for (int i = 1; i <= 10; ++i)
        store.updateMonthSalary(a, 1, 20000.0 + i);
    EXPECT_EQ(writes.count(), 0);
    ASSERT_TRUE(waitForWrites(1));
    QTest::qWait(700);
    EXPECT_EQ(writes.count(), 1);
    EXPECT_TRUE(writes.at(0).at(0).toBool());
    EXPECT_EQ(stored(a, 1).salary, 20010);
    EXPECT_FALSE(store.dirtyTracker().hasMarks());
}

struct LateEdit {
    const char* name;
    std::function<void(AppStore&, const std::string&)> edit;
    std::function<bool(const MonthlyRecord&)> written;
};

TEST_F(PipelineTest, AnEditMadeWhileItsSaveWritesStaysDirtyAndIsWrittenNext) {
    const std::vector<LateEdit> cases = {
        {"salary", [](AppStore& s, auto& id) { s.updateMonthSalary(id, 2, 31000.0); },
         [](const MonthlyRecord& r) { return r.salary == 31000; }},
        {"payslip tax", [](AppStore& s, auto& id) { s.updateMonthPayrollTaxWithheld(id, 2, 88.0); },
         [](const MonthlyRecord& r) { return r.payrollTaxWithheld == 88.0; }},
    };
    for (const LateEdit& tc : cases) {
        SCOPED_TRACE(tc.name);
        store.updateMonthSalary(a, 2, 30000.0);
        QFuture<void> first;
        {
            StorageGate gate(*storage.thread);
            first = store.persistNow(); // captured now; the write waits behind the gate
            EXPECT_TRUE(store.savePipeline().isBusy());
            tc.edit(store, a);
            gate.open();
            await(first);
        }
        EXPECT_TRUE(store.dirtyTracker().isDirty(a));
        EXPECT_FALSE(tc.written(stored(a, 2)));
        await(store.persistNow());
        EXPECT_FALSE(store.dirtyTracker().isDirty(a));
        EXPECT_TRUE(tc.written(stored(a, 2)));
    }
}

TEST_F(PipelineTest, AddingAndRemovingBeforeTheTimerWritesNoRow) {
    const std::string id = store.addEmployee("临时工");
    store.removeEmployee(id);
    ASSERT_TRUE(waitForWrites(1));
    EXPECT_FALSE(storedEmployee(id));
    EXPECT_TRUE(storedEmployee(a));
    EXPECT_FALSE(store.dirtyTracker().hasMarks());
}

TEST_F(PipelineTest, RemovingAnEmployeeWhoseSaveIsRunningDeletesItInTheNextSave) {
    store.updateMonthSalary(b, 1, 5.0);
    {
        StorageGate gate(*storage.thread);
        QFuture<void> first = store.persistNow();
        store.removeEmployee(b);
        gate.open();
        await(first);
    }
    EXPECT_TRUE(storedEmployee(b));
    EXPECT_TRUE(store.dirtyTracker().isRemoved(b));
    await(store.persistNow());
    EXPECT_FALSE(storedEmployee(b));
    EXPECT_FALSE(store.dirtyTracker().hasMarks());
}

TEST_F(PipelineTest, AFailedSaveKeepsItsMarksUntilTheNextSuccessfulOne) {
    QSignalSpy changes(&store, &AppStore::changed);
    storage.setReadOnly(true);
    store.updateMonthSalary(a, 3, 42000.0);
    EXPECT_THROW(await(store.persistNow()), std::exception);
    ASSERT_TRUE(store.lastPersistError().has_value());
    EXPECT_EQ(store.lastPersistError()->rfind("保存失败：无写权限或文件只读（", 0), 0u)
        << *store.lastPersistError();
    EXPECT_TRUE(store.dirtyTracker().isDirty(a));
    EXPECT_EQ(test::changesTouching(changes, StoreChange::PersistError), 1);

    storage.setReadOnly(false);
    const int before = static_cast<int>(writes.count());
    store.updateMonthSalary(b, 3, 43000.0); // the timer's save takes both employees
    ASSERT_TRUE(waitForWrites(before + 1));
    EXPECT_TRUE(writes.last().at(0).toBool());
    EXPECT_EQ(store.lastPersistError(), std::nullopt);
    EXPECT_EQ(test::changesTouching(changes, StoreChange::PersistError), 2);
    EXPECT_EQ(stored(a, 3).salary, 42000);
    EXPECT_EQ(stored(b, 3).salary, 43000);
    EXPECT_FALSE(store.dirtyTracker().hasMarks());
}

std::mutex g_logMutex;
QStringList g_log;
void captureLog(QtMsgType, const QMessageLogContext&, const QString& message) {
    std::lock_guard lock(g_logMutex);
    g_log.append(message);
}

TEST_F(PipelineTest, TimerSavesThatFailAreLoggedTwice) {
    storage.setReadOnly(true);
    g_log.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureLog);
    store.updateMonthSalary(a, 3, 1.0);
    const bool dataFailed = waitForWrites(1);
    std::vector<BoardNode> nodes = store.boardLayout().nodes;
    nodes[1].position.y += 40;
    store.updateBoardNodes(nodes);
    const bool layoutFailed = waitForWrites(2);
    QTest::qWait(50); // the timers' own lines follow the job's
    qInstallMessageHandler(previous);
    storage.setReadOnly(false);

    ASSERT_TRUE(dataFailed && layoutFailed);
    std::lock_guard lock(g_logMutex);
    auto count = [](const QString& prefix) {
        return std::count_if(g_log.begin(), g_log.end(),
                             [&prefix](const QString& line) { return line.startsWith(prefix); });
    };
    EXPECT_EQ(count(QStringLiteral("persistNow failed: error returned from database:")), 2)
        << g_log.join(u'\n').toStdString();
    EXPECT_EQ(count(QStringLiteral("persist failed: error returned from database:")), 1);
    EXPECT_EQ(count(QStringLiteral("layout persist failed: error returned from database:")), 1);
}

TEST_F(PipelineTest, FlushWaitsForTheRunningSaveAndLeavesNothingUnsaved) {
    store.updateMonthSalary(a, 4, 1.0);
    QFuture<void> flush;
    {
        StorageGate gate(*storage.thread);
        QFuture<void> first = store.persistNow();
        store.updateMonthSalary(b, 4, 2.0);
        store.updateMonthPayrollTaxWithheld(a, 4, 3.0);
        flush = store.flushPersist();
        EXPECT_FALSE(store.savePipeline().isDataTimerPending());
        QTest::qWait(20);
        EXPECT_FALSE(flush.isFinished());
        gate.open();
        await(flush);
        EXPECT_TRUE(first.isFinished());
    }
    EXPECT_FALSE(store.dirtyTracker().hasMarks());
    EXPECT_EQ(stored(a, 4).salary, 1);
    EXPECT_EQ(stored(a, 4).payrollTaxWithheld, 3.0);
    EXPECT_EQ(stored(b, 4).salary, 2);
}

TEST_F(PipelineTest, SavesWithNothingToWrite) {
    store.updateMonthSalary(a, 5, 9.0);
    QFuture<void> first = store.persistNow();
    QFuture<void> second = store.persistNow(); // finds nothing left when it starts
    await(second);
    EXPECT_TRUE(first.isFinished());
    EXPECT_EQ(writes.count(), 1);

    store.enterEmptyState();
    store.updateBoardViewport(BoardViewport{1, 1, 1});
    const std::int64_t generation = store.savePipeline().generation();
    QFuture<void> empty = store.persistNow();
    EXPECT_TRUE(empty.isFinished()); // at once, without a unit
    EXPECT_EQ(store.savePipeline().generation(), generation);
    EXPECT_TRUE(store.dirtyTracker().isLayoutDirty()); // the mark waits
}

TEST_F(PipelineTest, TheLayoutTimerFiresFirstAndWritesTheLayoutAndTheEdit) {
    std::vector<BoardNode> nodes = store.boardLayout().nodes;
    nodes[0].position.x = 123.5;
    store.updateBoardNodes(nodes);
    store.updateMonthSalary(a, 6, 6666.0);
    ASSERT_TRUE(waitForWrites(1));
    EXPECT_FALSE(store.savePipeline().isLayoutTimerPending());
    QTest::qWait(400); // the data timer fires too, and finds nothing to write
    EXPECT_EQ(writes.count(), 1);
    EXPECT_EQ(storage.load("ws1")->boardLayout.nodes, nodes);
    EXPECT_EQ(stored(a, 6).salary, 6666);
}

TEST_F(PipelineTest, AWorkspaceWhoseLayoutLacksPanelsIsStoredCompletedAtOnce) {
    WorkspaceSnapshot partial = makeSnapshot("ws2", 2026, {"甲"});
    partial.boardLayout.nodes.resize(4);
    storage.save(partial);
    store.switchWorkspaceSnapshot(partial);
    ASSERT_TRUE(waitForWrites(1));
    const auto rows = storage.run([](WorkspaceRepository& r) {
        return r.client().select("SELECT nodes_json FROM board_layouts WHERE workspace_id = ?",
                                 {std::string("ws2")});
    });
    ASSERT_EQ(rows.size(), 1u);
    const auto* text = std::get_if<std::string>(rows[0].find("nodes_json"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(Json::parse(*text).at("nodes").size(), defaultBoardNodes().size());
    EXPECT_FALSE(store.dirtyTracker().hasMarks());
}

TEST_F(PipelineTest, EditsArrivingDuringASwitchAreWrittenToTheirOwnWorkspace) {
    storage.save(makeSnapshot("ws2", 2026, {"甲"}));
    await(store.flushPersist());
    const auto next = storage.load("ws2");
    store.updateMonthSalary(a, 7, 7777.0); // typed while the next year was loading
    store.switchWorkspaceSnapshot(*next);
    EXPECT_FALSE(store.dirtyTracker().hasMarks());
    ASSERT_TRUE(waitForWrites(1));
    EXPECT_EQ(stored(a, 7).salary, 7777);
    EXPECT_EQ(stored(employeeId("ws2", 0), 7, "ws2").salary, 10000);
}

TEST_F(PipelineTest, EditsOfADeletedUnitNeverBringItBack) {
    await(store.flushPersist());
    store.updateMonthSalary(a, 8, 8888.0);
    ASSERT_TRUE(
        storage.run([](WorkspaceRepository& r) { return r.deleteOrganization("org_test"); }));
    store.enterEmptyState();
    ASSERT_TRUE(waitForWrites(1));
    EXPECT_TRUE(storage.run([](WorkspaceRepository& r) { return r.listWorkspaces(); }).empty());
    EXPECT_TRUE(storage.run([](WorkspaceRepository& r) { return r.listOrganizations(); }).empty());
}

} // namespace
} // namespace qv
