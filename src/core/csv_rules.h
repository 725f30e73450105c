// Inner helpers of the comma rules, shared by the reader and the writer; not for other modules.
#pragma once

#include "core/record.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::detail {

// A blank of the comma rules: any byte 0x01-0x20. A zero byte is data.
inline bool isBlank(unsigned char c) noexcept {
    return c - 1u < 0x20u;
}

// Bytes that end an unquoted field when reading: a blank or a comma.
inline constexpr std::array<bool, 256> kFieldStop = [] {
    std::array<bool, 256> t{};
    for (unsigned b = 1; b <= 0x20; ++b)
        t[b] = true;
    t[','] = true;
    return t;
}();

// Bytes that make the writer quote a field: a blank, a double quote or a comma.
inline constexpr std::array<bool, 256> kNeedsQuote = [] {
    std::array<bool, 256> t = kFieldStop;
    t['"'] = true;
    return t;
}();

// Eight bytes at a time. bytesBelow21 and bytesEqual set the high bit of the bytes they match;
// borrows can only add false matches above a true one, so the lowest flag is always exact.
// exactBytesZero flags exactly the zero bytes.
inline constexpr std::uint64_t kEveryByte = 0x0101010101010101ull;
inline constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
inline constexpr std::uint64_t kLowBits = 0x7F7F7F7F7F7F7F7Full;
constexpr std::uint64_t bytesBelow21(std::uint64_t w) noexcept {
    return (w - kEveryByte * 0x21) & ~w & kHighBits;
}
constexpr std::uint64_t bytesEqual(std::uint64_t w, unsigned char c) noexcept {
    std::uint64_t x = w ^ (kEveryByte * c);
    return (x - kEveryByte) & ~x & kHighBits;
}
constexpr std::uint64_t exactBytesZero(std::uint64_t x) noexcept {
    return ~(((x & kLowBits) + kLowBits) | x | kLowBits);
}
inline std::uint64_t load8(const char* p) noexcept {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    return w;
}
inline std::size_t lowestFlag(std::uint64_t flags) noexcept {
    return static_cast<std::size_t>(std::countr_zero(flags)) >> 3;
}

// Index of the first byte from `i` on (below `n`) that ends an unquoted field, or that needs
// quoting when `WithQuote` is set; `n` when there is none. Fields are short but many, so this
// scan is the inner loop of both the reader and the writer.
template <bool WithQuote>
inline std::size_t findFieldStop(const char* s, std::size_t i, std::size_t n) noexcept {
    const auto& table = WithQuote ? kNeedsQuote : kFieldStop;
    if constexpr (std::endian::native == std::endian::little) {
        if (n - i >= 8) {
            const std::size_t last = n - 8;
            for (;;) {
                const std::uint64_t w = load8(s + i);
                std::uint64_t found = bytesBelow21(w) | bytesEqual(w, ',');
                if constexpr (WithQuote)
                    found |= bytesEqual(w, '"');
                if (found) {
                    std::size_t at = i + lowestFlag(found);
                    if (table[static_cast<unsigned char>(s[at])])
                        return at;
                    break; // a zero byte, which is data: finish byte by byte
                }
                if (i == last)
                    return n;
                i = i + 8 < last ? i + 8 : last; // the last load overlaps bytes already seen
            }
        }
    }
    while (i < n && !table[static_cast<unsigned char>(s[i])])
        ++i;
    return i;
}

// Collects the fields of one record in a reused buffer, so splitting a line allocates nothing
// once the buffers have grown. The splitters reserve room for a whole line first: no rule makes
// the fields longer than the line they come from.
struct FieldBuilder {
    std::string bytes; // [0, used) the fields laid end to end; the rest is room
    std::size_t used = 0;
    std::vector<std::uint32_t> ends;

    void reset() {
        used = 0;
        ends.clear();
    }
    void reserve(std::size_t n) {
        if (bytes.size() - used < n)
            bytes.resize(used + n);
    }
    void append(const char* p, std::size_t n) noexcept {
        if (n)
            std::memcpy(bytes.data() + used, p, n);
        used += n;
    }
    void close() {
        if (used > std::numeric_limits<std::uint32_t>::max())
            throw std::length_error("record larger than 4 GiB");
        ends.push_back(static_cast<std::uint32_t>(used));
    }
    void add(const char* p, std::size_t n) {
        append(p, n);
        close();
    }
    std::string_view view() const noexcept { return {bytes.data(), used}; }
    Record record() const { return Record(view(), ends); }
};

