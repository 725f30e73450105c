// Cases of the width and kana conversions, the row/cell helpers and the leading-number
// reader, and the faults of a fixed-buffer round trip through UTF-16 that they must not have.
#include "text/char_convert.h"
#include "text/cp932_codec.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace quillon {
namespace {

// Code page 932 bytes of a literal written in UTF-16, so cases read as text.
std::string sj(std::u16string_view text) {
    std::string out;
    EXPECT_EQ(EncodeCp932(text, out), 0u) << "test literal has no code page 932 form";
    return out;
}

struct Case {
    CharConversion kind;
    std::u16string_view in;
    std::u16string_view expected;
};

const char* nameOf(CharConversion kind) {
    switch (kind) {
    case CharConversion::AlnumToHan:
        return "AlnumToHan";
    case CharConversion::AlnumToZen:
        return "AlnumToZen";
    case CharConversion::KanaToHan:
        return "KanaToHan";
    case CharConversion::KanaToZen:
        return "KanaToZen";
    case CharConversion::HiraToKata:
        return "HiraToKata";
    case CharConversion::KataToHira:
        return "KataToHira";
    }
    return "?";
}

using C = CharConversion;
const Case kCases[] = {
    {C::AlnumToHan, u"ＡＢＣ１２３ａｂｃ", u"ABC123abc"},
    {C::AlnumToHan, u"（株）　ＴＥＬ０３", u"（株）　TEL03"},
    {C::AlnumToHan, u"ｚＺ０９", u"zZ09"},
    {C::AlnumToZen, u"Ab9 -", u"Ａｂ９ -"},
    {C::AlnumToZen, u"TEL03", u"ＴＥＬ０３"},
    {C::AlnumToZen, u"ｱ@[`{", u"ｱ@[`{"},
    {C::KanaToHan, u"ガッコウ", u"ｶﾞｯｺｳ"},
    {C::KanaToHan, u"パン", u"ﾊﾟﾝ"},
    {C::KanaToHan, u"ヴ", u"ｳﾞ"},
    {C::KanaToHan, u"ヶ", u"ｹ"},
    {C::KanaToHan, u"ヮヵ", u"ﾜｶ"},
    {C::KanaToHan, u"がっこう", u"がっこう"},
    {C::KanaToHan, u"「トウキョウ」、ヰヱ。", u"｢ﾄｳｷｮｳ｣､ヰヱ｡"},
    {C::KanaToHan, u"゛゜・ー　ヽヾ", u"ﾞﾟ･ｰ　ヽヾ"},
    {C::KanaToZen, u"ｶﾞｯｺｳ", u"ガッコウ"},
    {C::KanaToZen, u"ﾊﾟﾝ", u"パン"},
    {C::KanaToZen, u"ﾊﾞﾋﾟ", u"バピ"},
    {C::KanaToZen, u"ｳﾞ", u"ウﾞ"},
    {C::KanaToZen, u"ﾞｱ", u"ﾞア"},
    {C::KanaToZen, u"ｱﾞ", u"アﾞ"},
    {C::KanaToZen, u"ｶﾞﾞ", u"ガﾞ"},
    {C::KanaToZen, u"ｶﾟ", u"カﾟ"},
    {C::KanaToZen, u"ﾊﾞﾟ", u"バﾟ"},
    {C::KanaToZen, u"ｶ", u"カ"},
    {C::KanaToZen, u"｡｢｣､･ｦｰ", u"。「」、・ヲー"},
    {C::KanaToZen, u"カﾞ", u"カﾞ"},
    {C::HiraToKata, u"きょうと", u"キョウト"},
    {C::HiraToKata, u"カタカナとひらがな", u"カタカナトヒラガナ"},
    {C::HiraToKata, u"ぁんゝゞ", u"ァンゝゞ"},
    {C::KataToHira, u"キョウト", u"きょうと"},
    {C::KataToHira, u"カタカナとひらがな", u"かたかなとひらがな"},
    {C::KataToHira, u"ヴヵヶヽヾ", u"ヴヵヶヽヾ"},
    {C::KataToHira, u"ｷｮｳﾄ", u"ｷｮｳﾄ"},
    {C::KataToHira, u"ァン", u"ぁん"},
};

TEST(CharConvert, WorkedExamples) {
    std::string out = "previous content is replaced";
    for (const Case& c : kCases) {
        std::string in = sj(c.in);
        std::string expected = sj(c.expected);
        SCOPED_TRACE(std::string(nameOf(c.kind)) + " of " + in);
        bool changed = ConvertChars(c.kind, in, out);
        EXPECT_EQ(changed ? out : in, expected);
        if (!changed) {
            EXPECT_TRUE(out.empty()) << "an unchanged text is not copied";
        }
        EXPECT_EQ(changed, expected != in);
        EXPECT_EQ(WouldConvert(c.kind, in), expected != in);
    }
}

TEST(CharConvert, NamedFunctionsMatchTheDispatcher) {
    std::string in = sj(u"ＡＢｃ12ｶﾞがガ");
    std::string out;
    AlnumToHan(in, out);
    EXPECT_EQ(AlnumToHan(in), out);
    AlnumToZen(in, out);
    EXPECT_EQ(AlnumToZen(in), out);
    KanaToHan(in, out);
    EXPECT_EQ(KanaToHan(in), out);
    KanaToZen(in, out);
    EXPECT_EQ(KanaToZen(in), out);
    HiraToKata(in, out);
    EXPECT_EQ(HiraToKata(in), out);
    KataToHira(in, out);
    EXPECT_EQ(KataToHira(in), out);
    EXPECT_EQ(KanaToZen(sj(u"ｶﾞ")), sj(u"ガ"));
}

TEST(CharConvert, ThereAndBackGivesEveryKatakanaButTheFoldedOnes) {
    const std::u16string_view kept =
        u"ァアィイゥウェエォオカガキギクグケゲコゴサザシジスズセゼソゾタダチヂッツヅテデトド"
        u"ナニヌネノハバパヒビピフブプヘベペホボポマミムメモャヤュユョヨラリルレロワヲン";
    EXPECT_EQ(KanaToZen(KanaToHan(sj(kept))), sj(kept));
    EXPECT_EQ(KanaToZen(KanaToHan(sj(u"ヴヮヵヶ"))), sj(u"ウﾞワカケ"));
}

// The trail byte of a double-byte character is never read as a character of its own, also by
// the code page's own wider lead-byte rule (0xE0-0xFC).
TEST(CharConvert, TrailBytesAreNotCharacters) {
    const struct {
        CharConversion kind;
        std::string_view in;
    } cases[] = {
        {C::AlnumToZen, "\x83\x41"},         // ア: 0x41 is 'A'
        {C::AlnumToZen, "\x88\x9F\x83\x61"}, // 亜 followed by ッ ('a' as trail)
        {C::AlnumToZen, "\xF0\x41"},         // user-defined area, lead 0xF0 by the code page
        {C::AlnumToZen, "\xFA\x55"},         // IBM extension ￤ ('U' as trail)
        {C::AlnumToZen, "\x85\x41"},         // a lead/trail pair that the code page leaves empty
        {C::KanaToZen, "\x83\xB1"},          // trail 0xB1 is ｱ as a single byte
        {C::KanaToZen, "\x82\xB6\xDE"},      // trail 0xB6 is ｶ; the ﾞ after it stays
        {C::KanaToHan, "\x83\x83\x83"},      // ャ, then a lone lead byte
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(nameOf(c.kind)) + " of " + std::string(c.in));
        std::string out;
        std::string_view expectedTail = c.in;
        bool changed = ConvertChars(c.kind, c.in, out);
        if (c.kind == C::KanaToHan) {
            EXPECT_TRUE(changed);
            EXPECT_EQ(out, "\xAC\x83");
        } else {
            EXPECT_FALSE(changed);
            EXPECT_EQ(changed ? out : std::string(c.in), expectedTail);
        }
    }
    // A byte that cannot trail ends the lead byte's character: the 'A' after 0x83 converts.
    EXPECT_EQ(AlnumToZen(std::string_view("\x83\x1F"
                                          "A")),
              std::string_view("\x83\x1F\x82\x60"));
}

