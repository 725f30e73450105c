// The value-replacement list and its step: whole values replaced, bad lines named, undo.
#include "core/messages.h"
#include "processing/history.h"
#include "processing/runner.h"
#include "processing/step_kinds.h"
#include "processing/value_list.h"
#include "regex/reg.h"
#include "support/table_builder.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace quillon {
namespace {

using testing::MakeTable;
using testing::Rows;
using testing::RowsOf;
using testing::TempDir;

TEST(ValueList, ReadsValuesByTheCommaRules) {
    ValueList::Problem problem;
    // The input mixes CR LF, a lone LF, a lone CR and a last line with no end at all, and each
    // must close a line. The blank third line is skipped, the doubled blank in quotes is kept, and
    // the unquoted blanks around b and c are dropped.
    const ValueList list = ValueList::parse("\xfb\xfc\x8b\xb4,\x8d\x82\x8b\xb4\r\n"
                                            "\"Tanaka  Taro\",\"Tanaka Taro\"\n"
                                            "\r\n"
                                            "gone,\"\"\r"
                                            "a,first\r\n"
                                            "a,second\r\n"
                                            "  b ,  c",
                                            problem);
    ASSERT_EQ(problem.reason, "");
    // Six lines hold values, but a is listed twice, so five distinct values remain.
    EXPECT_EQ(list.size(), 5u);
    struct Case {
        const char* value;
        const char* expected; // null: not listed
    };
    // The first line for a value wins, so a gives first, not second. Tanaka alone is not found
    // because only whole values match, and the blank line does not list the empty value.
    const Case cases[] = {{"\xfb\xfc\x8b\xb4", "\x8d\x82\x8b\xb4"},
                          {"Tanaka  Taro", "Tanaka Taro"},
                          {"gone", ""},
                          {"a", "first"},
                          {"b", "c"},
                          {"Tanaka", nullptr},
                          {"", nullptr}};
    for (const Case& c : cases) {
        const std::string* found = list.find(c.value);
        // An empty replacement is a found entry, as for gone, while a missing value is a null
        // pointer. The word (none) stands in for null on both sides, which keeps the two apart and
        // avoids reading through null.
        EXPECT_EQ(found ? *found : "(none)", c.expected ? c.expected : "(none)") << c.value;
    }
}

TEST(ValueList, NamesTheFirstBadLine) {
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t line;
        const char* reason;
    };
    const Case cases[] = {
        {"one value", "a,b\r\nalone\r\n", 2, "置換後の値がありません"},
        {"three values", "a,b,c\r\n", 1, "値が3つ以上あります"},
        {"a blank splits an unquoted value", "Tanaka Taro,TT\r\n", 1, "値が3つ以上あります"},
        {"a comma in quotes", "\"a,b\",c\r\n", 1, "値にｶﾝﾏか引用符があります"},
        {"a quote in quotes", "x,y\r\n\r\n\"a\"\"b\",c\r\n", 3, "値にｶﾝﾏか引用符があります"},
        {"a quote in the replacement", "a,\"b\"\"\"\r\n", 1, "値にｶﾝﾏか引用符があります"},
        {"longer than a field", "a," + std::string(kRegMaxResult + 1, 'x') + "\r\n", 1,
         "値がﾌｨｰﾙﾄﾞの長さの上限を超えています"},
    };
    for (const Case& c : cases) {
        ValueList::Problem problem;
        const ValueList list = ValueList::parse(c.bytes, problem);
        EXPECT_EQ(problem.line, c.line) << c.name;
        EXPECT_EQ(problem.reason, c.reason) << c.name;
        // One bad line discards the whole list, including good lines before it, such as a,b in the
        // first case.
        EXPECT_TRUE(list.empty()) << c.name;
    }
}

TEST(ValueList, WritesLinesItReadsBack) {
    // These are values that unquoted text would lose or split: an inner blank, an empty
    // replacement, a leading blank and a tab.
    const std::pair<std::string, std::string> pairs[] = {
        {"\xfb\xfc\x8b\xb4", "\x8d\x82\x8b\xb4"}, {"a b", "ab"}, {"x", ""}, {" lead", "t\tab"}};
    std::string bytes;
    // The lines are joined with nothing between them, so each must bring its own line end.
    for (const auto& [from, to] : pairs)
        bytes += ValueList::lineOf(from, to);
    ValueList::Problem problem;
    const ValueList list = ValueList::parse(bytes, problem);
    ASSERT_EQ(problem.reason, "") << bytes;
    for (const auto& [from, to] : pairs) {
        const std::string* found = list.find(from);
        ASSERT_NE(found, nullptr) << from;
        EXPECT_EQ(*found, to);
    }
    // A value with a comma or a quote has no written form in the list, on either side, and lineOf
    // answers with an empty string instead of a line.
    EXPECT_EQ(ValueList::lineOf("a,b", "c"), "");
    EXPECT_EQ(ValueList::lineOf("a", "\"c\""), "");
}

