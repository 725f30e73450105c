/*
 * Builds, copies, edits and frees records that keep all their fields in one block of memory. A
 * narrow block holds a count word, one cumulative 32-bit end offset per field, then the bytes; a
 * wide block stores packed field lengths instead, with a mark at every kWideStride-th field to
 * start reading from. A block comes from malloc or from a BlockArena, and tag bits in m_block tell
 * which, so a block that may be tagged is reached through words() and release frees only heap
 * blocks. Edits overwrite in place where the size allows; otherwise the new block is complete
 * before the old one is let go.
 */
#include "core/record.h"

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <new>
#include <stdexcept>

namespace quillon {

// Allocates a narrow block and writes only its count word; the caller fills in the ends and the
// bytes. Three fields of 10 bytes together need (1 + 3) * 4 + 10 = 26 bytes. A larger `room` makes
// the allocation bigger, so that later contents can fit without a new block.
std::uint32_t* Record::allocate(std::size_t count, std::size_t bytes, std::size_t room) {
    constexpr std::size_t kLimit = std::numeric_limits<std::uint32_t>::max();
    if (count >= kLimit / 4 || bytes > kLimit)
        throw std::length_error("record larger than 4 GiB");
    void* block = std::malloc(std::max((1 + count) * sizeof(std::uint32_t) + bytes, room));
    if (!block)
        throw std::bad_alloc();
    auto* words = static_cast<std::uint32_t*>(block);
    words[0] = static_cast<std::uint32_t>(count);
    return words;
}

// Allocates a wide block: three header words, two words of mark per stride, then `lengthBytes` and
// `bytes`. The count shares word 0 with the kWide flag, so it must fit in kCountMask. The marks
// and lengths are left for RecordFiller to write.
std::uint32_t* Record::allocateWide(std::size_t count, std::size_t bytes, std::size_t lengthBytes) {
    constexpr std::size_t kLimit = std::numeric_limits<std::uint32_t>::max();
    if (count > kCountMask || bytes > kLimit || lengthBytes > kLimit)
        throw std::length_error("record larger than 4 GiB");
    const std::size_t header = (3 + 2 * strideCount(count)) * sizeof(std::uint32_t);
    void* block = std::malloc(header + lengthBytes + bytes);
    if (!block)
        throw std::bad_alloc();
    auto* words = static_cast<std::uint32_t*>(block);
    words[0] = static_cast<std::uint32_t>(count) | kWide;
    words[1] = static_cast<std::uint32_t>(bytes);
    words[2] = static_cast<std::uint32_t>(lengthBytes);
    return words;
}

// The sizes must be known beforehand, because the filler never grows the block: the caller appends
// at most `bytes` bytes and closes exactly `count` fields, whose packed lengths take `lengthBytes`
// in the wide layout. With a count of 0 there is no block, so nothing may be closed.
RecordFiller::RecordFiller(std::size_t count, std::size_t bytes, std::size_t lengthBytes) {
    if (count == 0)
        return;
    m_wide = Record::wideLayoutFor(count, bytes);
    if (m_wide) {
        m_record.m_block = Record::allocateWide(count, bytes, lengthBytes);
        m_lengths = const_cast<unsigned char*>(m_record.wideLengths());
    } else {
        m_record.m_block = Record::allocate(count, bytes);
    }
    m_data = const_cast<char*>(m_record.bytesBegin());
}

void RecordFiller::append(const char* p, std::size_t n) noexcept {
    if (n)
        std::memcpy(m_data + m_used, p, n);
    m_used += n;
}

// Ends the current field, which is whatever was appended since the previous close; closing with
// nothing appended makes an empty field.
void RecordFiller::close() noexcept {
    std::uint32_t* block = m_record.words();
    if (!m_wide) {
        block[1 + m_closed] = static_cast<std::uint32_t>(m_used);
    } else {
        // The first field of each stride records where its bytes and its packed length start, both
        // as offsets, so that wideField can begin there instead of at field 0.
        if (m_closed % Record::kWideStride == 0) {
            std::uint32_t* mark = block + 3 + 2 * (m_closed / Record::kWideStride);
            mark[0] = static_cast<std::uint32_t>(m_fieldStart);
            mark[1] = static_cast<std::uint32_t>(m_lengths - m_record.wideLengths());
        }
        std::size_t length = m_used - m_fieldStart;
        // Seven bits go into each byte, the lowest first, with the high bit set while more follow:
        // a length of 300 becomes 0xAC 0x02, and one below 128 takes a single byte.
        while (length >= 0x80) {
            *m_lengths++ = static_cast<unsigned char>(length | 0x80u);
            length >>= 7;
        }
        *m_lengths++ = static_cast<unsigned char>(length);
    }
    m_fieldStart = m_used;
    ++m_closed;
}

Record RecordFiller::take() noexcept {
    return std::move(m_record);
}

// Measures all fields first, then copies them into one block of the exact size. Fields "ab", ""
// and "cde" give the ends 2, 2, 5 and a narrow block of 21 bytes. An empty list leaves the record
// without a block.
Record::Record(std::span<const std::string_view> fields) {
    if (fields.empty())
        return;
    std::size_t total = 0;
    for (auto f : fields)
        total += f.size();
    if (wideLayoutFor(fields.size(), total)) {
        std::size_t lengthBytes = 0;
        for (auto f : fields)
            lengthBytes += lengthSize(f.size());
        RecordFiller filler(fields.size(), total, lengthBytes);
        for (auto f : fields)
            filler.add(f.data(), f.size());
        *this = filler.take();
        return;
    }
    m_block = allocate(fields.size(), total);
    char* out = reinterpret_cast<char*>(m_block + 1 + fields.size());
    std::size_t end = 0;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (!fields[i].empty())
            std::memcpy(out + end, fields[i].data(), fields[i].size());
        end += fields[i].size();
        m_block[1 + i] = static_cast<std::uint32_t>(end);
    }
}

