#pragma once

#include <QFuture>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>

#include <QCoroTask>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "domain/workspace.h"
#include "state/app_store.h"
#include "widget_test_support.h"

namespace qv {
class AsyncRepository;
class NotificationHost;
class SettingsStore;
class SqlBridge;
class StorageThread;
} // namespace qv

namespace qv::entrytest {

// One employee of a test workspace.
struct Person {
    Person(std::string name_, std::string hireDate_ = "2025-01-01", std::string leaveDate_ = {},
           bool isFirstTime_ = false, double salary_ = 0)
        : name(std::move(name_)), hireDate(std::move(hireDate_)), leaveDate(std::move(leaveDate_)),
          isFirstTime(isFirstTime_), salary(salary_) {}
    std::string name;
    std::string hireDate = "2025-01-01";
    std::string leaveDate; // empty: none
    bool isFirstTime = false;
    // Salary of every month (0 leaves the months empty).
    double salary = 0;
};

// A unit "测试单位" with one tax year and the given people; ids "emp_{n}".
WorkspaceSnapshot entryWorkspace(const std::vector<Person>& people, int year = 2025,
                                 const std::string& unitName = "测试单位");
std::string personId(int n);

// A real database in a temporary configuration directory, opened the way start-up opens
// it, a store over it (with the settings file beside it), and a shown window with the
// notification area to hold the panel under test. Workspaces go through the repository:
// saved, loaded back and installed, so panels see exactly what a user would after start.
class EntryPanelTest : public ::testing::Test {
protected:
    EntryPanelTest();
    ~EntryPanelTest() override;

    // Saves the workspace to the database, loads it back and installs it in the store.
    void open(const WorkspaceSnapshot& snapshot);
    // Puts the widget in the window, filling it, shows and activates the window.
    void show(QWidget* panel, QSize size = QSize(1000, 860));
    // Writes every pending edit, then reads the workspace back from the database.
    WorkspaceSnapshot reloadFromDatabase();
    // Runs the event loop until the task is done.
    void run(QCoro::Task<> task);

    // The newest notification's text, or empty.
    QString lastNotification() const;
    int notificationCount() const;

    QTemporaryDir dir;
    std::shared_ptr<StorageThread> thread;
    std::shared_ptr<SqlBridge> bridge;
    std::shared_ptr<SettingsStore> settings;
    std::shared_ptr<AsyncRepository> repo;
    std::unique_ptr<AppStore> store;
    std::unique_ptr<QWidget> window;
    NotificationHost* notifications = nullptr;
    std::string workspaceId;
};

using test::commitText;
using test::settle;
using test::typeText;
// Longer than the widgets' default: these flows wait for the storage thread.
inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 5000) {
    return test::waitUntil(condition, timeoutMs);
}

} // namespace qv::entrytest
