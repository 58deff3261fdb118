#pragma once

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "domain/workspace.h"
#include "persistence/settings_store.h"
#include "state/app_store.h"
#include "widget_test_support.h"

namespace qv::test {

// Collects every warning (and worse) Qt reports while it is alive, so that a test can
// fail on a warning a panel causes while it is built, refreshed or painted.
class QtWarningGuard {
public:
    QtWarningGuard();
    ~QtWarningGuard();
    QtWarningGuard(const QtWarningGuard&) = delete;
    QtWarningGuard& operator=(const QtWarningGuard&) = delete;

    QStringList takeWarnings();
};

// One employee of a test workspace: the same wage and social contribution every month.
struct StaffMember {
    std::string name;
    double salary = 10000;
    std::string hireDate = "2020-03-01"; // before the tax year: employed all year
    std::string leaveDate{};             // empty: still employed
    double pension = 0;
};

// A unit "测试单位" with the 2025 tax year and the given employees; ids are "emp_{n}".
WorkspaceSnapshot makeWorkspace(const std::vector<StaffMember>& staff, int year = 2025);
std::string staffId(int n);

// A store over an in-memory workspace (no repository: the panels only read and edit the
// state), plus a shown window of a given size to hold the panel under test, which is also
// the host of dialogs. Every test fails when Qt warned during it.
class PanelTest : public ::testing::Test {
protected:
    PanelTest();
    ~PanelTest() override;
    void TearDown() override;

    // Puts the widget in the window, filling it, and shows the window.
    void show(QWidget* panel, QSize size = QSize(900, 620));
    // Paints the whole window offscreen, as the board would.
    void render();
    void settle();

    QTemporaryDir dir;
    std::shared_ptr<SettingsStore> settings;
    AppStore store;
    std::unique_ptr<QWidget> window;
    QtWarningGuard warnings;
};

} // namespace qv::test