Record::Record(std::initializer_list<std::string_view> fields)
    : Record(std::span<const std::string_view>(fields.begin(), fields.size())) {}

// `ends` are cumulative and must not decrease, and `bytes` must reach at least to the last of
// them: "abcde" with the ends 2, 2, 5 reads as "ab", "", "cde". `room` only matters for a narrow
// block; the wide layout ignores it.
Record::Record(std::string_view bytes, std::span<const std::uint32_t> ends, std::size_t room) {
    if (ends.empty())
        return;
    std::size_t total = ends.back();
    if (wideLayoutFor(ends.size(), total)) {
        std::size_t lengthBytes = 0;
        std::uint32_t begin = 0;
        for (std::uint32_t end : ends) {
            lengthBytes += lengthSize(end - begin);
            begin = end;
        }
        RecordFiller filler(ends.size(), total, lengthBytes);
        begin = 0;
        for (std::uint32_t end : ends) {
            filler.add(bytes.data() + begin, end - begin);
            begin = end;
        }
        *this = filler.take();
        return;
    }
    m_block = allocate(ends.size(), total, room);
    // The ends already have the form a narrow block stores, so they are copied as they are.
    std::memcpy(m_block + 1, ends.data(), ends.size() * sizeof(std::uint32_t));
    if (total)
        std::memcpy(m_block + 1 + ends.size(), bytes.data(), total);
}

// The size that the contents take, not what was allocated: spare room is left out, and so are the
// two line words that inArenaFromLine puts before a block.
std::size_t Record::blockSize() const noexcept {
    if (words()[0] & kWide)
        return (3 + 2 * strideCount(fieldCount())) * sizeof(std::uint32_t) + words()[2] +
               words()[1];
    return (1 + words()[0]) * sizeof(std::uint32_t) + byteSize();
}

// `block` must be a complete block from its count word on, blockSize() bytes long, since its
// header is later read as it stands. The record gets its own heap copy.
Record Record::fromBlock(std::string_view block) {
    Record record;
    if (block.empty())
        return record;
    record.m_block = static_cast<std::uint32_t*>(std::malloc(block.size()));
    if (!record.m_block)
        throw std::bad_alloc();
    std::memcpy(record.m_block, block.data(), block.size());
    return record;
}

