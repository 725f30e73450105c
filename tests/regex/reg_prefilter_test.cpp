// The start filters (first characters, the anchor at position 1, the required strings) against
// the same pattern with every filter dropped: the same flags, match positions, replacements and
// group positions on random code page 932 fields.
#include "regex/reg.h"
#include "regex/reg_dump.h"
#include "regex/reg_internal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace quillon {
namespace {

using testing::NodesOf;
using testing::PickPieces;
using testing::Sjis;

std::vector<std::string> requiredOf(const TRegNodeList& list) {
    std::vector<std::string> required = detail::RegAccess::program(list)->starts.required;
    std::sort(required.begin(), required.end());
    return required;
}

TEST(RegPrefilterTest, FindsTheStringsEveryMatchHoldsBeforeAnyGroupRecords) {
    struct Case {
        const char* pattern;
        bool ignoreCase;
        std::vector<std::string> required;
    };
    const Case cases[] = {
        {"\\s+([,、])", false, {",", Sjis("、")}},
        {"(株式会社|有限会社)\\s+", false, {Sjis("有限会社"), Sjis("株式会社")}},
        {"\\(株\\)", false, {Sjis("(株)")}},
        {"^\\+81", false, {"+81"}},
        {"^ +| +$", false, {" "}},
        {"[ab]c", false, {"c"}},     // one string beats two
        {"(a)b", false, {"a"}},      // nothing after a group: it records before b is tried
        {"1ab", true, {"1"}},        // letters fold, so only the bytes before them
        {"[―]", false, {Sjis("―")}}, // a double-byte member as its two bytes
        {"[Aア]", false, {"A"}},     // ア ends in the byte of A, so A alone says as much
        {"(丁目|番地|番)", false, {Sjis("丁目"), Sjis("番")}},
        {"(\\d)(丁目|番地|番)(\\d)", false, {}},
        {"x*", false, {}},
        {"a|b*", false, {}},
        {"(a)?b", false, {}},
        {"ab", true, {}},
        {"[a-z]", false, {}},
        {"$", false, {}},
    };
    for (const Case& c : cases) {
        TRegNodeList list;
        ASSERT_EQ(RegCompile(Sjis(c.pattern), c.ignoreCase, list), 0) << c.pattern;
        std::vector<std::string> expected = c.required;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(requiredOf(list), expected) << c.pattern;
    }
}

// Every group's recorded positions, which a later replacement may read.
std::vector<std::pair<std::int32_t, std::int32_t>> groupsOf(const TRegNodeList& list) {
    std::vector<std::pair<std::int32_t, std::int32_t>> out;
    for (const TRegNode& node : NodesOf(list))
        if (node.Kind == nkGroup)
            out.emplace_back(node.MatchStart, node.MatchEnd);
    return out;
}

TEST(RegPrefilterTest, FilteredSearchAgreesWithTheSearchOfEveryPosition) {
    struct Case {
        const char* pattern;
        bool ignoreCase;
        const char* replacement;
    };
    const Case cases[] = {
        {"^ +| +$", false, ""},
        {"(\\d)(丁目|番地|番)(\\d)", false, "$1-$3"},
        {"\\s+([,、])", false, "$1"},
        {"(\\d)[ー―－‐](\\d)", false, "$1-$2"},
        {"(\\d)号$", false, "$1"},
        {"(\\d)$", false, "[$1]"}, // what follows the group matches at the end position
        {"([^a])a", true, "<$1>"},
        {"(\\d)番([^0-9号])", false, "$1 $2"},
        {"^(\\d\\d\\d)(\\d\\d\\d\\d)$", false, "$1-$2"},
        {"^\\+81", false, "0"},
        {"[^0-9+]", false, ""},
        {"  +", false, " "},
        {"\\(株\\)", false, "株式会社"},
        {"(株式会社|有限会社)\\s+", false, "$1"},
        {"\\s+(株式会社|有限会社)", false, "$1"},
        {"\\\\", false, "/"}, // 表 and ― end in the byte of a backslash
        {"A", false, "b"},    // ア and 、 end in the byte of A
        {"a", true, "b"},
        {"ソ|表", false, "x"},
        {"[ア、]+$", false, ""},
        {"x*", false, "-"},
        {"^", false, "-"},
        {"$", false, "-"},
        {"^$", false, "-"},
        {".", false, "$0"},
        {"(a|b)?c", false, "[$1]"},
        {"(\\d)?,", false, "[$1]"},
        {"(\\s)|、", false, "[$1]"},
        {"a{2,3}|$", false, "-"},
        {"(ab)+", true, "<$1>"},
        {",$", false, ""},
        {"[^a]", false, "."},
    };
    const std::vector<std::string> pieces = {
        "a",        "b",        "c",        "A",        "x",        "1",        "2",
        "7",        " ",        " ",        "\t",       ",",        "+",        "\\",
        "(",        ")",        "$",        Sjis("表"), Sjis("ソ"), Sjis("―"),  Sjis("ア"),
        Sjis("、"), Sjis("ー"), Sjis("－"), Sjis("‐"),  Sjis("丁"), Sjis("目"), Sjis("番"),
        Sjis("地"), Sjis("号"), Sjis("株"), Sjis("式"), Sjis("会"), Sjis("社"), Sjis("有"),
        Sjis("限"), Sjis("ｱ"),  Sjis("　"), "\x83"};
    std::mt19937 random(20270102);
    for (const Case& c : cases) {
        TRegNodeList filtered;
        ASSERT_EQ(RegCompile(Sjis(c.pattern), c.ignoreCase, filtered), 0) << c.pattern;
        TRegNodeList plain = filtered;
        detail::RegAccess::mutableProgram(plain)->starts = detail::RegStarts{};
        const std::string replacement = Sjis(c.replacement);
        for (int round = 0; round < 10000; ++round) {
            const std::string subject = PickPieces(random, pieces, 12);
            std::string expected;
            std::string actual;
            const bool expectedMatch = RegReplace(plain, subject, replacement, expected);
            ASSERT_EQ(RegReplace(filtered, subject, replacement, actual), expectedMatch)
                << c.pattern << " on " << subject;
            ASSERT_EQ(actual, expected) << c.pattern << " on " << subject;
            ASSERT_EQ(groupsOf(filtered), groupsOf(plain)) << c.pattern << " on " << subject;

            std::size_t plainStart = 0, plainLength = 0, start = 0, length = 0;
            const bool plainFound = RegFind(plain, subject, plainStart, plainLength);
            ASSERT_EQ(RegFind(filtered, subject, start, length), plainFound)
                << c.pattern << " on " << subject;
            if (plainFound) {
                ASSERT_EQ(start, plainStart) << c.pattern << " on " << subject;
                ASSERT_EQ(length, plainLength) << c.pattern << " on " << subject;
            }

            std::string plainText = subject;
            std::string text = subject;
            std::string scratch;
            const bool plainChanged =
                RegReplacePasses(plain, plainText, replacement, true, 8, scratch);
            ASSERT_EQ(RegReplacePasses(filtered, text, replacement, true, 8, scratch), plainChanged)
                << c.pattern << " on " << subject;
            ASSERT_EQ(text, plainText) << c.pattern << " on " << subject;
            ASSERT_EQ(groupsOf(filtered), groupsOf(plain)) << c.pattern << " on " << subject;
        }
    }
}

} // namespace
} // namespace quillon
