#include "ui/shell/app_shell.h"
#include "ui/widgets/flow.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <QCoroFuture>
#include <QCoroSignal>

#include "host/app_config.h"
#include "host/instance_lock.h"
#include "persistence/backup.h"
#include "persistence/settings_store.h"
#include "persistence/sql_client.h"
#include "persistence/storage_thread.h"
#include "state/app_store.h"
#include "ui/board/board.h"
#include "ui/shell/backup_actions.h"
#include "ui/shell/empty_unit_guide.h"
#include "ui/shell/loading_screen.h"
#include "ui/shell/shell_header.h"
#include "ui/shell/shell_logic.h"
#include "ui/shell/unit_management_dialog.h"
#include "ui/shell/workspace_navigator.h"
#include "ui/shell/year_history_dialog.h"
#include "ui/widgets/confirm_dialog.h"
#include "ui/widgets/icons.h"
#include "ui/widgets/theme.h"
#include "ui/widgets/to_qstring.h"
#include "ui/widgets/while_alive.h"

namespace qv {

namespace {

constexpr int kExitLimitMs = 12000;
constexpr int kFoldMs = 320;
// While the database cannot be written, how often to look whether it can be again.
constexpr int kWriteProbeMs = 5000;

// Completes when the future finishes or the limit passes, whichever comes first.
class FirstOf : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void done();
};

enum class FlushOutcome { Saved, Failed, TimedOut };

QCoro::Task<FlushOutcome> awaitWithLimit(QFuture<void> future, int limitMs) {
    auto* signal = new FirstOf();
    auto* watcher = new QFutureWatcher<void>(signal);
    QObject::connect(watcher, &QFutureWatcher<void>::finished, signal, &FirstOf::done);
    QTimer::singleShot(limitMs, signal, [signal] { Q_EMIT signal->done(); });
    watcher->setFuture(future);
    co_await qCoro(signal, &FirstOf::done);
    signal->deleteLater();
    if (!future.isFinished())
        co_return FlushOutcome::TimedOut;
    try {
        future.waitForFinished(); // rethrows the write's failure
    } catch (...) {
        co_return FlushOutcome::Failed;
    }
    co_return FlushOutcome::Saved;
}

// The clerk's answer to a confirmation.
QCoro::Task<bool> answerOf(ConfirmDialog* dialog) {
    co_return co_await qCoro(dialog, &ConfirmDialog::finished);
}

} // namespace

