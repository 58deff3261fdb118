#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include "domain/schedule_cache.h"
#include "persistence/workspace_repository.h"
#include "ui/widgets/notifications.h"
#include "ui/widgets/while_alive.h"

namespace qv {

class AppStore;
class AsyncRepository;
class SettingsStore;

// A task cannot carry an exception_ptr as its value; this holds the one a write failed with.
struct FlushResult {
    std::exception_ptr failure; // none when everything was written
};

enum class OpenOutcome {
    Opened,
    Unavailable, // nothing to open (or it could not be read); the open workspace stays
    Stayed,      // the open workspace's edits could not be written, so it stays
};

// A workspace as read, with its schedules computed on the storage thread right after the
// read: installing it then computes nothing on the interface thread.
struct LoadedWorkspace {
    WorkspaceSnapshot snapshot;
    PrecomputedSchedules schedules;
    // The snapshot's employees in name order (positions), for the roster lists to take.
    std::vector<std::size_t> nameOrder;
};

// Moves the window between workspaces: every way of opening one (start-up, another unit,
// another year, a new year, a new unit, after a deletion or a restore) goes through here and
// ends in install(). Knows no widget; it reports through `notice` and `listChanged`.
//
// A flow that leaves the open workspace writes its edits first and stays when that fails.
class WorkspaceNavigator final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WorkspaceNavigator)
public:
    WorkspaceNavigator(AppStore& store, std::shared_ptr<SettingsStore> settings,
                       std::function<int()> currentYear, QObject* parent = nullptr);
    ~WorkspaceNavigator() override;

    // Every unit's workspaces as last read, by unit name and newest year first.
    const std::vector<WorkspaceSummary>& workspaces() const { return m_workspaces; }
    // The open unit's years, newest first.
    std::vector<int> currentUnitYears() const;
    // The remembered workspace when it is in the list, else the list's first. The list must
    // not be empty.
    std::string workspaceToOpen() const;

    QCoro::Task<> refreshList();
    // None when it cannot be loaded; `failure`, when given, then receives why.
    QCoro::Task<std::optional<LoadedWorkspace>> load(std::string workspaceId,
                                                     QString* failure = nullptr);
    // Writes pending edits; the write's failure, or none (its wording is also in the store's
    // lastPersistError).
    QCoro::Task<FlushResult> flush();
    // Writes pending edits before another workspace replaces the open one. On failure it
    // says "{refusal}：当前编辑尚未保存。{reason}" and returns false; the caller stays.
    QCoro::Task<bool> flushBeforeLeaving(QString refusal);
    // Shows the workspace (the first one at start-up, any later one as a switch), remembers
    // it for the next start, reads the list again when it does not name the workspace yet and
    // then says `notice` when it is not empty.
    QCoro::Task<> install(LoadedWorkspace loaded, QString notice = {},
                          NotifyKind kind = NotifyKind::Message, int durationMs = kNotifyDefaultMs);

    // The flows. Each returns whether another workspace is now open.
    QCoro::Task<bool> openWorkspace(std::string workspaceId, QString notice);
    QCoro::Task<bool> switchYear(int year);
    QCoro::Task<bool> createNextYear();
    QCoro::Task<bool> switchUnit(std::string unitId);
    // Opens a unit just created, in its start year.
    QCoro::Task<OpenOutcome> openCreatedUnit(std::string unitId, int startYear);
    // After a unit was deleted: when it was the open one, another unit (or a fresh workspace
    // of the first remaining unit) takes its place.
    QCoro::Task<> afterUnitDeleted(bool wasCurrent);
    QCoro::Task<> afterUnitRenamed(std::string unitId, std::string name);
    // After the data was replaced as a whole: the remembered workspace, else the first;
    // false when no workspace is left (the empty state is then installed).
    QCoro::Task<bool> openAfterRestore();

Q_SIGNALS:
    void notice(qv::NotifyKind kind, const QString& text, int durationMs);
    // The list of workspaces was read again.
    void listChanged();

private:
    std::shared_ptr<AsyncRepository> repo() const;
    void remember(const std::string& workspaceId);
    void say(NotifyKind kind, const QString& text, int durationMs = kNotifyDefaultMs);
    // Loads and installs; false (after saying `failure`) when the workspace cannot be loaded.
    QCoro::Task<bool> loadAndInstall(std::string workspaceId, QString notice, QString failure,
                                     NotifyKind kind = NotifyKind::Message);

    AppStore& m_store;
    std::shared_ptr<SettingsStore> m_settings;
    std::function<int()> m_currentYear;
    std::vector<WorkspaceSummary> m_workspaces;
};

} // namespace qv
