// The compiler against readable dumps of its node lists, and its error codes.
#include "regex/reg.h"
#include "regex/reg_dump.h"

#include <gtest/gtest.h>

#include <string>

namespace quillon {
namespace {

using testing::DumpNodes;
using testing::NodesOf;
using testing::Sjis;

struct DumpCase {
    const char* pattern; // UTF-8; Japanese characters become Shift-JIS
    // In a dump, next=-2 ends the outermost sequence, while next=-1 ends the inside of a group or
    // an alternative that has another after it. An alt names the first node of the following
    // alternative, and inner the first node inside a group. Counts of 1-1 are not printed.
    const char* dump;
};

// An open upper bound is stored as 9999, and a count too large for an int stops at 2147483647.
// Equal neighbouring one-character atoms fold by adding their ranges: \d\d* is 1-1 plus 0-9999,
// hence 1-10000. They do not fold across a group or an alternative, and sets fold only when their
// texts are equal, so [ab][ba] stays two nodes. A quantifier takes just the last character of a
// literal run, which splits abc+ into ab and c. Octal escapes may exceed one byte: \777 is 0x1FF
// and becomes the bytes 01 and FF.
const DumpCase kDumpCases[] = {
    // Repetition, anchors, groups and alternatives, each in its plainest form.
    {"ab*", R"(0: nkString "a" next=1; 1: nkString "b" 0-9999 next=-2)"},
    {"^abc$", R"(0: nkBegin next=1; 1: nkString "abc" next=2; 2: nkEnd next=-2)"},
    {"(a|b)c", R"(0: nkGroup next=3 inner=1; 1: nkString "a" next=-1 alt=2; )"
               R"(2: nkString "b" next=-1; 3: nkString "c" next=-2)"},
    {"(ab)+c",
     R"(0: nkGroup 1-9999 next=2 inner=1; 1: nkString "ab" next=-1; 2: nkString "c" next=-2)"},
    {"a|b|c",
     R"(0: nkString "a" next=-1 alt=1; 1: nkString "b" next=-1 alt=2; 2: nkString "c" next=-2)"},
    {"a|", R"(0: nkString "a" next=-1)"},
    // Repetition ranges.
    {"a{3}", R"(0: nkString "a" 3-3 next=-2)"},
    {"a{3,}", R"(0: nkString "a" 3-9999 next=-2)"},
    {"a{,3}", R"(0: nkString "a" 0-3 next=-2)"},
    {"a{}", R"(0: nkString "a" 0-9999 next=-2)"},
    {"a{,}", R"(0: nkString "a" 0-9999 next=-2)"},
    {"a{0}", R"(0: nkString "a" 0-0 next=-2)"},
    {"a{3,2}", R"(0: nkString "a" 3-2 next=-2)"},
    {"a{99999999999}", R"(0: nkString "a" 2147483647-2147483647 next=-2)"},
    // Literal runs, quantifiers on the last character, escapes.
    {"abc+", R"(0: nkString "ab" next=1; 1: nkString "c" 1-9999 next=-2)"},
    {"漢字+", R"(0: nkString "\x8A\xBF" next=1; 1: nkString "\x8E\x9A" 1-9999 next=-2)"},
    {R"(\x41\101)", R"(0: nkString "AA" next=-2)"},
    {R"(\xZ)", R"(0: nkString "Z" next=-2)"},
    {R"(a\)", R"(0: nkString "a" next=-2)"},
    {R"(a\0b)", R"(0: nkString "ab" next=-2)"},
    {R"(\b\f\n\r\t)", R"(0: nkString "\x08\x0C\x0A\x0D\x09" next=-2)"},
    {R"(\18)", R"(0: nkString "\x018" next=-2)"},
    {R"(\.\*\\\$\^\(\[\{\|)", R"(0: nkString ".*\\$^([{|" next=-2)"},
    {R"(\x4g)", R"(0: nkString "\x04g" next=-2)"},
    {R"(\777)", R"(0: nkString "\x01\xFF" next=-2)"},
    {R"(\x83A*)",
     R"(0: nkString "\x83\x41" 0-9999 next=-2)"}, // the two bytes read as one character
    // Merging of equal one-character atoms.
    {R"(\d\d)", R"(0: nkDigit 2-2 next=-2)"},
    {R"(\d\d*)", R"(0: nkDigit 1-10000 next=-2)"},
    {R"(\d*\d)", R"(0: nkDigit 1-10000 next=-2)"},
    {R"(\d?\d)", R"(0: nkDigit 1-2 next=-2)"},
    {"[ab][ab]", R"(0: nkSet "ab" 2-2 next=-2)"},
    {"[ab][ba]", R"(0: nkSet "ab" next=1; 1: nkSet "ba" next=-2)"},
    {"..", R"(0: nkAny 2-2 next=-2)"},
    {R"((\d)\d)", R"(0: nkGroup next=2 inner=1; 1: nkDigit next=-1; 2: nkDigit next=-2)"},
    {R"(\d|\d)", R"(0: nkDigit next=-1 alt=1; 1: nkDigit next=-2)"},
    {R"(\d*|\d)", R"(0: nkDigit 0-9999 next=-1 alt=1; 1: nkDigit next=-2)"},
    // Set descriptions in the comma rules.
    {"[a-z]", R"(0: nkSet ",a,z" next=-2)"},
    {"[ab0-9]", R"(0: nkSet "ab,0,9" next=-2)"},
    {"[ a]", R"(0: nkSet "\" a\"" next=-2)"},
    {R"([ ,"])", R"(0: nkSet "\" ,\"\"\"" next=-2)"},
    {"[]", R"(0: nkSet "\"\"" next=-2)"},
    {"[^]", R"(0: nkNotSet "\"\"" next=-2)"},
    {"[^a]", R"(0: nkNotSet "a" next=-2)"},
    {"[a-]x]", R"(0: nkSet "x,a,]" next=-2)"},
    {R"([\d])", R"(0: nkSet "\\d" next=-2)"},
    {"[-a]", R"(0: nkSet "-a" next=-2)"},
    {"[a-b-c]", R"(0: nkSet "-c,a,b" next=-2)"},
    {"[--/]", R"(0: nkSet ",-,/" next=-2)"},
    {"[ぁ-ん]", R"(0: nkSet ",\x82\x9F,\x82\xF1" next=-2)"},
    // Where ‹^› and ‹$› are anchors.
    {"a$b", R"(0: nkString "a$b" next=-2)"},
    {R"(\d$)", R"(0: nkDigit next=1; 1: nkEnd next=-2)"},
    {"(a)$", R"(0: nkGroup next=2 inner=1; 1: nkString "a" next=-1; 2: nkEnd next=-2)"},
    {"(a$)", R"(0: nkGroup next=-2 inner=1; 1: nkString "a$" next=-1)"},
    {"a|^b", R"(0: nkString "a" next=-1 alt=1; 1: nkBegin next=2; 2: nkString "b" next=-2)"},
    {"x^", R"(0: nkString "x^" next=-2)"},
    {"$", R"(0: nkEnd next=-2)"},
    {"^", R"(0: nkBegin next=-2)"},
    {"^$", R"(0: nkBegin next=1; 1: nkEnd next=-2)"},
    {"$a", R"(0: nkString "$a" next=-2)"},
    {"a*$", R"(0: nkString "a" 0-9999 next=1; 1: nkEnd next=-2)"},
    {"a*$b", R"(0: nkString "a" 0-9999 next=1; 1: nkString "$b" next=-2)"},
    {R"(\d$x)", R"(0: nkDigit next=1; 1: nkEnd next=2; 2: nkString "x" next=-2)"},
    {R"(\d$^x)",
     R"(0: nkDigit next=1; 1: nkEnd next=2; 2: nkBegin next=3; 3: nkString "x" next=-2)"},
    {"a$|b", R"(0: nkString "a$" next=-1 alt=1; 1: nkString "b" next=-2)"},
    {R"((\d$x))", R"(0: nkGroup next=-2 inner=1; 1: nkDigit next=2; 2: nkString "$x" next=-1)"},
    // After a ‹$› anchor the sequence goes on, and a later ‹|› hangs its alternative on the node
    // where the chain was taken up again.
    {R"(a|\d$b|c)", R"(0: nkString "a" next=-1 alt=1; 1: nkDigit next=2; 2: nkEnd next=3; )"
                    R"(3: nkString "b" next=-1 alt=4; 4: nkString "c" next=-2)"},
    // Double-byte characters whose second byte looks like syntax stay literal.
    {"ソ表ゼボポ", R"(0: nkString "\x83\x5C\x95\x5C\x83\x5B\x83\x7B\x83\x7C" next=-2)"},
    {"[ソ]ポ*", R"(0: nkSet "\x83\x5C" next=1; 1: nkString "\x83\x7C" 0-9999 next=-2)"},
    // A lead byte that is the pattern's last byte is a character of its own.
    {"a\x83", R"(0: nkString "a\x83" next=-2)"},
};

TEST(RegCompileTest, BuildsTheNodeListOfEachPattern) {
    for (const DumpCase& c : kDumpCases) {
        // The conversion has to come before compiling, because the compiler works on Shift-JIS
        // bytes, in which a second byte can equal a backslash or a bracket.
        const std::string pattern = Sjis(c.pattern);
        TRegNodeList list;
        // A pattern that fails to compile ends the test here, whereas a wrong dump is reported and
        // the loop goes on.
        ASSERT_EQ(RegCompile(pattern, false, list), 0) << "pattern " << c.pattern;
        EXPECT_EQ(DumpNodes(list), c.dump) << "pattern " << c.pattern;
    }
}

struct ErrorCase {
    const char* pattern;
    // In the table, -1 goes with an empty pattern, group or alternative and with stray closing
    // marks, -2 with a quantifier that has nothing to repeat, -3 with unbalanced parentheses, -4
    // with a faulty set and -5 with a faulty repeat count.
    int code;
};

// When a pattern has several errors, the code shows which is met first: .(|a|b lacks its closing
// parenthesis, yet the empty alternative gives -1. In [a-] the closing bracket is taken as the end
// of the range, so the set stays open and gives -4. A bare parenthesis or brace inside a set also
// gives -4. A second quantifier is refused, so a*? is an error and not a lazy repeat.
const ErrorCase kErrorCases[] = {
    {"", -1},      {"|a", -1},      {")", -1},        {"()", -1},        {"a()b", -1},
    {"(a|)", -1},  {"a||b", -1},    {"a}", -1},       {".()", -1},       {"^()", -1},
    {"(|a)", -1},  {".(|a|b", -1},  {R"(\0)", -1},    {"\\", -1},        {"x*()", -1},
    {"(a}b)", -1}, {"*a", -2},      {"a**", -2},      {"a*?", -2},       {"(*)", -2},
    {"^*", -2},    {R"(\d$*)", -2}, {"{", -2},        {"a|+", -2},       {"a{2}*", -2},
    {"(a", -3},    {"a(", -3},      {"a)", -3},       {"a)b", -3},       {"((a)", -3},
    {"(a$", -3},   {"($", -3},      {"(", -3},        {"(a|", -3},       {"[abc", -4},
    {"[a(b]", -4}, {"[a{2}]", -4},  {"[a-", -4},      {"[", -4},         {"[a-]", -4},
    {"a{2", -5},   {"a{x}", -5},    {"a{1,2,3}", -5}, {"a{1,2,3}b", -5}, {"a{ 1}", -5},
    {"a{1", -5},
};

TEST(RegCompileTest, RejectsInvalidPatternsWithTheirCode) {
    for (const ErrorCase& c : kErrorCases) {
        TRegNodeList list;
        EXPECT_EQ(RegCompile(c.pattern, false, list), c.code) << "pattern " << c.pattern;
        // A failure must leave no nodes behind, even when it comes late in the pattern.
        EXPECT_EQ(list.count(), 0u) << "pattern " << c.pattern;
    }
}

TEST(RegCompileTest, AFailedCompilationEmptiesAListThatHeldAPattern) {
    TRegNodeList list;
    // Fills the list first, so that the failure below has old nodes to remove.
    ASSERT_EQ(RegCompile("(a)b", false, list), 0);
    ASSERT_EQ(RegCompile("(a", false, list), -3);
    EXPECT_EQ(list.count(), 0u);
    // The old text shows that the result is written even without a match: an emptied list matches
    // nothing and hands back the subject.
    std::string result = "stale";
    EXPECT_FALSE(RegReplace(list, "ab", "x", result));
    EXPECT_EQ(result, "ab");
}

TEST(RegCompileTest, NestingIsLimitedBeforeTheStackIs) {
    // Wraps one a in the given number of groups, so that depth is the only thing that varies.
    const auto nested = [](int depth) {
        return std::string(static_cast<std::size_t>(depth), '(') + "a" +
               std::string(static_cast<std::size_t>(depth), ')');
    };
    TRegNodeList list;
    ASSERT_EQ(RegCompile(nested(1000), false, list), 0);
    std::string result;
    // All the groups enclose the same a, so $1 gives a, and the x before the match is kept.
    EXPECT_TRUE(RegReplace(list, "xa", "[$1]", result));
    EXPECT_EQ(result, "x[a]");
    // One level more than the accepted 1000 is refused with -2. The far deeper pattern after it
    // must return the same code and not exhaust the stack.
    EXPECT_EQ(RegCompile(nested(1001), false, list), -2);
    EXPECT_EQ(RegCompile(nested(100000), false, list), -2);
}

TEST(RegCompileTest, LongPatternsNeedNoDeepStack) {
    std::string pattern;
    std::string subject;
    for (int i = 0; i < 50000; ++i) {
        // A literal and a dot alternate, so no two neighbours are equal and nothing folds: 50000
        // rounds give exactly 100000 nodes. Repeating the dot alone would fold into a single node
        // and test nothing.
        pattern += "a.";
        subject += "ab";
    }
    TRegNodeList list;
    ASSERT_EQ(RegCompile(pattern, false, list), 0);
    EXPECT_EQ(list.count(), 100000u);
    std::string result;
    // The match runs through all 100000 nodes, one byte each, and becomes a single #. The extra x
    // lies past the last node and stays.
    EXPECT_TRUE(RegReplace(list, subject + "x", "#", result));
    EXPECT_EQ(result, "#x");
}

// Every link of a compiled list points inside it, whatever was parsed before an error was
// possible; the patterns below once left links to nodes that were never added.
TEST(RegCompileTest, NoLinkPointsPastTheList) {
    // In most of these an alternative starts or ends beside an atom that could fold, or is empty,
    // which are the places where a link can be set before its target node exists.
    const char* patterns[] = {R"(\d*|\d)", "a|b|",    R"(\d$|\d)",    "(a)|b",
                              "[a]*|[a]",  R"(^|\d)", R"(x\d+|\d+y)", "((a)|(b))*|c"};
    for (const char* p : patterns) {
        TRegNodeList list;
        ASSERT_EQ(RegCompile(p, false, list), 0) << p;
        // The count is made signed because links can be -1 or -2. Compared with an unsigned count,
        // those would turn into huge numbers and fail the checks.
        const auto count = static_cast<std::int32_t>(list.count());
        for (const TRegNode& n : NodesOf(list)) {
            EXPECT_LT(n.Next, count) << p;
            EXPECT_LT(n.Alternative, count) << p;
            EXPECT_LT(n.Inner, count) << p;
            // A group's node comes before its contents, so its inner link is at least 1; 0 or -1
            // would mean a group without an inside.
            EXPECT_TRUE(n.Kind != nkGroup || n.Inner > 0) << p;
        }
    }
}

} // namespace
} // namespace quillon
