// The byte-table conversions against the route they replace: decode the text to UTF-16 with the
// system's code page 932 converter, change the code units by the kana tables, encode back. The
// reference below does exactly that, with one deliberate difference: a unit that no rule
// changed is written back as its original bytes, because re-encoding would move characters that
// the code page encodes twice (≒ at 0x8790 to 0x81E0).
#include "text/char_convert.h"
#include "text/cp932_codec.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {
namespace {

using C = CharConversion;
constexpr CharConversion kAll[] = {C::AlnumToHan, C::AlnumToZen, C::KanaToHan,
                                   C::KanaToZen,  C::HiraToKata, C::KataToHira};

const char* nameOf(CharConversion kind) {
    switch (kind) {
    case C::AlnumToHan:
        return "AlnumToHan";
    case C::AlnumToZen:
        return "AlnumToZen";
    case C::KanaToHan:
        return "KanaToHan";
    case C::KanaToZen:
        return "KanaToZen";
    case C::HiraToKata:
        return "HiraToKata";
    case C::KataToHira:
        return "KataToHira";
    }
    return "?";
}

std::string hex(std::string_view bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    for (char ch : bytes) {
        auto b = static_cast<unsigned char>(ch);
        s += digits[b >> 4];
        s += digits[b & 15];
        s += ' ';
    }
    return s;
}

// --- The kana tables, written out from the character lists ------------------------------------

struct KanaTables {
    std::array<std::uint16_t, 256> fullToHalf{}; // U+3000 + i: low byte b names U+FF00 + b, high
                                                 // byte 1 adds ﾞ, 2 adds ﾟ
    std::array<std::uint16_t, 63> halfToFull{};  // U+FF61 + i: low byte b names U+3000 + b,
                                                 // flags 0x01 voiced, 0x02 semi-voiced above
};

KanaTables makeKanaTables() {
    KanaTables t;
    auto row = [&](std::u16string_view full, std::u16string_view half, unsigned mark) {
        EXPECT_EQ(full.size(), half.size());
        for (std::size_t i = 0; i < full.size(); ++i)
            t.fullToHalf[full[i] - 0x3000u] =
                static_cast<std::uint16_t>((mark << 8) | (half[i] - 0xFF00u));
    };
    const std::u16string_view plainFull[] = {u"、。「」・ー", u"゛゜", u"ァィゥェォャュョッ",
                                             u"アイウエオカキクケコサシスセソタチツテトナニヌネノ",
                                             u"ハヒフヘホマミムメモヤユヨラリルレロワヲン"};
    const std::u16string_view plainHalf[] = {
        u"､｡｢｣･ｰ", u"ﾞﾟ", u"ｧｨｩｪｫｬｭｮｯ", u"ｱｲｳｴｵｶｷｸｹｺｻｼｽｾｿﾀﾁﾂﾃﾄﾅﾆﾇﾈﾉ", u"ﾊﾋﾌﾍﾎﾏﾐﾑﾒﾓﾔﾕﾖﾗﾘﾙﾚﾛﾜｦﾝ"};
    for (int i = 0; i < 5; ++i)
        row(plainFull[i], plainHalf[i], 0);
    row(u"ガギグゲゴザジズゼゾダヂヅデドバビブベボヴ", u"ｶｷｸｹｺｻｼｽｾｿﾀﾁﾂﾃﾄﾊﾋﾌﾍﾎｳ", 1);
    row(u"パピプペポ", u"ﾊﾋﾌﾍﾎ", 2);
    row(u"ヮヵヶ", u"ﾜｶｹ", 0);

    // Half to full: the plain rows read backwards, the sound marks apart.
    for (int i = 0; i < 5; ++i) {
        if (plainHalf[i] == u"ﾞﾟ")
            continue;
        for (std::size_t k = 0; k < plainHalf[i].size(); ++k)
            t.halfToFull[plainHalf[i][k] - 0xFF61u] =
                static_cast<std::uint16_t>(plainFull[i][k] - 0x3000u);
    }
    for (char16_t h : std::u16string_view(u"ｶｷｸｹｺｻｼｽｾｿﾀﾁﾂﾃﾄ"))
        t.halfToFull[h - 0xFF61u] |= 0x0100;
    for (char16_t h : std::u16string_view(u"ﾊﾋﾌﾍﾎ"))
        t.halfToFull[h - 0xFF61u] |= 0x0300;
    t.halfToFull[0xFF9E - 0xFF61] = 0xF001;
    t.halfToFull[0xFF9F - 0xFF61] = 0xF002;
    for (std::size_t i = 0; i < t.halfToFull.size(); ++i)
        EXPECT_NE(t.halfToFull[i] & 0xFF, 0) << "half-width U+" << std::hex << 0xFF61 + i;
    return t;
}

const KanaTables& kana() {
    static const KanaTables tables = makeKanaTables();
    return tables;
}

// --- The reference route -----------------------------------------------------------------------

struct Unit {
    char16_t code;
    std::string_view bytes; // the source character's bytes; empty for a unit a rule wrote
};

bool isEscape(char16_t u) {
    return u >= kByteEscapeBase && u <= kByteEscapeBase + 0xFF;
}

// Decodes and pairs every unit with the bytes it came from. Each code page 932 character is one
// unit; ASCII and half-width katakana are the single-byte ones.
std::vector<Unit> decodeUnits(std::string_view text) {
    std::vector<Unit> units;
    std::size_t pos = 0;
    for (char16_t u : DecodeCp932(text)) {
        std::size_t length = (isEscape(u) || u < 0x80 || (u >= 0xFF61 && u <= 0xFF9F)) ? 1 : 2;
        units.push_back({u, text.substr(pos, length)});
        pos += length;
    }
    EXPECT_EQ(pos, text.size()) << hex(text);
    return units;
}

std::string encodeUnits(const std::vector<Unit>& units) {
    std::string out;
    for (const Unit& unit : units) {
        if (!unit.bytes.empty()) {
            out += unit.bytes;
        } else {
            std::string bytes;
            EXPECT_EQ(EncodeCp932(std::u16string(1, unit.code), bytes), 0u)
                << "U+" << std::hex << int(unit.code);
            out += bytes;
        }
    }
    return out;
}

Unit written(char16_t code) {
    return {code, {}};
}

std::vector<Unit> routeUnits(CharConversion kind, const std::vector<Unit>& in) {
    std::vector<Unit> out;
    auto shift = [&](char16_t first, char16_t last, int delta) {
        for (const Unit& unit : in) {
            if (unit.code >= first && unit.code <= last)
                out.push_back(written(static_cast<char16_t>(unit.code + delta)));
            else
                out.push_back(unit);
        }
    };
    switch (kind) {
    case C::AlnumToHan:
        for (const Unit& unit : in) {
            char16_t u = unit.code;
            if ((u >= 0xFF10 && u <= 0xFF19) || (u >= 0xFF21 && u <= 0xFF3A) ||
                (u >= 0xFF41 && u <= 0xFF5A))
                out.push_back(written(static_cast<char16_t>(u - 0xFF10 + 0x30)));
            else
                out.push_back(unit);
        }
        break;
    case C::AlnumToZen:
        for (const Unit& unit : in) {
            char16_t u = unit.code;
            if ((u >= 0x30 && u <= 0x39) || (u >= 0x41 && u <= 0x5A) || (u >= 0x61 && u <= 0x7A))
                out.push_back(written(static_cast<char16_t>(u + 0xFF10 - 0x30)));
            else
                out.push_back(unit);
        }
        break;
    case C::HiraToKata:
        shift(0x3041, 0x3093, 0x60);
        break;
    case C::KataToHira:
        shift(0x30A1, 0x30F3, -0x60);
        break;
    case C::KanaToHan:
        for (const Unit& unit : in) {
            char16_t u = unit.code;
            std::uint16_t e = (u >= 0x3000 && u <= 0x30FF) ? kana().fullToHalf[u - 0x3000u] : 0;
            if (e == 0) {
                out.push_back(unit);
                continue;
            }
            out.push_back(written(static_cast<char16_t>(0xFF00 + (e & 0xFF))));
            if ((e >> 8) == 1)
                out.push_back(written(0xFF9E));
            if ((e >> 8) == 2)
                out.push_back(written(0xFF9F));
        }
        break;
    case C::KanaToZen: {
        std::uint16_t previous = 0;
        for (const Unit& unit : in) {
            char16_t u = unit.code;
            if (u < 0xFF61 || u > 0xFF9F) {
                out.push_back(unit);
                previous = 0;
                continue;
            }
            std::uint16_t e = kana().halfToFull[u - 0xFF61u];
            if (u == 0xFF9E || u == 0xFF9F) {
                std::uint16_t flag = u == 0xFF9E ? 0x0100 : 0x0200;
                if (previous & flag)
                    out.back() =
                        written(static_cast<char16_t>(out.back().code + (u == 0xFF9E ? 1 : 2)));
                else
                    out.push_back(unit);
            } else {
                out.push_back(written(static_cast<char16_t>(0x3000 + (e & 0xFF))));
            }
            previous = e;
        }
        break;
    }
    }
    return out;
}

std::string route(CharConversion kind, std::string_view text) {
    return encodeUnits(routeUnits(kind, decodeUnits(text)));
}

// The fast result, checked against the route and against its own change report.
void expectSameAsRoute(CharConversion kind, std::string_view text, std::string& out,
                       bool& changed) {
    std::string expected = route(kind, text);
    changed = ConvertChars(kind, text, out);
    ASSERT_EQ(hex(changed ? out : std::string(text)), hex(expected))
        << nameOf(kind) << " of " << hex(text);
    ASSERT_EQ(changed, expected != text) << nameOf(kind) << " of " << hex(text);
    ASSERT_EQ(WouldConvert(kind, text), changed) << nameOf(kind) << " of " << hex(text);
}

// Every single byte and every byte pair: each character of the code page, every lead byte with
// every possible next byte, and every two single-byte characters in a row.
TEST(Utf16Route, EveryCharacterAndEveryBytePair) {
    std::string out;
    std::array<int, 6> convertedCharacters{};
    for (unsigned b = 0; b < 256; ++b) {
        std::string text(1, static_cast<char>(b));
        for (std::size_t k = 0; k < 6; ++k) {
            bool changed = false;
            expectSameAsRoute(kAll[k], text, out, changed);
            convertedCharacters[k] += changed;
        }
    }
    for (unsigned lead = 0; lead < 256; ++lead) {
        for (unsigned trail = 0; trail < 256; ++trail) {
            std::string text{static_cast<char>(lead), static_cast<char>(trail)};
            bool oneCharacter = DecodeCp932(text).size() == 1;
            for (std::size_t k = 0; k < 6; ++k) {
                bool changed = false;
                expectSameAsRoute(kAll[k], text, out, changed);
                if (oneCharacter)
                    convertedCharacters[k] += changed;
            }
        }
    }
    // How many characters each rule touches, so the walk above cannot pass by converting
    // nothing: 10 digits and 52 letters each way; 92 katakana and punctuation marks; 61
    // half-width characters; 83 kana each way.
    const std::array<int, 6> expected = {62, 62, 92, 61, 83, 83};
    for (std::size_t k = 0; k < 6; ++k)
        EXPECT_EQ(convertedCharacters[k], expected[k]) << nameOf(kAll[k]);
}

// The only rule with context: every character followed by each sound mark, and by a base
// followed by a mark.
TEST(Utf16Route, EveryCharacterBeforeASoundMark) {
    std::string out;
    const std::string_view tails[] = {"\xDE", "\xDF", "\xB6\xDE", "\xCA\xDF", "\xDE\xDE"};
    auto withTails = [&](const std::string& character) {
        for (std::string_view tail : tails) {
            bool changed = false;
            expectSameAsRoute(C::KanaToZen, character + std::string(tail), out, changed);
        }
    };
    for (unsigned b = 0; b < 256; ++b)
        withTails(std::string(1, static_cast<char>(b)));
    for (unsigned lead = 0; lead < 256; ++lead) {
        for (unsigned trail = 0; trail < 256; ++trail) {
            std::string character{static_cast<char>(lead), static_cast<char>(trail)};
            if (DecodeCp932(character).size() == 1)
                withTails(character);
        }
    }
}

// Random texts made of the characters that matter: every rule's sources and results, marks,
// lone lead bytes, undefined codes, duplicates, zero bytes, any byte.
TEST(Utf16Route, RandomTexts) {
    const std::string_view pieces[] = {
        "A",        "z",        "5",        " ",        "-",        std::string_view("\0", 1),
        "\x7F",     "\xB6",     "\xCA",     "\xB3",     "\xDE",     "\xDF",
        "\xA1",     "\xDD",     "\x82\x60", "\x82\x9A", "\x82\x4F", "\x82\xA9",
        "\x82\xF1", "\x83\x4A", "\x83\x94", "\x83\x96", "\x83\x93", "\x81\x5B",
        "\x81\x4A", "\x81\x40", "\x88\x9F", "\x87\x90", "\xED\x40", "\xFA\x54",
        "\xF0\x41", "\x85\x41", "\x81",     "\x83",     "\xEF",     "\xFC",
        "\x80",     "\xA0",     "\xFF",     "\x83\x7F"};
    std::mt19937 random(932);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces));
    std::uniform_int_distribution<int> length(0, 40);
    std::uniform_int_distribution<int> anyByte(0, 255);
    std::string out;
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        for (int n = length(random); n > 0; --n) {
            std::size_t p = pick(random);
            if (p == std::size(pieces))
                text += static_cast<char>(anyByte(random));
            else
                text += pieces[p];
        }
        for (CharConversion kind : kAll) {
            bool changed = false;
            expectSameAsRoute(kind, text, out, changed);
        }
    }
}

} // namespace
} // namespace quillon