AppShell::AppShell(AppStore& store, ShellServices services, QWidget* parent)
    : QWidget(parent), m_store(store), m_services(std::move(services)) {
    if (!m_services.forceQuit)
        m_services.forceQuit = [] { qv::forceQuit(); };
    if (!m_services.abortStorage)
        m_services.abortStorage = [this] {
            if (auto r = repo())
                r->abortAndClose();
        };
    if (!m_services.currentYear)
        m_services.currentYear = [] { return QDate::currentDate().year(); };
    if (!m_services.now)
        m_services.now = [] { return QDateTime::currentDateTime(); };
    if (!m_services.dialogs.files.saveFile)
        m_services.dialogs = nativePlatformDialogs();

    m_navigator =
        new WorkspaceNavigator(m_store, m_services.storage.settings, m_services.currentYear, this);
    connect(m_navigator, &WorkspaceNavigator::notice, this, &AppShell::notify);
    connect(m_navigator, &WorkspaceNavigator::listChanged, this, &AppShell::refreshHeader);

    setObjectName(QStringLiteral("appShell"));
    setWindowTitle(QString::fromUtf8(appconfig::kMainWindowTitle.data(),
                                     static_cast<int>(appconfig::kMainWindowTitle.size())));
    resize(appconfig::kInitialWidth, appconfig::kInitialHeight);
    setMinimumSize(appconfig::kMinimumWidth, appconfig::kMinimumHeight);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    root->addWidget(m_pages);

    m_loading = new LoadingScreen(m_pages);
    m_pages->addWidget(m_loading);

    m_content = new QWidget(m_pages);
    auto* content = new QVBoxLayout(m_content);
    content->setContentsMargins(0, 0, 0, 0);
    content->setSpacing(0);
    m_header = new ShellHeader(m_content);
    content->addWidget(m_header);
    // Says for as long as it lasts that edits cannot be saved, instead of letting the clerk
    // find out at the first edit (or not at all, when quitting).
    m_writeBanner = new QLabel(m_content);
    m_writeBanner->setObjectName(QStringLiteral("readOnlyBanner"));
    styleBanner(m_writeBanner, BannerKind::Accent);
    m_writeBanner->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_writeBanner->hide();
    auto* bannerRow = new QHBoxLayout();
    bannerRow->setContentsMargins(16, 8, 16, 0);
    bannerRow->addWidget(m_writeBanner);
    content->addLayout(bannerRow);
    m_writeProbe.setInterval(kWriteProbeMs);
    connect(&m_writeProbe, &QTimer::timeout, this, [this] { launch(checkWritable()); });
    m_mainArea = new QStackedWidget(m_content);
    m_board = new Board(m_mainArea);
    m_board->setObjectName(QStringLiteral("board"));
    m_board->setPanelFactory([this](const BoardNode& node) -> QWidget* {
        return m_services.panelFactory ? m_services.panelFactory(node, *this) : nullptr;
    });
    m_guide = new EmptyUnitGuide(m_mainArea);
    m_mainArea->addWidget(m_board);
    m_mainArea->addWidget(m_guide);
    content->addWidget(m_mainArea, 1);
    m_pages->addWidget(m_content);

    m_foldTab = new QToolButton(this);
    m_foldTab->setFixedSize(32, 18);
    m_foldTab->setObjectName(QStringLiteral("foldTab"));
    m_foldTab->setFocusPolicy(Qt::NoFocus);
    connect(m_foldTab, &QToolButton::clicked, this,
            [this] { setNavigationCollapsed(!m_collapsed); });
    // The tab hangs on the header's lower edge wherever that edge goes (wrapping, unfolding).
    m_header->installEventFilter(this);
    // Sees the shortcut check of every text field, the ones inside the board's cards too.
    qApp->installEventFilter(this);
    m_foldAnimation = new QPropertyAnimation(m_header, "maximumHeight", this);
    m_foldAnimation->setDuration(kFoldMs);
    connect(m_foldAnimation, &QPropertyAnimation::valueChanged, this, [this] { placeFoldTab(); });
    connect(m_foldAnimation, &QPropertyAnimation::finished, this, [this] {
        if (m_collapsed)
            m_header->hide();
        else
            m_header->setMaximumHeight(QWIDGETSIZE_MAX);
        placeFoldTab();
    });

    m_unitDialog = new UnitManagementDialog(this);
    connect(
        m_unitDialog, &UnitManagementDialog::unitCreated, this,
        [this](const std::string& unitId, int year) { launch(handleUnitCreated(unitId, year)); });
    connect(m_unitDialog, &UnitManagementDialog::unitDeleted, this,
            [this](bool wasCurrent) { launch(handleUnitDeleted(wasCurrent)); });
    connect(m_unitDialog, &UnitManagementDialog::allUnitsDeleted, this,
            [this] { launch(handleAllUnitsDeleted()); });
    connect(m_unitDialog, &UnitManagementDialog::unitRenamed, this,
            [this](const std::string& unitId, const std::string& name) {
                launch(handleUnitRenamed(unitId, name));
            });
    connect(m_unitDialog, &UnitManagementDialog::restoreRequested, this,
            [this] { launch(restoreBackup()); });
    connect(m_unitDialog, &UnitManagementDialog::quitRequested, this, [this] { launch(quit()); });

    // The notification area goes last so that it lies above every dialog. Its band lies under
    // the board and the loading screen alike, so a notification never covers a card's buttons.
    m_notifications = new NotificationHost(this);
    root->addWidget(m_notifications->createBand(this));

    m_backups = new BackupActions(m_store, *m_navigator, m_services.dialogs, m_services.now, this);
    connect(m_backups, &BackupActions::notice, this, &AppShell::notify);
    connect(m_backups, &BackupActions::busyChanged, this, &AppShell::setBusy);
    connect(m_backups, &BackupActions::restoringChanged, this, &AppShell::setRestoring);
    connect(m_backups, &BackupActions::restoredWithoutUnits, this, &AppShell::openUnitManagement);
    connect(m_backups, &BackupActions::restored, this, [this] {
        if (m_store.organization() && m_unitDialog->isOpen())
            m_unitDialog->close();
    });

    // Header presses.
    connect(m_header->yearSelector(), &YearSelector::yearChosen, this,
            [this](int year) { launch(switchYear(year)); });
    connect(m_header->yearSelector(), &YearSelector::historyRequested, this,
            &AppShell::openYearHistory);
    connect(m_header->yearSelector(), &YearSelector::createNextRequested, this,
            [this] { launch(createNextYear()); });
    connect(m_header->unitManagementButton(), &QPushButton::clicked, this,
            &AppShell::openUnitManagement);
    connect(m_header, &ShellHeader::unitChosen, this,
            [this](const std::string& id) { launch(switchUnit(id)); });
    connect(m_header->undoButton(), &QPushButton::clicked, this, &AppShell::undo);
    connect(m_header->redoButton(), &QPushButton::clicked, this, &AppShell::redo);
    // A text field keeps these keys for its own typing; everywhere else they take back or do
    // again the clerk's last step.
    for (const QKeySequence& keys : {QKeySequence(QKeySequence::Undo)})
        connect(new QShortcut(keys, this), &QShortcut::activated, this, &AppShell::undo);
    for (const QKeySequence& keys :
         {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)})
        connect(new QShortcut(keys, this), &QShortcut::activated, this, &AppShell::redo);
    connect(m_header->saveNowButton(), &QPushButton::clicked, this, [this] { launch(saveNow()); });
    connect(m_header->exportButton(), &QPushButton::clicked, this,
            [this] { launch(exportBackup()); });
    connect(m_header->restoreButton(), &QPushButton::clicked, this,
            [this] { launch(restoreBackup()); });
    connect(m_header->saveLayoutButton(), &QPushButton::clicked, this,
            &AppShell::saveLayoutAsDefault);
    connect(m_header->resetLayoutButton(), &QPushButton::clicked, this, &AppShell::resetLayout);
    connect(m_header->dataLocationButton(), &QPushButton::clicked, this,
            &AppShell::copyDataLocation);
    connect(m_header->quitButton(), &QPushButton::clicked, this, [this] { launch(quit()); });
    connect(m_guide, &EmptyUnitGuide::createUnitRequested, this, &AppShell::openUnitManagement);
    connect(m_loading, &LoadingScreen::retryRequested, this, [this] { launch(start()); });
    connect(m_loading, &LoadingScreen::restoreRequested, this, [this] { launch(restoreBackup()); });
    connect(m_loading, &LoadingScreen::quitRequested, this, [this] { launch(quit()); });

    // Store → shell.
    connect(&m_store, &AppStore::changed, this, [this](StoreChanges what) {
        if (what & StoreChange::Workspace) {
            const std::optional<std::string> shown =
                m_store.workspace() ? std::optional<std::string>(m_store.workspace()->id)
                                    : std::nullopt;
            if (shown != m_shownWorkspaceId) {
                m_shownWorkspaceId = shown;
                m_boardDeferred = false;
                m_board->showWorkspaceLayout(
                    m_store.boardLayout(), m_keepViewForCreatedUnit ? Board::WorkspaceView::Keep
                                                                    : Board::WorkspaceView::Stored);
            }
        }
        if (what & StoreChange::BoardLayout) {
            m_boardDeferred = false;
            m_board->setBoardLayout(m_store.boardLayout());
        }
        if (what & StoreChange::PersistError)
            showPersistError();
        if (what & (StoreChange::Workspace | StoreChange::Repo)) {
            refreshHeader();
            refreshUnitDialogInputs();
        } else if (what & StoreChange::History) {
            refreshHeader();
        }
        if (what & (StoreChange::Workspace | StoreChange::Hydrated))
            refreshMainArea();
    });
    connect(m_board, &Board::nodesChanged, this,
            [this](std::vector<BoardNode> nodes) { m_store.updateBoardNodes(std::move(nodes)); });
    connect(m_board, &Board::viewportChanged, this,
            [this](BoardViewport viewport) { m_store.updateBoardViewport(viewport); });

    // The cards' panels are the largest part of building the window. Before the first
    // workspace they are made in start(), while the storage thread reads the workspace.
    if (m_store.hydrated())
        m_board->setBoardLayout(m_store.boardLayout());
    else
        m_boardDeferred = true;
    if (m_services.installOverlays)
        m_services.installOverlays(*this);
    refreshHeader();
    refreshMainArea();
    setNavigationCollapsed(false);
}

