#include "processing/history.h"

#include "processing/thread_pool.h"

#include <malloc.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>
#include <utility>

namespace quillon {

std::size_t RecordFootprint(const Record& record) noexcept {
    const void* block = record.blockAddress();
    if (!block)
        return 0;
    // The allocator's own word before each block counts too: it is what a kept record costs.
    return malloc_usable_size(const_cast<void*>(block)) + sizeof(std::size_t);
}

void StepEffect::keepRewritten(std::size_t index, const Record& old) {
    m_rewritten.push_back({index, m_arena.keep(old)});
}

void StepEffect::keepReplaced(std::size_t index, Record& place, Record&& next) {
    replaceKept(index, place, std::move(next), false);
}

void StepEffect::keepRebuilt(std::size_t index, Record& place, std::string_view bytes,
                             std::span<const std::uint32_t> ends) {
    // The old bytes are the record's own, or, when it was changed where it stood first, those
    // the arena took then, of the same size.
    replaceKept(index, place, Record(bytes, ends, place.block().size()), true);
}

void StepEffect::replaceKept(std::size_t index, Record& place, Record&& next, bool roomMade) {
    const std::size_t nextSize = next.block().size();
    if (m_rewritten.empty() || m_rewritten.back().index != index) {
        if (!roomMade)
            next.reserveBlock(place.block().size());
        const BorrowedRecord old = m_arena.keep(place, nextSize);
        m_rewritten.push_back({index, old});
    } else if (!ownsWhole(m_rewritten.size() - 1)) {
        // The old bytes went to the arena when the record was first changed where it stood; the
        // place they have may be too small for the record that now replaces it.
        BorrowedRecord& old = m_rewritten.back().record;
        if (!roomMade)
            next.reserveBlock(old.block().size());
        if (!old.block().empty() && RecordArena::placeOf(old.block()).size() < nextSize)
            old = m_arena.keep(old, nextSize);
    }
    place = std::move(next);
}

void StepEffect::keepReorder(std::vector<std::uint32_t> order, std::vector<RemovedRecord> removed) {
    // Kept records still in their order need no list: a sort of sorted records costs nothing.
    if (std::is_sorted(order.begin(), order.end()))
        order = {};
    m_order = std::move(order);
    m_removed = std::move(removed);
}

void StepEffect::append(StepEffect&& part, std::size_t offset) {
    m_arena.append(std::move(part.m_arena));
    // Room by doubling: a table's parts come one after another, and room for each part alone
    // would move every entry kept before it once per part.
    if (const std::size_t wanted = m_rewritten.size() + part.m_rewritten.size();
        wanted > m_rewritten.capacity())
        m_rewritten.reserve(std::max(wanted, 2 * m_rewritten.capacity()));
    // Records of their own follow their entries; a part that has none gets empty ones.
    if (!m_owned.empty() || !part.m_owned.empty()) {
        m_owned.resize(m_rewritten.size());
        part.m_owned.resize(part.m_rewritten.size());
        m_owned.insert(m_owned.end(), std::make_move_iterator(part.m_owned.begin()),
                       std::make_move_iterator(part.m_owned.end()));
    }
    for (const RewrittenRecord& rewritten : part.m_rewritten)
        m_rewritten.push_back({rewritten.index + offset, rewritten.record});
    for (RemovedRecord& removed : part.m_removed)
        m_removed.push_back({removed.index + offset, std::move(removed.record)});
    for (const FlaggedField& flagged : part.m_flagged)
        m_flagged.push_back({flagged.index + offset, flagged.field});
    part = StepEffect();
}

void StepEffect::appendParts(std::span<StepEffect* const> parts,
                             std::span<const std::size_t> offsets, ThreadPool& pool) {
    const bool owned = !m_owned.empty() || std::any_of(parts.begin(), parts.end(),
                                                       [](auto* p) { return !p->m_owned.empty(); });
    if (owned) {
        // Records of their own (an effect undone or read back) are rare here: one at a time.
        for (std::size_t p = 0; p < parts.size(); ++p)
            append(std::move(*parts[p]), offsets[p]);
        return;
    }
    // Every list sized first, so that nothing is taken unless all of it can be.
    const std::size_t base = m_rewritten.size();
    std::vector<std::size_t> starts(parts.size() + 1, base);
    std::size_t removed = m_removed.size();
    std::size_t flagged = m_flagged.size();
    for (std::size_t p = 0; p < parts.size(); ++p) {
        starts[p + 1] = starts[p] + parts[p]->m_rewritten.size();
        removed += parts[p]->m_removed.size();
        flagged += parts[p]->m_flagged.size();
    }
    m_removed.reserve(removed);
    m_flagged.reserve(flagged);
    m_rewritten.resize(starts.back());
    try {
        for (StepEffect* part : parts)
            m_arena.append(std::move(part->m_arena));
    } catch (...) {
        m_rewritten.resize(base);
        throw;
    }
    pool.forEach(parts.size(), [&](std::size_t p, int) {
        const std::vector<RewrittenRecord>& from = parts[p]->m_rewritten;
        RewrittenRecord* into = m_rewritten.data() + starts[p];
        for (std::size_t k = 0; k < from.size(); ++k)
            into[k] = {from[k].index + offsets[p], from[k].record};
    });
    for (std::size_t p = 0; p < parts.size(); ++p) {
        for (RemovedRecord& entry : parts[p]->m_removed)
            m_removed.push_back({entry.index + offsets[p], std::move(entry.record)});
        for (const FlaggedField& entry : parts[p]->m_flagged)
            m_flagged.push_back({entry.index + offsets[p], entry.field});
    }
    pool.forEach(parts.size(), [&](std::size_t p, int) { *parts[p] = StepEffect(); });
}

namespace {

// How many rewritten records ahead undo and redo ask for the next blocks.
constexpr std::size_t kTradeAhead = 8;

// True when `record` and the kept bytes `kept` can trade places without memory: each place has
// room for the other's block (a record without fields has no place and takes no bytes).
bool tradesInPlace(Record& record, std::string_view kept) noexcept {
    const std::string_view own = record.block();
    if (own.empty() || kept.empty())
        return own.empty() && kept.empty();
    return RecordArena::placeOf(kept).size() >= own.size() && record.hasRoomFor(kept.size());
}

// Trades the bytes of `record` with the kept bytes `kept` in place (tradesInPlace() holds):
// the record then reads what was kept, and the result, the same place, what the record read.
BorrowedRecord tradeInPlace(Record& record, std::string_view kept) noexcept {
    const std::string_view own = record.block();
    if (own.empty())
        return BorrowedRecord();
    char* const mine = record.writableBlock();
    const std::span<char> theirs = RecordArena::placeOf(kept);
    const std::size_t common = std::min(own.size(), kept.size());
    // Through a buffer on the stack, a piece at a time: three copies that the library does a
    // word or more at a time, where a swap of bytes took twice a whole record's copy.
    constexpr std::size_t kPiece = 512;
    char piece[kPiece];
    for (std::size_t at = 0; at < common; at += kPiece) {
        const std::size_t size = std::min(kPiece, common - at);
        std::memcpy(piece, mine + at, size);
        std::memcpy(mine + at, theirs.data() + at, size);
        std::memcpy(theirs.data() + at, piece, size);
    }
    if (own.size() > common)
        std::memcpy(theirs.data() + common, mine + common, own.size() - common);
    else
        std::memcpy(mine + common, theirs.data() + common, kept.size() - common);
    return BorrowedRecord(std::string_view(theirs.data(), own.size()));
}

} // namespace

bool StepEffect::ownsWhole(std::size_t k) const noexcept {
    return !m_owned.empty() && m_owned[k].blockAddress() == m_rewritten[k].record.block().data();
}

void StepEffect::swapRewritten(TCsvList& table) {
    const std::size_t count = m_rewritten.size();
    std::size_t k = 0;
    try {
        for (; k < count; ++k) {
            if (k + kTradeAhead < count)
                table[m_rewritten[k + kTradeAhead].index].prefetch();
            RewrittenRecord& entry = m_rewritten[k];
            Record& place = table[entry.index];
            if (!ownsWhole(k) && !tradesInPlace(place, entry.record.block())) {
                // A record a step replaced without keepReplaced, or one without fields given
                // some: its kept bytes become a record of their own, the one place where undo
                // and redo may need memory.
                if (m_owned.empty())
                    m_owned.resize(count);
                m_owned[k] = Record::fromBlock(entry.record.block());
                entry.record = BorrowedRecord(m_owned[k].block());
            }
            if (ownsWhole(k)) {
                std::swap(place, m_owned[k]);
                entry.record = BorrowedRecord(m_owned[k].block());
            } else {
                entry.record = tradeInPlace(place, entry.record.block());
            }
        }
    } catch (...) {
        // Every swap and trade undoes itself: the records done go back as they were.
        while (k-- > 0) {
            RewrittenRecord& entry = m_rewritten[k];
            Record& place = table[entry.index];
            if (ownsWhole(k)) {
                std::swap(place, m_owned[k]);
                entry.record = BorrowedRecord(m_owned[k].block());
            } else {
                entry.record = tradeInPlace(place, entry.record.block());
            }
        }
        throw;
    }
}

void StepEffect::keepLayout(int columns, std::vector<std::string> names) {
    m_layout = Layout{columns, std::move(names)};
}

void StepEffect::swapLayout(TCsvList& table) {
    if (!m_layout)
        return;
    const int columns = table.columnCount();
    table.swapColumnNames(m_layout->names);
    table.setColumnCount(m_layout->columns);
    m_layout->columns = columns;
}

namespace {

// Marks on the places of a reorder, kept in the top bit of the order's own entries while the
// records move, so that putting a large table back in order takes no memory; a table of 2^31
// records or more, whose places need every bit, takes a list of marks made before anything
// moves.
class PlaceMarks {
public:
    PlaceMarks(std::vector<std::uint32_t>& order, std::size_t places) : m_order(order) {
        if (places > kMark)
            m_bits.resize(order.size());
    }
    PlaceMarks(const PlaceMarks&) = delete;
    PlaceMarks& operator=(const PlaceMarks&) = delete;
    ~PlaceMarks() {
        if (m_bits.empty())
            for (std::uint32_t& place : m_order)
                place &= ~kMark;
    }
    // Entry j of the order, without its mark.
    std::size_t at(std::size_t j) const noexcept {
        return m_bits.empty() ? m_order[j] & ~kMark : m_order[j];
    }
    bool marked(std::size_t j) const noexcept {
        return m_bits.empty() ? (m_order[j] & kMark) != 0 : bool(m_bits[j]);
    }
    void mark(std::size_t j) noexcept {
        if (m_bits.empty())
            m_order[j] |= kMark;
        else
            m_bits[j] = true;
    }

private:
    static constexpr std::uint32_t kMark = 0x80000000u;
    std::vector<std::uint32_t>& m_order;
    std::vector<bool> m_bits;
};

} // namespace

void StepEffect::putBackOrder(std::vector<Record>& records) {
    if (m_order.empty() && m_removed.empty())
        return;
    const std::size_t kept = records.size();
    const std::size_t total = kept + m_removed.size();
    // The only memory this takes, before any record moves: the list's room for the removed
    // records, which the step left it unless a later one changed the list.
    if (records.capacity() < total)
        records.reserve(total);
    PlaceMarks marks(m_order, total);
    records.resize(total);
    if (m_order.empty()) {
        // The kept records keep their order and only move up, so from the end down no record
        // is overwritten before it has moved.
        std::size_t from = kept;
        std::size_t next = m_removed.size();
        for (std::size_t i = total; i-- > 0;) {
            if (next > 0 && m_removed[next - 1].index == i)
                records[i] = std::move(m_removed[--next].record);
            else
                records[i] = std::move(records[--from]);
        }
        return;
    }
    // Record j goes to place m_order[j]: each chain of moves carries one record along until it
    // reaches a place left empty, a place beyond the kept ones or the one the chain began at.
    for (std::size_t j = 0; j < kept; ++j) {
        if (marks.marked(j))
            continue;
        Record carried = std::move(records[j]);
        std::size_t to = marks.at(j);
        marks.mark(j);
        while (to < kept && !marks.marked(to)) {
            std::swap(carried, records[to]);
            const std::size_t next = marks.at(to);
            marks.mark(to);
            to = next;
        }
        records[to] = std::move(carried);
    }
    for (RemovedRecord& removed : m_removed)
        records[removed.index] = std::move(removed.record);
}

void StepEffect::takeOrderAgain(std::vector<Record>& records) {
    if (m_order.empty() && m_removed.empty())
        return;
    const std::size_t total = records.size();
    const std::size_t kept = total - m_removed.size();
    PlaceMarks marks(m_order, total);
    for (RemovedRecord& removed : m_removed)
        removed.record = std::move(records[removed.index]);
    if (m_order.empty()) {
        // A record without fields has no block either, so the removed places are found by
        // their indexes, not by empty handles.
        std::size_t to = 0;
        std::size_t next = 0;
        for (std::size_t i = 0; i < total; ++i) {
            if (next < m_removed.size() && m_removed[next].index == i)
                ++next;
            else
                records[to++] = std::move(records[i]);
        }
    } else {
        // Place j takes the record from place m_order[j]. The chains that begin at a place a
        // removed record left end at a place beyond the kept ones; what remains are cycles.
        auto fillFrom = [&](std::size_t j) {
            for (;;) {
                const std::size_t from = marks.at(j);
                records[j] = std::move(records[from]);
                marks.mark(j);
                if (from >= kept)
                    return;
                j = from;
            }
        };
        for (const RemovedRecord& removed : m_removed)
            if (removed.index < kept)
                fillFrom(removed.index);
        for (std::size_t j = 0; j < kept; ++j) {
            if (marks.marked(j))
                continue;
            Record carried = std::move(records[j]);
            std::size_t at = j;
            for (;;) {
                const std::size_t from = marks.at(at);
                marks.mark(at);
                if (from == j) {
                    records[at] = std::move(carried);
                    break;
                }
                records[at] = std::move(records[from]);
                at = from;
            }
        }
    }
    // The list keeps its room, so that undo puts the removed records back without memory.
    records.resize(kept);
}

void StepEffect::undo(TCsvList& table) {
    if (!m_applied)
        return;
    // Each part takes what memory it needs before it changes anything, and the parts done are
    // taken back, which needs none, when a later one lacks it. The layout goes first: its names
    // are made by then, so swapping them back takes nothing. A step rewrites before it
    // reorders, so undo puts the order back before the rewritten records.
    swapLayout(table);
    try {
        putBackOrder(table.records());
        try {
            swapRewritten(table);
        } catch (...) {
            takeOrderAgain(table.records());
            throw;
        }
    } catch (...) {
        swapLayout(table);
        throw;
    }
    m_applied = false;
}

void StepEffect::redo(TCsvList& table) {
    if (m_applied)
        return;
    swapLayout(table);
    try {
        swapRewritten(table);
        try {
            takeOrderAgain(table.records());
        } catch (...) {
            swapRewritten(table); // every record trades in place now
            throw;
        }
    } catch (...) {
        swapLayout(table);
        throw;
    }
    m_applied = true;
}

std::size_t StepEffect::memoryBytes() const noexcept {
    std::size_t bytes = m_arena.capacity() + m_rewritten.capacity() * sizeof(RewrittenRecord) +
                        m_order.capacity() * sizeof(std::uint32_t) +
                        m_removed.capacity() * sizeof(RemovedRecord) +
                        m_flagged.capacity() * sizeof(FlaggedField);
    bytes += m_owned.capacity() * sizeof(Record);
    for (const Record& record : m_owned)
        bytes += RecordFootprint(record);
    for (const RemovedRecord& entry : m_removed)
        bytes += RecordFootprint(entry.record);
    return bytes;
}

EffectCounts CountEffect(const StepEffect& effect, const TCsvList& table, int columns) {
    EffectCounts counts;
    counts.fieldsChanged.assign(static_cast<std::size_t>(std::max(columns, 0)), 0);
    counts.fieldsFlagged = effect.flagged().size();
    for (const RewrittenRecord& entry : effect.rewritten()) {
        const Record& now = table[entry.index];
        const Record& old = entry.record;
        bool changed = false;
        const std::size_t fields = std::max(now.fieldCount(), old.fieldCount());
        for (std::size_t f = 0; f < fields; ++f) {
            const bool differs =
                f >= now.fieldCount() || f >= old.fieldCount() || now.field(f) != old.field(f);
            if (!differs)
                continue;
            changed = true;
            if (f < counts.fieldsChanged.size())
                ++counts.fieldsChanged[f];
        }
        if (changed)
            ++counts.recordsChanged;
    }
    counts.recordsRemoved = effect.removed().size();
    // A kept record has moved when the record before it in the table stood after it before.
    const std::vector<std::uint32_t>& order = effect.order();
    if (!order.empty()) {
        // The places of the kept records, in their old order, are the ones the order lists.
        std::vector<std::uint32_t> kept(order);
        std::sort(kept.begin(), kept.end());
        for (std::size_t j = 0; j < order.size(); ++j)
            if (order[j] != kept[j])
                ++counts.recordsMoved;
    }
    return counts;
}

std::optional<std::size_t> LargestFieldCountAfter(const StepEffect& effect, const TCsvList& table,
                                                  std::size_t before) {
    for (const RemovedRecord& removed : effect.removed())
        if (removed.record.fieldCount() >= before)
            return std::nullopt;
    std::size_t largest = before;
    for (const RewrittenRecord& entry : effect.rewritten()) {
        const std::size_t now = table[entry.index].fieldCount();
        if (now < before && entry.record.fieldCount() >= before)
            return std::nullopt;
        largest = std::max(largest, now);
    }
    return largest;
}

// --- An effect in a journal ---------------------------------------------------------------------

namespace {

// Writes the parts of one piece in order, remembering the first failure; the bytes are this
// process's own, read back by the same build, so they are laid as they are in memory.
class PieceWriter {
public:
    explicit PieceWriter(HistoryJournal& journal) : m_journal(journal) {}
    int error() const noexcept { return m_error; }
    void bytes(const void* data, std::size_t size) {
        if (m_error == 0 && size > 0)
            m_error = m_journal.append(data, size);
    }
    template <class T> void value(T v) { bytes(&v, sizeof v); }
    // A block as an arena keeps it: its bytes and the padding to the next 8-byte boundary.
    void paddedBlock(std::string_view block) {
        static constexpr char kZeros[8] = {};
        bytes(block.data(), block.size());
        bytes(kZeros, RecordArena::paddedSize(block.size()) - block.size());
    }

private:
    HistoryJournal& m_journal;
    int m_error = 0;
};

// Reads the journal's top piece from its start, in large reads.
class PieceReader {
public:
    explicit PieceReader(const HistoryJournal& journal) : m_journal(journal) {}
    int error() const noexcept { return m_error; }
    void bytes(void* out, std::size_t size) {
        if (m_error || size == 0)
            return;
        char* into = static_cast<char*>(out);
        const std::size_t buffered = std::min(size, m_buffer.size() - m_next);
        // An empty buffer's data() may be null, which memcpy may not be handed even for no bytes.
        if (buffered != 0)
            std::memcpy(into, m_buffer.data() + m_next, buffered);
        m_next += buffered;
        into += buffered;
        size -= buffered;
        if (size == 0)
            return;
        if (size >= kBufferSize) {
            // Large parts (the arena, an order list) go straight where they belong.
            m_error = m_journal.readTop(m_offset, into, size);
            m_offset += size;
            return;
        }
        const std::uint64_t left = m_journal.topSize() - m_offset;
        m_buffer.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kBufferSize, left)));
        m_next = 0;
        if (m_buffer.size() < size) {
            m_error = EIO; // the piece ends before what it says it holds
            return;
        }
        m_error = m_journal.readTop(m_offset, m_buffer.data(), m_buffer.size());
        m_offset += m_buffer.size();
        std::memcpy(into, m_buffer.data(), size);
        m_next = size;
    }
    template <class T> T value() {
        T v{};
        bytes(&v, sizeof v);
        return v;
    }
    // A count that the rest of the piece must be able to hold, so that a damaged piece cannot
    // ask for more memory than the file has bytes.
    std::uint64_t count(std::size_t itemSize) {
        const auto n = value<std::uint64_t>();
        if (m_error == 0 && n > m_journal.topSize() / std::max<std::size_t>(itemSize, 1))
            m_error = EIO;
        return m_error ? 0 : n;
    }

