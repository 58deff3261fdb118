#pragma once

#include "domain/workspace.h"
#include "persistence/dirty_tracker.h"
#include "persistence/workspace_repository.h"

#include <QFuture>
#include <QLoggingCategory>
#include <QObject>
#include <QPromise>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>

Q_DECLARE_LOGGING_CATEGORY(lcSave)

namespace qv {

class AsyncRepository;

// How the pipeline sees the application store. It reads the store only while taking a
// capture on the interface thread; pointers it receives are used before the call returns.
class SaveSource {
public:
    virtual ~SaveSource() = default;

    virtual const Organization* currentOrganization() const = 0;
    virtual const Workspace* currentWorkspace() const = 0;
    // nullptr when the id is not in the roster.
    virtual const Employee* employeeForSave(const std::string& id) const = 0;
    // nullptr when the employee has no month list (it is then saved as an empty year).
    virtual const YearRecords* monthlyRecordsForSave(const std::string& id) const = 0;
    // none when the employee has no bonus (saved as 0).
    virtual std::optional<double> bonusForSave(const std::string& id) const = 0;
    virtual const BoardLayout& boardLayoutForSave() const = 0;
    // The workspace's payees and payments as a whole (never edited in place, so the save
    // may hold it on the storage thread); null when the source keeps none.
    virtual std::shared_ptr<const PayeeBook> payeesForSave() const { return nullptr; }
    // Every employee id in roster order; empty when the source keeps no order.
    virtual std::vector<std::string> rosterOrderForSave() const { return {}; }
    virtual std::shared_ptr<AsyncRepository> repositoryForSave() const = 0;
    virtual bool hasPersistError() const = 0;
    virtual void setPersistError(std::optional<std::string> text) = 0;
};

// What one save writes (copies of exactly the changed parts, taken on the interface
// thread when the save starts) and the marks it clears when the write succeeds.
struct SaveCapture {
    IncrementalSave changes;
    WrittenMarks marks;
    // Edits of a workspace that is being replaced: written only while that workspace still
    // exists, so that edits of a just-deleted unit never bring it back.
    bool onlyIfWorkspaceExists = false;
};

// The incremental save pipeline: the dirty tracker, the two debounce timers and the save
// queue. Captures and bookkeeping run on the interface thread; each write runs on the
// storage thread through the repository facade, one at a time, in the order requested.
// A failed write leaves every mark in place for the next save and never blocks later ones.
class SavePipeline final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SavePipeline)
public:
    static constexpr std::chrono::milliseconds kDataDelay{500};
    static constexpr std::chrono::milliseconds kLayoutDelay{400};

    explicit SavePipeline(SaveSource& source, QObject* parent = nullptr);
    ~SavePipeline() override;

    DirtyTracker& tracker() noexcept { return m_tracker; }
    const DirtyTracker& tracker() const noexcept { return m_tracker; }

    // Restarts the 500 ms data timer; when it fires, persistNow runs ("persist failed" is
    // logged on failure).
    void scheduleSave();
    // Marks the layout dirty and restarts the 400 ms layout timer ("layout persist failed").
    void scheduleLayoutSave();

    // With a repository, unit and year: queues one save and completes when it has run,
    // failing with the write's exception. Otherwise completes at once without writing.
    QFuture<void> persistNow();
    // Cancels both timers, then persistNow. When it succeeds, everything marked before the
    // call has been written: its save runs after all earlier ones and captures at its start.
    QFuture<void> flushSaves();

    // Called just before the store replaces the open workspace: edits marked since the
    // latest flushSaves call (ones that arrived while the caller was loading the next
    // workspace) are captured now and queued for writing, provided that workspace is not
    // the one being installed and still exists when the write runs. Returns whether a save
    // was queued. The tracker is not touched; the caller resets it next.
    bool saveLateEditsBeforeReplacing(const std::string& nextWorkspaceId);

    // While held, nothing is written: marks still collect, the timers stay stopped and every
    // save request fails at once with "正在恢复备份，暂不保存". Used while a restore replaces
    // the data underneath, when a write of the old workspace would bring it back.
    void setHeld(bool held);
    bool isHeld() const noexcept { return m_held; }

    // Builds the capture of the current store and tracker; none when there is nothing to
    // save (no unit or year open, no marks).
    std::optional<SaveCapture> captureSaveSnapshot() const;

    // Number of saves ever queued, and whether one is running now. Reports only.
    std::int64_t generation() const noexcept { return m_generation; }
    bool isBusy() const noexcept { return m_running; }
    bool isDataTimerPending() const { return m_dataTimer.isActive(); }
    bool isLayoutTimerPending() const { return m_layoutTimer.isActive(); }

Q_SIGNALS:
    // After every save that reached the repository (succeeded or not).
    void writeFinished(bool succeeded);

private:
    struct Job {
        std::shared_ptr<QPromise<void>> promise;
        std::optional<SaveCapture> preset;
    };

    QFuture<void> enqueue(std::optional<SaveCapture> preset);
    void pump();
    // Starts the job's write; false when it completed at once without writing.
    bool start(Job& job);
    void finishWrite(Job job, const WrittenMarks& marks, const QFuture<void>& write);
    void logWhenFailed(const QFuture<void>& future, const char* line);

    SaveSource& m_source;
    DirtyTracker m_tracker;
    QTimer m_dataTimer;
    QTimer m_layoutTimer;
    std::deque<Job> m_queue;
    bool m_running = false;
    bool m_held = false;
    std::int64_t m_generation = 0;
    // Where the latest flushSaves found the tracker; later marks count as late edits.
    std::int64_t m_flushEpoch = 0;
    std::int64_t m_flushLayoutGeneration = 0;
    std::int64_t m_flushResets = -1;
};

} // namespace qv
