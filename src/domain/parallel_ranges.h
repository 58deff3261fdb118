#pragma once

#include <cstddef>
#include <functional>

namespace qv {

// Runs `run(from, to)` over [0, count) cut into up to four consecutive ranges, one per
// thread, the caller's thread taking the first; with fewer than two ranges' worth of
// `perThread` items it runs everything on the caller's thread. Returns when all ranges are
// done and rethrows the first failure. The ranges must not touch each other's items.
void runInRanges(std::size_t count, std::size_t perThread,
                 const std::function<void(std::size_t, std::size_t)>& run);

} // namespace qv
