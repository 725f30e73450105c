// One record of the record table: an ordered list of field byte strings kept in a single block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

class BlockArena;

/// An ordered list of fields (code page 932 bytes, never interpreted). The fields live in one heap
/// block: a count, the end offset of each field, then the bytes, so a million records cost one
/// allocation each and nothing per field. A record with no fields holds no block at all. A very
/// wide record of short fields (a line of a hundred million commas) keeps the field lengths in
/// one byte each instead, with an offset every 64 fields, so it costs little more than its line;
/// reaching a field of such a record takes up to 64 steps, walking them in order one each.
/// A record made in a BlockArena leaves its block there: a change that needs a larger block
/// and a copy take blocks of their own from the heap.
class Record {
public:
    Record() noexcept = default;
    /// Builds a record holding copies of `fields`, in order.
    explicit Record(std::span<const std::string_view> fields);
    /// Builds a record from `bytes`, the fields laid end to end, and `ends`, the end offset of
    /// each field in `bytes` (non-decreasing, the last one at most bytes.size()). Its heap block
    /// has room for a block of `room` bytes when that is larger (a record that another one's
    /// block must fit back into); a very wide record ignores it.
    Record(std::string_view bytes, std::span<const std::uint32_t> ends, std::size_t room = 0);
    Record(std::initializer_list<std::string_view> fields);

    Record(const Record& other);
    Record& operator=(const Record& other);
    Record(Record&& other) noexcept : m_block(other.m_block) { other.m_block = nullptr; }
    Record& operator=(Record&& other) noexcept;
    ~Record();

    /// The same as Record(bytes, ends) with the block taken from `arena`, which must outlive the
    /// record and every record moved from it (a record of the wide layout still takes its block
    /// from the heap).
    static Record inArena(std::string_view bytes, std::span<const std::uint32_t> ends,
                          BlockArena& arena);
    /// The same for the record split from an input line `lineSize` bytes long (its line end
    /// included) at `lineOffset` of its chunk: until the record changes, lineAsRead() tells
    /// where that line is, so that one the writer would write back unchanged can be copied.
    static Record inArenaFromLine(std::string_view bytes, std::span<const std::uint32_t> ends,
                                  BlockArena& arena, std::uint32_t lineOffset,
                                  std::uint32_t lineSize);
    /// True, with the line's offset and size, when the record is one that inArenaFromLine()
    /// made and nothing has changed since (a moved record keeps its line; a copy has none).
    bool lineAsRead(std::uint32_t& offset, std::uint32_t& size) const noexcept {
        if (!(reinterpret_cast<std::uintptr_t>(m_block) & kAsRead))
            return false;
        offset = words()[-2];
        size = words()[-1];
        return true;
    }