private:
    static constexpr std::size_t kBufferSize = std::size_t{1} << 20;
    const HistoryJournal& m_journal;
    std::uint64_t m_offset = 0; // where the next read of the piece begins
    std::vector<char> m_buffer;
    std::size_t m_next = 0; // the first byte of m_buffer not yet handed out
    int m_error = 0;
};

// A record from the padded block of `size` bytes that comes next, read through `scratch`; an
// empty one when the read failed.
Record readRecord(PieceReader& in, std::size_t size, std::string& scratch) {
    scratch.resize(RecordArena::paddedSize(size));
    in.bytes(scratch.data(), scratch.size());
    return in.error() ? Record() : Record::fromBlock(std::string_view(scratch.data(), size));
}

constexpr std::uint64_t kPieceMark = 0x31454354494C4951ull; // one layout of a piece

} // namespace

int StepEffect::moveTo(HistoryJournal& journal) {
    if (const int error = journal.begin())
        return error;
    PieceWriter out(journal);
    out.value(kPieceMark);
    out.value<std::uint8_t>(m_applied);
    out.value<std::uint64_t>(m_rewritten.size());
    for (const RewrittenRecord& entry : m_rewritten) {
        out.value<std::uint64_t>(entry.index);
        out.value<std::uint64_t>(entry.record.block().size());
    }
    for (const RewrittenRecord& entry : m_rewritten)
        out.paddedBlock(entry.record.block());
    out.value<std::uint64_t>(m_order.size());
    out.bytes(m_order.data(), m_order.size() * sizeof(std::uint32_t));
    out.value<std::uint64_t>(m_removed.size());
    for (const RemovedRecord& entry : m_removed) {
        out.value<std::uint64_t>(entry.index);
        out.value<std::uint64_t>(entry.record.block().size());
        out.paddedBlock(entry.record.block());
    }
    out.value<std::uint64_t>(m_flagged.size());
    out.bytes(m_flagged.data(), m_flagged.size() * sizeof(FlaggedField));
    out.value<std::uint8_t>(m_layout.has_value());
    if (m_layout) {
        out.value<std::int64_t>(m_layout->columns);
        out.value<std::uint64_t>(m_layout->names.size());
        for (const std::string& name : m_layout->names) {
            out.value<std::uint64_t>(name.size());
            out.bytes(name.data(), name.size());
        }
    }
    if (out.error()) {
        journal.abandon();
        return out.error();
    }
    if (const int error = journal.commit())
        return error;
    *this = StepEffect();
    return 0;
}

