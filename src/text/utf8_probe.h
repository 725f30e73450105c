// A look at a text that code page 932 was chosen for although it is almost all UTF-8: a UTF-8
// file with a stray byte that is no UTF-8, which detection then reads as code page 932.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quillon {

/// Counts, over a text given in pieces, the well-formed UTF-8 sequences of two or more bytes and
/// the bytes that begin no well-formed sequence, and where the first of those stands.
class Utf8Probe {
public:
    /// Takes the next piece of the text.
    void feed(std::string_view piece);
    /// The line (from 1, by the line ends the -24 message counts) of the first byte that is no
    /// UTF-8, when the text is mostly UTF-8 all the same: more well-formed multi-byte sequences
    /// than such bytes. Nothing for valid UTF-8, and for text that is plainly no UTF-8.
    std::optional<std::size_t> strayByteLine() const;

private:
    std::string m_carry;         // the start of a sequence cut at the end of the last piece
    std::size_t m_valid = 0;     // well-formed multi-byte sequences
    std::size_t m_invalid = 0;   // bytes that begin no well-formed sequence
    std::size_t m_crs = 0;       // CR bytes so far
    std::size_t m_lfs = 0;       // LF bytes so far
    std::size_t m_crsBefore = 0; // CR bytes before the first invalid byte
    std::size_t m_lfsBefore = 0; // LF bytes before the first invalid byte

    void walk(std::string_view text);
};

} // namespace quillon