// The faults of converting through a 256-unit buffer and the system converter, mended.
TEST(CharConvert, FieldsOfAnyLengthConvertWhole) {
    std::u16string zen, han;
    for (int i = 0; i < 3000; ++i) {
        zen += u"ＡＢＣ１２３ガ";
        han += u"ABC123ｶﾞ";
    }
    std::string out;
    EXPECT_TRUE(AlnumToHan(sj(zen), out));
    EXPECT_EQ(KanaToHan(out), sj(han));
    EXPECT_EQ(KanaToZen(AlnumToZen(sj(han))), sj(zen));
}

TEST(CharConvert, UndecodableBytesComeBackUnchanged) {
    const std::string_view inputs[] = {
        "\x82\x60\x81",             // Ａ and a lead byte at the end
        "\x82\x60\x85\x40\x82\x61", // an undefined code between two letters
        "\x80\xA0\xFD\xFE\xFF\x82\x60",
        "\xEB\x40\x88\x9F\xFC\xFC",
    };
    for (std::string_view in : inputs) {
        SCOPED_TRACE(std::string(in));
        std::string expected(in);
        for (std::size_t p; (p = expected.find("\x82\x60")) != std::string::npos;)
            expected.replace(p, 2, "A");
        for (std::size_t p; (p = expected.find("\x82\x61")) != std::string::npos;)
            expected.replace(p, 2, "B");
        EXPECT_EQ(AlnumToHan(in), expected);
        EXPECT_EQ(AlnumToZen(AlnumToHan(in)), in);
        EXPECT_EQ(KanaToHan(in), std::string(in));
        EXPECT_EQ(KanaToZen(in), std::string(in));
        EXPECT_EQ(HiraToKata(in), std::string(in));
    }
}