int StepEffect::moveFrom(HistoryJournal& journal) {
    StepEffect loaded;
    PieceReader in(journal);
    try {
        if (in.value<std::uint64_t>() != kPieceMark && !in.error())
            return EIO;
        loaded.m_applied = in.value<std::uint8_t>() != 0;
        const std::uint64_t rewritten = in.count(16);
        loaded.m_rewritten.resize(static_cast<std::size_t>(rewritten));
        std::vector<std::uint64_t> sizes(static_cast<std::size_t>(rewritten));
        for (std::size_t k = 0; k < rewritten && !in.error(); ++k) {
            loaded.m_rewritten[k].index = static_cast<std::size_t>(in.value<std::uint64_t>());
            sizes[k] = in.count(1);
        }
        // The kept blocks come back as records of their own, as the first undo or redo would
        // make them: replaying the effect then swaps records and needs no more memory.
        std::string block;
        loaded.m_owned.reserve(static_cast<std::size_t>(rewritten));
        for (std::size_t k = 0; k < rewritten && !in.error(); ++k) {
            loaded.m_owned.push_back(readRecord(in, static_cast<std::size_t>(sizes[k]), block));
            loaded.m_rewritten[k].record = BorrowedRecord(loaded.m_owned.back().block());
        }
        loaded.m_order.resize(static_cast<std::size_t>(in.count(sizeof(std::uint32_t))));
        in.bytes(loaded.m_order.data(), loaded.m_order.size() * sizeof(std::uint32_t));
        loaded.m_removed.resize(static_cast<std::size_t>(in.count(16)));
        for (RemovedRecord& entry : loaded.m_removed) {
            entry.index = static_cast<std::size_t>(in.value<std::uint64_t>());
            entry.record = readRecord(in, static_cast<std::size_t>(in.count(1)), block);
        }
        loaded.m_flagged.resize(static_cast<std::size_t>(in.count(sizeof(FlaggedField))));
        in.bytes(loaded.m_flagged.data(), loaded.m_flagged.size() * sizeof(FlaggedField));
        if (in.value<std::uint8_t>()) {
            Layout layout;
            layout.columns = static_cast<int>(in.value<std::int64_t>());
            layout.names.resize(static_cast<std::size_t>(in.count(8)));
            for (std::string& name : layout.names) {
                name.resize(static_cast<std::size_t>(in.count(1)));
                in.bytes(name.data(), name.size());
            }
            loaded.m_layout = std::move(layout);
        }
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    } catch (const std::length_error&) {
        return ENOMEM;
    }
    if (in.error())
        return in.error();
    *this = std::move(loaded);
    journal.pop();
    return 0;
}

