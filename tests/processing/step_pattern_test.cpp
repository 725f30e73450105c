#include "core/messages.h"
#include "processing/steps.h"
#include "support/table_builder.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace quillon {
namespace {

using testing::MakeTable;
using testing::Rows;
using testing::RowsOf;

struct PatternCase {
    const char* name;
    std::string pattern;
    std::string replacement;
    std::uint16_t flags;
    std::string field;
    std::string expected;
    int limit = 256;
};

int pattern(TCsvList& table, const std::string& search, const std::string& replacement,
            std::uint16_t flags, const FieldMarks& marks, int limit = 256) {
    TProcDef def;
    def.ProcKind = kProcPattern;
    def.Param1 = search;
    def.Param2 = replacement;
    def.Flags = flags;
    NullProgress quiet;
    StepEnv env;
    env.progress = &quiet;
    env.repeatLimit = limit;
    return DoPattern(table, def, marks, env);
}

TEST(DoPattern, ReplacesTheLeftmostMatchPassByPass) {
    const PatternCase cases[] = {
        {"once: only the first match", "-", "", 0, "03-1234-5678", "031234-5678"},
        {"repeat: every match", "-", "", kFlagRepeat, "03-1234-5678", "0312345678"},
        {"repeat stops at the limit", "a", "aa", kFlagRepeat, "a", std::string(257, 'a')},
        {"a smaller limit", "a", "aa", kFlagRepeat, "a", "aaaa", 3},
        {"a limit below 1 makes no pass", "a", "b", 0, "a", "a", 0},
        {"repeat ends when a pass changes nothing", "x*", "", kFlagRepeat, "abc", "abc"},
        {"a match at the end position inserts nothing", "$", "X", 0, "abc", "abc"},
        {"group text appended", "(.*)$", "$1X", 0, "abc", "abcX"},
        {"an empty field stays empty", "(.*)$", "$1X", 0, "", ""},
        {"ignore case on", "abc", "-", kFlagIgnoreCase, "xABCx", "x-x"},
        {"ignore case off", "abc", "-", 0, "xABCx", "xABCx"},
        {"flags of other kinds change nothing", "abc", "-", kFlagUnique | kFlagAllFields, "xABCx",
         "xABCx"},
        {"double-byte text", "\x93\x8C\x8B\x9E", "Tokyo", 0, "\x93\x8C\x8B\x9E\x93\x73",
         "Tokyo\x93\x73"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TCsvList table = MakeTable({{c.field}});
        EXPECT_EQ(pattern(table, c.pattern, c.replacement, c.flags, {1}, c.limit), 0);
        EXPECT_EQ(std::string(table[0].field(0)), c.expected);
    }
}

TEST(DoPattern, WorksOnTheMarkedFieldsEachRecordHas) {
    TCsvList table = MakeTable({{"a-1", "a-2", "a-3"}, {"b-1"}, {}}, 3);
    EXPECT_EQ(pattern(table, "-", "+", 0, {1, 0, 2}), 0);
    EXPECT_EQ(RowsOf(table), (Rows{{"a+1", "a-2", "a+3"}, {"b+1"}, {}}));
}

TEST(DoPattern, APatternThatDoesNotCompileChangesNothing) {
    const Rows rows = {{"a", "(a"}, {"aa{2"}};
    for (const char* bad : {"", "a{2", "(a"}) {
        SCOPED_TRACE(bad);
        TCsvList table = MakeTable(rows);
        EXPECT_EQ(pattern(table, bad, "x", kFlagRepeat, {1, 1}), kErrStepPattern);
        EXPECT_EQ(RowsOf(table), rows);
    }
}

// Searches that once took minutes, and a replacement that doubles its field on every pass: each
// fails the step on the field it stopped on, which is named, and the table stays as it was, also
// the records before it that the step would have changed.
TEST(DoPattern, AFieldWhoseSearchesStopShortFailsTheStepAndChangesNothing) {
    std::string commas;
    for (int i = 0; i < 200; ++i)
        commas += "ab,"[i % 3];
    struct Case {
        const char* pattern;
        const char* replacement;
        std::uint16_t flags;
        std::string text; // field 2 of record 2; the others are short
        int code;
        std::size_t record, field; // where it stops
    } const cases[] = {
        // The field holds the z that every match holds, so the search cannot pass over it.
        {"(.*)(.*)(.*)[xy]z", "", 0, "z" + std::string(300, 'a'), kErrPatternTooComplex, 2, 2},
        {"(.*)(.*)(.*)(.*)(.*)[xy]z", "", 0, "z" + std::string(100, 'a'), kErrPatternTooComplex, 2,
         2},
        {"(.*),(.*),(.*),(.*)x", "", 0, commas, kErrPatternTooComplex, 2, 2},
        // Each pass doubles the field, but all passes share the steps of its first length: the
        // first field already runs out of them.
        {"[ab]{0,10}c|^(.{0,9999999})$", "$1$1", kFlagRepeat, std::string(100, 'x'),
         kErrPatternTooComplex, 1, 1},
        // The first field already grows past 16 MiB, after 21 passes.
        {"(.*)*", "$1$1", kFlagRepeat, "0123456789", kErrFieldTooLong, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        const Rows rows = {{"ax", "x"}, {"x", c.text}, {"x", "x"}};
        TCsvList table = MakeTable(rows);
        TProcDef def;
        def.ProcKind = kProcPattern;
        def.Param1 = c.pattern;
        def.Param2 = c.replacement;
        def.Flags = c.flags;
        NullProgress quiet;
        std::string argument;
        StepEnv env;
        env.progress = &quiet;
        env.errorArgument = &argument;
        EXPECT_EQ(DoPattern(table, def, {1, 1}, env), c.code);
        EXPECT_EQ(argument, FieldPlace(c.record, c.field));
        // Compared whole, not printed: a failure here would show megabytes.
        EXPECT_TRUE(RowsOf(table) == rows);
    }
}

// The new texts are kept until the step has succeeded; a few megabytes of them come back whole.
TEST(DoPattern, ManyChangedFieldsAreAppliedWhole) {
    Rows rows;
    for (int i = 0; i < 100000; ++i)
        rows.push_back({std::to_string(i) + "-x", "y"});
    TCsvList table = MakeTable(rows, 2);
    EXPECT_EQ(pattern(table, "-", "<a replacement of 28 bytes>", 0, {1, 1}), 0);
    for (std::size_t i = 0; i < rows.size(); i += 997)
        EXPECT_EQ(table[i].fields(), (std::vector<std::string>{
                                         std::to_string(i) + "<a replacement of 28 bytes>x", "y"}));
    EXPECT_EQ(table[99999].fields(),
              (std::vector<std::string>{"99999<a replacement of 28 bytes>x", "y"}));
}

// The budget grows with the field, so a pattern of real use on a long field runs to its end.
TEST(DoPattern, ALongFieldIsWorkedThrough) {
    std::string digits;
    for (int i = 0; i < 200000; ++i)
        digits += "0123456789-"[i % 11];
    TCsvList table = MakeTable({{digits}});
    EXPECT_EQ(pattern(table, "(\\d)-(\\d)", "$1$2", kFlagRepeat, {1}), 0);
    std::string joined = digits;
    joined.erase(std::remove(joined.begin(), joined.end(), '-'), joined.end());
    // Each pass takes the first hyphen between digits, up to the 256 passes of the limit.
    EXPECT_EQ(table[0].field(0).size(), digits.size() - 256);
    EXPECT_EQ(std::string(table[0].field(0)).substr(0, 2560), joined.substr(0, 2560));
}

} // namespace
} // namespace quillon
