/*
 * Gives tests a storage opened by the real start-up routine, a gate that holds up the storage
 * thread, and plain sample data. Calls on TestStorage go to the storage thread as jobs and block
 * the test, with its event loop running, until the result is back. The repository has to be
 * released before the final wait for the thread.
 */
#include "storage_test_support.h"

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace qv::test {

TestStorage::TestStorage()
    : thread(std::make_shared<StorageThread>()), bridge(std::make_shared<SqlBridge>(dir.path())),
      settings(std::make_shared<SettingsStore>(SettingsStore::defaultFilePath(dir.path()))) {
    const QString configDir = dir.path();
    StorageOpening opening{thread, bridge, settings, [configDir] { return configDir; }};
    OpenedStorage opened = awaitTask(openStorage(std::move(opening)));
    repo = opened.repo;
    dbPathHint = opened.dbPathHint;
}

TestStorage::~TestStorage() {
    repo.reset();
    thread->waitForIdle();
}

std::optional<WorkspaceSnapshot> TestStorage::load(const std::string& workspaceId) {
    return run([workspaceId](WorkspaceRepository& r) { return r.loadWorkspace(workspaceId); });
}

void TestStorage::save(const WorkspaceSnapshot& snapshot) {
    // The job owns a copy, because await can time out and throw while the job is still queued.
    run([snapshot](WorkspaceRepository& r) { r.saveSnapshot(snapshot); });
}

void TestStorage::setReadOnly(bool readOnly) {
    run([readOnly](WorkspaceRepository& r) {
        r.client().execute(readOnly ? "PRAGMA query_only = ON" : "PRAGMA query_only = OFF");
    });
}

StorageGate::StorageGate(StorageThread& thread) {
    // The job holds its own shared future and does not refer to the gate. Jobs queued after it
    // wait until open() is called.
    thread.run([opened = m_open.get_future().share()] { opened.wait(); });
}

StorageGate::~StorageGate() {
    open();
}

void StorageGate::open() {
    // A promise accepts one value only; without this check the destructor's call after an explicit
    // open() would throw.
    if (m_opened)
        return;
    m_opened = true;
    m_open.set_value();
}

std::string employeeId(const std::string& workspaceId, int n) {
    return "emp_" + workspaceId + "_" + std::to_string(n);
}

WorkspaceSnapshot makeSnapshot(const std::string& workspaceId, int year,
                               const std::vector<std::string>& names) {
    WorkspaceSnapshot s;
    s.organization = Organization{"org_test", "测试单位", "2025-01-01T00:00:00.000Z"};
    s.workspace = Workspace{workspaceId, "org_test", year};
    for (std::size_t i = 0; i < names.size(); ++i) {
        Employee e;
        e.id = employeeId(workspaceId, static_cast<int>(i));
        e.workspaceId = workspaceId;
        e.name = names[i];
        e.hireDate = std::to_string(year) + "-01-01";
        YearRecords months = emptyYear();
        for (MonthlyRecord& r : months) {
            r.salary = 10000;
            r.social.pension = 800;
        }
        // Both maps are filled before e is moved from, as they still need its id.
        s.monthlyRecords.emplace(e.id, months);
        s.bonusRecords.emplace(e.id, 0.0);
        s.employees.push_back(std::move(e));
    }
    s.boardLayout = builtInDefaultLayout();
    return s;
}

} // namespace qv::test
