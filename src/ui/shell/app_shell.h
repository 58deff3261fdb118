#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QDateTime>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <QCoroTask>

#include "domain/board_layout.h"
#include "persistence/storage_opening.h"
#include "persistence/workspace_repository.h"
#include "ui/shell/platform_dialogs.h"
#include "ui/shell/year_history_dialog.h"
#include "ui/widgets/flow.h"
#include "ui/widgets/notifications.h"

class QLabel;
class QStackedWidget;
class QToolButton;
class QPropertyAnimation;

namespace qv {

class AppStore;
class Board;
class EmptyUnitGuide;
class LoadingScreen;
class NotificationHost;
class ShellHeader;
class UnitManagementDialog;

class AppShell;
class BackupActions;
class WorkspaceNavigator;

// Everything the shell reaches outside itself, so that tests can hand in their own.
struct ShellServices {
    StorageOpening storage;
    PlatformDialogs dialogs;
    // Ends the process at once with status 0.
    std::function<void()> forceQuit;
    // Stops storage work that may still be running (a save retrying against a lock held
    // elsewhere) just before the process ends; may be empty.
    std::function<void()> abortStorage;
    // The content of a board card; nullptr gives the card's placeholder.
    std::function<QWidget*(const BoardNode&, AppShell&)> panelFactory;
    // Called once the shell is built, for overlays that live beside the board (the hire
    // and leave confirmation).
    std::function<void(AppShell&)> installOverlays;
    std::function<int()> currentYear;
    std::function<QDateTime()> now;
};

// The main window: loading screen, navigation header, board or empty guide, the unit and
// year dialogs, and the notification area. Keeps edits safe on the way out.
class AppShell : public QWidget {
    Q_OBJECT
public:
    AppShell(AppStore& store, ShellServices services, QWidget* parent = nullptr);
    ~AppShell() override;

    // Opens the storage and the remembered workspace (or the empty state).
    QCoro::Task<> start();

    AppStore& store() const { return m_store; }
    NotificationHost* notifications() const { return m_notifications; }
    UnitManagementDialog* unitDialog() const { return m_unitDialog; }
    bool isLoading() const;
    bool isBusy() const { return m_busy; }
    bool isRestoring() const { return m_restoring; }
    bool isExiting() const { return m_exiting; }
    bool isNavigationCollapsed() const { return m_collapsed; }
    const std::vector<WorkspaceSummary>& workspaceList() const;
    WorkspaceNavigator& navigator() const { return *m_navigator; }
    const QString& dataLocation() const { return m_dataLocation; }

    // The header's actions, awaitable for tests.
    QCoro::Task<> saveNow();
    QCoro::Task<> exportBackup();
    QCoro::Task<> restoreBackup();
    // Takes back (does again) the clerk's last step and says which.
    void undo();
    void redo();
    void saveLayoutAsDefault();
    void resetLayout();
    void copyDataLocation();
    QCoro::Task<> quit();
    // Waits at most `limitMs` for pending edits; when some could not be written it asks
    // whether to quit anyway. Returns false when the clerk chose to stay.
    QCoro::Task<bool> exitApplication(int limitMs);

    // Navigation (the flows are the navigator's; these also tell operationFinished).
    QCoro::Task<bool> openWorkspace(std::string workspaceId, QString message);
    QCoro::Task<> switchYear(int year);
    QCoro::Task<> createNextYear();
    QCoro::Task<> switchUnit(std::string unitId);
    QCoro::Task<> handleUnitCreated(std::string unitId, int startYear);
    QCoro::Task<> handleUnitDeleted(bool wasCurrent);
    QCoro::Task<> handleAllUnitsDeleted();
    QCoro::Task<> handleUnitRenamed(std::string unitId, std::string name);
    void openUnitManagement();
    void openYearHistory();
    void setNavigationCollapsed(bool collapsed);

    // The current unit's years, newest first.
    std::vector<int> currentUnitYears() const;

Q_SIGNALS:
    // Start-up finished (successfully or not); tests wait for it.
    void startFinished();
    // A navigation or tool operation finished.
    void operationFinished();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Starts a flow that nobody awaits through the one handler that reports its failures.
    void launch(QCoro::Task<> flow) { startFlow(std::move(flow), m_notifications); }
    QCoro::Task<> flushIgnoringFailure();
    void refreshHeader();
    void buildDeferredBoard();
    void refreshMainArea();
    void refreshUnitDialogInputs();
    void placeFoldTab();
    void showPersistError();
    void notify(NotifyKind kind, const QString& text, int durationMs = kNotifyDefaultMs);
    std::shared_ptr<AsyncRepository> repo() const;
    void setBusy(bool busy);
    // Tries one write that is rolled back; shows or hides the lasting banner accordingly.
    QCoro::Task<> checkWritable();
    void setWriteProblem(const std::optional<QString>& reason);
    QCoro::Task<bool> askQuitWithUnsavedEdits(int employees, bool timedOut);
    QCoro::Task<> closeAfterSaving();
    // While a restore replaces the data: the board and the navigation take no input.
    void setRestoring(bool restoring);

    AppStore& m_store;
    ShellServices m_services;
    WorkspaceNavigator* m_navigator = nullptr;
    BackupActions* m_backups = nullptr;
    NotificationHost* m_notifications = nullptr;
    QStackedWidget* m_pages = nullptr;
    LoadingScreen* m_loading = nullptr;
    QWidget* m_content = nullptr;
    ShellHeader* m_header = nullptr;
    QStackedWidget* m_mainArea = nullptr;
    Board* m_board = nullptr;
    // Set until the board's cards are first built (see buildDeferredBoard).
    bool m_boardDeferred = false;
    EmptyUnitGuide* m_guide = nullptr;
    UnitManagementDialog* m_unitDialog = nullptr;
    QPointer<YearHistoryDialog> m_history;
    QPointer<QWidget> m_quitQuestion;
    QToolButton* m_foldTab = nullptr;
    QLabel* m_writeBanner = nullptr;
    QTimer m_writeProbe;
    bool m_checkingWritable = false;
    QPropertyAnimation* m_foldAnimation = nullptr;

    // The workspace whose cards and view the board shows.
    std::optional<std::string> m_shownWorkspaceId;
    bool m_keepViewForCreatedUnit = false;
    QString m_dataLocation;
    bool m_busy = false;
    bool m_restoring = false;
    bool m_exiting = false;
    bool m_collapsed = false;
    bool m_closeHeld = false;
    bool m_listeningForClose = true;
    std::optional<std::string> m_lastShownPersistError;
};

} // namespace qv
