#pragma once

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace qv {

class WorkspaceRepository;

// The one thread on which every SqlClient and repository call runs. Jobs run one at a
// time in the order they were queued, so a transaction (with its busy retries) is one job
// and nothing can slip in between its statements. Callers get a QFuture and never block.
// Jobs must not own the StorageThread itself: its destructor waits for the queue and would
// wait for itself if the last owner went away inside a job.
class StorageThread {
public:
    StorageThread();
    // Waits for the queued jobs: a save already handed over is finished, not dropped.
    ~StorageThread();
    StorageThread(const StorageThread&) = delete;
    StorageThread& operator=(const StorageThread&) = delete;

    // Queues `job`; the future carries its result, or the exception it threw.
    template <class Job> auto run(Job&& job) -> QFuture<std::invoke_result_t<std::decay_t<Job>&>> {
        using Result = std::invoke_result_t<std::decay_t<Job>&>;
        auto promise = std::make_shared<QPromise<Result>>();
        QFuture<Result> future = promise->future();
        promise->start();
        m_pool.start([promise, job = std::forward<Job>(job)]() mutable {
            try {
                if constexpr (std::is_void_v<Result>)
                    job();
                else
                    promise->addResult(job());
            } catch (...) {
                promise->setException(std::current_exception());
            }
            promise->finish();
        });
        return future;
    }

    // Blocks until every queued job has run. For shutdown and tests, never the UI thread.
    void waitForIdle();
    // The same for at most `limitMs`; false when jobs are still running or queued then.
    bool waitForIdle(int limitMs);

private:
    QThreadPool m_pool;
};

// A repository that lives on the storage thread. The interface holds one of these and
// awaits what `run` returns; the repository itself stays plain synchronous code. Open the
// repository itself with thread.run(factory) so that its connection is made on the thread
// that will use it, then wrap it here.
class AsyncRepository {
public:
    AsyncRepository(std::shared_ptr<StorageThread> thread,
                    std::shared_ptr<WorkspaceRepository> repository);

    // Runs job(repository) on the storage thread.
    template <class Job>
    auto run(Job&& job) -> QFuture<std::invoke_result_t<std::decay_t<Job>&, WorkspaceRepository&>> {
        return m_thread->run([repository = m_repository, job = std::forward<Job>(job)]() mutable {
            return job(*repository);
        });
    }

    StorageThread& thread() const noexcept { return *m_thread; }

    // For quitting: called on the interface thread, it stops the storage work within a
    // fraction of a second even while a save waits for another program's lock (which could
    // otherwise keep the process alive for a minute): no more busy retries, the running
    // statement stopped, its transaction rolled back, the database closed. Jobs still queued
    // then fail at once, so the storage thread goes idle and the process can end. Unsaved
    // edits stay unsaved; flush first when there is time to. Nothing can be stored after it.
    void abortAndClose();

private:
    std::shared_ptr<StorageThread> m_thread;
    std::shared_ptr<WorkspaceRepository> m_repository;
};

} // namespace qv
