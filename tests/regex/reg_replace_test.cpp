// The matcher and the replacer on the plain uses of each pattern element and on the engine's edge
// cases.
#include "core/messages.h"
#include "regex/reg.h"
#include "regex/reg_dump.h"

#include <gtest/gtest.h>

#include <string>

namespace quillon {
namespace {

using testing::NodesOf;
using testing::Sjis;

struct Case {
    const char* pattern; // all texts UTF-8; their Japanese characters become Shift-JIS
    const char* subject;
    const char* replacement;
    bool ignoreCase;
    bool matched;
    const char* result;
};

const Case kCases[] = {
    // The plain uses: a literal, a group read back, an unset group, groups swapped, a greedy run.
    {"abc", "xxabcxx", "[$0]", false, true, "xx[$0]xx"},
    {"(b+)", "abbbc", "<$1>", false, true, "a<bbb>c"},
    {"b+", "abbbc", "<$1>", false, true, "a<>c"},
    {"(a)(b)", "ab", "$2$1", false, true, "ba"},
    {"a.*b", "axbyb", "<>", false, true, "<>"},
    {"^", "abc", "X", false, true, "Xabc"},
    {"x*", "abc", "X", false, true, "Xabc"},
    {"$", "abc", "X", false, true, "abc"},
    {"^$", "", "X", false, true, ""},
    {R"(\d+)", "ab12cd345", "#", false, true, "ab#cd345"},
    {"[^0-9]+", "ab12", "#", false, true, "#12"},
    {R"(\w+)", "ab_cd", "#", false, true, "#_cd"},
    {"a{2,3}", "aaaa", "#", false, true, "#a"},
    {"(a)(b)?", "ac", "[$1$2$3]", false, true, "[a]c"},
    {"(ab)*", "ababx", "[$1]", false, true, "[abab]x"},
    {"ABC", "xabcx", "#", false, false, "xabcx"},
    {"ABC", "xabcx", "#", true, true, "x#x"},
    {"[A-Z]+", "xabcx", "#", true, true, "#"},
    {".", "漢字", "#", false, true, "#字"},
    {"[ぁ-ん]+", "カタかなカ", "#", false, true, "カタ#カ"},
    {"(ab|a)c", "abc", "[$1]", false, true, "[ab]"},
    {"(a|ab)c", "abc", "[$1]", false, false, "abc"},
    // Empty subjects: only the end position is tried.
    {"x*", "", "X", false, true, ""},
    {"a", "", "X", false, false, ""},
    {"(.*)$", "abc", "$1X", false, true, "abcX"},
    {"(.*)$", "", "$1X", false, true, ""},
    // Whole characters: no start on a second byte, give-back by characters.
    {R"(\\)", "ソ", "#", false, false, "ソ"},
    {"a", "漢a", "#", false, true, "漢#"},
    {R"(\x9FA)", "亜A", "#", false, false, "亜A"},
    {"(.*)字", "漢字字", "[$1]", false, true, "[漢字]"},
    // The give-back bound stops on the trail byte 0x9A of ‹字›, which has a lead byte's value:
    // the shorter alternative ‹字› still fits under it.
    {"(字a|字)a", "字ab", "[$1]", false, true, "[字]b"},
    {".$", "a\x83", "#", false, true, "a#"}, // a lead byte at the end is one character
    {"a\x83", "xa\x83", "#", false, true, "x#"},
    // Start positions skipped by whole first characters: ‹ヂ› (0x83 0x61) shares its lead byte
    // with ‹ア› (0x83 0x41) and ‹ソ› (0x83 0x5C) but is never tried.
    {"ソ|ア", "ヂアソ", "#", false, true, "ヂ#ソ"},
    {"(ア)x|ソ", "アヂソ", "[$1]", false, true, "アヂ[ア]"}, // group 1 kept from position 1
    {"[ソア]+", "ヂアソヂ", "#", false, true, "ヂ#ヂ"},
    {"[ア-カ]", "ヂアカ", "#", false, true, "ヂ#カ"},
    {"[^ア]", "アアヂ", "#", false, true, "アア#"},
    {"[ア]", "ヂ", "#", true, false, "ヂ"},
    {"ア|b", "ヂB", "#", true, true, "ヂ#"},
    {R"(\x83|ソ)", "ア", "#", false, true, "#A"}, // one byte 0x83 passes any second byte
    {"ア", "x\x83", "#", false, false, "x\x83"},
    {R"(\x83|ソ)", "a\x83", "#", false, true, "a#"}, // a lead byte at the end may start it
    {"[^ア]", "ア\x83", "#", false, true, "ア#"},
    // Classes are one-byte only and never fold.
    {R"(\d)", "１", "#", false, false, "１"},
    {R"(\s)", "　", "#", false, false, "　"},
    {R"(\w)", "_", "#", false, false, "_"},
    {R"(\D)", "１", "#", false, true, "#"},
    {R"(\S+)", "a　b", "#", false, true, "#"},
    {R"(\s+)", "a\t\n\f\r b", "#", false, true, "a#b"},
    {R"(\s)", "\x0B", "#", false, false, "\x0B"},
    {R"(\W)", "a-b", "#", false, true, "a#b"},
    // Ignore case folds one-byte letters only.
    {"[ア-ン]", "カ", "#", true, true, "#"},
    {R"(abc\d)", "ABCx", "#", true, false, "ABCx"},
    {"ア", "ヂ", "#", true, false, "ヂ"}, // second bytes 0x41 and 0x61 are not letters
    {"Ａ", "ａ", "#", true, false, "ａ"},
    {"[a]", "A", "#", true, true, "#"},
    {"[^a]", "A", "#", true, false, "A"},
    {"[a-c]+", "xBCAd", "#", true, true, "x#d"},
    {"[A-C]+", "xbcad", "#", false, false, "xbcad"},
    {R"([\d])", "D", "#", true, true, "#"}, // ‹\› and ‹d› are members; ‹D› folds to ‹d›
    {"(a)B", "xAb", "[$1]", true, true, "x[A]"},
    // Sets.
    {R"([ ,"])", "a b", "#", false, true, "a#b"},
    {R"([ ,"])", "a,b", "#", false, true, "a#b"},
    {R"([ ,"])", "a\"b", "#", false, true, "a#b"},
    {"[]", "abc", "#", false, false, "abc"},
    {"[^]", "漢", "#", false, true, "#"},
    {"[ｱ-ﾝ]", "aｶ", "#", false, true, "a#"},
    {"[~-ぁ]", "ｱ", "#", false, true, "#"},
    {"[-a]+", "x-a-y", "#", false, true, "x#y"},
    {"[a-b-c]+", "xab-cd", "#", false, true, "x#d"},
    {"[--/]+", "a-./b", "#", false, true, "a#b"},
    {"[!-]x]+", "a]!x`", "#", false, true, "a#`"},
    {"[ソ]", "ソ", "#", false, true, "#"},
    {"[^ソ]", "ソa", "#", false, true, "ソ#"},
    // Counts.
    {"a{0}", "bc", "X", false, true, "Xbc"},
    {"a{3,2}", "aaa", "#", false, false, "aaa"},
    {"a{3}", "aaaa", "#", false, true, "#a"},
    {R"(\d\d*)", "x123", "#", false, true, "x#"},
    {"x{99999999999}", "xxx", "#", false, false, "xxx"},
    // Anchors.
    {R"(\d$x)", "1x", "#", false, false, "1x"},
    {R"(\d$)", "a1b2", "#", false, true, "a1b#"},
    {"^a|b", "cab", "#", false, true, "ca#"},
    {"a$b", "a$b", "#", false, true, "#"},
    {"a|^b", "bab", "#", false, true, "#ab"},
    {R"(a|\d$b|c)", "c", "#", false, false, "c"},
    // Backtracking by giving back one character at a time; a node never grows again.
    {"(a*)ab", "aaab", "[$1]", false, true, "[aa]"},
    {"(a|b)*c", "abac", "[$1]", false, true, "[aba]"}, // the group's positions span all repetitions
    {"((a)b)*", "abab", "[$1|$2]", false, true, "[abab|a]"},
    {"(a*)*b", "aaab", "[$1]", false, true, "[aaa]"},
    {"(a*)*b", "aaa", "#", false, false, "aaa"},
    {"(x|xy)*z", "xyz", "#", false, true, "xy#"}, // a textbook matcher takes all three
    {".*.*.*x", "abcx", "#", false, true, "#"},
    {"(.*)(.*)", "ab", "[$1|$2]", false, true, "[ab|]"},
    // Replacement texts.
    {"b", "abc", R"(\$1)", false, true, "a$1c"},
    {"b", "abc", R"(\\)", false, true, "a\\c"},
    {"b", "abc", "$0", false, true, "a$0c"},
    {"b", "abc", "x$", false, true, "ax$c"},
    {"b", "abc", "x\\", false, true, "axc"},
    {"b", "abc", R"(\ソ)", false, true, "aソc"},
    {"(b)", "abc", "$9", false, true, "ac"},
    {"(b)", "abc", "$$1", false, true, "a$bc"},
    {"(b)", "abc", "ソ$1", false, true, "aソbc"}, // ‹ソ›'s second byte is no backslash
    {"b", "abc", "", false, true, "ac"},
    // A group that took no part keeps its latest positions.
    {"(a)x|b", "ab", "[$1]", false, true, "a[a]"},
    {"(a)|b", "xb", "[$1]", false, true, "x[]"},
};