AppShell::~AppShell() = default;

void AppShell::buildDeferredBoard() {
    if (!m_boardDeferred)
        return;
    m_boardDeferred = false;
    // The card in view is made first, the others while the storage thread still reads; the
    // workspace then opens with the header and that card, and the others are shown one per
    // frame after it.
    m_board->buildCardsProgressively();
    m_board->setBoardLayout(m_store.boardLayout());
}

std::shared_ptr<AsyncRepository> AppShell::repo() const {
    return m_store.repo();
}

bool AppShell::isLoading() const {
    return m_pages->currentWidget() == m_loading;
}

void AppShell::notify(NotifyKind kind, const QString& text, int durationMs) {
    m_notifications->notify(kind, text, durationMs);
}

std::vector<int> AppShell::currentUnitYears() const {
    return m_navigator->currentUnitYears();
}

const std::vector<WorkspaceSummary>& AppShell::workspaceList() const {
    return m_navigator->workspaces();
}

// ---- Start-up ---------------------------------------------------------------------------

QCoro::Task<> AppShell::start() {
    m_pages->setCurrentWidget(m_loading);
    m_loading->showLoading();
    std::exception_ptr failure;
    QString loadFailure;
    std::optional<WorkspaceSummary> unloadable;
    try {
        // A retry after the storage opened keeps the repository it has.
        if (!repo()) {
            auto opening = whileAlive(this, openStorage(m_services.storage));
            OpenedStorage opened = co_await std::move(opening);
            m_dataLocation = toQString(opened.dbPathHint);
            m_store.setRepo(opened.repo);
        }
        auto listing = whileAlive(this, m_navigator->refreshList());
        co_await std::move(listing);
        const std::vector<WorkspaceSummary>& workspaces = m_navigator->workspaces();
        if (!workspaces.empty()) {
            const std::string target = m_navigator->workspaceToOpen();
            auto loading = whileAlive(this, m_navigator->load(target, &loadFailure));
            // The read is under way on the storage thread; the window's own work goes meanwhile.
            buildDeferredBoard();
            auto snapshot = co_await std::move(loading);
            if (snapshot) {
                auto installing = whileAlive(this, m_navigator->install(std::move(*snapshot)));
                co_await std::move(installing);
                refreshHeader();
                // In the background: the workspace is on screen already, and a file held by
                // another program would keep the check waiting for its busy time-out.
                launch(checkWritable());
                Q_EMIT startFinished();
                co_return;
            }
            for (const auto& w : workspaces)
                if (w.id == target)
                    unloadable = w;
        } else {
            m_store.enterEmptyState();
            openUnitManagement();
            launch(checkWritable());
        }
    } catch (const OwnerGone&) {
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        QString reason = exceptionText(failure);
        if (reason.isEmpty())
            reason = QStringLiteral("未知错误");
        // SQLite words a full disk at start "disk I/O error"; the clerk reads what it is.
        const QString text =
            isDiskFullError(failure)
                ? QStringLiteral("本地数据库初始化失败：%1。")
                      .arg(toQString(describeStorageFailure(failure).reason))
                : QStringLiteral("本地数据库初始化失败：%1。请重启应用或检查磁盘权限。")
                      .arg(reason);
        notify(NotifyKind::Error, text);
        LoadingScreen::Failure shown;
        shown.title = QStringLiteral("本地数据库初始化失败");
        shown.reason = toQString(describeStorageFailure(failure).reason);
        shown.detail = reason;
        shown.offerRetry = true;
        m_loading->showFailure(shown);
    } else if (unloadable) {
        // Units exist, so this is not a first start: the welcome dialog would invite the
        // clerk to delete or recreate units whose data is merely unreadable right now.
        LoadingScreen::Failure shown;
        shown.title = QStringLiteral("无法加载「%1 · %2 年」的数据")
                          .arg(toQString(unloadable->orgName))
                          .arg(unloadable->year);
        shown.reason = QStringLiteral("数据库中有单位，但这个工作区无法读取。数据未作任何修改。"
                                      "可以重试，或从备份恢复。");
        shown.detail = loadFailure;
        shown.offerRetry = true;
        shown.offerRestore = true;
        m_loading->showFailure(shown);
    }
    refreshHeader();
    Q_EMIT startFinished();
}

