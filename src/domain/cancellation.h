#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace qv {

// Thrown by long work (reading a file, building a report) that found itself cancelled
// between two of its steps. Whoever started the work catches it and says so, or nothing
// when the program is ending.
class Cancelled : public std::runtime_error {
public:
    Cancelled() : std::runtime_error("已取消") {}
};

// What long work checks between its steps, from whatever thread it runs on. Cheap to copy
// and to check; a default token is never cancelled.
class CancelToken {
public:
    CancelToken() = default;

    bool isCancelled() const noexcept { return m_flag && m_flag->load(std::memory_order_relaxed); }
    void throwIfCancelled() const {
        if (isCancelled())
            throw Cancelled();
    }

private:
    friend class CancelSource;
    explicit CancelToken(std::shared_ptr<const std::atomic<bool>> flag) : m_flag(std::move(flag)) {}

    std::shared_ptr<const std::atomic<bool>> m_flag;
};

// The side that may cancel: the flow that started the work (its 取消 button) keeps it and
// hands the work a token.
class CancelSource {
public:
    CancelSource() : m_flag(std::make_shared<std::atomic<bool>>(false)) {}

    CancelToken token() const { return CancelToken(m_flag); }
    void cancel() const noexcept { m_flag->store(true); }
    bool isCancelled() const noexcept { return m_flag->load(); }

private:
    friend class CancelRegistry;

    std::shared_ptr<std::atomic<bool>> m_flag;
};

// Every long piece of work running now, so that quitting can stop them all: a quit must not
// wait minutes for a large import that nobody will see the end of. A flow takes its source
// from begin(); once the work and the flow let go of it, it drops out by itself. After
// close (the program is ending) whatever begins starts cancelled. Safe from any thread.
class CancelRegistry {
public:
    CancelSource begin() {
        CancelSource source;
        std::lock_guard lock(m_mutex);
        if (m_ending)
            source.cancel();
        std::erase_if(m_running, [](const auto& flag) { return flag.expired(); });
        m_running.push_back(source.m_flag);
        return source;
    }

    // Cancels what runs now; what begins later runs.
    void cancelAll() {
        std::lock_guard lock(m_mutex);
        for (const auto& running : m_running)
            if (const auto flag = running.lock())
                flag->store(true);
        m_running.clear();
    }

    // Cancels what runs now and whatever begins later.
    void close() {
        {
            std::lock_guard lock(m_mutex);
            m_ending = true;
        }
        cancelAll();
    }

private:
    std::mutex m_mutex;
    std::vector<std::weak_ptr<std::atomic<bool>>> m_running;
    bool m_ending = false;
};

} // namespace qv
