#include "core/messages.h"
#include "processing/steps.h"
#include "support/table_builder.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace quillon