bool Record::hasRoomFor(std::size_t size) const noexcept {
    if (!m_block)
        return false;
    if (blockSize() >= size)
        return true;
    // A block in an arena has no room after it that the record may use. The allocator is asked
    // only when the block itself is smaller: its answer costs a look at the next chunk's header,
    // a cache miss on every record of a large table.
    return !(reinterpret_cast<std::uintptr_t>(m_block) & kInArena) &&
           malloc_usable_size(m_block) >= size;
}

// The pointer is to the count word, without tag bits, and stays usable only until the record gets
// another block.
char* Record::writableBlock() noexcept {
    if (!m_block)
        return nullptr;
    forgetLine(); // whoever asks writes there
    return reinterpret_cast<char*>(words());
}

// Makes the block at least `size` bytes while keeping its contents; a record without a block stays
// without one. If memory runs out, the record still has its old block.
void Record::reserveBlock(std::size_t size) {
    if (!m_block || hasRoomFor(size))
        return;
    // realloc may only be given heap blocks, so an arena block is copied out to the heap. The old
    // copy stays in the arena until that is reset or destroyed.
    if (reinterpret_cast<std::uintptr_t>(m_block) & kInArena) {
        const std::size_t own = blockSize();
        void* block = std::malloc(std::max(size, own));
        if (!block)
            throw std::bad_alloc();
        std::memcpy(block, words(), own);
        m_block = static_cast<std::uint32_t*>(block);
        return;
    }
    void* grown = std::realloc(m_block, size);
    if (!grown)
        throw std::bad_alloc();
    m_block = static_cast<std::uint32_t*>(grown);
}

// Starts from the mark of the field's stride and adds up the lengths before field i, so at most
// kWideStride - 1 lengths are skipped however many fields there are. readLength moves `at` on to
// the next length, which makes the last call read the length of field i itself.
std::string_view Record::wideField(std::size_t i) const noexcept {
    const std::size_t stride = i / kWideStride;
    const std::uint32_t* mark = words() + 3 + 2 * stride;
    std::size_t offset = mark[0];
    const unsigned char* at = wideLengths() + mark[1];
    for (std::size_t j = stride * kWideStride; j < i; ++j)
        offset += readLength(at);
    const std::size_t length = readLength(at);
    return {bytesBegin() + offset, length};
}

// The copy always lives on the heap, even when `other` is in an arena, so it may outlive that
// arena. The copied size leaves out the line words, and the new pointer carries no tags.
Record::Record(const Record& other) {
    if (!other.m_block)
        return;
    std::size_t size = other.blockSize();
    m_block = static_cast<std::uint32_t*>(std::malloc(size));
    if (!m_block)
        throw std::bad_alloc();
    std::memcpy(m_block, other.words(), size);
}

