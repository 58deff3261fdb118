#pragma once

#include <functional>
#include <optional>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include "ui/widgets/file_dialog.h"

class QMessageBox;
class QWidget;

namespace qv {

// The platform's file and question dialogs, reached through functions so that tests can
// answer them. Each opens without a nested event loop and completes when the user answers.
struct PlatformDialogs {
    // The same file dialogs as every other flow's.
    FileDialogs files;
    // The standard OK/Cancel question box → true for OK.
    std::function<QCoro::Task<bool>(QWidget* parent, QString title, QString text)> askOkCancel;
};

PlatformDialogs nativePlatformDialogs();

// The OK/Cancel question box, its buttons reading 确定 and 取消 on every platform.
QMessageBox* makeOkCancelBox(QWidget* parent, const QString& title, const QString& text);
// What a copy that cannot start shows, so that a double click that seems to do nothing
// says why (another copy is running, or the lock could not be taken).
QMessageBox* makeStartRefusalBox(const QString& failure);

struct ChosenBackup {
    QString fileName; // without the folder, for the confirmation text
    QByteArray bytes;
};

// Asks where to write the backup and writes it (atomically: a failed write leaves no half
// file). Returns the path written, none when cancelled; throws with the reason on failure.
QCoro::Task<std::optional<QString>> saveBackupFile(const PlatformDialogs& dialogs, QWidget* parent,
                                                   QByteArray bytes, QString proposedName);
// Lets the user pick a backup file and reads it whole. None when cancelled; throws with the
// reason when it cannot be read.
QCoro::Task<std::optional<ChosenBackup>> chooseBackupFile(const PlatformDialogs& dialogs,
                                                          QWidget* parent);

} // namespace qv