QCoro::Task<> AppShell::flushIgnoringFailure() {
    try {
        co_await m_store.flushPersist();
    } catch (const std::exception&) {
        // The failure's wording already reached lastPersistError and its notification.
    }
}

// ---- Refreshing what is shown -------------------------------------------------------------

void AppShell::refreshHeader() {
    ShellHeader::State s;
    if (const auto& unit = m_store.organization()) {
        s.unitName = unit->name;
        s.currentUnitId = unit->id;
    }
    const auto years = currentUnitYears();
    s.years.years = years;
    if (const auto& ws = m_store.workspace())
        s.years.current = ws->year;
    if (!years.empty()) {
        s.years.latest = years.front();
        s.years.next = years.front() + 1;
    }
    s.years.disabled = !m_store.organization() || years.empty() || m_restoring;
    s.units = unitSwitcherEntries(m_navigator->workspaces());
    s.storageButtonsEnabled = !m_busy && repo() != nullptr;
    s.navigationEnabled = !m_restoring;
    s.exiting = m_exiting;
    s.dataLocation = m_dataLocation;
    s.undoLabel = toQString(m_store.undoLabel());
    s.redoLabel = toQString(m_store.redoLabel());
    m_header->setState(s);
}

void AppShell::refreshMainArea() {
    m_pages->setCurrentWidget(m_store.hydrated() ? m_content : m_loading);
    m_mainArea->setCurrentWidget(m_store.organization() ? static_cast<QWidget*>(m_board) : m_guide);
    m_foldTab->setVisible(m_store.hydrated());
    placeFoldTab();
}

