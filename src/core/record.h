// One record of the record table: an ordered list of field byte strings kept in a single block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

/// An ordered list of fields (code page 932 bytes, never interpreted). The fields live in one heap
/// block: a count, the end offset of each field, then the bytes, so a million records cost one
/// allocation each and nothing per field. A record with no fields holds no block at all.
class Record {
public:
    Record() noexcept = default;
    /// Builds a record holding copies of `fields`, in order.
    explicit Record(std::span<const std::string_view> fields);
    /// Builds a record from `bytes`, the fields laid end to end, and `ends`, the end offset of
    /// each field in `bytes` (non-decreasing, the last one at most bytes.size()).
    Record(std::string_view bytes, std::span<const std::uint32_t> ends);
    Record(std::initializer_list<std::string_view> fields);

    Record(const Record& other);
    Record& operator=(const Record& other);
    Record(Record&& other) noexcept : m_block(other.m_block) { other.m_block = nullptr; }
    Record& operator=(Record&& other) noexcept;
    ~Record();

    /// Number of fields the record holds; fields beyond it are absent, not empty.
    std::size_t fieldCount() const noexcept { return m_block ? m_block[0] : 0; }
    /// Field `i` (0-based, below fieldCount()); valid until the record is next changed.
    std::string_view field(std::size_t i) const noexcept {
        std::uint32_t begin = i == 0 ? 0 : m_block[i];
        return {bytesBegin() + begin, m_block[1 + i] - begin};
    }
    /// The bytes of all fields laid end to end; valid until the record is next changed.
    std::string_view bytes() const noexcept {
        return m_block ? std::string_view(bytesBegin(), byteSize()) : std::string_view();
    }
    /// Replaces field `i` (0-based, below fieldCount()) by `text`.
    void setField(std::size_t i, std::string_view text);
    /// Appends `text` as a new last field.
    void appendField(std::string_view text);
    /// All fields as a list of owned strings, for tests and small tools.
    std::vector<std::string> fields() const;

    /// Where the record's bytes live (null without fields); only for ordering releases.
    const void* blockAddress() const noexcept { return m_block; }
    /// Hints the processor to fetch the record's block; a walk over records that a sort has
    /// scattered in memory calls it a few records ahead.
    void prefetch() const noexcept {
        if (m_block)
            __builtin_prefetch(m_block);
    }

    friend bool operator==(const Record& a, const Record& b) noexcept;

private:
    // Layout of m_block: [count][end_0 ... end_{count-1}][bytes...], all offsets relative to the
    // first byte, so the block can be copied with memcpy.
    std::uint32_t* m_block = nullptr;

    const char* bytesBegin() const noexcept {
        return reinterpret_cast<const char*>(m_block + 1 + m_block[0]);
    }
    std::size_t byteSize() const noexcept { return m_block[0] ? m_block[m_block[0]] : 0; }
    static std::uint32_t* allocate(std::size_t count, std::size_t bytes);
};

/// Releases every record of `records` and empties it, freeing the blocks in address order: after
/// a sort they lie scattered, and freeing them in table order makes the allocator merge
/// neighbours all over the heap, which took longer than reading the records had.
void ReleaseRecords(std::vector<Record>& records);

} // namespace quillon
