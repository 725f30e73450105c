// The sort step: a stable sort of the records by their key fields, with optional removal of
// every record whose keys repeat those of an earlier one.
#include "processing/steps.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace quillon {

namespace {

struct SortKey {
    std::size_t field; ///< 0-based field index
    bool descending;
};

// Keys in ascending field order, whatever their order in the key list: the comparison walks the
// fields from the first.
std::vector<SortKey> keysOf(const FieldMarks& marks) {
    std::vector<SortKey> keys;
    for (std::size_t f = 0; f < marks.size(); ++f)
        if (marks[f] != 0)
            keys.push_back({f, marks[f] == 2});
    return keys;
}

int compareBytes(std::string_view a, std::string_view b) noexcept {
    std::size_t n = std::min(a.size(), b.size());
    int c = n ? std::memcmp(a.data(), b.data(), n) : 0;
    if (c != 0)
        return c;
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// The key comparison from key `first` on: a missing field sorts before every value, and a key
// field that neither record has ends the walk as equal (every later key lies further out).
int compareRecords(const Record& x, const Record& y, const std::vector<SortKey>& keys,
                   std::size_t first) noexcept {
    const std::size_t nx = x.fieldCount();
    const std::size_t ny = y.fieldCount();
    for (std::size_t k = first; k < keys.size(); ++k) {
        const std::size_t f = keys[k].field;
        if (f >= nx && f >= ny)
            return 0;
        int c;
        if (f >= nx)
            c = -1;
        else if (f >= ny)
            c = 1;
        else
            c = compareBytes(x.field(f), y.field(f));
        if (c != 0)
            return keys[k].descending ? -c : c;
    }
    return 0;
}

// The first key of a record squeezed into 60 bits that order like the key itself: a presence bit,
// the first 7 bytes (padded with zeros) and the length up to 7. Equal prefixes whose length
// part is below 7 mean equal first keys; equal prefixes of length 7 need the full comparison.
// A descending key takes the complement, which reverses the order and keeps equality.
constexpr std::uint64_t kPrefixMask = (std::uint64_t{1} << 60) - 1;
constexpr unsigned kPrefixBytes = 7;

std::uint64_t prefixOf(const Record& record, const SortKey& key) noexcept {
    std::uint64_t prefix = 0;
    if (key.field < record.fieldCount()) {
        std::string_view value = record.field(key.field);
        std::size_t n = std::min<std::size_t>(value.size(), kPrefixBytes);
        std::uint64_t bytes = 0;
        for (std::size_t i = 0; i < kPrefixBytes; ++i)
            bytes = bytes << 8 | (i < n ? static_cast<unsigned char>(value[i]) : 0u);
        prefix = std::uint64_t{1} << 59 | bytes << 3 | n;
    }
    return key.descending ? prefix ^ kPrefixMask : prefix;
}

struct Entry {
    std::uint64_t prefix;
    std::size_t index; ///< position before the sort; breaks ties, which makes the sort stable
};

bool firstKeySettled(std::uint64_t prefix, bool descending) noexcept {
    std::uint64_t plain = descending ? prefix ^ kPrefixMask : prefix;
    return (plain & 7) < kPrefixBytes;
}

// Turns a count of comparisons into rising progress reports, so the gauge moves and pending
// window events are handled while the sort runs. The records are not touched until the sort is
// over, so whatever the events read sees a whole table.
class SortProgress {
public:
    SortProgress(ProgressSink& sink, std::size_t total) : m_sink(sink), m_total(total) {
        std::size_t log = std::bit_width(total);
        m_expected = total * (log ? log : 1);
    }
    void compared() {
        if ((++m_compares & 0x3FFF) != 0)
            return;
        std::size_t done = static_cast<std::size_t>(static_cast<double>(m_compares) /
                                                    static_cast<double>(m_expected) *
                                                    static_cast<double>(m_total));
        done = std::min(done, m_total);
        done -= done % 100;
        if (done > m_reported) {
            m_reported = done;
            DoProgress(m_sink, m_total, done);
        }
    }

private:
    ProgressSink& m_sink;
    std::size_t m_total;
    std::size_t m_expected;
    std::size_t m_compares = 0;
    std::size_t m_reported = 0;
};

} // namespace

int DoSort(TCsvList& table, const TProcDef& def, const FieldMarks& marks, const StepEnv& env) {
    NullProgress quiet;
    ProgressSink& sink = env.progress ? *env.progress : quiet;
    std::vector<Record>& records = table.records();
    const std::size_t n = records.size();
    const bool unique = (def.Flags & kFlagUnique) != 0;
    const std::vector<SortKey> keys = keysOf(marks);
    DoProgress(sink, n, 0);
    if (n < 2)
        return 0;

    if (keys.empty()) {
        // Every record equals every other: the order stays, and removal keeps only the first.
        if (unique)
            records.resize(1);
        DoProgress(sink, n, n);
        return 0;
    }

    std::vector<Entry> entries(n);
    for (std::size_t i = 0; i < n; ++i)
        entries[i] = {prefixOf(records[i], keys[0]), i};

    const bool firstDescending = keys[0].descending;
    SortProgress progress(sink, n);
    // Three-way comparison of two entries by the keys only (no tie break by position).
    auto compareKeys = [&](const Entry& a, const Entry& b) -> int {
        if (a.prefix != b.prefix)
            return a.prefix < b.prefix ? -1 : 1;
        std::size_t from = firstKeySettled(a.prefix, firstDescending) ? 1 : 0;
        return compareRecords(records[a.index], records[b.index], keys, from);
    };
    std::sort(entries.begin(), entries.end(), [&](const Entry& a, const Entry& b) {
        progress.compared();
        int c = compareKeys(a, b);
        return c != 0 ? c < 0 : a.index < b.index;
    });

    std::vector<Record> sorted;
    sorted.reserve(n);
    std::uint64_t keptPrefix = 0;
    for (std::size_t i = 0; i < n; ++i) {
        Record& record = records[entries[i].index];
        // Equal records lie together in their old order, so the first of each run is the one
        // that stood first in the table; the others are compared with it, already moved.
        if (unique && i > 0 && entries[i].prefix == keptPrefix) {
            std::size_t from = firstKeySettled(keptPrefix, firstDescending) ? 1 : 0;
            if (compareRecords(sorted.back(), record, keys, from) == 0)
                continue;
        }
        keptPrefix = entries[i].prefix;
        sorted.push_back(std::move(record));
    }
    records.swap(sorted); // the removed duplicates go with the old vector
    DoProgress(sink, table.count(), table.count());
    return 0;
}

} // namespace quillon
