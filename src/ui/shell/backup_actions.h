#pragma once

#include <functional>

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include "ui/shell/platform_dialogs.h"
#include "ui/widgets/notifications.h"

namespace qv {

class AppStore;
class WorkspaceNavigator;

// The header's backup buttons: writing every unit to one file, and replacing all data with
// a file's. A restore holds every save from the question on until the restored workspace is
// open, so that a late write cannot bring the replaced unit back over it.
class BackupActions final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BackupActions)
public:
    // `dialogParent` carries the file dialogs and the question.
    BackupActions(AppStore& store, WorkspaceNavigator& navigator, PlatformDialogs dialogs,
                  std::function<QDateTime()> now, QWidget* dialogParent);

    QCoro::Task<> exportBackup();
    QCoro::Task<> restoreBackup();

Q_SIGNALS:
    void notice(qv::NotifyKind kind, const QString& text, int durationMs);
    // A backup is being written or read: the storage buttons wait.
    void busyChanged(bool busy);
    // The data is being replaced: nothing may edit or navigate.
    void restoringChanged(bool restoring);
    // The restored file held no unit: the clerk must create one.
    void restoredWithoutUnits();
    // A restore replaced the data and opened a workspace.
    void restored();

private:
    void say(NotifyKind kind, const QString& text, int durationMs = kNotifyDefaultMs);

    AppStore& m_store;
    WorkspaceNavigator& m_navigator;
    PlatformDialogs m_dialogs;
    std::function<QDateTime()> m_now;
    QPointer<QWidget> m_dialogParent;
};

} // namespace qv
