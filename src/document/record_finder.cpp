/*
 * Tests records against one compiled pattern and keeps two separate results: a flag per record
 * from scan(), which rankOf() and following() read, and the spans matchIn() found in long fields.
 * compile(), clear() and scan() drop both through invalidate(). The flags go by row number and the
 * spans by the address of the field's bytes, so invalidate() has to be called once the records
 * change.
 */
#include "document/record_finder.h"

#include <algorithm>

namespace quillon {

namespace {
// Records whose blocks a walk fetches ahead of the one it tests: after a sort they lie scattered.
constexpr std::size_t kFetchAhead = 8;
} // namespace

int RecordFinder::compile(std::string_view pattern, bool ignoreCase) {
    clear();
    const int code = RegCompile(pattern, ignoreCase, m_pattern);
    m_hasPattern = code == 0;
    return code;
}

void RecordFinder::clear() {
    m_pattern = TRegNodeList();
    m_hasPattern = false;
    invalidate();
}

void RecordFinder::invalidate() {
    m_scanned = false;
    m_count = 0;
    m_matches.clear();
    m_longSpans.clear();
}

bool RecordFinder::recordMatches(const Record& record) {
    if (!m_hasPattern)
        return false;
    const std::size_t fields = record.fieldCount();
    for (std::size_t f = 0; f < fields; ++f)
        if (RegMatch(m_pattern, record.field(f)))
            return true;
    return false;
}

std::size_t RecordFinder::scan(const TCsvList& table) {
    invalidate();
    const auto& records = table.records();
    m_matches.assign(records.size(), 0);
    std::size_t count = 0;
    for (std::size_t r = 0; r < records.size(); ++r) {
        if (r + kFetchAhead < records.size())
            records[r + kFetchAhead].prefetch();
        if (recordMatches(records[r])) {
            m_matches[r] = 1;
            ++count;
        }
    }
    m_count = count;
    // Without a pattern the flags are all 0 and no scan counts as held.
    m_scanned = m_hasPattern;
    return count;
}

// Counts the flags up to and including `row`: with flags 1, 0, 1, row 2 has rank 2. A row past the
// end gives the total.
std::size_t RecordFinder::rankOf(std::size_t row) const {
    const auto end =
        m_matches.begin() + static_cast<std::ptrdiff_t>(std::min(row + 1, m_matches.size()));
    return static_cast<std::size_t>(std::count(m_matches.begin(), end, std::uint8_t{1}));
}

std::optional<std::size_t> RecordFinder::following(std::size_t from, bool forward) const {
    const std::size_t n = m_matches.size();
    if (m_count == 0 || n == 0)
        return std::nullopt;
    if (forward) {
        // From the last row `begin` is n, so the first loop is empty and the search goes on from
        // row 0.
        const std::size_t begin = from >= n ? 0 : from + 1;
        for (std::size_t r = begin; r < n; ++r)
            if (m_matches[r])
                return r;
        // This range ends with `from` itself, so a sole matching record is found again from its
        // own row.
        for (std::size_t r = 0; r < std::min(begin, n); ++r)
            if (m_matches[r])
                return r;
        return std::nullopt;
    }
    const std::size_t begin = from >= n ? n : from; // rows below `begin` come first
    // The test comes before the decrement, so the unsigned index stops at 0; `from` 0 skips
    // straight to the wrap.
    for (std::size_t r = begin; r-- > 0;)
        if (m_matches[r])
            return r;
    for (std::size_t r = n; r-- > begin;)
        if (m_matches[r])
            return r;
    return std::nullopt;
}

bool RecordFinder::searchPending(std::string_view field) const {
    return m_hasPattern && field.size() > kKeptSearchBytes &&
           !m_longSpans.contains(LongFieldKey{field.data(), field.size()});
}

std::optional<ByteSpan> RecordFinder::matchIn(std::string_view field) {
    if (!m_hasPattern)
        return std::nullopt;
    const bool isLong = field.size() > kKeptSearchBytes;
    if (isLong) {
        const auto found = m_longSpans.find(LongFieldKey{field.data(), field.size()});
        if (found != m_longSpans.end())
            return found->second;
    }
    std::optional<ByteSpan> span;
    std::size_t start = 0;
    std::size_t length = 0;
    if (RegFind(m_pattern, field, start, length) && length > 0)
        span = ByteSpan{start, length};
    // A miss is stored as well, as an empty span, so a long field without a match is not searched
    // again.
    if (isLong)
        m_longSpans.emplace(LongFieldKey{field.data(), field.size()}, span);
    return span;
}

} // namespace quillon
