#include "persistence/save_pipeline.h"

#include "persistence/sql_client.h"
#include "persistence/storage_thread.h"

#include <QFutureWatcher>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>

Q_LOGGING_CATEGORY(lcSave, "quorvane.persist")

namespace qv {

namespace {

// What a marked change of the payees writes: the source's book, or none at all.
std::shared_ptr<const PayeeBook> payeesOf(const SaveSource& source) {
    if (auto book = source.payeesForSave())
        return book;
    return std::make_shared<const PayeeBook>();
}

void logFailure(const char* line, const std::exception_ptr& failure) {
    const std::string text = failureText(failure);
    qCWarning(lcSave).noquote() << line << QString::fromStdString(text);
}

// The write itself, on the storage thread. It owns its copy of the capture.
void writeCapture(WorkspaceRepository& repository, const SaveCapture& capture) {
    const IncrementalSave& changes = capture.changes;
    if (!capture.onlyIfWorkspaceExists) {
        repository.saveIncremental(changes);
        return;
    }
    repository.client().withTransaction([&repository, &changes] {
        const auto workspaces = repository.listWorkspaces();
        const bool exists =
            std::any_of(workspaces.begin(), workspaces.end(),
                        [&changes](const auto& w) { return w.id == changes.workspace.id; });
        if (!exists)
            return;
        for (const std::string& id : changes.removedIds)
            repository.deleteEmployee(id);
        for (const Employee& employee : changes.dirtyEmployees) {
            repository.saveEmployee(employee);
            const auto records = changes.monthlyRecords.find(employee.id);
            repository.saveMonthly(employee.id, records != changes.monthlyRecords.end()
                                                    ? records->second
                                                    : emptyYear());
            const auto bonus = changes.bonusRecords.find(employee.id);
            repository.saveBonus(employee.id,
                                 bonus != changes.bonusRecords.end() ? bonus->second : 0.0);
        }
        if (changes.boardLayout)
            repository.saveLayout(changes.workspace.id, *changes.boardLayout);
        if (changes.payees)
            repository.savePayees(changes.workspace.id, *changes.payees);
    });
}

} // namespace

SavePipeline::SavePipeline(SaveSource& source, QObject* parent)
    : QObject(parent), m_source(source) {
    // Precise timers: the layout delay is only 100 ms shorter than the data delay, and a
    // layout change followed by an edit must be saved together by the layout timer.
    for (QTimer* timer : {&m_dataTimer, &m_layoutTimer}) {
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
    }
    m_dataTimer.setInterval(kDataDelay);
    m_layoutTimer.setInterval(kLayoutDelay);
    connect(&m_dataTimer, &QTimer::timeout, this,
            [this] { logWhenFailed(persistNow(), "persist failed:"); });
    connect(&m_layoutTimer, &QTimer::timeout, this,
            [this] { logWhenFailed(persistNow(), "layout persist failed:"); });
}

SavePipeline::~SavePipeline() = default;

void SavePipeline::scheduleSave() {
    if (!m_held)
        m_dataTimer.start();
}

void SavePipeline::scheduleLayoutSave() {
    m_tracker.markLayout();
    if (!m_held)
        m_layoutTimer.start();
}

void SavePipeline::setHeld(bool held) {
    m_held = held;
    if (held) {
        m_dataTimer.stop();
        m_layoutTimer.stop();
    }
}

QFuture<void> SavePipeline::persistNow() {
    if (m_held) {
        QPromise<void> refused;
        refused.start();
        refused.setException(std::make_exception_ptr(std::runtime_error("正在恢复备份，暂不保存")));
        refused.finish();
        return refused.future();
    }
    if (!m_source.repositoryForSave() || m_source.currentOrganization() == nullptr ||
        m_source.currentWorkspace() == nullptr)
        return QtFuture::makeReadyFuture();
    return enqueue(std::nullopt);
}

QFuture<void> SavePipeline::flushSaves() {
    m_dataTimer.stop();
    m_layoutTimer.stop();
    m_flushEpoch = m_tracker.getDataEpoch();
    m_flushLayoutGeneration = m_tracker.getLayoutGeneration();
    m_flushResets = m_tracker.getResetCount();
    return persistNow();
}

bool SavePipeline::saveLateEditsBeforeReplacing(const std::string& nextWorkspaceId) {
    if (m_held)
        return false;
    const Organization* organization = m_source.currentOrganization();
    const Workspace* workspace = m_source.currentWorkspace();
    if (!m_tracker.hasMarks() || organization == nullptr || workspace == nullptr ||
        workspace->id == nextWorkspaceId || !m_source.repositoryForSave())
        return false;
    // Without a flush since the open workspace was installed, every mark is a late one.
    const bool flushedHere = m_flushResets == m_tracker.getResetCount();
    WrittenMarks marks = m_tracker.captureMarksSince(flushedHere ? m_flushEpoch : 0,
                                                     flushedHere ? m_flushLayoutGeneration : 0);
    auto capture = captureSaveSnapshot();
    if (!capture)
        return false;
    // Keep only what was marked late; the rest was offered to the flush and, if that
    // failed, has already been reported.
    SaveCapture late;
    late.onlyIfWorkspaceExists = true;
    late.changes.organization = capture->changes.organization;
    late.changes.workspace = capture->changes.workspace;
    for (Employee& employee : capture->changes.dirtyEmployees) {
        if (!marks.lastMarkAtCapture.contains(employee.id))
            continue;
        if (auto r = capture->changes.monthlyRecords.find(employee.id);
            r != capture->changes.monthlyRecords.end())
            late.changes.monthlyRecords.emplace(employee.id, std::move(r->second));
        if (auto b = capture->changes.bonusRecords.find(employee.id);
            b != capture->changes.bonusRecords.end())
            late.changes.bonusRecords.emplace(employee.id, b->second);
        late.changes.dirtyEmployees.push_back(std::move(employee));
    }
    late.changes.removedIds = marks.removedIds;
    if (!late.changes.dirtyEmployees.empty())
        late.changes.rosterOrder = m_source.rosterOrderForSave();
    if (marks.layout)
        late.changes.boardLayout = m_source.boardLayoutForSave();
    if (marks.payees)
        late.changes.payees = payeesOf(m_source);
    if (late.changes.dirtyEmployees.empty() && late.changes.removedIds.empty() &&
        !late.changes.boardLayout && !late.changes.payees)
        return false;
    late.marks = std::move(marks);
    // Not awaited: a failure is logged by the job and shown through the save error.
    enqueue(std::move(late));
    return true;
}

std::optional<SaveCapture> SavePipeline::captureSaveSnapshot() const {
    const Organization* organization = m_source.currentOrganization();
    const Workspace* workspace = m_source.currentWorkspace();
    if (organization == nullptr || workspace == nullptr || !m_tracker.hasMarks())
        return std::nullopt;
    SaveCapture capture;
    capture.marks = m_tracker.captureMarks();
    IncrementalSave& changes = capture.changes;
    changes.organization = *organization;
    changes.workspace = *workspace;
    changes.dirtyEmployees.reserve(capture.marks.dirtyIds.size());
    for (const std::string& id : capture.marks.dirtyIds) {
        // An id that left the roster since it was marked has nothing left to write; its
        // removal mark deletes its rows.
        const Employee* employee = m_source.employeeForSave(id);
        if (employee == nullptr)
            continue;
        changes.dirtyEmployees.push_back(*employee);
        const YearRecords* records = m_source.monthlyRecordsForSave(id);
        changes.monthlyRecords.emplace(id, records != nullptr ? *records : emptyYear());
        changes.bonusRecords.emplace(id, m_source.bonusForSave(id).value_or(0.0));
    }
    changes.removedIds = capture.marks.removedIds;
    if (!changes.dirtyEmployees.empty())
        changes.rosterOrder = m_source.rosterOrderForSave();
    if (capture.marks.layout)
        changes.boardLayout = m_source.boardLayoutForSave();
    if (capture.marks.payees)
        changes.payees = payeesOf(m_source);
    return capture;
}

QFuture<void> SavePipeline::enqueue(std::optional<SaveCapture> preset) {
    ++m_generation;
    auto promise = std::make_shared<QPromise<void>>();
    QFuture<void> future = promise->future();
    promise->start();
    m_queue.push_back(Job{std::move(promise), std::move(preset)});
    pump();
    return future;
}

void SavePipeline::pump() {
    while (!m_running && !m_queue.empty()) {
        Job job = std::move(m_queue.front());
        m_queue.pop_front();
        if (start(job))
            return;
        job.promise->finish();
    }
}

bool SavePipeline::start(Job& job) {
    // The capture is taken now, when the job starts, not when it was queued: a job that
    // waited behind another one writes everything marked up to this moment.
    std::optional<SaveCapture> capture = job.preset ? std::move(job.preset) : captureSaveSnapshot();
    if (!capture)
        return false;
    const std::shared_ptr<AsyncRepository> repository = m_source.repositoryForSave();
    if (!repository)
        return false;

    WrittenMarks marks = capture->marks;
    QFuture<void> write = repository->run(
        [capture = std::move(*capture)](WorkspaceRepository& r) { writeCapture(r, capture); });
    m_running = true;
    auto* watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcherBase::finished, this,
            [this, watcher, job = std::move(job), marks = std::move(marks)]() mutable {
                watcher->deleteLater();
                finishWrite(std::move(job), marks, watcher->future());
            });
    watcher->setFuture(write);
    return true;
}

void SavePipeline::finishWrite(Job job, const WrittenMarks& marks, const QFuture<void>& write) {
    std::exception_ptr failure;
    try {
        QFuture<void> finished = write;
        finished.waitForFinished(); // already finished: only rethrows the write's failure
    } catch (...) {
        failure = std::current_exception();
    }
    m_running = false;
    if (failure) {
        // Every mark stays, so the next save writes the same data again.
        m_source.setPersistError(describeSaveError(failure));
        logFailure("persistNow failed:", failure);
        job.promise->setException(failure);
    } else {
        m_tracker.clearAfterWrite(marks);
        if (m_source.hasPersistError())
            m_source.setPersistError(std::nullopt);
    }
    job.promise->finish();
    Q_EMIT writeFinished(!failure);
    pump();
}

void SavePipeline::logWhenFailed(const QFuture<void>& future, const char* line) {
    auto* watcher = new QFutureWatcher<void>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [watcher, line] {
        watcher->deleteLater();
        try {
            QFuture<void> finished = watcher->future();
            finished.waitForFinished();
        } catch (...) {
            logFailure(line, std::current_exception());
        }
    });
    watcher->setFuture(future);
}

} // namespace qv