// Counts what splitting a line gives, without keeping it: the fields, their bytes, and the bytes
// their lengths take in a wide record, so a very long line can be split once more straight into
// a record of the right size (RecordFiller).
struct FieldCounter {
    std::size_t count = 0;
    std::size_t used = 0;
    std::size_t fieldStart = 0;
    std::size_t lengthBytes = 0;

    void reserve(std::size_t) noexcept {}
    void append(const char*, std::size_t n) noexcept { used += n; }
    void close() noexcept {
        lengthBytes += Record::lengthSize(used - fieldStart);
        fieldStart = used;
        ++count;
    }
    void add(const char* p, std::size_t n) noexcept {
        append(p, n);
        close();
    }
};

// The splitters write into any `Out` with reserve, append, close and add: a FieldBuilder, a
// FieldCounter or a RecordFiller.
template <class Out> void splitCommaRules(std::string_view line, Out& out) {
    const char* s = line.data();
    const std::size_t n = line.size();
    out.reserve(n);
    std::size_t i = 0;
    auto skipBlanks = [&] {
        while (i < n && isBlank(static_cast<unsigned char>(s[i])))
            ++i;
    };
    skipBlanks();
    while (i < n) {
        if (s[i] == '"') {
            ++i;
            for (;;) {
                const void* q = i < n ? std::memchr(s + i, '"', n - i) : nullptr;
                if (!q) { // no closing quote: the field runs to the end of the line
                    out.append(s + i, n - i);
                    i = n;
                    break;
                }
                std::size_t at = static_cast<std::size_t>(static_cast<const char*>(q) - s);
                out.append(s + i, at - i);
                if (at + 1 < n && s[at + 1] == '"') { // a doubled quote stands for one
                    out.append("\"", 1);
                    i = at + 2;
                    continue;
                }
                i = at + 1;
                break;
            }
            out.close();
        } else {
            // An unquoted field. While the next eight bytes hold no blank and no quote, each
            // comma among them simply ends one more field, so most lines need no byte-by-byte
            // look at all.
            std::size_t start = i; // first byte of the field being scanned
            bool sawComma = false;
            if constexpr (std::endian::native == std::endian::little) {
                for (; n - i >= 8; i += 8) {
                    const std::uint64_t w = load8(s + i);
                    if (bytesBelow21(w) | bytesEqual(w, '"'))
                        break;
                    for (std::uint64_t commas = exactBytesZero(w ^ (kEveryByte * ',')); commas;
                         commas &= commas - 1) {
                        std::size_t at = i + lowestFlag(commas);
                        out.add(s + start, at - start);
                        start = at + 1;
                        sawComma = true;
                    }
                }
            }
            if (sawComma && start == i) {
                // A comma was the last byte seen: what follows starts afresh (blanks, a quote,
                // or the end of the line, where a trailing comma adds no field).
                skipBlanks();
                continue;
            }
            std::size_t j = findFieldStop<false>(s, i, n);
            out.add(s + start, j - start);
            i = j;
        }
        skipBlanks();
        if (i < n && s[i] == ',') {
            ++i;
            skipBlanks();
        }
    }
}

// The standard reading of one record's text (which holds line ends where a quoted field does):
// only commas separate and blanks are data; a field that starts with a quote runs to the
// closing quote, a doubled quote inside standing for one, and any bytes between the closing
// quote and the next comma are kept as data. A comma at the end gives a last empty field, and an
// empty text is one empty field. A quote left open runs to the end of the text.
template <class Out> void splitStandard(std::string_view line, Out& out) {
    const char* s = line.data();
    const std::size_t n = line.size();
    out.reserve(n);
    std::size_t i = 0;
    for (;;) {
        if (i < n && s[i] == '"') {
            ++i;
            for (;;) {
                const void* q = i < n ? std::memchr(s + i, '"', n - i) : nullptr;
                if (!q) {
                    out.append(s + i, n - i);
                    i = n;
                    break;
                }
                const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(q) - s);
                out.append(s + i, at - i);
                i = at + 1;
                if (i < n && s[i] == '"') {
                    out.append("\"", 1);
                    ++i;
                    continue;
                }
                break;
            }
        }
        const void* comma = i < n ? std::memchr(s + i, ',', n - i) : nullptr;
        const std::size_t end =
            comma ? static_cast<std::size_t>(static_cast<const char*>(comma) - s) : n;
        out.append(s + i, end - i);
        out.close();
        if (!comma)
            return;
        i = end + 1;
    }
}