    /// Number of fields the record holds; fields beyond it are absent, not empty.
    std::size_t fieldCount() const noexcept { return words() ? words()[0] & kCountMask : 0; }
    /// Field `i` (0-based, below fieldCount()); valid until the record is next changed.
    std::string_view field(std::size_t i) const noexcept {
        if (words()[0] & kWide) [[unlikely]]
            return wideField(i);
        std::uint32_t begin = i == 0 ? 0 : words()[i];
        return {reinterpret_cast<const char*>(words() + 1 + words()[0]) + begin,
                words()[1 + i] - begin};
    }
    /// Calls `visit(text)` for every field in order; the way to walk a wide record.
    template <class Visit> void forEachField(Visit&& visit) const {
        const std::size_t count = fieldCount();
        if (count == 0)
            return;
        if (!(words()[0] & kWide)) {
            for (std::size_t i = 0; i < count; ++i)
                visit(field(i));
            return;
        }
        const char* data = bytesBegin();
        const unsigned char* lengths = wideLengths();
        std::size_t offset = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t length = readLength(lengths);
            visit(std::string_view(data + offset, length));
            offset += length;
        }
    }
    /// The bytes of all fields laid end to end; valid until the record is next changed.
    std::string_view bytes() const noexcept {
        return words() ? std::string_view(bytesBegin(), byteSize()) : std::string_view();
    }
    /// Replaces field `i` (0-based, below fieldCount()) by `text`.
    void setField(std::size_t i, std::string_view text);
    /// Makes the record the one Record(bytes, ends) makes, written into its own block when
    /// fitsInPlace(ends) (a rewrite that shortens fields then costs no heap block).
    void assign(std::string_view bytes, std::span<const std::uint32_t> ends);
    /// True when assign() with these field ends writes into the record's own block, which can
    /// then not fail: the same number of fields, no more bytes, and the same layout.
    bool fitsInPlace(std::span<const std::uint32_t> ends) const noexcept {
        const std::uint32_t* block = words();
        const std::size_t total = ends.empty() ? 0 : ends.back();
        return block && !(block[0] & kWide) && block[0] == ends.size() && total <= byteSize() &&
               !wideLayoutFor(ends.size(), total);
    }
    /// Appends `text` as a new last field.
    void appendField(std::string_view text);
    /// All fields as a list of owned strings, for tests and small tools.
    std::vector<std::string> fields() const;
    /// True when the record keeps its field lengths in the wide layout.
    bool isWide() const noexcept { return words() && (words()[0] & kWide); }

    /// Where the record's bytes live (null without fields); only for ordering releases.
    const void* blockAddress() const noexcept { return words(); }
    /// The record's whole block as bytes (empty without fields): what fromBlock() or a
    /// BorrowedRecord read back, wherever the bytes are kept.
    std::string_view block() const noexcept {
        return words() ? std::string_view(reinterpret_cast<const char*>(words()), blockSize())
                       : std::string_view();
    }
    /// A record holding a copy of `block`, the bytes block() gave for some record.
    static Record fromBlock(std::string_view block);
    /// True when the record's heap block can take a block of `size` bytes in place (it has
    /// fields, and its own block or the room the allocator gave it is that large).
    bool hasRoomFor(std::size_t size) const noexcept;
    /// The record's block to write over in place, for whoever trades a record's bytes, as undo
    /// does; null without fields. What is written there must be a block that block() gave for
    /// some record, of a size hasRoomFor() accepts.
    char* writableBlock() noexcept;
    /// Gives the record's heap block room for at least `size` bytes, its bytes kept; throws
    /// std::bad_alloc, and the record is then as it was.
    void reserveBlock(std::size_t size);
    /// Hints the processor to fetch the record's block; a walk over records that a sort has
    /// scattered in memory calls it a few records ahead.
    void prefetch() const noexcept {
        if (words())
            __builtin_prefetch(words());
    }

    friend bool operator==(const Record& a, const Record& b) noexcept;

    /// Whether a record of `count` fields and `bytes` bytes takes the wide layout: a thousand
    /// fields or more, shorter than four bytes on average.
    static bool wideLayoutFor(std::size_t count, std::size_t bytes) noexcept {
        return count >= kWideFieldCount && bytes < 4 * count;
    }
    /// Bytes the length of one field of `length` bytes takes in the wide layout.
    static std::size_t lengthSize(std::size_t length) noexcept {
        std::size_t size = 1;
        while (length >= 0x80) {
            length >>= 7;
            ++size;
        }
        return size;
    }

private:
    friend class RecordFiller;
    friend class BorrowedRecord;
    static constexpr std::uint32_t kWide = 0x80000000u;
    static constexpr std::uint32_t kCountMask = 0x7FFFFFFFu;
    static constexpr std::size_t kWideFieldCount = 1024;
    static constexpr std::size_t kWideStride = 64; // fields between two offsets of a wide record

    // Layout of m_block, all offsets relative to the first byte of the fields, so the block can
    // be copied with memcpy:
    // - plain: [count][end_0 ... end_{count-1}][bytes...];
    // - wide: [count | kWide][byte size][length bytes][(offset, length position) of fields 0,
    //   64, 128, ...][the lengths, 7 bits a byte, low bits first][bytes...].
    // The lowest bit set marks a block in a BlockArena, which the record never frees; the
    // block itself starts at the address without that bit.
    std::uint32_t* m_block = nullptr;
    static constexpr std::uintptr_t kInArena = 1;
    // The next bit marks an arena block made from one input line and unchanged since: the two
    // words before the block give that line's offset and size (lineAsRead()).
    static constexpr std::uintptr_t kAsRead = 2;
    static constexpr std::uint32_t kNoLine = 0xFFFFFFFFu;

    std::uint32_t* words() const noexcept {
        return reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uintptr_t>(m_block) &
                                                ~(kInArena | kAsRead));
    }
    // The record's bytes are about to change where they lie: they are no longer its line's.
    void forgetLine() noexcept {
        m_block =
            reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uintptr_t>(m_block) & ~kAsRead);
    }
    // Frees the block unless an arena keeps it.
    void release() noexcept;

    static std::size_t strideCount(std::size_t count) noexcept {
        return (count + kWideStride - 1) / kWideStride;
    }
    const unsigned char* wideLengths() const noexcept {
        return reinterpret_cast<const unsigned char*>(words() + 3 + 2 * strideCount(fieldCount()));
    }
    const char* bytesBegin() const noexcept {
        if (words()[0] & kWide)
            return reinterpret_cast<const char*>(wideLengths()) + words()[2];
        return reinterpret_cast<const char*>(words() + 1 + words()[0]);
    }
    std::size_t byteSize() const noexcept {
        if (words()[0] & kWide)
            return words()[1];
        return words()[0] ? words()[words()[0]] : 0;
    }
    std::size_t blockSize() const noexcept;
    std::string_view wideField(std::size_t i) const noexcept;
    static std::size_t readLength(const unsigned char*& at) noexcept {
        std::size_t length = *at & 0x7Fu;
        for (unsigned shift = 7; *at++ & 0x80u; shift += 7)
            length |= static_cast<std::size_t>(*at & 0x7Fu) << shift;
        return length;
    }
    static std::uint32_t* allocate(std::size_t count, std::size_t bytes, std::size_t room = 0);
    static std::uint32_t* allocateWide(std::size_t count, std::size_t bytes,
                                       std::size_t lengthBytes);
};

