#include "domain/parallel_ranges.h"

#include <algorithm>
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
    std::mutex failureMutex;
    std::exception_ptr failure;
    const auto guarded = [&](std::size_t from, std::size_t to) {
        try {
            run(from, to);
        } catch (...) {
            std::lock_guard lock(failureMutex);
            if (!failure)
                failure = std::current_exception();
        }
    };
    std::vector<std::thread> helpers;
    const std::size_t step = (count + threads - 1) / threads;
    for (std::size_t t = 1; t < threads; ++t)
        helpers.emplace_back(guarded, t * step, std::min(count, (t + 1) * step));
    guarded(0, std::min(count, step));
    for (std::thread& helper : helpers)
        helper.join();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace qv
