// Width and kana conversions of code page 932 text, the JIS X 0208 row/cell helpers and the
// leading-number reader: the text primitives that the steps and the editors call.
#pragma once

#include <string>
#include <string_view>

namespace quillon {

// The six width and kana conversions work directly on code page 932 bytes, by table. They split
// the text into characters by the code page's own rule, the same split the code page decoder
// makes: a byte 0x81-0x9F or 0xE0-0xFC followed by a byte 0x40-0x7E or 0x80-0xFC is one
// double-byte character (whether or not the code page defines it); every other byte, a lead byte
// at the very end included, is a character of its own. This is the code page's lead-byte set
// (sjis::kCodePageLead), wider than the steps' own sjis::kStepLead, because these conversions
// stand for a round trip through the code page converter: the trail byte of a 0xF0-0xFC
// character is never converted on its own. A character that no rule names keeps its
// own bytes, so nothing is dropped, replaced by '?' or rewritten into another code of the same
// character. Texts of any length convert whole, and a zero byte is an ordinary character.
//
// The bool-returning forms return true exactly when the result differs from `in`, and then
// `out` holds the result; when they return false `out` is left empty, since the result is `in`
// itself and copying it would cost every unchanged field a copy. Its capacity is reused (sized for
// the worst case, twice the input for the two conversions that widen), so a caller that keeps one
// `out` for a loop over fields stops allocating once it has grown. `in` must not point into `out`.

/// The six conversions by kind, for callers that choose one at run time.
enum class CharConversion { AlnumToHan, AlnumToZen, KanaToHan, KanaToZen, HiraToKata, KataToHira };

/// Applies conversion `kind` to `in` into `out`; returns true when the result differs from `in`.
bool ConvertChars(CharConversion kind, std::string_view in, std::string& out);
/// Returns `in` converted by `kind`.
std::string ConvertedChars(CharConversion kind, std::string_view in);
/// True when conversion `kind` would change `in`; reads `in` only, never allocates.
bool WouldConvert(CharConversion kind, std::string_view in);

/// One conversion called by its name in either form: `(in, out)` as ConvertChars does, or `(in)`
/// for the converted text.
template <CharConversion Kind> struct NamedConversion {
    bool operator()(std::string_view in, std::string& out) const {
        return ConvertChars(Kind, in, out);
    }
    std::string operator()(std::string_view in) const { return ConvertedChars(Kind, in); }
};

/// Full-width digits and Latin letters (０-９ Ａ-Ｚ ａ-ｚ) become their ASCII forms.
inline constexpr NamedConversion<CharConversion::AlnumToHan> AlnumToHan{};
/// ASCII digits and Latin letters become full-width; blanks and punctuation stay.
inline constexpr NamedConversion<CharConversion::AlnumToZen> AlnumToZen{};
/// Full-width katakana and kana punctuation (、。「」・ー ゛゜) become half-width; a voiced or
/// semi-voiced katakana becomes its base followed by ﾞ or ﾟ; ヮ ヵ ヶ become ﾜ ｶ ｹ; ヰ ヱ ヷ-ヺ,
/// hiragana and the iteration marks stay.
inline constexpr NamedConversion<CharConversion::KanaToHan> KanaToHan{};
/// Half-width katakana and punctuation (｡-ﾝ) become full-width; ﾞ after ｶ-ﾄ or ﾊ-ﾎ and ﾟ after
/// ﾊ-ﾎ fold into the voiced or semi-voiced form; any other ﾞ or ﾟ stays half-width.
inline constexpr NamedConversion<CharConversion::KanaToZen> KanaToZen{};
/// Hiragana ぁ-ん become katakana ァ-ン; everything else stays.
inline constexpr NamedConversion<CharConversion::HiraToKata> HiraToKata{};
/// Full-width katakana ァ-ン become hiragana ぁ-ん; ヴ ヵ ヶ, the iteration marks and half-width
/// katakana stay.
inline constexpr NamedConversion<CharConversion::KataToHira> KataToHira{};

/// Number of table indexes, (row - 1) * 94 + (cell - 1) over JIS X 0208's 94 x 94 cells.
inline constexpr int kTableIndexCount = 8836;

/// The two Shift-JIS bytes (lead first) of JIS X 0208 row `row`, cell `cell` (1-94 each); an
/// empty text when either is outside 1-94.
std::string JisToSjis(int row, int cell);

/// The table index (0-8835) of the Shift-JIS character `lead`, `trail`, or -1 when the lead byte
/// lies in 0xF0-0xFC; other byte pairs that are no character give whatever the arithmetic gives
/// (possibly an index), so callers that need a real character test the lead byte first.
int SjisToIndex(unsigned char lead, unsigned char trail) noexcept;

/// The value of the ASCII digits at the start of `text` (no blank skipped, no sign read; 0 when
/// it does not start with a digit); a value beyond 2147483647 gives 2147483647.
int LeadingNumber(std::string_view text) noexcept;

} // namespace quillon
