// The digit automata of the numbering library's patterns: what they compile, how far they read,
// and that the digits after that depth never change a match, held to std::regex on random digits.
#include "processing/phone_digit_pattern.h"

#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <string>
#include <vector>

namespace quillon::phone {
namespace {

using Match = DigitPattern::Match;

TEST(DigitPattern, CompilesTheMetadatasSubsetOnly) {
    for (const char* pattern :
         {"0", "\\d{6}", "[2-9]\\d{2,3}", "(?:12|57|99)0", "(\\d{4})(\\d{4})",
          "1(?:1[235-8]|2[3-6])?\\d", "[257-9]\\d{9}|(?:00|[1-9]\\d\\d)\\d{6}", "[\\d]", ""})
        EXPECT_TRUE(DigitPattern::compile(pattern)) << pattern;
    for (const char* pattern :
         {"1|([2-9]\\d{6})$", "\\d*", "\\d+", "\\d{2,}", "[^0]", "a", "(?=1)", "(12", "12)",
          "[9-2]", "[]", "\\s", "\\d{1,2}?", "\\d{1,30}", "[0-9"})
        EXPECT_FALSE(DigitPattern::compile(pattern)) << pattern;
}

TEST(DigitPattern, CountsTheGroupsOfAFormatsRow) {
    struct Case {
        const char* pattern;
        std::optional<std::size_t> groups;
    };
    const Case cases[] = {
        {"(\\d{2})(\\d{4})(\\d{4})", 3},       {"(\\d{3,4})", 1},
        {"(\\d{2})\\d(\\d{4})", std::nullopt}, // a digit outside every group is dropped
        {"((\\d)\\d)(\\d)", std::nullopt},     // a group inside another
        {"(\\d)|(\\d\\d)", std::nullopt},      {"\\d{4}", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DigitPattern::compile(c.pattern)->topLevelGroups(), c.groups) << c.pattern;
}

TEST(DigitPattern, SettlesWhereTheRestIsAnyDigit) {
    struct Case {
        const char* pattern;
        const char* digits;
        Match how;
        std::size_t depth;
    };
    const Case cases[] = {
        // Tokyo's 3 and a second digit of 1 to 9 decide; then six digits of any kind follow.
        {"(?:2[2-9]|[36][1-9])\\d\\d{6}", "312345678", Match::Whole, 2},
        {"(?:2[2-9]|[36][1-9])\\d\\d{6}", "302345678", Match::Whole, 2},
        {"(?:2[2-9]|[36][1-9])\\d\\d{6}", "412345678", Match::Whole, 1},
        // The length alone rules a match out.
        {"[36]\\d{8}", "31234567", Match::Whole, 0},
        {"\\d{9}", "312345678", Match::Whole, 0},
        // A class late in the pattern is read where it stands.
        {"\\d{3}[01]\\d", "12301", Match::Whole, 4},
        // An alternative that reads further keeps the depth as long as it may still match.
        {"1\\d{3}|12[0-4]\\d", "1234", Match::Whole, 3},
        {"1\\d{3}|12[0-4]\\d", "1934", Match::Whole, 2},
        // At the start: decided once a match is sure, or none is possible.
        {"[36]|4(?:2[09]|7[01])", "3123", Match::Start, 1},
        {"[36]|4(?:2[09]|7[01])", "4291", Match::Start, 3},
        {"[36]|4(?:2[09]|7[01])", "4391", Match::Start, 2},
        {"0\\d", "0123", Match::Start, 1},
        {"1234", "1299", Match::Start, 3},
        {"1234", "123", Match::Start, 0}, // too short for it
    };
    for (const Case& c : cases)
        EXPECT_EQ(DigitPattern::compile(c.pattern)->settledDepth(c.digits, c.how), c.depth)
            << c.pattern << " on " << c.digits;
}

// Every string as long as a number that shares its settled digits, or has digits alike to them,
// matches as the number does, and, for a whole match, with the same groups: std::regex, a
// backtracking matcher like the library's, is the reference.
TEST(DigitPattern, DigitsAfterTheSettledOnesNeverChangeTheMatch) {
    const char* const patterns[] = {
        "00[1-9]\\d{6,14}|[257-9]\\d{9}|(?:00|[1-9]\\d\\d)\\d{6}",
        "(?:1(?:1[235-8]|2[3-6]|3[3-9])|(?:2[2-9]|[36][1-9])\\d|4(?:[2-578]\\d|6[02-8]))\\d{6}",
        "(\\d{3})(\\d{2,3})(\\d{4})",
        "(\\d{2})(\\d{1,2})?(\\d{4})",
        "1(?:26|3[79]|4[56]|5[4-68]|6[3-5])|499|5(?:76|97)|746",
        "[14]|[289][2-9]|5[3-9]|7[2-4679]",
        "(?:0|90)(?:(1[245]|2[1-35])(\\d{3,4}))?",
    };
    std::mt19937 random(21);
    for (const char* text : patterns) {
        const DigitPattern pattern = *DigitPattern::compile(text);
        const std::regex reference(text);
        for (const Match how : {Match::Whole, Match::Start}) {
            const auto flags = how == Match::Start ? std::regex_constants::match_continuous
                                                   : std::regex_constants::match_default;
            for (int trial = 0; trial < 1000; ++trial) {
                std::string digits(std::uniform_int_distribution<std::size_t>(0, 14)(random), '0');
                for (char& digit : digits)
                    digit = static_cast<char>('0' + random() % 10);
                std::vector<std::uint16_t> alike(digits.size(), 0x3FF);
                const std::size_t depth = pattern.settledDepth(digits, how, alike.data());
                ASSERT_LE(depth, digits.size());
                std::smatch first;
                const bool matched = how == Match::Whole
                                         ? std::regex_match(digits, first, reference)
                                         : std::regex_search(digits, first, reference, flags);
                for (int other = 0; other < 10; ++other) {
                    // Any digit after the depth; before it, any digit alike to the one there.
                    std::string changed = digits;
                    for (std::size_t i = 0; i < changed.size(); ++i) {
                        for (char c = static_cast<char>('0' + random() % 10);;
                             c = c == '9' ? '0' : static_cast<char>(c + 1)) {
                            if (i >= depth || (alike[i] & (1 << (c - '0'))) != 0) {
                                changed[i] = c;
                                break;
                            }
                        }
                    }
                    std::smatch second;
                    const bool again = how == Match::Whole
                                           ? std::regex_match(changed, second, reference)
                                           : std::regex_search(changed, second, reference, flags);
                    ASSERT_EQ(matched, again) << text << ": " << digits << " settled at " << depth
                                              << ", then " << changed;
                    if (!matched || how == Match::Start)
                        continue;
                    for (std::size_t g = 1; g < first.size(); ++g)
                        ASSERT_EQ(first.position(g), second.position(g))
                            << text << ": " << digits << " and " << changed << ", group " << g;
                }
            }
        }
    }
}

} // namespace
} // namespace quillon::phone