TEST(RegReplaceTest, ReplacesTheLeftmostMatch) {
    for (const Case& c : kCases) {
        const std::string pattern = Sjis(c.pattern);
        const std::string subject = Sjis(c.subject);
        TRegNodeList list;
        ASSERT_EQ(RegCompile(pattern, c.ignoreCase, list), 0) << "pattern " << c.pattern;
        std::string result;
        const bool matched = RegReplace(list, subject, Sjis(c.replacement), result);
        const std::string where = std::string("pattern ") + c.pattern + " subject " + c.subject +
                                  " replacement " + c.replacement;
        EXPECT_EQ(matched, c.matched) << where;
        EXPECT_EQ(result, Sjis(c.result)) << where;
        EXPECT_EQ(RegMatch(list, subject), c.matched) << where;
    }
}

TEST(RegReplaceTest, FindGivesWhereTheMatchLies) {
    struct FindCase {
        const char* pattern;
        const char* subject;
        bool found;
        std::size_t start;
        std::size_t length;
    };
    const FindCase cases[] = {
        {"b+", "abbbc", true, 1, 3},    {"a", "漢a", true, 2, 1}, // never from a second byte
        {"字+", "漢字字x", true, 2, 4},                           // whole characters
        {"x*", "abc", true, 0, 0}, // an empty match at the first position
        {"$", "abc", false, 0, 0}, // only at the end position
        {"^$", "", false, 0, 0},        {"z", "abc", false, 0, 0},
    };
    for (const FindCase& c : cases) {
        TRegNodeList list;
        ASSERT_EQ(RegCompile(Sjis(c.pattern), false, list), 0) << c.pattern;
        std::size_t start = 99;
        std::size_t length = 99;
        const std::string subject = Sjis(c.subject);
        EXPECT_EQ(RegFind(list, subject, start, length), c.found) << c.pattern << " " << c.subject;
        if (c.found) {
            EXPECT_EQ(start, c.start) << c.pattern << " " << c.subject;
            EXPECT_EQ(length, c.length) << c.pattern << " " << c.subject;
        }
    }
    // Every case of the table: removing what RegFind found is what an empty replacement gives.
    for (const Case& c : kCases) {
        TRegNodeList list;
        ASSERT_EQ(RegCompile(Sjis(c.pattern), c.ignoreCase, list), 0);
        const std::string subject = Sjis(c.subject);
        std::size_t start = 0;
        std::size_t length = 0;
        std::string removed;
        const bool matched = RegReplace(list, subject, "", removed);
        if (RegFind(list, subject, start, length)) {
            EXPECT_TRUE(matched) << c.pattern;
            EXPECT_EQ(subject.substr(0, start) + subject.substr(start + length), removed)
                << "pattern " << c.pattern << " subject " << c.subject;
        } else {
            EXPECT_EQ(removed, subject) << c.pattern;
        }
    }
}