void AppShell::refreshUnitDialogInputs() {
    UnitManagementDialog::Inputs in;
    in.repo = repo();
    if (const auto& unit = m_store.organization())
        in.currentUnitId = unit->id;
    in.defaultYear = m_store.workspace() ? m_store.workspace()->year : m_services.currentYear();
    in.welcome = !m_store.organization();
    in.flushPending = [this] { return m_store.flushPersist(); };
    m_unitDialog->setInputs(in);
    // Without a unit there is nothing to work on: the dialog stays until one exists.
    if (m_store.hydrated() && !m_store.organization() && !m_unitDialog->isOpen())
        m_unitDialog->openFresh();
}

void AppShell::showPersistError() {
    const auto& error = m_store.lastPersistError();
    if (!error) {
        m_lastShownPersistError.reset();
        // A save went through: the database takes writes.
        setWriteProblem(std::nullopt);
        return;
    }
    if (!m_writeProbe.isActive())
        launch(checkWritable());
    if (m_lastShownPersistError == error)
        return;
    m_lastShownPersistError = error;
    notify(NotifyKind::Error, toQString(*error));
}

QCoro::Task<> AppShell::checkWritable() {
    auto r = repo();
    if (!r || m_checkingWritable)
        co_return;
    m_checkingWritable = true;
    WritableCheck check;
    try {
        auto checking = whileAlive(
            this, r->run([](WorkspaceRepository& repo) { return repo.checkWritable(); }));
        check = co_await std::move(checking);
    } catch (const OwnerGone&) {
        throw;
    } catch (...) {
        const StorageFailure failure = describeStorageFailure(std::current_exception());
        check.reason = failure.reason;
        check.detail = failure.detail;
    }
    m_checkingWritable = false;
    if (check.writable) {
        const bool recovered = m_writeBanner->isVisibleTo(this);
        setWriteProblem(std::nullopt);
        // Edits kept on screen while the file refused them are written now.
        if (recovered && (m_store.unsavedEmployeeCount() > 0 || m_store.hasUnsavedPayees()))
            launch(flushIgnoringFailure());
    } else
        setWriteProblem(toQString(check.reason.empty() ? check.detail : check.reason));
}

void AppShell::setWriteProblem(const std::optional<QString>& reason) {
    if (!reason) {
        m_writeProbe.stop();
        m_writeBanner->hide();
        return;
    }
    m_writeBanner->setText(
        QStringLiteral(
            "数据库当前无法写入：%1。此时的编辑只在屏幕上，无法保存；请检查数据文件和所在"
            "文件夹的权限或磁盘空间。恢复可写后此提示会自动消失。")
            .arg(*reason));
    m_writeBanner->show();
    if (!m_writeProbe.isActive())
        m_writeProbe.start();
}