TEST(ValueList, MergedListMakesEachValueTheChosenOne) {
    struct Case {
        const char* name;
        std::string before;
        std::vector<std::string> from;
        const char* to;
        std::string after;
    };
    // Merging rewrites the old text and then appends a line for each distinct value other than the
    // kept one. With Q,A before and A, B merged into B, the old line becomes Q,B and A,B is added;
    // B gets no line, since it would replace itself. If a value cannot be written, the result is
    // empty.
    const Case cases[] = {
        {"an empty list gains a line per other value", "", {"A", "B", "C"}, "B", "A,B\r\nC,B\r\n"},
        {"other lines and blank lines stay, a lone LF becomes CR LF",
         "x,y\n\r\n\"p q\",r\r\n",
         {"A"},
         "B",
         "x,y\r\n\r\n\"p q\",r\r\nA,B\r\n"},
        {"an older choice for a merged value goes", "A,Z\r\nk,v\r\n", {"A"}, "B", "k,v\r\nA,B\r\n"},
        {"a line that gave a merged value now gives the kept one",
         "Q,A\r\n",
         {"A", "B"},
         "B",
         "Q,B\r\nA,B\r\n"},
        {"the kept value itself is no longer replaced", "B,W\r\n", {"A", "B"}, "B", "A,B\r\n"},
        {"repeated values give one line", "", {"A", "A", "B"}, "B", "A,B\r\n"},
        {"blanks quoted, an empty value kept", "", {"a b", ""}, "", "\"a b\",\"\"\r\n"},
        {"a comma cannot be written", "", {"a,b"}, "c", ""},
    };
    for (const Case& c : cases) {
        const std::string after = ValueList::merged(c.before, c.from, c.to);
        EXPECT_EQ(after, c.after) << c.name;
        ValueList::Problem problem;
        const ValueList list = ValueList::parse(after, problem);
        EXPECT_EQ(problem.reason, "") << c.name;
        // The kept value is skipped because it must have no line of its own, and an empty result
        // has nothing to look up.
        for (const std::string& from : c.from)
            if (!after.empty() && from != c.to) {
                EXPECT_EQ(list.find(from) ? *list.find(from) : "(none)", c.to) << c.name;
            }
    }
}

class ValueStepTest : public ::testing::Test {
protected:
    // Runs the value step on the table and returns its code. Each character of fields is one
    // column number from 1 to 9, and none may exceed the column count, since it indexes the marks
    // directly.
    int run(TCsvList& table, const std::string& fields, StepEffect* effect = nullptr) {
        TProcDef def;
        def.ProcKind = kProcValue;
        def.Param1 = "Values.txt";
        def.Fields = fields;
        StepEnv env;
        env.progress = &m_quiet;
        env.tableFolder = m_dir.path().string();
        // Points at the fixture's member, so a test can read the error text after the run has
        // returned.
        env.errorArgument = &argument;
        env.effect = effect;
        FieldMarks marks(static_cast<std::size_t>(table.columnCount()), 0);
        // Columns are numbered from 1 but marks from 0: the character 1 sets mark 0.
        for (const char c : fields)
            marks[static_cast<std::size_t>(c - '1')] = 1;
        return DispatchStep(table, def, marks, env);
    }

    // GoogleTest builds a new fixture for each test, so a list written by one test is not there
    // for the next.
    TempDir m_dir;
    NullProgress m_quiet;
    std::string argument;
};

TEST_F(ValueStepTest, ReplacesWholeValuesOfTheMarkedFieldsAndUndoes) {
    m_dir.write("Values.txt", "TANAKA,Tanaka\r\nSuzuki,\"\"\r\n");
    TCsvList table =
        MakeTable({{"TANAKA", "TANAKA"}, {"TANAKA x", "Suzuki"}, {"Suzuki", "tanaka"}}, 2);
    StepEffect effect;
    ASSERT_EQ(run(table, "1", &effect), kOk);
    // Only column 1 is marked, so TANAKA and Suzuki stay in column 2. The cell TANAKA x stays as
    // well, because a listed value must fill the cell, and Suzuki in the third row becomes empty.
    EXPECT_EQ(RowsOf(table), (Rows{{"Tanaka", "TANAKA"}, {"TANAKA x", "Suzuki"}, {"", "tanaka"}}));
    effect.undo(table);
    EXPECT_EQ(RowsOf(table),
              (Rows{{"TANAKA", "TANAKA"}, {"TANAKA x", "Suzuki"}, {"Suzuki", "tanaka"}}));
}

TEST_F(ValueStepTest, ABadListTouchesNothingAndSaysWhere) {
    TCsvList table = MakeTable({{"a"}}, 1);
    // No list has been written yet, so this run meets a missing file, and the argument is the bare
    // file name without a line number.
    EXPECT_EQ(run(table, "1"), kErrValueList);
    EXPECT_EQ(argument, "Values.txt");
    // The first line is valid and would turn the table's a into b; the second is not. The
    // unchanged table below therefore shows that the list is checked in full before any cell is
    // replaced.
    m_dir.write("Values.txt", "a,b\r\n\"x,y\",z\r\n");
    EXPECT_EQ(run(table, "1"), kErrValueList);
    EXPECT_EQ(argument, "Values.txt (2行目: 値にｶﾝﾏか引用符があります)");
    EXPECT_EQ(RowsOf(table), (Rows{{"a"}}));
    EXPECT_TRUE(IsFileFailure(kErrValueList));
    EXPECT_EQ(FormatMessage(kErrValueList, argument),
              "値の置換ﾘｽﾄを読めません, Values.txt (2行目: 値にｶﾝﾏか引用符があります)");
}

} // namespace
} // namespace quillon
