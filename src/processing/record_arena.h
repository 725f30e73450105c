// Where a step's effect keeps the old bytes of the records it rewrote: the records' blocks laid
// end to end in a few large chunks instead of a heap block each.
#pragma once

#include "core/record.h"

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

namespace quillon {

/// Copies of record blocks, each readable in place as a BorrowedRecord. A kept record costs its
/// bytes and at most 7 of padding; the chunks grow with what is kept, so a small table keeps a
/// small arena. Moving the arena keeps every block where it is.
class RecordArena {
public:
    /// Copies `record`'s block in; the result reads it for as long as the arena holds it.
    /// Throws std::bad_alloc when no chunk can be had.
    BorrowedRecord keep(const Record& record);
    /// Bytes the chunks take from the allocator.
    std::size_t capacity() const noexcept { return m_capacity; }
    /// Lets go of every block.
    void clear() noexcept;
    /// Takes over every block of `other`, which stay where they are; `other` is left empty.
    void append(RecordArena&& other);

    /// Bytes a block of `size` bytes takes in an arena: blocks start on 8-byte boundaries.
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