void AppShell::setBusy(bool busy) {
    m_busy = busy;
    refreshHeader();
}

void AppShell::setRestoring(bool restoring) {
    if (m_restoring == restoring)
        return;
    m_restoring = restoring;
    m_board->setEnabled(!restoring);
    if (restoring) {
        QGuiApplication::setOverrideCursor(Qt::BusyCursor);
        notify(NotifyKind::Message, QStringLiteral("正在从备份恢复，请稍候…"));
    } else {
        QGuiApplication::restoreOverrideCursor();
    }
    refreshHeader();
}

void AppShell::setNavigationCollapsed(bool collapsed) {
    const bool changed = collapsed != m_collapsed;
    m_collapsed = collapsed;
    const QString text = collapsed ? QStringLiteral("展开导航区") : QStringLiteral("收起导航区");
    m_foldTab->setToolTip(text);
    m_foldTab->setAccessibleName(text);
    setButtonIcon(m_foldTab, collapsed ? IconName::ChevronDown : IconName::ChevronUp);
    if (!changed) {
        placeFoldTab();
        return;
    }
    m_foldAnimation->stop();
    if (collapsed) {
        // Out of the Tab order at once, even while it is still fading away.
        m_header->setEnabled(false);
        m_foldAnimation->setStartValue(m_header->height());
        m_foldAnimation->setEndValue(0);
    } else {
        m_header->setEnabled(true);
        m_header->setMaximumHeight(0);
        m_header->show();
        m_foldAnimation->setStartValue(0);
        m_foldAnimation->setEndValue(m_header->sizeHint().height());
    }
    m_foldAnimation->start();
}

void AppShell::placeFoldTab() {
    const int y = m_header->isVisible() ? m_header->geometry().bottom() + 1 : 0;
    m_foldTab->move((width() - m_foldTab->width()) / 2, std::max(0, y));
    m_foldTab->raise();
    m_notifications->raise();
}

bool AppShell::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        // A text field keeps Ctrl+Z while it has typing of its own to take back; a field with
        // none (the next one after Tab, say) lets the key through to the clerk's last step.
        if (auto* edit = qobject_cast<QLineEdit*>(watched); edit && !edit->isReadOnly()) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const bool undoKey = key->matches(QKeySequence::Undo);
            const bool redoKey = key->matches(QKeySequence::Redo) ||
                                 key->keyCombination() == QKeyCombination(Qt::CTRL, Qt::Key_Y);
            if ((undoKey && !edit->isUndoAvailable()) || (redoKey && !edit->isRedoAvailable()))
                return true; // left unaccepted: the window's shortcut takes the key
        }
        return false;
    }
    if (watched == m_header) {
        switch (event->type()) {
        case QEvent::Resize:
        case QEvent::Move:
        case QEvent::Show:
        case QEvent::Hide:
            placeFoldTab();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void AppShell::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeFoldTab();
}

// ---- Tools ----------------------------------------------------------------------------------

QCoro::Task<> AppShell::saveNow() {
    if (!repo()) {
        notify(NotifyKind::Error, QStringLiteral("数据库未就绪，无法保存"));
        co_return;
    }
    setBusy(true);
    auto flushing = whileAlive(this, m_navigator->flush());
    const std::exception_ptr failure = (co_await std::move(flushing)).failure;
    if (failure)
        notify(NotifyKind::Error,
               failureText(QStringLiteral("保存失败："), failure, QStringLiteral("保存失败")));
    else
        notify(NotifyKind::Success, QStringLiteral("已立即保存到本地数据库"));
    setBusy(false);
    Q_EMIT operationFinished();
}

QCoro::Task<> AppShell::exportBackup() {
    auto exporting = whileAlive(this, m_backups->exportBackup());
    co_await std::move(exporting);
    Q_EMIT operationFinished();
}

QCoro::Task<> AppShell::restoreBackup() {
    auto restoring = whileAlive(this, m_backups->restoreBackup());
    co_await std::move(restoring);
    Q_EMIT operationFinished();
}

void AppShell::undo() {
    if (m_restoring || m_busy)
        return;
    if (const std::optional<std::string> label = m_store.undo())
        notify(NotifyKind::Message, QStringLiteral("已撤销：%1").arg(toQString(*label)));
}

void AppShell::redo() {
    if (m_restoring || m_busy)
        return;
    if (const std::optional<std::string> label = m_store.redo())
        notify(NotifyKind::Message, QStringLiteral("已重做：%1").arg(toQString(*label)));
}

void AppShell::saveLayoutAsDefault() {
    try {
        m_store.saveCurrentLayoutAsDefault();
        notify(NotifyKind::Success, QStringLiteral("已保存当前布局为默认"));
    } catch (const std::exception&) {
        notify(NotifyKind::Error, QStringLiteral("保存默认布局失败"));
    }
}

void AppShell::resetLayout() {
    m_store.resetBoardLayout();
    m_board->showResetLayout(m_store.boardLayout());
    notify(NotifyKind::Message, QStringLiteral("已恢复默认布局"));
}

void AppShell::copyDataLocation() {
    if (m_dataLocation.isEmpty())
        return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard) {
        clipboard->setText(m_dataLocation);
        if (clipboard->text() == m_dataLocation) {
            notify(NotifyKind::Success, QStringLiteral("已复制数据库路径"));
            return;
        }
    }
    notify(NotifyKind::Message, m_dataLocation);
}