// --- TableHistory ------------------------------------------------------------------------------

TableHistory::~TableHistory() {
    waitForWriter();
}

void TableHistory::setLimit(std::size_t bytes) {
    settle();
    m_limit = bytes;
    relieve();
}

void TableHistory::setJournalFolder(const std::string& folder) {
    settle();
    m_undoJournal.setFolder(folder);
    m_redoJournal.setFolder(folder);
}

void TableHistory::setJournalWrite(const JournalWrite& write) {
    settle();
    m_undoJournal.setWrite(write);
    m_redoJournal.setWrite(write);
}

void TableHistory::recount(HistoryEntry& entry) {
    m_bytes -= entry.bytes;
    entry.bytes = entry.journaled ? 0 : entry.effect.memoryBytes();
    m_bytes += entry.bytes;
}

int TableHistory::moveOut(HistoryEntry& entry, HistoryJournal& journal) {
    if (const int error = entry.effect.moveTo(journal))
        return error;
    // The allocator keeps what the effect let go of in its threads' heaps, where a step run on
    // the workers put it: handed back, the next steps' records do not add to it.
    ::malloc_trim(0);
    entry.journaled = true;
    recount(entry);
    return 0;
}

int TableHistory::bringBack(HistoryEntry& entry, HistoryJournal& journal) {
    if (const int error = entry.effect.moveFrom(journal))
        return error;
    entry.journaled = false;
    recount(entry);
    return 0;
}

