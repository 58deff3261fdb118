/*
 * Exports all data to one backup file and replaces all data from such a file, as two coroutines
 * that report solely through signals. Each takes the repository from the store, flushes pending
 * edits, does the byte work inside the repository's run(), and waits through whileAlive so that it
 * stops once this object is gone. A restore also brackets the replacement with holdSaves on the
 * store and then hands over to the navigator, which opens whatever the file held. The busy and
 * restoring signals come in pairs, and a listener that disables input on true relies on the
 * matching false.
 */
#include "ui/shell/backup_actions.h"

#include <QDir>
#include <QLoggingCategory>

#include "persistence/backup.h"
#include "persistence/sql_client.h"
#include "persistence/storage_thread.h"
#include "state/app_store.h"
#include "ui/shell/shell_logic.h"
#include "ui/shell/workspace_navigator.h"
#include "ui/widgets/to_qstring.h"

Q_LOGGING_CATEGORY(lcBackupActions, "quorvane.backup")

namespace qv {

namespace {

// Long enough to read, and to copy down, where the data before a restore was kept.
constexpr int kRestoreNoticeMs = 10000;

} // namespace

// The dialog parent is the QObject parent too, so it owns this object. Store and navigator are
// held by reference and must outlive any flow still running here.
BackupActions::BackupActions(AppStore& store, WorkspaceNavigator& navigator,
                             PlatformDialogs dialogs, std::function<QDateTime()> now,
                             QWidget* dialogParent)
    : QObject(dialogParent), m_store(store), m_navigator(navigator), m_dialogs(std::move(dialogs)),
      m_now(std::move(now)), m_dialogParent(dialogParent) {}

void BackupActions::say(NotifyKind kind, const QString& text, int durationMs) {
    Q_EMIT notice(kind, text, durationMs);
}

QCoro::Task<> BackupActions::exportBackup() {
    auto r = m_store.repo();
    if (!r) {
        say(NotifyKind::Error, QStringLiteral("数据库未就绪，无法导出备份"));
        co_return;
    }
    Q_EMIT busyChanged(true);
    std::exception_ptr failure;
    try {
        // Flushing first puts pending edits into the exported bytes. If it throws, the export ends
        // in the failure notice instead of writing a file that lacks them.
        auto flushing = whileAlive(this, m_store.flushPersist());
        co_await std::move(flushing);
        auto building = whileAlive(
            this, r->run([](WorkspaceRepository& repo) { return exportBackupBytes(repo); }));
        // The bytes are complete before saveBackupFile is called, so edits made from then on are
        // not in the file.
        const QByteArray bytes = co_await std::move(building);
        const QString proposed = toQString(backupFileName(m_now()));
        auto saving = whileAlive(this, saveBackupFile(m_dialogs, m_dialogParent, bytes, proposed));
        const auto path = co_await std::move(saving);
        if (path)
            say(NotifyKind::Success, QStringLiteral("已导出备份到：%1").arg(*path));
        else
            say(NotifyKind::Message, QStringLiteral("已取消导出"));
    } catch (const OwnerGone&) {
        // Rethrown untouched: the object is gone, so neither the notice nor the signal below may
        // run.
        throw;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        say(NotifyKind::Error,
            failureText(QStringLiteral("导出失败："), failure, QStringLiteral("导出备份失败")));
    // Reached after success, cancel and failure alike, which keeps the busy state from sticking.
    Q_EMIT busyChanged(false);
}

QCoro::Task<> BackupActions::restoreBackup() {
    auto r = m_store.repo();
    if (!r) {
        say(NotifyKind::Error, QStringLiteral("数据库未就绪，无法恢复"));
        co_return;
    }
    // Stays empty when the clerk cancels the choice; a file that cannot be opened arrives as an
    // exception instead.
    std::optional<ChosenBackup> chosen;
    try {
        auto choosing = whileAlive(this, chooseBackupFile(m_dialogs, m_dialogParent));
        chosen = co_await std::move(choosing);
    } catch (const OwnerGone&) {
        throw;
    } catch (...) {
        say(NotifyKind::Error,
            failureText(QStringLiteral("打开备份失败："), std::current_exception(),
                        QStringLiteral("打开备份失败")));
        co_return;
    }
    if (!chosen) {
        say(NotifyKind::Message, QStringLiteral("已取消选择备份文件"));
        co_return;
    }
    const QString question =
        QStringLiteral(
            "确定从备份「%1」恢复吗？\n\n将覆盖当前全部单位、员工与工资数据，且不可撤销。\n"
            "建议先点「导出备份」留一份当前数据。")
            .arg(chosen->fileName);
    auto asking = whileAlive(
        this, m_dialogs.askOkCancel(m_dialogParent, QStringLiteral("Quorvane"), question));
    // Declining leaves no trace: no signal has been sent and no save is held yet.
    if (!co_await std::move(asking))
        co_return;

    // From here until the restored workspace is installed nothing may edit or write the
    // shown workspace: a late write would bring the replaced unit back over the restore.
    Q_EMIT busyChanged(true);
    Q_EMIT restoringChanged(true);
    try {
        // Comes before the hold so that the copy kept of the old data includes the latest edits
        // where possible. A failed flush does not stop the restore.
        auto flushing = whileAlive(this, m_store.flushPersist());
        co_await std::move(flushing);
    } catch (const std::exception&) {
        // The failure's wording already reached lastPersistError and its notification.
    }
    m_store.holdSaves(true);
    // Separates the two kinds of failure below: while false, the old data still stands and its
    // edits must be kept; once true, they must not be written.
    bool replaced = false;
    try {
        // The job captures its own copy of the bytes, so it does not depend on this coroutine's
        // frame while it runs.
        const QByteArray bytes = chosen->bytes;
        auto restoring = whileAlive(this, r->run([bytes](WorkspaceRepository& repo) {
            const RestoreOutcome outcome = restoreBackupBytes(repo, bytes);
            return std::make_pair(outcome.copyBeforeRestorePath, outcome.cleanedNames);
        }));
        const auto [copyPath, cleanedNames] = co_await std::move(restoring);
        replaced = true;
        const QString cleaned =
            cleanedNames == 0
                ? QString()
                : QStringLiteral("已清理 %1 个姓名中的控制字符或不可见字符。").arg(cleanedNames);
        // Where the data as it was before now lies: the clerk's way back.
        const QString keptCopy = copyPath.empty()
                                     ? QString()
                                     : QStringLiteral("恢复前的数据已另存为：%1")
                                           .arg(QDir::toNativeSeparators(toQString(copyPath)));
        // Whatever was still unsaved belongs to data that no longer exists.
        m_store.discardUnsavedEdits();
        // Saves are released only after the old edits are dropped; the other way round they could
        // be written into the restored data. The release precedes opening, so the navigator works
        // with saving enabled.
        m_store.holdSaves(false);
        auto opening = whileAlive(this, m_navigator.openAfterRestore());
        if (co_await std::move(opening)) {
            Q_EMIT restored();
            say(NotifyKind::Success,
                QStringLiteral("已从备份恢复：%1 个工作区。请核对单位与年度。")
                        .arg(m_navigator.workspaces().size()) +
                    cleaned + keptCopy,
                kRestoreNoticeMs);
        } else {
            Q_EMIT restoredWithoutUnits();
            say(NotifyKind::Success,
                QStringLiteral("已恢复备份（备份为空）。请创建单位后开始使用。") + cleaned +
                    keptCopy,
                kRestoreNoticeMs);
        }
    } catch (const OwnerGone&) {
        // No clean-up here, since the members used below went away with the object.
        throw;
    } catch (const BackupFormatError& e) {
        // Thrown with the old data intact, so the block after the handlers releases the saves.
        say(NotifyKind::Error,
            QStringLiteral("备份无效，未修改当前数据：%1").arg(QString::fromUtf8(e.what())));
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        // The wording promises unchanged data, so it must not be used once the replacement has
        // happened, even if opening the workspace then hits a full disk.
        if (!replaced && isDiskFullError(failure)) {
            // Everything a restore writes is one transaction (the copy kept before it comes
            // first): on a full disk none of it happened.
            qCWarning(lcBackupActions).noquote()
                << "restore failed on a full disk:" << QString::fromStdString(failureText(failure));
            say(NotifyKind::Error,
                QStringLiteral("恢复失败：磁盘已满，当前数据未作任何更改。请腾出磁盘空间后重试。"),
                kRestoreNoticeMs);
        } else {
            say(NotifyKind::Error,
                failureText(QStringLiteral("恢复失败："), failure, QStringLiteral("恢复失败")));
        }
    }
    if (!replaced) {
        // Nothing was replaced: the shown workspace and its unsaved edits are still current.
        m_store.holdSaves(false);
        // Not awaited: the signals below go out without waiting for this write.
        m_store.flushPersist(); // a failure reaches lastPersistError
    }
    Q_EMIT restoringChanged(false);
    Q_EMIT busyChanged(false);
}

} // namespace qv