// ---- Quitting -------------------------------------------------------------------------------

QCoro::Task<bool> AppShell::exitApplication(int limitMs) {
    // An import, export or report still running would keep the process (and the lock) for
    // as long as it takes; whoever quits does not wait for its end.
    m_store.longJobs().cancelAll();
    auto waiting = whileAlive(this, awaitWithLimit(m_store.flushPersist(), limitMs));
    const FlushOutcome outcome = co_await std::move(waiting);
    const int unsaved = m_store.unsavedEmployeeCount();
    if (outcome != FlushOutcome::Saved && (unsaved > 0 || m_store.hasUnsavedPayees())) {
        // Quitting would lose these edits; that is the clerk's decision, not ours.
        auto asking =
            whileAlive(this, askQuitWithUnsavedEdits(unsaved, outcome == FlushOutcome::TimedOut));
        const bool quitAnyway = co_await std::move(asking);
        if (!quitAnyway)
            co_return false;
    }
    m_listeningForClose = false;
    m_store.longJobs().close();
    // A save may still be retrying against a lock held elsewhere; stop it so that the
    // process, and with it the instance lock, is gone at once.
    if (m_services.abortStorage)
        m_services.abortStorage();
    m_services.forceQuit();
    co_return true;
}

QCoro::Task<bool> AppShell::askQuitWithUnsavedEdits(int employees, bool timedOut) {
    if (m_quitQuestion)
        m_quitQuestion->deleteLater();
    auto* dialog = new ConfirmDialog(this);
    m_quitQuestion = dialog;
    dialog->setObjectName(QStringLiteral("quitUnsavedQuestion"));
    dialog->setTitle(QStringLiteral("仍有编辑未保存"));
    QString reason =
        m_store.lastPersistError() ? toQString(*m_store.lastPersistError()) : QString();
    if (timedOut && reason.isEmpty())
        reason = QStringLiteral("数据库长时间被占用，保存未能完成");
    const QString what = employees > 0 ? QStringLiteral("%1 名员工的编辑").arg(employees)
                                       : QStringLiteral("收款人与支付的编辑");
    dialog->setMessage(QStringLiteral("%1尚未写入数据库。现在退出，这些编辑将丢失。").arg(what));
    dialog->setDetail(reason);
    dialog->setConfirmText(QStringLiteral("仍然退出"));
    dialog->setConfirmStyle(ConfirmStyle::Danger);
    dialog->cancelButton()->setText(QStringLiteral("返回程序"));
    dialog->open();
    // Deleted once its answer is taken, not when it closes: the answer reaches the waiting
    // flow through a queued call to the dialog, which a deletion posted at closing (the
    // dialog closes before it answers) would discard, leaving the window "正在退出…" for good.
    auto answering = whileAlive(this, answerOf(dialog));
    const bool quitAnyway = co_await std::move(answering);
    dialog->deleteLater();
    co_return quitAnyway;
}