TEST(CharConvert, CharactersWithTwoCodesKeepTheirOwn) {
    // NEC row 13 ≒ ≡ ∫ ∵ ¬-likes, NEC-selected IBM and IBM codes of the same characters: a
    // round trip through UTF-16 would move each to the code page's preferred code.
    const std::string_view duplicates[] = {
        "\x87\x90", "\x87\x91", "\x87\x92", "\x87\x9A", "\x87\x8A", "\x87\x82",
        "\xEE\xF9", "\xFA\x54", "\xED\x40", "\xFA\x5B", "\xEE\xEF", "\xFA\x4A",
    };
    for (std::string_view dup : duplicates) {
        std::string in = std::string("\x83\x4A") + std::string(dup) + "\x82\xA9"; // カ.. か
        SCOPED_TRACE(in);
        EXPECT_EQ(KataToHira(in), std::string("\x82\xA9") + std::string(dup) + "\x82\xA9");
        EXPECT_EQ(HiraToKata(in), std::string("\x83\x4A") + std::string(dup) + "\x83\x4A");
        EXPECT_EQ(KanaToHan(in), std::string("\xB6") + std::string(dup) + "\x82\xA9");
        EXPECT_FALSE(WouldConvert(C::AlnumToHan, dup));
    }
}

TEST(CharConvert, ZeroByteIsAnOrdinaryCharacter) {
    using namespace std::string_literals;
    EXPECT_EQ(AlnumToHan("\x82\x60\0\x82\x61"s), "A\0B"s);
    EXPECT_EQ(AlnumToZen("a\0b"s), "\x82\x81\0\x82\x82"s);
    EXPECT_EQ(KanaToZen("\xB6\0\xDE\xB6\xDE"s), "\x83\x4A\0\xDE\x83\x4B"s);
    EXPECT_EQ(KanaToHan("\0\x83\x4B"s), "\0\xB6\xDE"s);
}

