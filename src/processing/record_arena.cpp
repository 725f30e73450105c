#include "processing/record_arena.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace quillon {

namespace {

constexpr std::size_t kFirstChunk = std::size_t{64} << 10;
constexpr std::size_t kLargestChunk = std::size_t{8} << 20;
constexpr std::size_t kHugePage = std::size_t{2} << 20;

} // namespace

void RecordArena::addChunk(std::size_t atLeast) {
    // Chunks double as the arena grows, so a step that keeps a million records takes a few
    // dozen of them and one that keeps ten records one small one.
    std::size_t size =
        m_chunks.empty() ? kFirstChunk : std::min(m_chunks.back().size * 2, kLargestChunk);
    size = std::max(size, (atLeast + 3) & ~std::size_t{3});
    char* data = nullptr;
    if (size >= kHugePage) {
        // Large chunks on huge-page boundaries: a step that keeps every record of a large table
        // otherwise spends much of its time in the faults of fresh small pages.
        size = (size + kHugePage - 1) & ~(kHugePage - 1);
        data = static_cast<char*>(std::aligned_alloc(kHugePage, size));
        if (data)
            ::madvise(data, size, MADV_HUGEPAGE);
    } else {
        data = static_cast<char*>(std::malloc(size));
    }
    if (!data)
        throw std::bad_alloc();
    m_chunks.push_back({std::unique_ptr<char[], Free>(data), size, 0});
    m_capacity += size;
}

char* RecordArena::take(std::size_t bytes) {
    bytes = (bytes + 3) & ~std::size_t{3};
    if (m_chunks.empty() || m_chunks.back().size - m_chunks.back().used < bytes)
        addChunk(bytes);
    Chunk& chunk = m_chunks.back();
    char* at = chunk.data.get() + chunk.used;
    chunk.used += bytes;
    return at;
}

BorrowedRecord RecordArena::keep(const Record& record, std::size_t room) {
    const std::string_view block = record.block();
    if (block.empty())
        return BorrowedRecord();
    // The room goes in a word before the block, so that a place that undo trades bytes with
    // knows how much it takes without a list of its own. Places start on 4-byte boundaries,
    // all a block's words need. A room beyond what the word holds is noted as less, which
    // only makes undo give that record a block of its own.
    const std::size_t wanted = (std::max(room, block.size()) + 3) & ~std::size_t{3};
    const auto placeRoom = static_cast<std::uint32_t>(
        std::min<std::size_t>(wanted, std::numeric_limits<std::uint32_t>::max() & ~3u));
    char* at = take(sizeof placeRoom + std::max<std::size_t>(placeRoom, block.size()));
    std::memcpy(at, &placeRoom, sizeof placeRoom);
    at += sizeof placeRoom;
    std::memcpy(at, block.data(), block.size());
    return BorrowedRecord(std::string_view(at, block.size()));
}

void RecordArena::append(RecordArena&& other) {
    m_chunks.reserve(m_chunks.size() + other.m_chunks.size());
    for (Chunk& chunk : other.m_chunks)
        m_chunks.push_back(std::move(chunk));
    m_capacity += other.m_capacity;
    other.clear();
}

void RecordArena::clear() noexcept {
    m_chunks.clear();
    m_capacity = 0;
}

} // namespace quillon