void TableHistory::dropRedoable() {
    while (m_entries.size() > m_position) {
        m_bytes -= m_entries.back().bytes;
        m_entries.pop_back();
    }
    m_redoJournal.close();
    m_redoJournaled = 0;
    if (m_saved && *m_saved > m_position)
        m_saved.reset(); // the saved table was one of the redoable ones
}

std::size_t TableHistory::appliedBytes() const noexcept {
    std::size_t applied = m_bytes;
    for (std::size_t i = m_position; i < m_entries.size(); ++i)
        applied -= m_entries[i].bytes;
    return applied;
}

bool TableHistory::writerBusy() const noexcept {
    return m_writer.joinable() && !m_writerDone.load(std::memory_order_acquire);
}

bool TableHistory::pushWouldWait(std::size_t bytes) const noexcept {
    return writerBusy() && appliedBytes() + bytes > m_limit;
}

void TableHistory::makeRoom(std::size_t bytes) {
    if (writerBusy())
        return;
    settle();
    writeAhead(bytes, false);
}

int TableHistory::push(TProcDef step, StepEffect&& effect, StepOrigin origin) {
    const std::size_t incoming = effect.memoryBytes();
    // A write under way goes on unless the step needs the room it makes; the entries it writes
    // count as in memory until it is settled.
    if (!writerBusy() || appliedBytes() + incoming > m_limit)
        settle();
    // The redoable entries go once the step is kept, but not before: a step refused leaves them
    // as they were. Meanwhile only the applied ones make room.
    std::size_t applied = appliedBytes();
    while (applied + incoming > m_limit && m_undoJournaled < m_position) {
        HistoryEntry& oldest = m_entries[m_undoJournaled];
        const std::size_t held = oldest.bytes;
        if (const int error = moveOut(oldest, m_undoJournal))
            return error;
        ++m_undoJournaled;
        applied -= held;
    }
    // A step larger than the whole limit waits in the journal at once.
    const bool journaled = applied + incoming > m_limit;
    if (journaled)
        if (const int error = effect.moveTo(m_undoJournal))
            return error;
    dropRedoable();
    HistoryEntry& entry = m_entries.emplace_back();
    entry.step = std::move(step);
    entry.origin = origin;
    entry.effect = std::move(effect);
    entry.journaled = journaled;
    if (journaled)
        ++m_undoJournaled;
    recount(entry);
    ++m_position;
    // Room for one more step as large as the largest in memory, made while the next steps run:
    // on a large table the writes take as long as a step, and the window's thread would wait
    // for them at every step once the history is full. The newest entry stays, as undo reads
    // it first.
    std::size_t largest = 0;
    for (std::size_t i = m_undoJournaled; i < m_position; ++i)
        largest = std::max(largest, m_entries[i].bytes);
    writeAhead(largest, true);
    return 0;
}