TEST(CharConvert, OutputBufferIsReused) {
    std::string out;
    out.reserve(64);
    const char* buffer = out.data();
    std::string in = sj(u"ＡＢＣ");
    AlnumToHan(in, out);
    AlnumToZen(std::string_view("abc"), out);
    KanaToZen(sj(u"ｶﾞｯｺｳ"), out);
    EXPECT_EQ(out, sj(u"ガッコウ"));
    EXPECT_EQ(out.data(), buffer);
    EXPECT_FALSE(KataToHira(std::string_view(""), out));
    EXPECT_EQ(out, "");
}

TEST(JisCode, RowAndCellToShiftJis) {
    const struct {
        int row, cell;
        std::string_view bytes;
    } cases[] = {
        {16, 1, "\x88\x9F"}, {1, 1, "\x81\x40"}, {1, 64, "\x81\x80"},  {94, 94, "\xEF\xFC"},
        {1, 63, "\x81\x7E"}, {2, 1, "\x81\x9F"}, {62, 94, "\x9F\xFC"}, {63, 1, "\xE0\x40"},
        {0, 1, ""},          {1, 95, ""},        {95, 1, ""},          {-1, -1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.row) + "/" + std::to_string(c.cell));
        EXPECT_EQ(JisToSjis(c.row, c.cell), c.bytes);
    }
}

TEST(JisCode, ShiftJisToIndex) {
    EXPECT_EQ(SjisToIndex(0x81, 0x40), 0);
    EXPECT_EQ(SjisToIndex(0x88, 0x9F), 1410);
    EXPECT_EQ(SjisToIndex(0xEF, 0xFC), 8835);
    EXPECT_EQ(SjisToIndex(0xF0, 0x40), -1);
    EXPECT_EQ(SjisToIndex(0xFC, 0xFC), -1);
    EXPECT_EQ(SjisToIndex(0x9A, 0xA0), (52 - 1) * 94 + (2 - 1)); // 國, row 52 cell 2
    // Not characters: the byte arithmetic still gives a number, which the steps never ask for
    // because they test the lead byte first.
    EXPECT_EQ(SjisToIndex(0x41, 0x41), -1);
    EXPECT_EQ(SjisToIndex(0xA0, 0x40), 62 * 94);
}

TEST(JisCode, IndexOfEveryRowAndCellRoundTrips) {
    for (int row = 1; row <= 94; ++row) {
        for (int cell = 1; cell <= 94; ++cell) {
            std::string code = JisToSjis(row, cell);
            ASSERT_EQ(code.size(), 2u);
            ASSERT_EQ(SjisToIndex(static_cast<unsigned char>(code[0]),
                                  static_cast<unsigned char>(code[1])),
                      (row - 1) * 94 + (cell - 1))
                << row << "/" << cell;
        }
    }
    // Every other pair of the steps' lead and trail ranges maps onto the same 8836 indexes once.
    std::vector<bool> seen(kTableIndexCount);
    for (unsigned lead = 0x81; lead <= 0xEF; ++lead) {
        if (lead >= 0xA0 && lead < 0xE0)
            continue;
        for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
            if (trail == 0x7F)
                continue;
            int index =
                SjisToIndex(static_cast<unsigned char>(lead), static_cast<unsigned char>(trail));
            ASSERT_GE(index, 0);
            ASSERT_LT(index, kTableIndexCount);
            ASSERT_FALSE(seen[static_cast<std::size_t>(index)]) << lead << " " << trail;
            seen[static_cast<std::size_t>(index)] = true;
        }
    }
}

TEST(LeadingNumber, DigitsAtTheStart) {
    const struct {
        std::string_view text;
        int value;
    } cases[] = {
        {"", 0},
        {"-3", 0},
        {" 7", 0},
        {"007", 7},
        {"12ab", 12},
        {"3", 3},
        {"2147483647", 2147483647},
        {"2147483648", 2147483647},
        {"99999999999999999999999", 2147483647},
        {"\x82\x50", 0},
        {"5\x82\x50", 5},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LeadingNumber(c.text), c.value) << c.text;
}

} // namespace
} // namespace quillon
