/*
 * Asks the user yes/no questions and moves backups between memory and disk through the platform's
 * dialogs. A PlatformDialogs value carries the dialogs as functions, and the two backup coroutines
 * reach the screen through it alone, so a substitute can answer in their place. Each awaits a
 * choice, returns none when there is no path, then does its file work directly. Failures leave as
 * std::runtime_error holding the reason, which reaches whoever awaits the task.
 */
#include "ui/shell/platform_dialogs.h"

#include <cstdint>
#include <stdexcept>
#include <string>

#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

#include <QCoroSignal>

#include "exchange/input_limits.h"
#include "host/whole_file.h"
#include "ui/shell/shell_logic.h"
#include "ui/widgets/file_dialog.h"

namespace qv {

namespace {

QStringList backupFilters(bool withAllFiles) {
    QStringList filters{QStringLiteral("Quorvane 备份 (*.quorvane-backup *.json)")};
    if (withAllFiles)
        filters << QStringLiteral("所有文件 (*)");
    return filters;
}

} // namespace

QMessageBox* makeOkCancelBox(QWidget* parent, const QString& title, const QString& text) {
    auto* box = new QMessageBox(QMessageBox::Question, title, text,
                                QMessageBox::Ok | QMessageBox::Cancel, parent);
    // Named here rather than left to Qt's translation, which a platform may lack.
    box->button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    box->button(QMessageBox::Cancel)->setText(QStringLiteral("取消"));
    // Enter pressed without looking then answers Cancel, the choice that changes nothing.
    box->setDefaultButton(QMessageBox::Cancel);
    return box;
}

QMessageBox* makeStartRefusalBox(const QString& failure) {
    // The failure is recognised by its exact text, so this literal must match the one the sender
    // uses. A different text falls through to the general warning, with the failure as its %1.
    const bool running = failure == QStringLiteral("另一个 Quorvane 实例已在运行");
    const QString text = running ? QStringLiteral("Quorvane 已在运行。\n请切换到已打开的 Quorvane "
                                                  "窗口；同一时间只能打开一个，以免两份程序同时"
                                                  "写入同一个数据文件。")
                                 : QStringLiteral("Quorvane 无法启动：%1").arg(failure);
    // The box has no parent, so the caller has to delete it.
    auto* box = new QMessageBox(running ? QMessageBox::Information : QMessageBox::Warning,
                                QStringLiteral("Quorvane"), text, QMessageBox::Ok);
    box->button(QMessageBox::Ok)->setText(QStringLiteral("确定"));
    return box;
}

PlatformDialogs nativePlatformDialogs() {
    PlatformDialogs d;
    d.files = nativeFileDialogs();
    d.askOkCancel = [](QWidget* parent, QString title, QString text) -> QCoro::Task<bool> {
        QMessageBox* box = makeOkCancelBox(parent, title, text);
        // The box is a child of parent and may be deleted with it during the wait. The guard turns
        // null then, and the answer counts as a refusal.
        QPointer<QMessageBox> guard(box);
        box->open();
        co_await qCoro(box, &QMessageBox::finished);
        if (!guard)
            co_return false;
        const bool ok = box->clickedButton() == box->button(QMessageBox::Ok);
        // Deletion waits for the event loop, because the box may still be emitting finished when
        // this resumes.
        box->deleteLater();
        co_return ok;
    };
    return d;
}

QCoro::Task<std::optional<QString>> saveBackupFile(const PlatformDialogs& dialogs, QWidget* parent,
                                                   QByteArray bytes, QString proposedName) {
    // Kept in locals: GCC 12 may destroy temporaries of a co_await expression twice.
    const QString title = QStringLiteral("导出 Quorvane 备份");
    const QStringList filters = backupFilters(false);
    auto asking = dialogs.files.saveFile(parent, title, proposedName, filters, QString());
    const auto chosen = co_await std::move(asking);
    if (!chosen || chosen->isEmpty())
        co_return std::nullopt;
    // The adjusted path is both written and returned, so callers should show the result and not
    // the name picked.
    const QString path = backupSavePath(*chosen);
    // A backup holds every salary.
    if (const auto failure = writeWholeFile(path, bytes, FilePrivacy::OwnerOnly))
        throw std::runtime_error(failure->toStdString());
    co_return path;
}

QCoro::Task<std::optional<ChosenBackup>> chooseBackupFile(const PlatformDialogs& dialogs,
                                                          QWidget* parent) {
    const QString title = QStringLiteral("选择 Quorvane 备份文件");
    const QStringList filters = backupFilters(true);
    auto asking = dialogs.files.openFile(parent, title, filters, QString());
    const auto chosen = co_await std::move(asking);
    if (!chosen || chosen->isEmpty())
        co_return std::nullopt;
    QFile file(*chosen);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(file.errorString().toStdString());
    // Read whole, so first measured: a backup of the largest unit is a fraction of this.
    if (static_cast<std::uint64_t>(file.size()) > limits::kMaxWholeFileBytes)
        throw std::runtime_error("备份文件过大（超过 " +
                                 std::to_string(limits::kMaxWholeFileBytes >> 20) +
                                 " MB），不是 Quorvane 备份");
    ChosenBackup backup{QFileInfo(*chosen).fileName(), file.readAll()};
    // readAll has no way to report an error and may return part of the file, so the error state is
    // checked before the bytes are handed on.
    if (file.error() != QFileDevice::NoError)
        throw std::runtime_error(file.errorString().toStdString());
    co_return backup;
}

} // namespace qv
