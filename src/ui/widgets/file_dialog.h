#pragma once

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

} // namespace qv
