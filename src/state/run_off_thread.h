#pragma once

#include <QFuture>
#include <QPromise>
#include <QThreadPool>

#include <memory>
#include <type_traits>
#include <utility>

namespace qv {

// Runs work() on the global thread pool; QCoro resumes the awaiting coroutine on the
// interface thread. For the file work of imports, exports and reports, which must not hold
// the window while it reads or writes.
template <class Work> QFuture<std::invoke_result_t<Work&>> runOffThread(Work work) {
    using Result = std::invoke_result_t<Work&>;
    auto promise = std::make_shared<QPromise<Result>>();
    QFuture<Result> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, work = std::move(work)]() mutable {
        promise->addResult(work());
        promise->finish();
    });
    return future;
}

} // namespace qv
