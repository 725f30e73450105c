/*
 * Checks DoSelect, which tests a pattern against the marked fields of each record and keeps or
 * removes the record as a whole. The select helper builds the definition and environment for a
 * call, and the tests compare the rows that are left, in order. A failed call must leave the table
 * as it was. The last two tests cover the progress figures and a large table.
 */
#include "core/messages.h"
#include "processing/steps.h"
#include "support/table_builder.h"

#include <gtest/gtest.h>

namespace quillon {
namespace {

using testing::MakeTable;
using testing::Rows;
using testing::RowsOf;

const std::string kTokyo = "\x93\x8C\x8B\x9E"; // 東京

class RecordingProgress final : public ProgressSink {
public:
    void progress(int percent) override { percents.push_back(percent); }
    std::vector<int> percents;
};

int select(TCsvList& table, const std::string& search, std::uint16_t flags, const FieldMarks& marks,
           ProgressSink* sink = nullptr) {
    TProcDef def;
    def.ProcKind = kProcSelect;
    def.Param1 = search;
    def.Flags = flags;
    // Used when no sink is given; env holds a pointer to it, so it has to live until DoSelect has
    // returned.
    NullProgress quiet;
    StepEnv env;
    env.progress = sink ? sink : &quiet;
    return DoSelect(table, def, marks, env);
}

struct SelectCase {
    const char* name;
    std::string pattern;
    std::uint16_t flags;
    FieldMarks marks;
    Rows rows;
    Rows expected;
};

TEST(DoSelect, KeepsMatchingOrUnmatchedRecordsInOrder) {
    const Rows tokyo = {{"1", kTokyo, "x"},
                        {"2", "x", "x"},
                        {"3", "x", "a" + kTokyo},
                        {"4", kTokyo, kTokyo},
                        {"5", kTokyo}};
    // AND fails a record when a tested field it has does not match, so {} passes; OR needs at
    // least one match, so {} fails. Keeping unmatched inverts the verdict on the record, not on
    // each field: with AND, {"5", kTokyo} goes because its one tested field matches, while {"1",
    // kTokyo, "x"} stays.
    const SelectCase cases[] = {
        {"AND keeps a record without the tested field",
         "^$",
         kFlagAllFields,
         {1, 0},
         {{"", "a"}, {"b"}, {}, {"c", ""}},
         {{"", "a"}, {}}},
        {"OR removes a record without the tested field",
         "^$",
         0,
         {1, 0},
         {{"", "a"}, {"b"}, {}, {"c", ""}},
         {{"", "a"}}},
        {"OR keeps a match in either field",
         kTokyo,
         0,
         {0, 1, 1},
         tokyo,
         {tokyo[0], tokyo[2], tokyo[3], tokyo[4]}},
        {"AND keeping unmatched removes matches in both fields",
         kTokyo,
         kFlagAllFields | kFlagKeepUnmatched,
         {0, 1, 1},
         tokyo,
         {tokyo[0], tokyo[1], tokyo[2]}},
        {"OR keeping unmatched", kTokyo, kFlagKeepUnmatched, {0, 1, 1}, tokyo, {tokyo[1]}},
        {"case is always distinguished",
         "abc",
         kFlagIgnoreCase,
         {1},
         {{"ABC"}, {"abc"}},
         {{"abc"}}},
        {"no tested field in AND keeps everything",
         "x",
         kFlagAllFields,
         {0},
         {{"a"}, {"b"}},
         {{"a"}, {"b"}}},
        {"no tested field in OR removes everything", "x", 0, {0}, {{"a"}, {"b"}}, {}},
        {"an empty table stays empty", "x", 0, {1}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TCsvList table = MakeTable(c.rows, static_cast<int>(c.marks.size()));
        EXPECT_EQ(select(table, c.pattern, c.flags, c.marks), 0);
        EXPECT_EQ(RowsOf(table), c.expected);
    }
}

TEST(DoSelect, APatternThatDoesNotCompileRemovesNothing) {
    const Rows rows = {{"a"}, {"b"}};
    for (const char* bad : {"", "[a", "(a"}) {
        SCOPED_TRACE(bad);
        TCsvList table = MakeTable(rows);
        EXPECT_EQ(select(table, bad, 0, {1}), kErrStepPattern);
        EXPECT_EQ(RowsOf(table), rows);
    }
}

TEST(DoSelect, AFieldWhoseSearchStopsShortFailsTheStepAndRemovesNothing) {
    // The three groups before x can split 300 letters in very many ways, so the search on the
    // second record is cut off. FieldPlace counts from 1, hence (2, 1) for field 0 of rows[1].
    const Rows rows = {{"x"}, {std::string(300, 'a')}, {"x"}, {"y"}};
    TCsvList table = MakeTable(rows);
    TProcDef def;
    def.ProcKind = kProcSelect;
    def.Param1 = "(.*)(.*)(.*)x";
    NullProgress quiet;
    std::string argument;
    StepEnv env;
    env.progress = &quiet;
    env.errorArgument = &argument;
    EXPECT_EQ(DoSelect(table, def, {1}, env), kErrPatternTooComplex);
    EXPECT_EQ(argument, FieldPlace(2, 1));
    EXPECT_EQ(RowsOf(table), rows);
}

TEST(DoSelect, ReportsRecordsExaminedAgainstTheStartingCount) {
    Rows rows;
    for (int i = 0; i < 250; ++i)
        rows.push_back({i % 2 ? "keep" : "drop"});
    TCsvList table = MakeTable(rows);
    RecordingProgress progress;
    // Half the records go on the way. Measured against the shrinking table, the first figure would
    // be 100 of 200, or 50, instead of 40.
    EXPECT_EQ(select(table, "keep", 0, {1}, &progress), 0);
    EXPECT_EQ(table.count(), 125u);
    // Records examined 100 and 200 of 250: the count at the start stays the total.
    EXPECT_EQ(progress.percents, (std::vector<int>{40, 80}));
}

TEST(DoSelect, ThinsOutAMillionRecordsInOnePass) {
    TCsvList table;
    const std::size_t n = 1'000'000;
    for (std::size_t i = 0; i < n; ++i)
        table.append(Record{std::to_string(i), i % 3 ? "x" : "y"});
    table.setColumnCount(2);
    EXPECT_EQ(select(table, "y", 0, {0, 1}), 0);
    // The multiples of 3 from 0 to 999999 stay, (1000000 + 2) / 3 = 333334 records; the second is
    // 3 and the last 999999.
    ASSERT_EQ(table.count(), (n + 2) / 3);
    EXPECT_EQ(table[1].field(0), "3");
    EXPECT_EQ(table[table.count() - 1].field(0), "999999");
}

} // namespace
} // namespace quillon
