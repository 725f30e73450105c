// The width and kana conversions as byte tables over code page 932, built at compile time from
// the kana correspondences below, plus the JIS X 0208 row/cell arithmetic.
#include "text/char_convert.h"

#include "core/sjis.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>

namespace quillon {

namespace {

// A replacement: the first output byte in the low 8 bits, the second (0 when there is none) in
// the high 8 bits; 0 means the character keeps its bytes. No output byte is ever 0.
using Replacement = std::uint16_t;

// Marks a lead byte in a single-byte table, so the walk needs one lookup for most bytes.
constexpr Replacement kLeadMark = 0xFFFF;

// Rules for characters without context: what each single byte becomes, and what each double-byte
// character with lead 0x81-0x83 becomes (no rule touches any other row).
struct ByteRules {
    std::array<Replacement, 256> single{};
    std::array<std::array<Replacement, 256>, 3> rows{};

    constexpr ByteRules() {
        for (unsigned b = 0; b < 256; ++b)
            if (sjis::kCodePageLead[b])
                single[b] = kLeadMark;
    }
    constexpr void setDouble(unsigned code, Replacement r) {
        rows[(code >> 8) - 0x81][code & 0xFF] = r;
    }
};

constexpr Replacement oneByte(unsigned b) {
    return static_cast<Replacement>(b);
}
constexpr Replacement twoBytes(unsigned first, unsigned second) {
    return static_cast<Replacement>(first | (second << 8));
}
// The replacement that writes the double-byte code `code` (lead in the high 8 bits).
constexpr Replacement doubleCode(unsigned code) {
    return twoBytes(code >> 8, code & 0xFF);
}

// --- Kana correspondences, in UTF-16 -------------------------------------------------------

// Full-width forms of the half-width characters U+FF61-U+FF9D, in that order (their Unicode
// compatibility mappings).
constexpr std::u16string_view kFullOfHalf =
    u"。「」、・ヲァィゥェォャュョッーアイウエオカキクケコサシスセソタチツテトナニヌネノ"
    u"ハヒフヘホマミムメモヤユヨラリルレロワン";
static_assert(kFullOfHalf.size() == 0xFF9D - 0xFF61 + 1);

constexpr char16_t kHalfFirst = 0xFF61;
constexpr char16_t kHalfVoicedMark = 0xFF9E;
constexpr char16_t kHalfSemiVoicedMark = 0xFF9F;

// Half-width katakana with a voiced form one code higher (ｶ-ﾄ, ﾊ-ﾎ) or a semi-voiced form two
// higher (ﾊ-ﾎ).
constexpr bool hasVoiced(char16_t half) {
    return (half >= 0xFF76 && half <= 0xFF84) || (half >= 0xFF8A && half <= 0xFF8E);
}
constexpr bool hasSemiVoiced(char16_t half) {
    return half >= 0xFF8A && half <= 0xFF8E;
}

// The Shift-JIS code of a full-width kana or kana punctuation unit (0 when outside those).
constexpr unsigned sjisOfKana(char16_t u) {
    if (u >= 0x3041 && u <= 0x3093) // ぁ-ん, one contiguous run
        return 0x829F + (u - 0x3041u);
    if (u >= 0x30A1 && u <= 0x30F6) { // ァ-ヶ, skipping the trail byte 0x7F
        unsigned trail = 0x40 + (u - 0x30A1u);
        return 0x8300 + (trail >= 0x7F ? trail + 1 : trail);
    }
    switch (u) {
    case u'、':
        return 0x8141;
    case u'。':
        return 0x8142;
    case u'・':
        return 0x8145;
    case u'゛':
        return 0x814A;
    case u'゜':
        return 0x814B;
    case u'ー':
        return 0x815B;
    case u'「':
        return 0x8175;
    case u'」':
        return 0x8176;
    default:
        return 0;
    }
}

constexpr unsigned byteOfHalf(char16_t half) {
    return 0xA1 + (half - kHalfFirst);
}

// The half-width form of a full-width unit as KanaToHan writes it: base byte and optional sound
// mark byte, or 0 when the unit stays.
constexpr Replacement halfOfFull(char16_t u) {
    for (char16_t h = kHalfFirst; h < kHalfVoicedMark; ++h) {
        if (kFullOfHalf[h - kHalfFirst] == u)
            return oneByte(byteOfHalf(h));
    }
    for (char16_t h = kHalfFirst; h < kHalfVoicedMark; ++h) {
        char16_t full = kFullOfHalf[h - kHalfFirst];
        if (hasVoiced(h) && full + 1 == u)
            return twoBytes(byteOfHalf(h), byteOfHalf(kHalfVoicedMark));
        if (hasSemiVoiced(h) && full + 2 == u)
            return twoBytes(byteOfHalf(h), byteOfHalf(kHalfSemiVoicedMark));
    }
    switch (u) {
    case u'゛':
        return oneByte(byteOfHalf(kHalfVoicedMark));
    case u'゜':
        return oneByte(byteOfHalf(kHalfSemiVoicedMark));
    case u'ヴ':
        return twoBytes(byteOfHalf(u'ｳ'), byteOfHalf(kHalfVoicedMark));
    case u'ヮ':
        return oneByte(byteOfHalf(u'ﾜ'));
    case u'ヵ':
        return oneByte(byteOfHalf(u'ｶ'));
    case u'ヶ':
        return oneByte(byteOfHalf(u'ｹ'));
    default:
        return 0;
    }
}

// --- The tables ------------------------------------------------------------------------------

constexpr ByteRules makeAlnumToHan() {
    ByteRules r;
    for (unsigned k = 0; k < 10; ++k)
        r.setDouble(0x824F + k, oneByte('0' + k));
    for (unsigned k = 0; k < 26; ++k) {
        r.setDouble(0x8260 + k, oneByte('A' + k));
        r.setDouble(0x8281 + k, oneByte('a' + k));
    }
    return r;
}

constexpr ByteRules makeAlnumToZen() {
    ByteRules r;
    for (unsigned k = 0; k < 10; ++k)
        r.single['0' + k] = doubleCode(0x824F + k);
    for (unsigned k = 0; k < 26; ++k) {
        r.single['A' + k] = doubleCode(0x8260 + k);
        r.single['a' + k] = doubleCode(0x8281 + k);
    }
    return r;
}

constexpr ByteRules makeHiraToKata() {
    ByteRules r;
    for (char16_t u = 0x3041; u <= 0x3093; ++u)
        r.setDouble(sjisOfKana(u), doubleCode(sjisOfKana(static_cast<char16_t>(u + 0x60))));
    return r;
}

constexpr ByteRules makeKataToHira() {
    ByteRules r;
    for (char16_t u = 0x30A1; u <= 0x30F3; ++u)
        r.setDouble(sjisOfKana(u), doubleCode(sjisOfKana(static_cast<char16_t>(u - 0x60))));
    return r;
}

constexpr ByteRules makeKanaToHan() {
    ByteRules r;
    for (char16_t u = 0x3000; u < 0x3100; ++u) {
        Replacement half = halfOfFull(u);
        if (half != 0 && sjisOfKana(u) != 0)
            r.setDouble(sjisOfKana(u), half);
    }
    return r;
}

// KanaToZen needs one character of look-ahead for the sound marks, so beside its single-byte
// table it keeps the voiced and semi-voiced forms of each half-width base.
struct HalfToFullRules {
    ByteRules plain; // each half-width katakana alone; the two marks stay
    std::array<Replacement, 256> voiced{};
    std::array<Replacement, 256> semiVoiced{};
};

constexpr HalfToFullRules makeKanaToZen() {
    HalfToFullRules r;
    for (char16_t h = kHalfFirst; h < kHalfVoicedMark; ++h) {
        char16_t full = kFullOfHalf[h - kHalfFirst];
        unsigned b = byteOfHalf(h);
        r.plain.single[b] = doubleCode(sjisOfKana(full));
        if (hasVoiced(h))
            r.voiced[b] = doubleCode(sjisOfKana(static_cast<char16_t>(full + 1)));
        if (hasSemiVoiced(h))
            r.semiVoiced[b] = doubleCode(sjisOfKana(static_cast<char16_t>(full + 2)));
    }
    return r;
}

constexpr ByteRules kAlnumToHan = makeAlnumToHan();
constexpr ByteRules kAlnumToZen = makeAlnumToZen();
constexpr ByteRules kHiraToKata = makeHiraToKata();
constexpr ByteRules kKataToHira = makeKataToHira();
constexpr ByteRules kKanaToHan = makeKanaToHan();
constexpr HalfToFullRules kKanaToZen = makeKanaToZen();

constexpr unsigned char kHalfVoicedByte = 0xDE;
constexpr unsigned char kHalfSemiVoicedByte = 0xDF;

// --- The walk --------------------------------------------------------------------------------

// The replacement of the character at `i` and its length; `i` is inside the text.
inline Replacement look(const ByteRules& r, const unsigned char* p, std::size_t n, std::size_t i,
                        std::size_t& length) {
    Replacement s = r.single[p[i]];
    if (s != kLeadMark) {
        length = 1;
        return s;
    }
    if (i + 1 < n && sjis::isTrailByte(p[i + 1])) {
        length = 2;
        unsigned row = p[i] - 0x81u;
        return row < 3 ? r.rows[row][p[i + 1]] : Replacement{0};
    }
    length = 1; // a lead byte without a trail byte is a character of its own and stays
    return 0;
}

// Offset of the first character that `r` converts, or `n` when there is none.
std::size_t firstChange(const ByteRules& r, const unsigned char* p, std::size_t n) {
    std::size_t i = 0;
    while (i < n) {
        if (r.single[p[i]] == 0) { // the common case: a byte that is a character and stays
            ++i;
            continue;
        }
        std::size_t length;
        if (look(r, p, n, i, length) != 0)
            return i;
        i += length;
    }
    return n;
}

inline char* emit(char* w, Replacement r) {
    *w++ = static_cast<char>(r & 0xFF);
    if (r >> 8)
        *w++ = static_cast<char>(r >> 8);
    return w;
}

const unsigned char* bytesOf(std::string_view in) {
    return reinterpret_cast<const unsigned char*>(in.data());
}

// The offset of the first character that `r` converts, with `out` sized for `growth` output bytes
// per input byte from there and the bytes before it copied; or the text's size, with `out` left
// empty, when nothing converts (the result is `in` itself, no copy needed).
std::size_t startOutput(const ByteRules& r, std::string_view in, std::size_t growth,
                        std::string& out) {
    const std::size_t n = in.size();
    const std::size_t i = firstChange(r, bytesOf(in), n);
    if (i == n) {
        out.clear();
        return n;
    }
    out.resize(i + (n - i) * growth);
    std::memcpy(out.data(), in.data(), i);
    return i;
}

// Converts by `r`. `growth` is the most output bytes per input byte (2 when one byte may become
// two), so one sizing of `out` holds any result.
bool convert(const ByteRules& r, std::size_t growth, std::string_view in, std::string& out) {
    const unsigned char* p = bytesOf(in);
    const std::size_t n = in.size();
    std::size_t i = startOutput(r, in, growth, out);
    if (i == n)
        return false;
    char* const begin = out.data();
    char* w = begin + i;
    while (i < n) {
        Replacement s = r.single[p[i]];
        if (s == 0) {
            *w++ = static_cast<char>(p[i++]);
            continue;
        }
        std::size_t length;
        s = look(r, p, n, i, length);
        if (s != 0) {
            w = emit(w, s);
        } else {
            *w++ = static_cast<char>(p[i]);
            if (length == 2)
                *w++ = static_cast<char>(p[i + 1]);
        }
        i += length;
    }
    out.resize(static_cast<std::size_t>(w - begin));
    return true;
}

bool kanaToZen(std::string_view in, std::string& out) {
    const ByteRules& r = kKanaToZen.plain;
    const unsigned char* p = bytesOf(in);
    const std::size_t n = in.size();
    // A mark is only folded into a base that converts anyway, so the first change is found
    // without look-ahead.
    std::size_t i = startOutput(r, in, 2, out);
    if (i == n)
        return false;
    char* const begin = out.data();
    char* w = begin + i;
    while (i < n) {
        unsigned char b = p[i];
        Replacement s = r.single[b];
        if (s == 0) {
            *w++ = static_cast<char>(b);
            ++i;
            continue;
        }
        std::size_t length;
        s = look(r, p, n, i, length);
        if (s == 0) {
            *w++ = static_cast<char>(b);
            if (length == 2)
                *w++ = static_cast<char>(p[i + 1]);
            i += length;
            continue;
        }
        if (i + 1 < n) {
            // The marks are single bytes and never trail bytes here: b is a half-width base.
            Replacement folded = 0;
            if (p[i + 1] == kHalfVoicedByte)
                folded = kKanaToZen.voiced[b];
            else if (p[i + 1] == kHalfSemiVoicedByte)
                folded = kKanaToZen.semiVoiced[b];
            if (folded != 0) {
                w = emit(w, folded);
                i += 2;
                continue;
            }
        }
        w = emit(w, s);
        ++i;
    }
    out.resize(static_cast<std::size_t>(w - begin));
    return true;
}

const ByteRules& rulesOf(CharConversion kind) {
    switch (kind) {
    case CharConversion::AlnumToHan:
        return kAlnumToHan;
    case CharConversion::AlnumToZen:
        return kAlnumToZen;
    case CharConversion::KanaToHan:
        return kKanaToHan;
    case CharConversion::KanaToZen:
        return kKanaToZen.plain;
    case CharConversion::HiraToKata:
        return kHiraToKata;
    case CharConversion::KataToHira:
        return kKataToHira;
    }
    return kAlnumToHan;
}

} // namespace

bool ConvertChars(CharConversion kind, std::string_view in, std::string& out) {
    if (kind == CharConversion::KanaToZen)
        return kanaToZen(in, out);
    // AlnumToZen is the one table conversion that widens; a double-byte katakana becomes at most
    // two single bytes, so KanaToHan never grows the text.
    return convert(rulesOf(kind), kind == CharConversion::AlnumToZen ? 2 : 1, in, out);
}

std::string ConvertedChars(CharConversion kind, std::string_view in) {
    std::string out;
    if (!ConvertChars(kind, in, out))
        out.assign(in);
    return out;
}

bool WouldConvert(CharConversion kind, std::string_view in) {
    return firstChange(rulesOf(kind), bytesOf(in), in.size()) != in.size();
}

std::string JisToSjis(int row, int cell) {
    if (row < 1 || row > 94 || cell < 1 || cell > 94)
        return {};
    unsigned r = static_cast<unsigned>(row);
    unsigned c = static_cast<unsigned>(cell);
    unsigned lead = (r - 1) / 2 + 0x81;
    if (lead >= 0xA0)
        lead += 0x40;
    unsigned trail;
    if (r % 2 == 1) {
        trail = c + 0x3F;
        if (trail >= 0x7F)
            ++trail;
    } else {
        trail = c + 0x9E;
    }
    return {static_cast<char>(lead), static_cast<char>(trail)};
}

int SjisToIndex(unsigned char lead, unsigned char trail) noexcept {
    // Byte arithmetic on purpose: pairs that are no character wrap around the way the table
    // loader has always seen them.
    unsigned t = trail;
    if (t >= 0x80)
        t -= 1;
    t = (t - 0x40) & 0xFF;
    unsigned l = lead;
    if (l >= 0xE0)
        l -= 0x40;
    l = (2 * ((l - 0x81) & 0xFF)) & 0xFF;
    if (t >= 0x5E) {
        l = (l + 1) & 0xFF;
        t = (t - 0x5E) & 0xFF;
    }
    unsigned index = l * 94 + t;
    return index >= static_cast<unsigned>(kTableIndexCount) ? -1 : static_cast<int>(index);
}

int LeadingNumber(std::string_view text) noexcept {
    constexpr long long kMax = std::numeric_limits<int>::max();
    long long value = 0;
    for (char ch : text) {
        if (ch < '0' || ch > '9')
            break;
        value = value * 10 + (ch - '0');
        if (value > kMax)
            return static_cast<int>(kMax);
    }
    return static_cast<int>(value);
}

} // namespace quillon
