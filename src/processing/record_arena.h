// Where a step's effect keeps the old bytes of the records it rewrote: the records' blocks laid
// end to end in a few large chunks instead of a heap block each.
#pragma once

#include "core/record.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace quillon {

/// Copies of record blocks, each readable in place as a BorrowedRecord. A kept record costs its
/// bytes, a word that says how much room its place has, and at most 3 of padding; the chunks
/// grow with what is kept, so a small table keeps a small arena. Moving the arena keeps every
/// block where it is.
class RecordArena {
public:
    /// Copies `record`'s block in, to a place with room for a block of `room` bytes (or of its
    /// own size when that is larger); the result reads it for as long as the arena holds it.
    /// Throws std::bad_alloc when no chunk can be had. A record without fields is kept as an
    /// empty BorrowedRecord and takes no place.
    BorrowedRecord keep(const Record& record, std::size_t room = 0);
    /// The place of `kept`, a non-empty block that keep() returned (or that was written over
    /// it): all the bytes it may grow to.
    static std::span<char> placeOf(std::string_view kept) noexcept {
        char* at = const_cast<char*>(kept.data());
        std::uint32_t room = 0;
        std::memcpy(&room, at - sizeof room, sizeof room);
        return {at, room};
    }
    /// Bytes the chunks take from the allocator.
    std::size_t capacity() const noexcept { return m_capacity; }
    /// Lets go of every block.
    void clear() noexcept;
    /// Takes over every block of `other`, which stay where they are; `other` is left empty.
    void append(RecordArena&& other);

    /// Bytes a block of `size` bytes takes when blocks start on 8-byte boundaries, as a journal
    /// lays them.
    static std::size_t paddedSize(std::size_t size) noexcept {
        return (size + 7) & ~std::size_t{7};
    }

private:
    struct Free {
        void operator()(char* p) const noexcept { std::free(p); }
    };
    struct Chunk {
        std::unique_ptr<char[], Free> data;
        std::size_t size = 0;
        std::size_t used = 0;
    };
    std::vector<Chunk> m_chunks;
    std::size_t m_capacity = 0;

    char* take(std::size_t bytes);
    void addChunk(std::size_t atLeast);
};

} // namespace quillon