QCoro::Task<> AppShell::quit() {
    if (m_exiting)
        co_return;
    m_exiting = true;
    refreshHeader();
    auto exiting = whileAlive(this, exitApplication(kExitLimitMs));
    const bool quitting = co_await std::move(exiting);
    if (!quitting) {
        // The clerk chose to stay with the unsaved edits.
        m_exiting = false;
        refreshHeader();
        co_return;
    }
    // Still here: the process did not end (a test's forceQuit, for instance).
    QTimer::singleShot(4000, this, [this] {
        m_exiting = false;
        refreshHeader();
    });
}

void AppShell::closeEvent(QCloseEvent* event) {
    if (!m_listeningForClose) {
        event->accept();
        return;
    }
    // Hold the window until pending edits are written; later close requests have no effect
    // of their own while that runs.
    event->ignore();
    if (m_closeHeld)
        return;
    m_closeHeld = true;
    launch(closeAfterSaving());
}

QCoro::Task<> AppShell::closeAfterSaving() {
    auto exiting = whileAlive(this, exitApplication(kExitLimitMs));
    const bool quitting = co_await std::move(exiting);
    if (!quitting)
        m_closeHeld = false; // staying: the next close request asks again
}

void AppShell::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized())
        launch(flushIgnoringFailure());
}

void AppShell::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous() || isMinimized())
        launch(flushIgnoringFailure());
}

// ---- Navigation -----------------------------------------------------------------------------

QCoro::Task<bool> AppShell::openWorkspace(std::string workspaceId, QString message) {
    auto opening = whileAlive(this, m_navigator->openWorkspace(std::move(workspaceId), message));
    co_return co_await std::move(opening);
}

QCoro::Task<> AppShell::switchYear(int year) {
    auto switching = whileAlive(this, m_navigator->switchYear(year));
    co_await std::move(switching);
    Q_EMIT operationFinished();
}

QCoro::Task<> AppShell::createNextYear() {
    auto creating = whileAlive(this, m_navigator->createNextYear());
    co_await std::move(creating);
    Q_EMIT operationFinished();
}

QCoro::Task<> AppShell::switchUnit(std::string unitId) {
    auto switching = whileAlive(this, m_navigator->switchUnit(std::move(unitId)));
    co_await std::move(switching);
    Q_EMIT operationFinished();
}

QCoro::Task<> AppShell::handleUnitCreated(std::string unitId, int startYear) {
    // Making a unit is no reason to look elsewhere: the new one opens at the current view.
    m_keepViewForCreatedUnit = true;
    auto opening = whileAlive(this, m_navigator->openCreatedUnit(std::move(unitId), startYear));
    const OpenOutcome outcome = co_await std::move(opening);
    m_keepViewForCreatedUnit = false;
    if (outcome == OpenOutcome::Opened ||
        (outcome == OpenOutcome::Unavailable && m_store.organization()))
        m_unitDialog->close();
    Q_EMIT operationFinished();
}

QCoro::Task<> AppShell::handleUnitDeleted(bool wasCurrent) {
    auto following = whileAlive(this, m_navigator->afterUnitDeleted(wasCurrent));
    co_await std::move(following);
    Q_EMIT operationFinished();
}

QCoro::Task<> AppShell::handleUnitRenamed(std::string unitId, std::string name) {
    auto following =
        whileAlive(this, m_navigator->afterUnitRenamed(std::move(unitId), std::move(name)));
    co_await std::move(following);
    Q_EMIT operationFinished();
}

QCoro::Task<> AppShell::handleAllUnitsDeleted() {
    m_store.enterEmptyState();
    auto listing = whileAlive(this, m_navigator->refreshList());
    co_await std::move(listing);
    openUnitManagement();
    notify(NotifyKind::Message, QStringLiteral("已删除全部单位。请创建新单位后继续。"));
    Q_EMIT operationFinished();
}

void AppShell::openUnitManagement() {
    refreshUnitDialogInputs();
    m_unitDialog->openFresh();
}

void AppShell::openYearHistory() {
    if (m_history)
        m_history->deleteLater();
    const auto years = currentUnitYears();
    std::optional<int> current;
    if (m_store.workspace())
        current = m_store.workspace()->year;
    m_history = new YearHistoryDialog(this, years, current);
    YearHistoryDialog* dialog = m_history;
    connect(dialog, &YearHistoryDialog::yearChosen, this,
            [this](int year) { launch(switchYear(year)); });
    connect(dialog, &ModalDialog::closed, dialog, &QObject::deleteLater);
    dialog->open();
}

} // namespace qv

#include "app_shell.moc"
