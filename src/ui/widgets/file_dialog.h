#pragma once

#include <functional>
#include <optional>

#include <QString>
#include <QStringList>

#include <QCoroTask>

class QWidget;

namespace qv {

// The platform's file dialogs, opened without a nested event loop. Each completes with the
// chosen path, or none when it is cancelled or its parent goes away meanwhile.

// `defaultSuffix` (without the dot) is added to a name typed without one; empty: none.
QCoro::Task<std::optional<QString>> askSaveFileName(QWidget* parent, QString title,
                                                    QString proposedName, QStringList filters,
                                                    QString defaultSuffix = {});
// `startFolder`: where the dialog opens; empty: where the platform chooses.
QCoro::Task<std::optional<QString>> askOpenFileName(QWidget* parent, QString title,
                                                    QStringList filters, QString startFolder = {});
// An existing folder, starting in `startFolder`; none when cancelled.
QCoro::Task<std::optional<QString>> askFolder(QWidget* parent, QString title,
                                              QString startFolder = {});
// One of items, chosen from a list (the first preselected); none when cancelled.
QCoro::Task<std::optional<QString>> askChoice(QWidget* parent, QString title, QString label,
                                              QStringList items);

// The file dialogs every flow asks through, as functions, so that tests answer them in
// place of the platform's. Each completes when the user has answered, without a nested
// event loop; none means cancelled.
struct FileDialogs {
    // parent, title, proposed path or file name, name filters, suffix added to a name typed
    // without one (empty: none) → chosen path.
    std::function<QCoro::Task<std::optional<QString>>(
        QWidget* parent, QString title, QString proposed, QStringList filters, QString suffix)>
        saveFile;
    // parent, title, name filters, folder to start in (empty: the platform's choice) →
    // chosen path of an existing file.
    std::function<QCoro::Task<std::optional<QString>>(QWidget* parent, QString title,
                                                      QStringList filters, QString startFolder)>
        openFile;
    // parent, title, label, items → the item chosen. Unset: the first is taken unasked.
    std::function<QCoro::Task<std::optional<QString>>(QWidget* parent, QString title, QString label,
                                                      QStringList items)>
        choose;
};

// The platform's: the functions above.
FileDialogs nativeFileDialogs();

} // namespace qv