void TableHistory::writeAhead(std::size_t room, bool keepNewest) {
    if (m_writer.joinable())
        return; // a write under way; the next push or makeRoom settles it
    const std::size_t kept = keepNewest ? 1 : 0;
    std::size_t applied = appliedBytes();
    std::vector<StepEffect*> effects;
    try {
        for (std::size_t i = m_undoJournaled; i + kept < m_position && applied + room > m_limit;
             ++i) {
            effects.push_back(&m_entries[i].effect);
            applied -= m_entries[i].bytes;
        }
    } catch (const std::bad_alloc&) {
        return; // the next push makes the room itself
    }
    if (effects.empty())
        return;
    m_aheadWritten = 0;
    m_writerDone.store(false, std::memory_order_relaxed);
    try {
        m_writer = std::thread([this, effects = std::move(effects)] {
            std::size_t written = 0;
            while (written < effects.size() && effects[written]->moveTo(m_undoJournal) == 0)
                ++written;
            // See moveOut: the pages the written effects freed go back to the system.
            if (written > 0)
                ::malloc_trim(0);
            m_aheadWritten = written;
            m_writerDone.store(true, std::memory_order_release);
        });
    } catch (const std::system_error&) {
        // No thread to be had: the next push writes them itself.
    }
}

void TableHistory::waitForWriter() const {
    if (m_writer.joinable())
        m_writer.join();
}

