// The probe that finds a stray byte in a UTF-8 text, fed whole and in pieces of every size.
#include "text/utf8_probe.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace quillon {
namespace {

// Feeds each sample text to a fresh probe, cut into pieces of a given size, and compares the line
// it reports with the expected one. The answer must be the same for each size tried, so a
// character or a CR LF split between two pieces may not change it.
std::optional<std::size_t> probeInPieces(const std::string& text, std::size_t size) {
    Utf8Probe probe;
    for (std::size_t at = 0; at < text.size(); at += size)
        probe.feed(std::string_view(text).substr(at, size));
    return probe.strayByteLine();
}

TEST(Utf8Probe, FindsTheLineOfAStrayByteInMostlyUtf8Text) {
    const std::string a = "\xE4\xBA\x9C"; // 亜 in UTF-8
    const struct {
        const char* what;
        std::string text;
        // Counted from 1. It is empty for text without a stray byte, but also where stray bytes
        // are as many as the characters, as in the last case.
        std::optional<std::size_t> line;
    } cases[] = {
        {"valid UTF-8", a + "," + a + "\n" + a + "\n", std::nullopt},
        {"ASCII", "a,b\r\nc\r\n", std::nullopt},
        {"code page 932", "\x88\x9F,\x82\xA0\x82\xA2\r\n\x8A\xBF\x8E\x9A\r\n", std::nullopt},
        {"stray byte, LF lines", a + "\n" + a + a + "\n" + a + "\xFF\n", 3},
        {"stray byte, CR LF lines", a + a + "\r\n\x80" + a + "\r\n", 2},
        {"broken sequence", a + a + a + "\n\xE4\xBA," + a + "\n", 2},
        {"overlong form", a + a + "\n" + a + "\xC0\xAF\n", 2},
        {"cut at the end", a + a + "\n" + a + "\n\xE4\xBA", 3},
        {"as many stray bytes as characters", a + "\xFF\n", std::nullopt},
    };
    for (const auto& c : cases) {
        // The first size feeds the text in one call; size 1 splits each three-byte character at
        // both inner places.
        for (std::size_t size :
             {c.text.size() + 1, std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{5}})
            EXPECT_EQ(probeInPieces(c.text, size), c.line) << c.what << ", pieces of " << size;
    }
}

} // namespace
} // namespace quillon
