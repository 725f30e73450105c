#include "support/failing_allocation.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <new>

// The allocator underneath: the C library's own entry points, or the address sanitizer's when
// it watches the program (QUILLON_UNDER_ASAN, set by the build, as this file is built without
// the sanitizer's checks), so that what these hand out is what free() expects.
extern "C" {
#if defined(QUILLON_UNDER_ASAN)
void* __interceptor_malloc(std::size_t size);
void* __interceptor_calloc(std::size_t count, std::size_t size);
void* __interceptor_realloc(void* block, std::size_t size);
void* __interceptor_aligned_alloc(std::size_t alignment, std::size_t size);
#else
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
#endif
}

namespace {

#if defined(QUILLON_UNDER_ASAN)
void* nextMalloc(std::size_t size) noexcept {
    return __interceptor_malloc(size);
}
void* nextCalloc(std::size_t count, std::size_t size) noexcept {
    return __interceptor_calloc(count, size);
}
void* nextRealloc(void* block, std::size_t size) noexcept {
    return __interceptor_realloc(block, size);
}
void* nextAlignedAlloc(std::size_t alignment, std::size_t size) noexcept {
    return __interceptor_aligned_alloc(alignment, size);
}
#else
void* nextMalloc(std::size_t size) noexcept {
    return __libc_malloc(size);
}
void* nextCalloc(std::size_t count, std::size_t size) noexcept {
    return __libc_calloc(count, size);
}
void* nextRealloc(void* block, std::size_t size) noexcept {
    return __libc_realloc(block, size);
}
void* nextAlignedAlloc(std::size_t alignment, std::size_t size) noexcept {
    return __libc_memalign(alignment, size);
}
#endif

} // namespace

namespace {

std::atomic<bool> g_counting{false};
std::atomic<long> g_asked{0};
std::atomic<long> g_failFrom{-1}; // -1: none fails

// Counts one allocation; true when it is to fail.
bool failsNow() noexcept {
    if (!g_counting.load(std::memory_order_relaxed))
        return false;
    const long number = g_asked.fetch_add(1, std::memory_order_relaxed);
    const long from = g_failFrom.load(std::memory_order_relaxed);
    return from >= 0 && number >= from;
}

void* allocate(std::size_t size) noexcept {
    if (failsNow()) {
        errno = ENOMEM;
        return nullptr;
    }
    return nextMalloc(size);
}

} // namespace

namespace quillon::testing {

void FailAllocationsFrom(long first) noexcept {
    g_asked = 0;
    g_failFrom = first;
    g_counting = true;
}

void CountAllocations() noexcept {
    FailAllocationsFrom(-1);
}

long StopFailingAllocations() noexcept {
    g_counting = false;
    g_failFrom = -1;
    return g_asked.load();
}

} // namespace quillon::testing

extern "C" {

void* malloc(std::size_t size) {
    return allocate(size);
}

void* calloc(std::size_t count, std::size_t size) {
    if (failsNow()) {
        errno = ENOMEM;
        return nullptr;
    }
    return nextCalloc(count, size);
}

void* realloc(void* block, std::size_t size) {
    if (size != 0 && failsNow()) {
        errno = ENOMEM;
        return nullptr;
    }
    return nextRealloc(block, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size) {
    if (failsNow()) {
        errno = ENOMEM;
        return nullptr;
    }
    return nextAlignedAlloc(alignment, size);
}

} // extern "C"

// operator new through the malloc above, so that the sanitizer's own operator new, which does
// not call malloc, is counted too; operator delete to match.
void* operator new(std::size_t size) {
    if (void* block = allocate(size == 0 ? 1 : size))
        return block;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return ::operator new(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return allocate(size == 0 ? 1 : size);
}
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete[](void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    std::free(block);
}
