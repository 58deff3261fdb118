#pragma once

#include <cstddef>
#include <functional>

namespace qv {

// Runs `run(from, to)` over [0, count) cut into consecutive ranges, shared among up to four
// threads (one per `perThread` items), the caller's thread among them; with fewer than two
// threads' worth of items it runs everything on the caller's thread. Returns when all ranges
// are done and rethrows the first failure. The ranges must not touch each other's items.
void runInRanges(std::size_t count, std::size_t perThread,
                 const std::function<void(std::size_t, std::size_t)>& run);

} // namespace qv
