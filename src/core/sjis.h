// Code page 932 byte classes: the one place that says which bytes start a double-byte character
// and which may follow its lead byte.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quillon::sjis {

namespace detail {
constexpr std::array<bool, 256> makeLeadTable(unsigned lastHighLead) {
    std::array<bool, 256> table{};
    for (unsigned b = 0x81; b <= 0x9F; ++b)
        table[b] = true;
    for (unsigned b = 0xE0; b <= lastHighLead; ++b)
        table[b] = true;
    return table;
}

constexpr std::array<bool, 256> makeTrailTable() {
    std::array<bool, 256> table{};
    for (unsigned b = 0x40; b <= 0xFC; ++b)
        table[b] = b != 0x7F;
    return table;
}
} // namespace detail

// The code page's own lead-byte set (0x81-0x9F, 0xE0-0xFC): the pattern engine, the hint window
// and the table editor walk text by it.
inline constexpr std::array<bool, 256> kCodePageLead = detail::makeLeadTable(0xFC);

// The conversion steps' narrower set (0x81-0x9F, 0xE0-0xEF): the table-based steps treat
// 0xFA-0xFC as single bytes, which stored results rely on, and keep a user-defined code (lead
// byte 0xF0-0xF9, see isUserAreaCode) whole without converting it.
inline constexpr std::array<bool, 256> kStepLead = detail::makeLeadTable(0xEF);

// The bytes that may follow a lead byte (0x40-0x7E, 0x80-0xFC). Only the width conversions and
// the code page decoder look at them: they pair a lead byte with a following byte the way the
// code page converter does, and leave a lead byte before any other byte as a character of its own.
inline constexpr std::array<bool, 256> kTrail = detail::makeTrailTable();

/// True when `b` starts a double-byte character by the code page's rule.
constexpr bool isLeadByte(unsigned char b) noexcept {
    return kCodePageLead[b];
}

/// True when `b` starts a double-byte character by the conversion steps' rule.
constexpr bool isStepLeadByte(unsigned char b) noexcept {
    return kStepLead[b];
}

/// True when `b` starts a code of the user-defined area (0xF0-0xF9), where the UTF-8 reader puts
/// the characters the code page lacks: the steps that otherwise take 0xF0-0xFC as single bytes
/// keep such a code, with the trail byte after it, whole and unconverted.
constexpr bool isUserAreaLead(unsigned char b) noexcept {
    return b >= 0xF0 && b <= 0xF9;
}

/// True when `b` may be the second byte of a double-byte character.
constexpr bool isTrailByte(unsigned char b) noexcept {
    return kTrail[b];
}

/// True when a user-defined code starts at `pos` of `text`: a byte 0xF0-0xF9 followed by a trail
/// byte. `pos` must be inside `text`.
constexpr bool isUserAreaCode(std::string_view text, std::size_t pos) noexcept {
    return isUserAreaLead(static_cast<unsigned char>(text[pos])) && pos + 1 < text.size() &&
           isTrailByte(static_cast<unsigned char>(text[pos + 1]));
}

/// Length (1 or 2) of the character at `pos` by the code page's rule; a lead byte that is the
/// last byte of `text` is a one-byte character. `pos` must be inside `text`.
constexpr std::size_t charLength(std::string_view text, std::size_t pos) noexcept {
    return (isLeadByte(static_cast<unsigned char>(text[pos])) && pos + 1 < text.size()) ? 2 : 1;
}

} // namespace quillon::sjis
