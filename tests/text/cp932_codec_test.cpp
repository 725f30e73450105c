// The code page 932 codec: loss-free decoding of any bytes, byte escapes, and what encoding does
// with text the code page cannot hold.
#include "text/cp932_codec.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace quillon {
namespace {

using namespace std::string_literals;

TEST(Cp932Codec, ConverterIsThere) {
    EXPECT_TRUE(Cp932ConverterAvailable());
}

TEST(Cp932Codec, DecodesCharactersAndEscapesTheRest) {
    const struct {
        std::string bytes;
        std::u16string text;
    } cases[] = {
        {"", u""},
        {"abc\\~"s, u"abc\\~"},
        {"\0a"s, u"\0a"s},
        {"\x82\x60\xB1\xDE\x88\x9F", u"Ａｱﾞ亜"},
        {"\x87\x90\x81\xE0", u"≒≒"},
        {"\xF0\x40", u"\uE000"}, // user-defined area, private use
        {"\x80\xA0\xFD\xFE\xFF", u"\xDC80\xDCA0\xDCFD\xDCFE\xDCFF"},
        {"a\x81", u"a\xDC81"}, // lead byte at the end
        {"\x81 ", u"\xDC81 "}, // lead byte before a byte that cannot trail it
        {"\x85\x41"
         "A",
         u"\xDC85\xDC41"
         "A"}, // undefined pair: its trail is not an 'A'
        {"\xEB\x40\x82\x60", u"\xDCEB\xDC40Ａ"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DecodeCp932(c.bytes), c.text) << c.bytes;
        EXPECT_EQ(EncodeCp932(c.text),
                  c.bytes == "\x87\x90\x81\xE0" ? "\x81\xE0\x81\xE0"s : c.bytes);
    }
}

// Decoding then encoding gives back every byte pair, except the characters the code page holds
// twice, which come back in the one form its encoder writes; and decoding that again gives the
// same text, so nothing is ever lost.
TEST(Cp932Codec, EveryBytePairRoundTrips) {
    std::set<unsigned> movedLeads;
    int moved = 0;
    for (unsigned b = 0; b < 256; ++b) {
        std::string one(1, static_cast<char>(b));
        ASSERT_EQ(EncodeCp932(DecodeCp932(one)), one) << b;
    }
    for (unsigned lead = 0; lead < 256; ++lead) {
        for (unsigned trail = 0; trail < 256; ++trail) {
            std::string bytes{static_cast<char>(lead), static_cast<char>(trail)};
            std::u16string text = DecodeCp932(bytes);
            std::string back;
            ASSERT_EQ(EncodeCp932(text, back), 0u);
            ASSERT_EQ(DecodeCp932(back), text) << lead << " " << trail;
            if (back != bytes) {
                ASSERT_EQ(text.size(), 1u);
                movedLeads.insert(lead);
                ++moved;
            }
        }
    }
    EXPECT_EQ(movedLeads, (std::set<unsigned>{0x87, 0xED, 0xEE, 0xFA}));
    EXPECT_GT(moved, 300);
    EXPECT_LT(moved, 450);
}

TEST(Cp932Codec, RandomBytesRoundTrip) {
    std::mt19937 random(932);
    std::uniform_int_distribution<int> anyByte(0, 255);
    std::uniform_int_distribution<int> length(0, 300);
    std::u16string text;
    std::string back;
    for (int round = 0; round < 3000; ++round) {
        std::string bytes;
        for (int n = length(random); n > 0; --n) {
            int b = anyByte(random);
            if (b == 0x87 || b == 0xED || b == 0xEE || b == 0xFA)
                b = 0x81; // keep out the codes the code page holds twice
            bytes += static_cast<char>(b);
        }
        DecodeCp932(bytes, text);
        EncodeCp932(text, back);
        ASSERT_EQ(back, bytes);
    }
}

TEST(Cp932Codec, EncodesEscapesAndMarksWhatItCannotHold) {
    const struct {
        std::u16string text;
        std::string bytes;
        std::size_t replaced;
    } cases[] = {
        {u"\xDC41\xDC00\xDCFF", "A\0\xFF"s, 0},
        {u"ガ\xDC81", "\x83\x4B\x81", 0},
        {u"café", "caf?", 1},
        {u"a😀b", "a?b", 1}, // a surrogate pair is one character
        {u"\xD800"
         "a\xDD00",
         "?a?", 2}, // unpaired surrogates outside the escapes
        {u"x\xD800", "x?", 1},
        {u"\xD83D\xDC00", "?", 1}, // a high surrogate pairs with the next unit, escape range or not
    };
    for (const auto& c : cases) {
        std::string out = "old";
        EXPECT_EQ(EncodeCp932(c.text, out), c.replaced) << c.bytes;
        EXPECT_EQ(out, c.bytes);
    }
}

TEST(Cp932Codec, LongTextsConvertWhole) {
    std::string bytes;
    for (int i = 0; i < 100000; ++i)
        bytes += "\x82\x60z\xB6\xDE\x81";
    std::u16string text = DecodeCp932(bytes);
    EXPECT_EQ(text.size(), 500000u);
    EXPECT_EQ(EncodeCp932(text), bytes);
}

TEST(Cp932Codec, EachThreadHasItsOwnConverter) {
    std::string bytes = "\x82\x60\x82\xA0\x88\x9F\x81xyz\x85\x40";
    std::u16string expected = DecodeCp932(bytes);
    std::vector<std::thread> threads;
    std::vector<int> failures(4);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            std::u16string text;
            std::string back;
            for (int i = 0; i < 2000; ++i) {
                DecodeCp932(bytes, text);
                EncodeCp932(text, back);
                failures[static_cast<std::size_t>(t)] += text != expected || back != bytes;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

} // namespace
} // namespace quillon