void TableHistory::settle() {
    waitForWriter();
    // A write that failed part-way left the entries after the last written one whole in
    // memory, the journal as it was before it; the next push tries them again.
    for (std::size_t k = 0; k < m_aheadWritten; ++k) {
        HistoryEntry& entry = m_entries[m_undoJournaled];
        entry.journaled = true;
        recount(entry);
        ++m_undoJournaled;
    }
    m_aheadWritten = 0;
}

std::uint64_t TableHistory::journalBytes() const {
    waitForWriter();
    return m_undoJournal.size() + m_redoJournal.size();
}

std::size_t TableHistory::journaledCount() const {
    waitForWriter();
    return m_undoJournaled + m_redoJournaled + m_aheadWritten;
}

void TableHistory::relieve() {
    // The entries farthest from the table go first: the newest undone ones, then the oldest
    // applied. A journal that cannot take one leaves it in memory, over the limit; the next
    // step is then refused unless there is room again.
    while (m_bytes > m_limit) {
        const std::size_t redoInMemoryEnd = m_entries.size() - m_redoJournaled;
        if (redoInMemoryEnd > m_position) {
            if (moveOut(m_entries[redoInMemoryEnd - 1], m_redoJournal))
                return;
            ++m_redoJournaled;
        } else if (m_undoJournaled < m_position) {
            if (moveOut(m_entries[m_undoJournaled], m_undoJournal))
                return;
            ++m_undoJournaled;
        } else {
            return;
        }
    }
}