TEST(RegReplaceTest, GroupPositionsCarryOverToTheNextSubject) {
    TRegNodeList list;
    ASSERT_EQ(RegCompile("(a)|b", false, list), 0);
    std::string result;
    ASSERT_TRUE(RegReplace(list, "xa", "[$1]", result));
    EXPECT_EQ(result, "x[a]");
    // Group 1 still holds positions 2 to 3 from the subject before, read in the new subject.
    ASSERT_TRUE(RegReplace(list, "xb", "[$1]", result));
    EXPECT_EQ(result, "x[b]");
    // Positions beyond a shorter subject give empty text.
    ASSERT_TRUE(RegReplace(list, "b", "[$1]", result));
    EXPECT_EQ(result, "[]");
    // Positions that start inside the subject but end past it are cut at its end.
    ASSERT_EQ(RegCompile("(abc)|d", false, list), 0);
    ASSERT_TRUE(RegReplace(list, "xabc", "[$1]", result));
    EXPECT_EQ(result, "x[abc]");
    ASSERT_TRUE(RegReplace(list, "zzd", "[$1]", result));
    EXPECT_EQ(result, "zz[zd]");
}

TEST(RegReplaceTest, ACopyIsACompiledPatternOfItsOwn) {
    TRegNodeList list;
    ASSERT_EQ(RegCompile("([a-c]+)x", true, list), 0);
    std::string result;
    ASSERT_TRUE(RegReplace(list, "zABx", "<$1>", result));
    TRegNodeList copy = list;
    EXPECT_EQ(copy.groupCount(), 1u);
    EXPECT_TRUE(copy.ignoreCase());
    // The copy starts with the group positions of the original, then each keeps its own.
    ASSERT_TRUE(RegReplace(copy, "cx", "<$1>", result));
    EXPECT_EQ(result, "<c>");
    ASSERT_TRUE(RegReplace(list, "zzzbx", "<$1>", result));
    EXPECT_EQ(result, "zzz<b>");
    EXPECT_EQ(NodesOf(copy)[1].MatchStart, 1);
    TRegNodeList moved = std::move(copy);
    EXPECT_EQ(moved.groupCount(), 1u);
    ASSERT_TRUE(RegReplace(moved, "ax", "<$1>", result));
    EXPECT_EQ(result, "<a>");
    list = TRegNodeList();
    EXPECT_EQ(list.count(), 0u);
    EXPECT_EQ(list.groupCount(), 0u);
    EXPECT_FALSE(RegMatch(list, "ax"));
}