/// Builds one record in place from its fields in order, once the count, the byte total and
/// (for the wide layout) the bytes of the lengths are known, so a very long line becomes a
/// record without a copy of its fields on the side. The appended bytes and closed fields must
/// come to exactly the sizes given.
class RecordFiller {
public:
    /// `lengthBytes` is the sum of Record::lengthSize over the field lengths.
    RecordFiller(std::size_t count, std::size_t bytes, std::size_t lengthBytes);
    RecordFiller(const RecordFiller&) = delete;
    RecordFiller& operator=(const RecordFiller&) = delete;

    void reserve(std::size_t) noexcept {}
    /// Appends bytes to the field being built.
    void append(const char* p, std::size_t n) noexcept;
    /// Ends the field being built.
    void close() noexcept;
    void add(const char* p, std::size_t n) noexcept {
        append(p, n);
        close();
    }
    /// The finished record.
    Record take() noexcept;

private:
    Record m_record;
    char* m_data = nullptr;
    unsigned char* m_lengths = nullptr;
    std::size_t m_used = 0;
    std::size_t m_fieldStart = 0;
    std::size_t m_closed = 0;
    bool m_wide = false;
};

/// A record read in place from a block kept elsewhere (bytes Record::block() gave, at an address
/// aligned for 4-byte words): it reads as that Record for as long as the bytes live, and never
/// frees them. A pile of old records in one arena costs no heap block each.
class BorrowedRecord {
public:
    BorrowedRecord() noexcept : m_record() {}
    /// Reads `block` (empty: a record without fields) in place.
    explicit BorrowedRecord(std::string_view block) noexcept : m_record() {
        m_record.m_block = block.empty()
                               ? nullptr
                               : reinterpret_cast<std::uint32_t*>(const_cast<char*>(block.data()));
    }
    BorrowedRecord(const BorrowedRecord& other) noexcept : m_record() {
        m_record.m_block = other.m_record.m_block;
    }
    BorrowedRecord& operator=(const BorrowedRecord& other) noexcept {
        m_record.m_block = other.m_record.m_block;
        return *this;
    }
    ~BorrowedRecord() {} // the bytes belong to whoever keeps them: nothing is freed here

    const Record& get() const noexcept { return m_record; }
    operator const Record&() const noexcept { return m_record; }
    std::size_t fieldCount() const noexcept { return m_record.fieldCount(); }
    std::string_view field(std::size_t i) const noexcept { return m_record.field(i); }
    std::string_view bytes() const noexcept { return m_record.bytes(); }
    std::string_view block() const noexcept { return m_record.block(); }

private:
    union {
        Record m_record;
    };
};

/// Blocks for many records at once, handed out from large chunks, so that the records split from
/// one chunk of input cost no heap block each and a worker that splits chunk after chunk reuses
/// the same memory instead of faulting in fresh pages. Records made in it (Record::inArena) must
/// be gone before reset() or the arena's end.
class BlockArena {
public:
    BlockArena() = default;
    BlockArena(const BlockArena&) = delete;
    BlockArena& operator=(const BlockArena&) = delete;

    /// Room for `bytes` bytes aligned for 4-byte words; throws std::bad_alloc when there is none.
    void* allocate(std::size_t bytes);
    /// Takes every block back for reuse, keeping the chunks.
    void reset() noexcept;

private:
    static constexpr std::size_t kChunkBytes = std::size_t{1} << 18;
    std::vector<std::unique_ptr<std::uint32_t[]>> m_chunks;
    std::vector<std::size_t> m_sizes; // words of each chunk
    std::size_t m_current = 0;        // the chunk being filled
    std::size_t m_used = 0;           // words of it handed out
};

/// Releases every record of `records` and empties it, freeing the blocks in address order: after
/// a sort they lie scattered, and freeing them in table order makes the allocator merge
/// neighbours all over the heap, which took longer than reading the records had.
void ReleaseRecords(std::vector<Record>& records);

} // namespace quillon