bool TableHistory::undo(TCsvList& table) {
    return move(false, table);
}

bool TableHistory::redo(TCsvList& table) {
    return move(true, table);
}

bool TableHistory::move(bool forward, TCsvList& table) {
    settle();
    m_lastError = 0;
    if (forward ? m_position >= m_entries.size() : m_position == 0)
        return false;
    HistoryEntry& entry = m_entries[forward ? m_position : m_position - 1];
    if (entry.journaled) {
        // The entry next to the table is the top piece of its side's journal.
        if (const int error = bringBack(entry, forward ? m_redoJournal : m_undoJournal)) {
            m_lastError = error;
            return false;
        }
        --(forward ? m_redoJournaled : m_undoJournaled);
    }
    try {
        if (forward)
            entry.effect.redo(table);
        else
            entry.effect.undo(table);
    } catch (const std::bad_alloc&) {
        m_lastError = ENOMEM;
        relieve();
        return false;
    }
    m_position = forward ? m_position + 1 : m_position - 1;
    recount(entry);
    relieve();
    return true;
}

void TableHistory::clear() {
    settle();
    m_entries.clear();
    m_position = 0;
    m_saved = 0;
    m_bytes = 0;
    m_lastError = 0;
    m_undoJournal.close();
    m_redoJournal.close();
    m_undoJournaled = 0;
    m_redoJournaled = 0;
}

const HistoryEntry* TableHistory::undoEntry() const noexcept {
    return m_position > 0 ? &m_entries[m_position - 1] : nullptr;
}

const HistoryEntry* TableHistory::redoEntry() const noexcept {
    return m_position < m_entries.size() ? &m_entries[m_position] : nullptr;
}

const TProcDef* TableHistory::undoStep() const noexcept {
    const HistoryEntry* entry = undoEntry();
    return entry ? &entry->step : nullptr;
}

const TProcDef* TableHistory::redoStep() const noexcept {
    const HistoryEntry* entry = redoEntry();
    return entry ? &entry->step : nullptr;
}

std::size_t TableHistory::undoRunCount() const noexcept {
    const HistoryEntry* newest = undoEntry();
    if (!newest || newest->origin.run == 0)
        return 0;
    std::size_t count = 0;
    for (std::size_t i = m_position; i > 0 && m_entries[i - 1].origin.run == newest->origin.run;
         --i)
        ++count;
    return count;
}

std::size_t TableHistory::redoRunCount() const noexcept {
    const HistoryEntry* oldest = redoEntry();
    if (!oldest || oldest->origin.run == 0)
        return 0;
    std::size_t count = 0;
    for (std::size_t i = m_position;
         i < m_entries.size() && m_entries[i].origin.run == oldest->origin.run; ++i)
        ++count;
    return count;
}

} // namespace quillon