// True when a quoted field is still open at the end of `text` by the standard reading, `text`
// starting inside one when `inQuotes` is set: the line end after it then belongs to the field.
inline bool standardQuoteOpen(std::string_view text, bool inQuotes) noexcept {
    const char* s = text.data();
    const std::size_t n = text.size();
    std::size_t i = 0;
    for (;;) {
        if (inQuotes || (i < n && s[i] == '"')) {
            if (!inQuotes)
                ++i;
            inQuotes = false;
            for (;;) {
                const void* q = i < n ? std::memchr(s + i, '"', n - i) : nullptr;
                if (!q)
                    return true;
                i = static_cast<std::size_t>(static_cast<const char*>(q) - s) + 1;
                if (i < n && s[i] == '"') {
                    ++i;
                    continue;
                }
                break;
            }
        }
        const void* comma = i < n ? std::memchr(s + i, ',', n - i) : nullptr;
        if (!comma)
            return false;
        i = static_cast<std::size_t>(static_cast<const char*>(comma) - s) + 1;
    }
}

template <class Out> void splitTabs(std::string_view line, Out& out) {
    const char* s = line.data();
    std::size_t i = 0;
    const std::size_t n = line.size();
    out.reserve(n);
    while (i < n) {
        const void* tab = std::memchr(s + i, '\t', n - i);
        if (!tab)
            break;
        std::size_t at = static_cast<std::size_t>(static_cast<const char*>(tab) - s);
        out.add(s + i, at - i);
        i = at + 1;
    }
    if (i < n)
        out.add(s + i, n - i);
}

// Splits `line` by the separator code's reading rule into `out`.
template <class Out> void splitInto(std::string_view line, int separatorCode, Out& out) {
    switch (separatorCode & 3) {
    case 0:
        if (separatorCode & 8) // kStandardCsvFlag
            splitStandard(line, out);
        else
            splitCommaRules(line, out);
        break;
    case 1:
        splitTabs(line, out);
        break;
    default:
        out.reserve(line.size());
        out.add(line.data(), line.size());
        break;
    }
}

// Splits a file's first line into its items (the header names, and what the column widths are
// measured from) into `out`. They come from the same reading rule as the records, so that with a
// TAB or one-field-per-line file a name holding a blank or a comma stays one name over its one
// column, and the header line can be written back as it was read.
template <class Out> void splitFirstLine(std::string_view line, int separatorCode, Out& out) {
    splitInto(line, separatorCode, out);
}

// True when the header line of `names` is the one name as it stands: with separator code 2 or 3
// the whole first line was that name, and the comma rules would quote one holding a blank or a
// comma, changing the line on every save. A name holding a line-end byte or the end-of-input
// byte could not come back as one line, so it is written by the rule.
inline bool headerWrittenAsIs(const Record& names, int separatorCode) noexcept {
    if ((separatorCode & 3) < 2 || names.fieldCount() != 1)
        return false;
    const std::string_view name = names.field(0);
    return name.find_first_of(std::string_view("\r\n\x1a", 3)) == std::string_view::npos;
}

inline void splitLine(std::string_view line, int separatorCode, FieldBuilder& out) {
    out.reset();
    splitInto(line, separatorCode, out);
}

// Lines longer than this are split twice, once to count and once straight into their record.
inline constexpr std::size_t kLongLine = std::size_t{1} << 16;

// The record of `line` by the separator code's reading rule, `scratch` holding the fields of a
// short line on the way; with an `arena`, a short line's record keeps its block there. A long
// line is counted first and then split into a record of exactly its size, so no copy of its
// fields sits beside the line and the record.
inline Record splitRecord(std::string_view line, int separatorCode, FieldBuilder& scratch,
                          BlockArena* arena = nullptr) {
    if (line.size() <= kLongLine) {
        splitLine(line, separatorCode, scratch);
        return arena ? Record::inArena(scratch.view(), scratch.ends, *arena) : scratch.record();
    }
    FieldCounter counter;
    splitInto(line, separatorCode, counter);
    RecordFiller filler(counter.count, counter.used, counter.lengthBytes);
    splitInto(line, separatorCode, filler);
    return filler.take();
}

// Most bytes that the line of a record (without its line end) takes by any writing rule: every
// field quoted with every byte a doubled quote, plus its separator.
inline std::size_t lineBound(const Record& record) noexcept {
    return 2 * record.bytes().size() + 3 * record.fieldCount() + 2;
}

