// Allocations that fail on demand, for tests that show a path needs no memory or survives the
// lack of it: the program that links failing_allocation.cpp gets its own malloc, calloc, realloc,
// aligned_alloc and operator new, which count the allocations of every thread and, once armed,
// fail every one from a chosen one on.
#pragma once

namespace quillon::testing {

/// From now on, the allocation numbered `first` (0 the next one) and every one after it fail,
/// as when memory has run out for good, until StopFailingAllocations().
void FailAllocationsFrom(long first) noexcept;
/// Counts the allocations from now on and fails none.
void CountAllocations() noexcept;
/// Lets every allocation succeed again; returns how many were asked for since the last
/// FailAllocationsFrom() or CountAllocations(), failed or not.
long StopFailingAllocations() noexcept;

/// Fails allocations from `first` on for as long as it lives.
class FailingAllocations {
public:
    explicit FailingAllocations(long first) noexcept { FailAllocationsFrom(first); }
    ~FailingAllocations() { StopFailingAllocations(); }
    FailingAllocations(const FailingAllocations&) = delete;
    FailingAllocations& operator=(const FailingAllocations&) = delete;
};

} // namespace quillon::testing
