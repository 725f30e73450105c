// Folded and reading-order forms of code page 932 text, by which the sort step and the
// candidate search compare the ways one name or address is written alike while the records
// keep their bytes.
#pragma once

#include "processing/conversion_table.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

class ForeignChars;

/// How a key is folded before it is compared, built once (the variant rows of the table file
/// worked out into a lookup) and then only read, from any thread.
class KeyFolding {
public:
    /// The folding by the variant rows of `variants` (may be null: no variant kanji folded).
    explicit KeyFolding(const DoubleByteTable* variants);

    /// Appends the folded form of `value` to `out`: letters, digits, symbols and katakana of one
    /// width, hiragana as katakana, Latin letters upper case, the IBM extension kanji (lead
    /// bytes 0xFA-0xFC) as their standard codes, variant kanji as the table's targets, the
    /// prolonged sound mark and the hyphens as '-', ヶ as ケ, and no blanks (space, tab,
    /// full-width space). Other bytes stay as they are.
    void appendFolded(std::string& out, std::string_view value) const;
    /// The folded form of `value`.
    std::string folded(std::string_view value) const;

private:
    std::shared_ptr<const std::vector<std::uint16_t>> m_variants; // by lead/trail slot; 0 none
};

/// Appends the reading-order units of `value`: fixed units of four bytes whose plain byte order
/// puts kana in gojūon order (a small or voiced kana right after its plain one; half-width,
/// full-width and hiragana alike) before every other character, the others in the byte order of
/// their codes and the characters of `mapped` (may be null) by code point after them, ended by
/// one 0x00 byte, so no encoding is a prefix of another.
void AppendReadingUnits(std::string& out, std::string_view value, const ForeignChars* mapped);

/// The standard code of an IBM extension character (lead byte 0xFA-0xFC) — the code of the same
/// character in the JIS rows, NEC's row 13 or NEC's selection of the extensions — or 0 when it
/// has none (or the system's code page converter is missing).
std::uint16_t StandardCodeOf(std::uint16_t ibmCode);

} // namespace quillon
