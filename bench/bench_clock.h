// The wall clock of the window benchmarks.
#pragma once

#include <chrono>

namespace quillon::bench {

using Clock = std::chrono::steady_clock;

/// Seconds from `start` to now.
inline double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace quillon::bench