TEST(RegReplaceTest, ReusesTheResultBuffer) {
    TRegNodeList list;
    ASSERT_EQ(RegCompile("-", false, list), 0);
    std::string result = "something long left from an earlier call";
    EXPECT_TRUE(RegReplace(list, "1-2", "", result));
    EXPECT_EQ(result, "12");
    EXPECT_FALSE(RegReplace(list, "12", "", result));
    EXPECT_EQ(result, "12");
}

struct PassCase {
    const char* pattern;
    const char* text;
    const char* replacement;
    bool repeat;
    int limit;
    const char* result;
};

TEST(RegReplaceTest, PassesRepeatUntilNothingChanges) {
    const std::string manyA(257, 'a');
    const PassCase cases[] = {
        {"-", "03-1234-5678", "", false, 256, "031234-5678"},
        {"-", "03-1234-5678", "", true, 256, "0312345678"},
        {"a", "a", "aa", true, 256, manyA.c_str()},
        {"a", "a", "aa", true, 3, "aaaa"},
        {"x*", "abc", "", true, 256, "abc"},
        {"$", "abc", "X", true, 256, "abc"},
        {"(.*)$", "abc", "$1X", false, 256, "abcX"},
        {"(.*)$", "", "$1X", true, 256, ""},
        {"-", "1-2", "", true, 0, "1-2"},
        {"[-－‐]", "03－1234‐5678-9", "", true, 256, "03123456789"},
    };
    for (const PassCase& c : cases) {
        TRegNodeList list;
        ASSERT_EQ(RegCompile(Sjis(c.pattern), false, list), 0) << c.pattern;
        std::string text = Sjis(c.text);
        std::string scratch;
        const std::string before = text;
        const bool changed =
            RegReplacePasses(list, text, Sjis(c.replacement), c.repeat, c.limit, scratch);
        EXPECT_EQ(text, Sjis(c.result)) << c.pattern << " on " << c.text;
        EXPECT_EQ(changed, text != before) << c.pattern << " on " << c.text;
    }
}