Record& Record::operator=(const Record& other) {
    if (this != &other) {
        // Copying first means that a failed allocation leaves this record as it was.
        Record copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Record& Record::operator=(Record&& other) noexcept {
    if (this != &other) {
        release();
        // The tag bits travel with the pointer, so a record moved from an arena still depends on
        // that arena.
        m_block = other.m_block;
        other.m_block = nullptr;
    }
    return *this;
}

Record::~Record() {
    release();
}

// Leaves m_block pointing at the old block, so a caller that keeps the record must set it right
// afterwards.
void Record::release() noexcept {
    if (!(reinterpret_cast<std::uintptr_t>(m_block) & kInArena))
        std::free(m_block);
}

Record Record::inArena(std::string_view bytes, std::span<const std::uint32_t> ends,
                       BlockArena& arena) {
    return inArenaFromLine(bytes, ends, arena, 0, kNoLine);
}

// Puts a narrow record into the arena, together with the offset and size of its input line unless
// `lineSize` is kNoLine. An empty or wide record becomes an ordinary one, without arena or line.
// The arena must outlive the record and must not be reset while it is in use.
Record Record::inArenaFromLine(std::string_view bytes, std::span<const std::uint32_t> ends,
                               BlockArena& arena, std::uint32_t lineOffset,
                               std::uint32_t lineSize) {
    const std::size_t total = ends.empty() ? 0 : ends.back();
    if (ends.empty() || wideLayoutFor(ends.size(), total))
        return Record(bytes, ends);
    constexpr std::size_t kLimit = std::numeric_limits<std::uint32_t>::max();
    if (ends.size() >= kLimit / 4 || total > kLimit)
        throw std::length_error("record larger than 4 GiB");
    const bool line = lineSize != kNoLine;
    const std::size_t before = line ? 2 : 0; // the line's offset and size
    auto* words = static_cast<std::uint32_t*>(
                      arena.allocate((before + 1 + ends.size()) * sizeof(std::uint32_t) + total)) +
                  before;
    // The line's words sit before the count word, so the block itself has the same layout with or
    // without them.
    if (line) {
        words[-2] = lineOffset;
        words[-1] = lineSize;
    }
    words[0] = static_cast<std::uint32_t>(ends.size());
    std::memcpy(words + 1, ends.data(), ends.size() * sizeof(std::uint32_t));
    if (total)
        std::memcpy(words + 1 + ends.size(), bytes.data(), total);
    Record record;
    record.m_block = reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uintptr_t>(words) |
                                                      kInArena | (line ? kAsRead : 0));
    return record;
}

// Hands out whole 32-bit words, which keeps each block aligned for its header: 26 bytes take 7
// words. m_used and m_sizes count words too.
void* BlockArena::allocate(std::size_t bytes) {
    const std::size_t words = (bytes + sizeof(std::uint32_t) - 1) / sizeof(std::uint32_t);
    // Moves past chunks with too little room left; their tails stay unused until the next reset.
    // After a reset this also walks through the chunks kept from before.
    while (m_current < m_chunks.size() && m_sizes[m_current] - m_used < words) {
        ++m_current;
        m_used = 0;
    }
    if (m_current == m_chunks.size()) {
        // A request larger than kChunkBytes gets a chunk of its own size.
        const std::size_t size = std::max(words, kChunkBytes / sizeof(std::uint32_t));
        m_chunks.push_back(std::make_unique_for_overwrite<std::uint32_t[]>(size));
        m_sizes.push_back(size);
        m_used = 0;
    }
    void* at = m_chunks[m_current].get() + m_used;
    m_used += words;
    return at;
}

// Keeps the chunks for reuse, so the blocks given out before are overwritten by later allocations.
void BlockArena::reset() noexcept {
    m_current = 0;
    m_used = 0;
}

// `i` must be below the field count. `text` may point into this record, as the old block is
// released only after the text has been copied.
void Record::setField(std::size_t i, std::string_view text) {
    std::string_view old = field(i);
    if (old.size() == text.size()) {
        // Same length: overwrite in place; the common case of width and kana conversions.
        forgetLine();
        if (!text.empty())
            std::memmove(const_cast<char*>(old.data()), text.data(), text.size());
        return;
    }
    // Packed lengths can change in size and shift the marks, so a wide record is rebuilt from
    // views of its fields.
    if (isWide()) {
        std::vector<std::string_view> views;
        views.reserve(fieldCount());
        forEachField([&](std::string_view f) { views.push_back(f); });
        views[i] = text;
        Record rebuilt{std::span<const std::string_view>(views)};
        *this = std::move(rebuilt);
        return;
    }
    std::size_t count = words()[0];
    std::size_t oldSize = byteSize();
    std::size_t newSize = oldSize - old.size() + text.size();
    std::uint32_t* block = allocate(count, newSize);
    char* out = reinterpret_cast<char*>(block + 1 + count);
    const char* in = bytesBegin();
    std::size_t begin = static_cast<std::size_t>(old.data() - in);
    std::memcpy(out, in, begin);
    if (!text.empty())
        std::memcpy(out + begin, text.data(), text.size());
    std::memcpy(out + begin + text.size(), in + begin + old.size(), oldSize - begin - old.size());
    // Signed, because the new text may be shorter. With the ends 2, 4, 5, replacing field 1 by
    // three bytes gives a delta of 1 and the ends 2, 5, 6.
    auto delta = static_cast<std::int64_t>(text.size()) - static_cast<std::int64_t>(old.size());
    for (std::size_t k = 0; k < count; ++k) {
        std::uint32_t end = words()[1 + k];
        block[1 + k] =
            k < i ? end : static_cast<std::uint32_t>(static_cast<std::int64_t>(end) + delta);
    }
    release();
    m_block = block;
}

// Replaces all fields, reusing the block when fitsInPlace allows it. That path does not write the
// count word, so it relies on the number of fields being unchanged.
void Record::assign(std::string_view bytes, std::span<const std::uint32_t> ends) {
    if (fitsInPlace(ends)) {
        forgetLine();
        const std::size_t total = ends.empty() ? 0 : ends.back();
        std::uint32_t* block = words();
        std::memcpy(block + 1, ends.data(), ends.size() * sizeof(std::uint32_t));
        if (total)
            std::memcpy(block + 1 + ends.size(), bytes.data(), total);
        return;
    }
    Record rebuilt(bytes, ends);
    *this = std::move(rebuilt);
}

void Record::appendField(std::string_view text) {
    std::size_t count = fieldCount();
    std::size_t oldSize = words() ? byteSize() : 0;
    // One more field may push a narrow record over to the wide layout, so the choice is made for
    // the new count and size.
    if (isWide() || wideLayoutFor(count + 1, oldSize + text.size())) {
        std::vector<std::string_view> views;
        views.reserve(count + 1);
        forEachField([&](std::string_view f) { views.push_back(f); });
        views.push_back(text);
        Record rebuilt{std::span<const std::string_view>(views)};
        *this = std::move(rebuilt);
        return;
    }
    std::uint32_t* block = allocate(count + 1, oldSize + text.size());
    if (words()) {
        // The old ends stay valid because the new bytes go behind the old ones. The bytes
        // themselves start one word later, after the added end: with 2 fields before, at word 4
        // instead of 3.
        std::memcpy(block + 1, words() + 1, count * sizeof(std::uint32_t));
        std::memcpy(block + 2 + count, bytesBegin(), oldSize);
    }
    if (!text.empty())
        std::memcpy(reinterpret_cast<char*>(block + 2 + count) + oldSize, text.data(), text.size());
    block[1 + count] = static_cast<std::uint32_t>(oldSize + text.size());
    release();
    m_block = block;
}

std::vector<std::string> Record::fields() const {
    std::vector<std::string> out;
    out.reserve(fieldCount());
    forEachField([&](std::string_view f) { out.emplace_back(f); });
    return out;
}

bool operator==(const Record& a, const Record& b) noexcept {
    // Equal bytes are not enough: "ab", "c" and "a", "bc" both hold "abc".
    if (a.fieldCount() != b.fieldCount() || a.bytes() != b.bytes())
        return false;
    // Same bytes end to end: the records are equal when every field has the same length.
    for (std::size_t i = 0; i < a.fieldCount(); ++i)
        if (a.field(i).size() != b.field(i).size())
            return false;
    return true;
}

// Sorts the records by block address before destroying them, so their order is lost. The vector
// ends up empty.
void ReleaseRecords(std::vector<Record>& records) {
    // Reordering the handles touches no block, so it costs far less than the misses it saves.
    auto byAddress = [](const Record& a, const Record& b) {
        return std::less<const void*>()(a.blockAddress(), b.blockAddress());
    };
    if (!std::is_sorted(records.begin(), records.end(), byAddress))
        std::sort(records.begin(), records.end(), byAddress);
    // Swapping with a temporary also gives back the vector's own storage, which clear() would
    // keep.
    std::vector<Record>().swap(records);
}

} // namespace quillon
