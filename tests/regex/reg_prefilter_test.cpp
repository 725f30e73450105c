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

// What a search may use once no group need be kept as failing attempts leave it; the test above
// holds the results to the plain search, this one that the filters are found at all.
TEST(RegPrefilterTest, FindsTheFiltersOfSearchesThatKeepNoStaleGroup) {
    struct Case {
        const char* pattern;
        std::vector<std::string> anywhere; // strings every match holds, groups or not
        bool edges;                        // every match touches an end of the subject
        std::vector<std::string> afterFirst;
        bool oneCharacter;
    };
    const Case cases[] = {
        {"(\\d)(丁目|番地|番)(\\d)",
         {Sjis("丁目"), Sjis("番")},
         false,
         {Sjis("丁目"), Sjis("番")},
         false},
        {"(\\d)[ー―－‐](\\d)",
         {Sjis("ー"), Sjis("―"), Sjis("－"), Sjis("‐")},
         false,
         {Sjis("ー"), Sjis("―"), Sjis("－"), Sjis("‐")},
         false},
        {"(\\d)号$", {Sjis("号")}, true, {Sjis("号")}, false},
        {"^ +| +$", {" "}, true, {}, false},
        {"  +", {"  "}, false, {}, false},
        {"^(\\d\\d\\d)(\\d\\d\\d\\d)$", {}, true, {}, false},
        {".ア", {Sjis("ア")}, false, {Sjis("ア")}, false}, // not "A", the byte ア ends in
        {"[^0-9]", {}, false, {}, true},
        {"表", {Sjis("表")}, false, {}, true},
        {"a$|^", {}, false, {}, false},
        {"(\\d)?号", {Sjis("号")}, false, {}, false},
    };
    for (const Case& c : cases) {
        TRegNodeList list;
        ASSERT_EQ(RegCompile(Sjis(c.pattern), false, list), 0) << c.pattern;
        const detail::RegStarts& starts = detail::RegAccess::program(list)->starts;
        std::vector<std::string> anywhere = starts.requiredAnywhere;
        std::vector<std::string> afterFirst = starts.afterFirst;
        std::vector<std::string> expectedAnywhere = c.anywhere;
        std::vector<std::string> expectedAfter = c.afterFirst;
        for (auto* set : {&anywhere, &afterFirst, &expectedAnywhere, &expectedAfter})
            std::sort(set->begin(), set->end());
        EXPECT_EQ(anywhere, expectedAnywhere) << c.pattern;
        EXPECT_EQ(starts.edgesOnly, c.edges) << c.pattern;
        EXPECT_EQ(afterFirst, expectedAfter) << c.pattern;
        EXPECT_EQ(starts.oneCharacter, c.oneCharacter) << c.pattern;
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

// RegFind of `subject` with `fast` finds what it finds with `plain`, whose flag is `found`.
::testing::AssertionResult SameFind(TRegNodeList& plain, TRegNodeList& fast,
                                    const std::string& subject, bool& found) {
    std::size_t plainStart = 0, plainLength = 0, start = 0, length = 0;
    found = RegFind(plain, subject, plainStart, plainLength);
    if (RegFind(fast, subject, start, length) != found)
        return ::testing::AssertionFailure() << (found ? "no match" : "a match");
    if (found && (start != plainStart || length != plainLength))
        return ::testing::AssertionFailure()
               << "the match at " << start << " of " << length << " bytes, not " << plainStart
               << " of " << plainLength;
    return ::testing::AssertionSuccess();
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
        // Matches that touch the subject's ends.
        {"x+$|^ab", true, "-"},
        {"[^a]$", false, "-"},
        {"^ア|\\\\$", false, "-"}, // 表 and ソ end in the byte of a backslash
        {"a$|^", false, "-"},
        {"^(\\d+)$|(番)$", false, "[$1$2]"},
        // One character, then one of a few strings.
        {"(\\d)(丁目|番地|番)(\\d)", false, "$1-$3"},
        {"(\\d)号([^0-9室])", false, "$1 $2"},
        {".ア", false, "<>"},     // ア holds the byte of A
        {"(.)\\\\", false, "$1"}, // a backslash ends 表 and ソ
        {"\\D(ソ|a)", true, "-"},
        {"(\\d)(ab|a)", false, "$1"},
        {"[^a]([ア、])", false, "$2$1"},
        {"(\\s)(株式会社|有限会社)", false, "$2"},
        // One character replaced pass after pass.
        {"\\x83", false, "A"},
        {"ア", false, "xア"},
        {"\\s", false, ""},
        {"[^0-9]", false, ""},
        {"表", false, "\\\\"},
    };
    const std::vector<std::string> pieces = {
        "a",        "b",        "c",        "A",        "x",        "1",        "2",
        "7",        " ",        " ",        "\t",       ",",        "+",        "\\",
        "(",        ")",        "$",        Sjis("表"), Sjis("ソ"), Sjis("―"),  Sjis("ア"),
        Sjis("、"), Sjis("ー"), Sjis("－"), Sjis("‐"),  Sjis("丁"), Sjis("目"), Sjis("番"),
        Sjis("地"), Sjis("号"), Sjis("株"), Sjis("式"), Sjis("会"), Sjis("社"), Sjis("有"),
        Sjis("限"), Sjis("ｱ"),  Sjis("　"), "\x83",     Sjis("室"), "9",        Sjis("亜"),
        "\x83\x83"};
    std::mt19937 random(20270102);
    for (const Case& c : cases) {
        TRegNodeList filtered;
        ASSERT_EQ(RegCompile(Sjis(c.pattern), c.ignoreCase, filtered), 0) << c.pattern;
        TRegNodeList plain = filtered;
        detail::RegAccess::mutableProgram(plain)->starts = detail::RegStarts{};
        const std::string replacement = Sjis(c.replacement);
        // The same pattern for a caller that reads only the groups every match sets: a
        // replacement that reads another is left out of the comparison of its texts.
        TRegNodeList loose = filtered;
        RegIgnoreStaleGroups(loose);
        const bool looseReads = !MayReadStaleGroup(loose, GroupsRead(replacement));
        TRegNodeList loosePlain = plain;
        std::vector<bool> sure;
        for (unsigned g = 1; g <= loose.groupCount(); ++g)
            sure.push_back(!MayReadStaleGroup(loose, static_cast<std::uint16_t>(1u << g)));
        auto sureGroupsOf = [&](const TRegNodeList& list) {
            std::vector<std::pair<std::int32_t, std::int32_t>> all = groupsOf(list);
            for (std::size_t g = 0; g < all.size(); ++g)
                if (!sure[g])
                    all[g] = {};
            return all;
        };
        for (int round = 0; round < 10000; ++round) {
            std::string subject = PickPieces(random, pieces, 12);
            // Runs of lead bytes longer than the search reads backwards over, now and then.
            if (round % 8 == 0)
                subject.insert(random() % (subject.size() + 1),
                               static_cast<std::size_t>(15 + round % 5), '\x94');
            {
                bool plainFound = false;
                ASSERT_TRUE(SameFind(loosePlain, loose, subject, plainFound))
                    << c.pattern << " loose on " << subject;
                if (plainFound) {
                    ASSERT_EQ(sureGroupsOf(loose), sureGroupsOf(loosePlain))
                        << c.pattern << " loose on " << subject;
                }
                // The passes of a field: the first on the field, the others on its results.
                std::string expected;
                std::string scratch;
                const bool plainMatched = RegReplace(loosePlain, subject, replacement, expected);
                if (plainMatched && expected != subject)
                    RegReplacePasses(loosePlain, expected, replacement, true, 7, scratch);
                std::string actual;
                const bool changed =
                    RegReplaceField(loose, subject, replacement, true, 8, actual, scratch);
                if (looseReads) {
                    ASSERT_EQ(changed, plainMatched && expected != subject)
                        << c.pattern << " loose on " << subject;
                    if (changed) {
                        ASSERT_EQ(actual, expected) << c.pattern << " loose on " << subject;
                    }
                }
            }
            std::string expected;
            std::string actual;
            const bool expectedMatch = RegReplace(plain, subject, replacement, expected);
            ASSERT_EQ(RegReplace(filtered, subject, replacement, actual), expectedMatch)
                << c.pattern << " on " << subject;
            ASSERT_EQ(actual, expected) << c.pattern << " on " << subject;
            ASSERT_EQ(groupsOf(filtered), groupsOf(plain)) << c.pattern << " on " << subject;

            bool plainFound = false;
            ASSERT_TRUE(SameFind(plain, filtered, subject, plainFound))
                << c.pattern << " on " << subject;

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