inline char* putBytes(char* w, std::string_view bytes) noexcept {
    if (!bytes.empty())
        std::memcpy(w, bytes.data(), bytes.size());
    return w + bytes.size();
}

// Writes `field` by the comma rules at `w`, which has room for 2 * size + 2 bytes; returns the end.
inline char* writeCommaField(char* w, std::string_view field) noexcept {
    const char* s = field.data();
    const std::size_t n = field.size();
    if (findFieldStop<true>(s, 0, n) == n)
        return putBytes(w, field);
    *w++ = '"';
    std::size_t i = 0;
    for (;;) {
        const void* q = i < n ? std::memchr(s + i, '"', n - i) : nullptr;
        if (!q) {
            w = putBytes(w, field.substr(i));
            break;
        }
        std::size_t at = static_cast<std::size_t>(static_cast<const char*>(q) - s);
        w = putBytes(w, field.substr(i, at + 1 - i));
        *w++ = '"';
        i = at + 1;
    }
    *w++ = '"';
    return w;
}

// Bytes that make the standard writer quote a field: a comma, a double quote, CR or LF.
inline constexpr std::array<bool, 256> kStandardNeedsQuote = [] {
    std::array<bool, 256> t{};
    t[','] = t['"'] = t['\r'] = t['\n'] = true;
    return t;
}();

inline bool standardNeedsQuotes(std::string_view field) noexcept {
    for (const char c : field)
        if (kStandardNeedsQuote[static_cast<unsigned char>(c)])
            return true;
    return false;
}

// Writes `field` quoted at `w` (room for 2 * size + 2 bytes), each quote doubled; returns the end.
inline char* writeQuotedField(char* w, std::string_view field) noexcept {
    *w++ = '"';
    for (const char c : field) {
        *w++ = c;
        if (c == '"')
            *w++ = '"';
    }
    *w++ = '"';
    return w;
}

// Writes the line of `record` (no line end) by the separator code's writing rule at `w`, which has
// room for lineBound(record) bytes; returns the end.
inline char* writeRecordLine(char* w, const Record& record, int separatorCode) noexcept {
    const std::size_t count = record.fieldCount();
    if ((separatorCode & 3) == 1) {
        for (std::size_t i = 0; i < count; ++i) {
            if (i)
                *w++ = '\t';
            w = putBytes(w, record.field(i));
        }
        return w;
    }
    if ((separatorCode & 3) == 0 && (separatorCode & 8)) { // kStandardCsvFlag
        // One empty field is written quoted, so that the line is not read as no line at all.
        if (count == 1 && record.field(0).empty())
            return putBytes(w, "\"\"");
        for (std::size_t i = 0; i < count; ++i) {
            if (i)
                *w++ = ',';
            const std::string_view field = record.field(i);
            w = standardNeedsQuotes(field) ? writeQuotedField(w, field) : putBytes(w, field);
        }
        return w;
    }
    if (count == 1 && record.field(0).empty()) {
        *w++ = '"';
        *w++ = '"';
        return w;
    }
    // One scan over all the record's bytes finds the next byte that needs quotes; every field
    // that ends before it is written as it stands, without a look of its own.
    const std::string_view all = record.bytes();
    std::size_t stop = findFieldStop<true>(all.data(), 0, all.size());
    std::size_t begin = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (i)
            *w++ = ',';
        const std::string_view field = record.field(i);
        const std::size_t end = begin + field.size();
        if (end <= stop) {
            // 16 readable bytes mean the record holds at least 16 and so its line bound leaves
            // that much room behind `w`.
            if (field.size() <= 16 && all.size() - begin >= 16) {
                std::memcpy(w, field.data(), 16);
                w += field.size();
            } else {
                w = putBytes(w, field);
            }
        } else {
            w = writeCommaField(w, field);
            stop = findFieldStop<true>(all.data(), end, all.size());
        }
        begin = end;
    }
    return w;
}

inline void appendCommaField(std::string& out, std::string_view field) {
    const std::size_t old = out.size();
    out.resize(old + 2 * field.size() + 2);
    char* end = writeCommaField(out.data() + old, field);
    out.resize(static_cast<std::size_t>(end - out.data()));
}

inline void appendRecordLine(std::string& out, const Record& record, int separatorCode) {
    const std::size_t old = out.size();
    out.resize(old + lineBound(record));
    char* end = writeRecordLine(out.data() + old, record, separatorCode);
    out.resize(static_cast<std::size_t>(end - out.data()));
}

} // namespace quillon::detail
