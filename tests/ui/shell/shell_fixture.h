#pragma once

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <QCoroTask>

#include "app/panel_factory.h"
#include "host/sql_bridge.h"
#include "persistence/settings_store.h"
#include "persistence/storage_thread.h"
#include "persistence/workspace_repository.h"
#include "state/app_store.h"
#include "ui/board/board.h"
#include "ui/board/resizable_card.h"
#include "ui/shell/app_shell.h"
#include "ui/shell/loading_screen.h"
#include "ui/shell/shell_header.h"
#include "ui/shell/unit_management_dialog.h"
#include "ui/shell/year_selector.h"
#include "ui/widgets/elided_label.h"
#include "ui/widgets/notifications.h"
#include "widget_test_support.h"

namespace qv::shelltest {

// A real shell over a real database in a temporary folder; the platform dialogs answer
// what the test sets, and quitting only counts.

class ShellTest : public ::testing::Test {
protected:
    // A fatal failure here skips the test body but not TearDown(), which copes because stopShell()
    // accepts objects that were not created.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    void TearDown() override { stopShell(); }

    QString configDir() const { return m_dir.path() + QStringLiteral("/config"); }

    void startShell() {
        m_settings = std::make_shared<SettingsStore>(SettingsStore::defaultFilePath(configDir()));
        ShellServices s;
        m_thread = std::make_shared<StorageThread>();
        s.storage.thread = m_thread;
        s.storage.bridge = std::make_shared<SqlBridge>(configDir());
        s.storage.settings = m_settings;
        s.storage.resolveConfigDir = [this] { return configDir(); };
        s.dialogs.files.saveFile = [this](QWidget*, QString, QString proposed, QStringList,
                                          QString) -> QCoro::Task<std::optional<QString>> {
            m_proposedName = proposed;
            // A copy: QCoro moves from an lvalue handed to co_return.
            std::optional<QString> answer = m_savePath;
            co_return answer;
        };
        s.dialogs.files.openFile = [this](QWidget*, QString, QStringList,
                                          QString) -> QCoro::Task<std::optional<QString>> {
            std::optional<QString> answer = m_openPath;
            co_return answer;
        };
        s.dialogs.askOkCancel = [this](QWidget*, QString, QString text) -> QCoro::Task<bool> {
            m_question = text;
            const bool answer = m_answerOk;
            co_return answer;
        };
        s.forceQuit = [this] { ++m_quitCalls; };
        if (m_realAbort)
            s.abortStorage = {}; // the shell's own: the database is closed for good
        else
            s.abortStorage = [this] { ++m_abortCalls; };
        s.currentYear = [] { return 2025; };
        if (m_realPanels) {
            s.panelFactory = makePanelFactory();
            s.installOverlays = makeOverlayInstaller();
        }
        m_store = std::make_unique<AppStore>(m_settings);
        m_shell = std::make_unique<AppShell>(*m_store, s);
        m_shell->show();
        QSignalSpy started(m_shell.get(), &AppShell::startFinished);
        m_shell->start();
        ASSERT_TRUE(started.count() > 0 || started.wait(15000));
        // The board shows its cards one per frame after the first: tests use them all.
        if (m_waitForCards) {
            ASSERT_TRUE(test::waitUntil(
                [this] {
                    Board* board = mainBoard();
                    if (!board->isVisible())
                        return true; // no workspace shown: the cards wait for one
                    for (const BoardCard& c : board->cards())
                        if (!board->cardItem(c.id)->isVisible())
                            return false;
                    return true;
                },
                15000));
        }
    }

    // Closes the window and its store as a quit would leave them, storage work finished.
    void stopShell() {
        // The shell was given a reference to the store, so it goes first. The fixture's own share
        // of the thread lets it wait for work that was queued before the window closed.
        m_shell.reset();
        m_store.reset();
        if (m_thread)
            m_thread->waitForIdle();
    }

    ShellHeader* header() const { return test::child<ShellHeader>(m_shell.get(), "shellHeader"); }
    Board* mainBoard() const { return test::child<Board>(m_shell.get(), "board"); }

    QStringList notes() const {
        QStringList texts;
        for (auto* n : m_shell->notifications()->allNotifications())
            texts << n->text();
        return texts;
    }
    bool noted(const QString& text) const { return notes().contains(text); }

    void addUnit(const QString& name, int year = 2025) {
        auto* dialog = m_shell->unitDialog();
        if (!dialog->isOpen())
            m_shell->openUnitManagement();
        QSignalSpy reloaded(dialog, &UnitManagementDialog::unitsReloaded);
        reloaded.wait(5000);
        dialog->nameField()->setText(name);
        test::child<QComboBox>(dialog, "unitStartYear")
            ->setCurrentIndex(test::child<QComboBox>(dialog, "unitStartYear")->findData(year));
        QSignalSpy done(m_shell.get(), &AppShell::operationFinished);
        QCoro::waitFor(dialog->addUnit());
        if (done.isEmpty()) {
            ASSERT_TRUE(done.wait(10000));
        }
    }

    // Makes every later save fail the way a read-only database does, through a connection
    // of its own; lift() makes the file writable again.
    void refuseWrites() {
        // The triggers are stored in the database file, so they also stop the shell's own
        // connection. There are six, one for INSERT and one for UPDATE on each table, with names
        // such as refuse_INSERT_employees; DELETE is not covered.
        auto db = openDatabase();
        for (const char* table : {"organizations", "workspaces", "employees"})
            for (const char* when : {"INSERT", "UPDATE"})
                db->client().execute(std::string("CREATE TRIGGER refuse_") + when + "_" + table +
                                     " BEFORE " + when + " ON " + table +
                                     " BEGIN SELECT RAISE(ABORT, 'attempt to write a readonly "
                                     "database'); END");
    }
    // Builds the same six names as refuseWrites(), so the two lists have to stay alike. IF EXISTS
    // lets it run when no trigger was set.
    void allowWrites() {
        auto db = openDatabase();
        for (const char* table : {"organizations", "workspaces", "employees"})
            for (const char* when : {"INSERT", "UPDATE"})
                db->client().execute(std::string("DROP TRIGGER IF EXISTS refuse_") + when + "_" +
                                     table);
    }

    // Reads the database file through a connection of its own.
    std::unique_ptr<WorkspaceRepository> openDatabase() {
        m_checkBridge = std::make_shared<SqlBridge>(configDir());
        return WorkspaceRepository::openHost(m_checkBridge);
    }

    QTemporaryDir m_dir;
    std::shared_ptr<SettingsStore> m_settings;
    std::shared_ptr<StorageThread> m_thread;
    std::shared_ptr<SqlBridge> m_checkBridge;
    std::unique_ptr<AppStore> m_store;
    std::unique_ptr<AppShell> m_shell;
    std::optional<QString> m_savePath;
    std::optional<QString> m_openPath;
    QString m_proposedName;
    QString m_question;
    bool m_answerOk = true;
    int m_quitCalls = 0;
    int m_abortCalls = 0;
    bool m_realAbort = false;
    bool m_realPanels = false;  // the program's own panels in the cards, not placeholders
    bool m_waitForCards = true; // startShell returns once every card has its panel
};

} // namespace qv::shelltest