TEST(RegBudgetTest, ASearchThatRunsOutOfStepsFindsNothingAndSaysSo) {
    const std::string subject(300, 'a');
    for (const char* pattern : {"(.*)(.*)(.*)x", "(.*)(.*)(.*)(.*)(.*)x", "(a*)*(a*)*b"}) {
        SCOPED_TRACE(pattern);
        TRegNodeList list;
        ASSERT_EQ(RegCompile(pattern, false, list), 0);
        RegBudget budget;
        EXPECT_FALSE(RegMatch(list, subject, &budget));
        EXPECT_EQ(budget.stopped, RegLimit::steps);
        EXPECT_GT(budget.taken, kRegStepBudget);
        std::string result = "old";
        RegBudget other;
        EXPECT_FALSE(RegReplace(list, subject, "#", result, &other));
        EXPECT_EQ(other.stopped, RegLimit::steps);
        EXPECT_EQ(result, subject);
        EXPECT_EQ(RegLimitCode(other.stopped), kErrPatternTooComplex);
    }
}

TEST(RegBudgetTest, AStoppedBudgetStopsEveryLaterCall) {
    TRegNodeList slow;
    ASSERT_EQ(RegCompile("(.*)(.*)(.*)x", false, slow), 0);
    TRegNodeList quick;
    ASSERT_EQ(RegCompile("a", false, quick), 0);
    RegBudget budget;
    EXPECT_FALSE(RegMatch(slow, std::string(300, 'a'), &budget));
    EXPECT_FALSE(RegMatch(quick, "a", &budget));
    std::string text = "a";
    std::string scratch;
    EXPECT_FALSE(RegReplacePasses(quick, text, "b", false, 1, scratch, &budget));
    EXPECT_EQ(text, "a");
    // Without a budget of its own each call has a fresh one.
    EXPECT_TRUE(RegMatch(quick, "a"));
}

// The steps a subject's bytes bring keep a pattern that works through a long text in a time of
// its length clear of the shared budget.
TEST(RegBudgetTest, ALongSubjectGetsStepsForItsLength) {
    const std::string subject(1 << 20, 'a');
    TRegNodeList list;
    ASSERT_EQ(RegCompile("(a)b", false, list), 0);
    RegBudget budget;
    EXPECT_FALSE(RegMatch(list, subject, &budget));
    EXPECT_EQ(budget.stopped, RegLimit::none);
    EXPECT_GT(budget.taken, kRegStepBudget);
}

// Passes share the allowance of the text they start on: a replacement that grows its text, or
// one that never settles, runs out of steps after work bounded by the first text's length,
// however many passes it is allowed.
TEST(RegBudgetTest, RepeatedPassesShareOneAllowance) {
    const struct {
        const char* pattern;
        const char* replacement;
        std::string text;
    } cases[] = {
        {"[ab]{0,10}c|^(.{0,9999999})$", "$1$1", std::string(100, 'x')},
        {"a*c|(.)(.)$", "$2$1", std::string(98, 'x') + "ab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        TRegNodeList list;
        ASSERT_EQ(RegCompile(c.pattern, false, list), 0);
        std::string text = c.text;
        std::string scratch;
        RegBudget budget;
        RegReplacePasses(list, text, c.replacement, true, 65536, scratch, &budget);
        EXPECT_EQ(budget.stopped, RegLimit::steps);
        EXPECT_LT(budget.taken, 2 * (kRegStepBudget + kRegStepsPerByte * 100));
    }
}

TEST(RegBudgetTest, AResultLongerThanTheLimitIsNotMade) {
    TRegNodeList list;
    ASSERT_EQ(RegCompile("x", false, list), 0);
    const std::string subject = std::string(kRegMaxResult - 1, 'a') + "x";
    std::string result;
    RegBudget fits;
    EXPECT_TRUE(RegReplace(list, subject, "y", result, &fits));
    EXPECT_EQ(fits.stopped, RegLimit::none);
    EXPECT_EQ(result.size(), kRegMaxResult);
    RegBudget over;
    EXPECT_FALSE(RegReplace(list, subject, "yy", result, &over));
    EXPECT_EQ(over.stopped, RegLimit::size);
    EXPECT_TRUE(result == subject);
    EXPECT_EQ(RegLimitCode(over.stopped), kErrFieldTooLong);

    // Passes that double the text stop at the last one that fits.
    TRegNodeList doubling;
    ASSERT_EQ(RegCompile("(.*)*", false, doubling), 0);
    std::string text = "0123456789";
    std::string scratch;
    RegBudget passes;
    EXPECT_TRUE(RegReplacePasses(doubling, text, "$1$1", true, 256, scratch, &passes));
    EXPECT_EQ(passes.stopped, RegLimit::size);
    EXPECT_EQ(text.size(), std::size_t{10} << 20);
}

} // namespace
} // namespace quillon
