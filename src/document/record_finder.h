// Finding records by a pattern of the program's own syntax, as the selection step tests them:
// which records match, how many, and where in a field the match lies.
#pragma once

#include "core/csv_list.h"
#include "regex/reg.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quillon {

/// Fields longer than this are searched for marking once, and the outcome kept until the next
/// invalidate(): searching them takes long enough to be felt on every paint.
inline constexpr std::size_t kKeptSearchBytes = 1024;

/// Where a match lies in a field's bytes.
struct ByteSpan {
    std::size_t start = 0;  ///< 0-based byte offset
    std::size_t length = 0; ///< bytes, at least 1
};

/// A compiled find pattern and, once a table has been scanned, the records that match it. A
/// record matches when RegMatch finds the pattern in any of its fields, the end position included,
/// which is the selection step's test over all fields with OR.
class RecordFinder {
public:
    /// Compiles `pattern` with the ignore-case switch and forgets any scan; returns 0, or the
    /// compiler's code -1 to -5 and the finder then holds no pattern.
    int compile(std::string_view pattern, bool ignoreCase);
    /// Drops the pattern and the scan.
    void clear();
    /// True while a pattern compiled successfully.
    bool hasPattern() const noexcept { return m_hasPattern; }

    /// True when some field of `record` matches; false without a pattern.
    bool recordMatches(const Record& record);
    /// Tests every record of `table` and keeps the outcome; returns the number that match.
    std::size_t scan(const TCsvList& table);
    /// Forgets the scan (the records changed) and the spans found in long fields.
    void invalidate();
    /// True when the outcome of a scan is held.
    bool scanned() const noexcept { return m_scanned; }
    /// Records that matched in the last scan.
    std::size_t count() const noexcept { return m_count; }
    /// True when record `row` matched in the last scan.
    bool matched(std::size_t row) const noexcept {
        return row < m_matches.size() && m_matches[row] != 0;
    }
    /// The 1-based place of matching record `row` among the matching records of the last scan.
    std::size_t rankOf(std::size_t row) const;
    /// The first matching record after `from` (forward) or before it (backward), going round the
    /// end of the table; `from` may be past the last record to start from an end. Nothing when no
    /// record matched.
    std::optional<std::size_t> following(std::size_t from, bool forward) const;

    /// Where the leftmost match in `field` lies; nothing when there is none, it is empty, or it
    /// lies only at the end position. Fields longer than kKeptSearchBytes are searched once
    /// until the next invalidate().
    std::optional<ByteSpan> matchIn(std::string_view field);
    /// True when matchIn(`field`) would search a long field that it has not searched yet.
    bool searchPending(std::string_view field) const;

private:
    TRegNodeList m_pattern;
    bool m_hasPattern = false;
    bool m_scanned = false;
    std::size_t m_count = 0;
    std::vector<std::uint8_t> m_matches; // per record of the last scan: 1 matched
    // Spans found in long fields, by the address and length of their bytes.
    struct LongFieldKey {
        const char* data;
        std::size_t size;
        bool operator==(const LongFieldKey&) const = default;
    };
    struct LongFieldHash {
        std::size_t operator()(const LongFieldKey& key) const noexcept {
            return std::hash<const void*>()(key.data) ^ (key.size * 0x9E3779B97F4A7C15ull);
        }
    };
    std::unordered_map<LongFieldKey, std::optional<ByteSpan>, LongFieldHash> m_longSpans;
};

} // namespace quillon
