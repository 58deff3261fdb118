#include "domain/parallel_ranges.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace qv {

void runInRanges(std::size_t count, std::size_t perThread,
                 const std::function<void(std::size_t, std::size_t)>& run) {
    const std::size_t cores = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 4);
    const std::size_t threads =
        std::clamp<std::size_t>(count / std::max<std::size_t>(perThread, 1), 1, cores);
    if (threads == 1) {
        run(0, count);
        return;
    }
    // Small pieces taken in turn: on a busy machine a helper may start late or not at all
    // before the work is done, and the caller then does its share instead of waiting.
    const std::size_t piece = std::max<std::size_t>(count / (threads * 8), 1);
    std::atomic<std::size_t> next{0};
    std::mutex failureMutex;
    std::exception_ptr failure;
    const auto work = [&] {
        for (;;) {
            const std::size_t from = next.fetch_add(piece);
            if (from >= count)
                return;
            try {
                run(from, std::min(count, from + piece));
            } catch (...) {
                std::lock_guard lock(failureMutex);
                if (!failure)
                    failure = std::current_exception();
            }
        }
    };
    std::vector<std::thread> helpers;
    for (std::size_t t = 1; t < threads; ++t)
        helpers.emplace_back(work);
    work();
    for (std::thread& helper : helpers)
        helper.join();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace qv
