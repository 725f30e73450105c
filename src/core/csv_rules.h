// Inner helpers of the comma rules, shared by the reader and the writer; not for other modules.
#pragma once

#include "core/record.h"

#include <array>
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

inline constexpr std::array<bool, 256> kNeedsQuote = [] {
    std::array<bool, 256> t{};
    for (unsigned b = 1; b <= 0x20; ++b)
        t[b] = true;
    t['"'] = true;
    t[','] = true;
    return t;
}();

// Collects the fields of one record in a reused buffer, so splitting a line allocates nothing
// once the buffers have grown.
struct FieldBuilder {
    std::string bytes;
    std::vector<std::uint32_t> ends;

    void reset() {
        bytes.clear();
        ends.clear();
    }
    void append(const char* p, std::size_t n) { bytes.append(p, n); }
    void close() {
        if (bytes.size() > std::numeric_limits<std::uint32_t>::max())
            throw std::length_error("record larger than 4 GiB");
        ends.push_back(static_cast<std::uint32_t>(bytes.size()));
    }
    void add(const char* p, std::size_t n) {
        append(p, n);
        close();
    }
    Record record() const { return Record(bytes, ends); }
};

inline void splitCommaRules(std::string_view line, FieldBuilder& out) {
    const char* s = line.data();
    const std::size_t n = line.size();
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
            std::size_t j = i;
            while (j < n && !isBlank(static_cast<unsigned char>(s[j])) && s[j] != ',')
                ++j;
            out.add(s + i, j - i);
            i = j;
        }
        skipBlanks();
        if (i < n && s[i] == ',') {
            ++i;
            skipBlanks();
        }
    }
}

inline void splitTabs(std::string_view line, FieldBuilder& out) {
    const char* s = line.data();
    std::size_t i = 0;
    const std::size_t n = line.size();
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

inline void splitLine(std::string_view line, int separatorCode, FieldBuilder& out) {
    out.reset();
    switch (separatorCode & 3) {
    case 0:
        splitCommaRules(line, out);
        break;
    case 1:
        splitTabs(line, out);
        break;
    default:
        out.add(line.data(), line.size());
        break;
    }
}

inline void appendCommaField(std::string& out, std::string_view field) {
    bool quote = false;
    for (char c : field)
        if (kNeedsQuote[static_cast<unsigned char>(c)]) {
            quote = true;
            break;
        }
    if (!quote) {
        out.append(field);
        return;
    }
    out += '"';
    std::size_t i = 0;
    while (i < field.size()) {
        std::size_t q = field.find('"', i);
        if (q == std::string_view::npos) {
            out.append(field.substr(i));
            break;
        }
        out.append(field.substr(i, q + 1 - i));
        out += '"';
        i = q + 1;
    }
    out += '"';
}

inline void appendRecordLine(std::string& out, const Record& record, int separatorCode) {
    const std::size_t count = record.fieldCount();
    if ((separatorCode & 3) == 1) {
        for (std::size_t i = 0; i < count; ++i) {
            if (i)
                out += '\t';
            out.append(record.field(i));
        }
        return;
    }
    if (count == 1 && record.field(0).empty()) {
        out += "\"\"";
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (i)
            out += ',';
        appendCommaField(out, record.field(i));
    }
}

} // namespace quillon::detail
