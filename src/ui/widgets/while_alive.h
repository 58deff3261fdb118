#pragma once

#include <type_traits>
#include <utility>

#include <QFuture>
#include <QObject>
#include <QPointer>

#include <QCoroFuture>
#include <QCoroTask>

#include "ui/widgets/flow.h" // OwnerGone

namespace qv {

// Awaits `task` and throws OwnerGone when `owner` died meanwhile: the one place where a
// flow checks that its owner still lives. Keep the result in a named local and co_await
// that (GCC 12 may destroy temporaries of a co_await expression twice).
template <class T> QCoro::Task<T> whileAlive(QPointer<QObject> owner, QCoro::Task<T> task) {
    if constexpr (std::is_void_v<T>) {
        co_await std::move(task);
        if (!owner)
            throw OwnerGone{};
    } else {
        T result = co_await std::move(task);
        if (!owner)
            throw OwnerGone{};
        co_return result;
    }
}
template <class T> QCoro::Task<T> whileAlive(QPointer<QObject> owner, QFuture<T> future) {
    if constexpr (std::is_void_v<T>) {
        co_await future;
        if (!owner)
            throw OwnerGone{};
    } else {
        T result = co_await future;
        if (!owner)
            throw OwnerGone{};
        co_return result;
    }
}

} // namespace qv
