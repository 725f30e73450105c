/*
 * Turns records into comma-joined lines of hexadecimal digits and back, so that a comma or line
 * end inside a field cannot break the line. AppendWireLine encodes through AppendHexDigits;
 * DecodeWireRecords decodes in place through FromWireFields, once the line is split into fields.
 */
#include "processing/cluster_part.h"

#include <algorithm>

namespace quillon {

namespace {

constexpr char kDigits[] = "0123456789abcdef";

int digitValue(char c) noexcept {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    // Upper-case digits end here too, so a field holding them is not decoded.
    return -1;
}

} // namespace

void AppendHexDigits(std::string& out, std::string_view bytes) {
    const std::size_t old = out.size();
    out.resize(old + 2 * bytes.size());
    char* w = out.data() + old;
    for (const char c : bytes) {
        // A byte from 0x80 up may be a negative char, which would index before the table.
        const auto b = static_cast<unsigned char>(c);
        *w++ = kDigits[b >> 4];
        *w++ = kDigits[b & 15];
    }
}

void AppendWireLine(std::string& out, const Record& record) {
    for (std::size_t f = 0; f < record.fieldCount(); ++f) {
        if (f > 0)
            out += ',';
        out += '=';
        AppendHexDigits(out, record.field(f));
    }
}

Record FromWireFields(const Record& fields) {
    std::vector<std::string> decoded;
    decoded.reserve(fields.fieldCount());
    for (std::size_t f = 0; f < fields.fieldCount(); ++f) {
        const std::string_view text = fields.field(f);
        std::string bytes;
        // One "=" plus digit pairs makes an odd length: "=" alone is an empty field, "=4a" is "J".
        bool wire = !text.empty() && text[0] == '=' && text.size() % 2 == 1;
        for (std::size_t i = 1; wire && i + 1 < text.size(); i += 2) {
            const int high = digitValue(text[i]);
            const int low = digitValue(text[i + 1]);
            wire = high >= 0 && low >= 0;
            bytes += static_cast<char>(high << 4 | low);
        }
        // One bad digit keeps the whole field as it came; bytes decoded before it are dropped.
        decoded.push_back(wire ? std::move(bytes) : std::string(text));
    }
    std::vector<std::string_view> views(decoded.begin(), decoded.end());
    return Record(views);
}

std::size_t DecodeWireRecords(std::span<Record> records) {
    std::size_t most = 0;
    for (Record& record : records) {
        record = FromWireFields(record);
        most = std::max(most, record.fieldCount());
    }
    // 0 when the span is empty.
    return most;
}

} // namespace quillon
