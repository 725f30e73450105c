#include "core/messages.h"
#include "processing/field_list.h"
#include "processing/prepared_step.h"
#include "processing/thread_pool.h"
#include "support/table_builder.h"
#include "support/temp_dir.h"

#include <filesystem>

#include <gtest/gtest.h>

namespace quillon {
namespace {

using testing::MakeTable;
using testing::Rows;
using testing::RowsOf;

TProcDef patternStep(std::string search, std::string replacement) {
    TProcDef def;
    def.ProcKind = kProcPattern;
    def.Param1 = std::move(search);
    def.Param2 = std::move(replacement);
    return def;
}

std::vector<Record> recordsOf(const Rows& rows) {
    return std::move(MakeTable(rows).records());
}

// A code other than kOk is noted as a failed expectation but does not stop the caller, which may
// then hold a null pointer. The StepEnv is local, so the returned step outlives it.
std::unique_ptr<PreparedStep> prepare(const TProcDef& def, const FieldMarks& marks) {
    std::unique_ptr<PreparedStep> step;
    StepEnv env;
    EXPECT_EQ(PrepareStep(def, marks, env, step), kOk);
    return step;
}

// Which patterns must run their records in order, checked against the engine itself: a step
// that may share its records out must give the second record the same result after the first
// as alone.
TEST(PreparedPattern, RunsInOrderExactlyWhenAGroupReadMayBeLeftFromAnEarlierRecord) {
    struct Case {
        const char* pattern;
        const char* replacement;
        StepOrder order;
        const char* before; // sets every group
        const char* record; // leaves some of them alone
    };
    // With (a)x|b the record b takes the second alternative and leaves group 1 alone, so $1 could
    // still give the a of ax: InOrder. An escaped \$1, or $2 where there is one group, reads
    // nothing left over. A group repeated itself, as in (a)?x, may be shared out, but one nested
    // in a repeated group may not: ((a))?x is InOrder for $2 and Any for $1. With + the inner
    // group is set at least once, so it is Any again.
    const Case cases[] = {
        {"(a)x|b", "[$1]", StepOrder::InOrder, "ax", "b"},
        {"(a)x|b", "[x]", StepOrder::Any, "ax", "b"},
        {"(a)x|b", "[\\$1]", StepOrder::Any, "ax", "b"},
        {"(a)x|b", "[$2]", StepOrder::Any, "ax", "b"},
        {"(a)x", "[$1]", StepOrder::Any, "ax", "bx"},
        {"(a)?x", "[$1]", StepOrder::Any, "ax", "x"},
        {"(a)*x", "[$1]", StepOrder::Any, "aax", "x"},
        {"((a))?x", "[$2]", StepOrder::InOrder, "ax", "x"},
        {"((a))?x", "[$1]", StepOrder::Any, "ax", "x"},
        {"(a|b)c", "[$1]", StepOrder::Any, "ac", "bc"},
        {"((a)|b)c", "[$2]", StepOrder::InOrder, "ac", "bc"},
        {"((a)b)*c", "[$2]", StepOrder::InOrder, "abc", "c"},
        {"((a)b)+c", "[$2]", StepOrder::Any, "abc", "ababc"},
        {"a|\\d$(b)|c", "[$1]", StepOrder::InOrder, "1b", "c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " -> " + c.replacement);
        auto step = prepare(patternStep(c.pattern, c.replacement), {1});
        ASSERT_TRUE(step);
        EXPECT_EQ(step->order(), c.order);
        // An InOrder step may give the second record another result than it gets alone, so there
        // is nothing to compare.
        if (c.order != StepOrder::Any)
            continue;
        std::vector<Record> both = recordsOf({{c.before}, {c.record}});
        std::vector<Record> alone = recordsOf({{c.record}});
        ASSERT_EQ(step->apply(both, {}), kOk);
        // A newly prepared step is used here, so that no group set while running both can reach
        // this result.
        ASSERT_EQ(prepare(patternStep(c.pattern, c.replacement), {1})->apply(alone, {}), kOk);
        EXPECT_EQ(both[1], alone[0]);
    }
}

TEST(PreparedStep, TheOtherKindsShareTheirRecordsOutAndTheSortNeedsTheWholeTable) {
    TProcDef code;
    code.ProcKind = kProcCode;
    TProcDef select;
    select.ProcKind = kProcSelect;
    // Group 1 can be left over here too, but a select has no replacement that reads it.
    select.Param1 = "(a)|b";
    TProcDef sort;
    sort.ProcKind = kProcSort;
    EXPECT_EQ(prepare(code, {1})->order(), StepOrder::Any);
    EXPECT_EQ(prepare(select, {1})->order(), StepOrder::Any);
    EXPECT_EQ(prepare(sort, {1})->order(), StepOrder::Whole);
    EXPECT_FALSE(prepare(code, {1})->mayStopPartWay());
    EXPECT_TRUE(prepare(select, {1})->mayStopPartWay());
}

TEST(PreparedStep, FailsWhilePreparingWithTheStepsCode) {
    std::unique_ptr<PreparedStep> step;
    StepEnv env;
    env.tableFolder = "/nonexistent-folder";
    EXPECT_EQ(PrepareStep(patternStep("(a", ""), {1}, env, step), kErrStepPattern);
    EXPECT_FALSE(step);
    TProcDef list;
    list.ProcKind = kProcKanjiList;
    list.Param1 = "missing.txt";
    EXPECT_EQ(PrepareStep(list, {1}, env, step), kErrKanjiList);
    TProcDef table;
    table.ProcKind = kProcVariant;
    EXPECT_EQ(PrepareStep(table, {1}, env, step), kErrVariantTable);
    EXPECT_FALSE(step);
    // Only a file that cannot be read fails alike for every file of a batch.
    EXPECT_TRUE(IsFileFailure(kErrVariantTable));
    EXPECT_TRUE(IsFileFailure(kErrKanjiList));
    EXPECT_FALSE(IsFileFailure(kErrStepPattern));
}

// The table-based steps read their files while preparing and never again: blocks applied after
// the files changed, or after they were deleted, are converted by the files as they were read.
TEST(PreparedStep, EveryBlockIsConvertedByTheFilesAsTheyWereWhenPrepared) {
    const std::string koku = "\x9A\xA0";    // 國
    const std::string kuni = "\x8D\x91";    // 国
    const std::string higashi = "\x93\x8C"; // 東
    const std::string open = "\x81\x69";    // full-width (
    struct Case {
        const char* name;
        std::uint8_t kind;
        std::uint8_t choice;
        std::string input;
        std::string expected; // by the first version of the files
    };
    const Case cases[] = {
        {"variants", kProcVariant, 0, koku, kuni},
        {"symbols to half width", kProcCode, 1, open, "("},
        {"symbols to full width", kProcCode, 6, "(", open},
        {"list", kProcKanjiList, 0, koku, "Z"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir;
        dir.write("Itaiji.txt", koku + kuni + "\r\n" + open + "(\r\n");
        dir.write("list.txt", koku + ",Z\r\n");
        TProcDef def;
        def.ProcKind = c.kind;
        def.CnvKind = c.choice;
        def.Param1 = "list.txt";
        StepEnv env;
        env.tableFolder = dir.path().string();
        std::unique_ptr<PreparedStep> step;
        ASSERT_EQ(PrepareStep(def, {1}, env, step), kOk);

        std::vector<Record> first = recordsOf({{c.input}});
        ASSERT_EQ(step->apply(first, {}), kOk);
        EXPECT_EQ(first[0].field(0), c.expected);

        dir.write("Itaiji.txt", koku + higashi + "\r\n" + open + ")\r\n");
        dir.write("list.txt", koku + ",W\r\n");
        std::vector<Record> second = recordsOf({{c.input}, {c.input}});
        ASSERT_EQ(step->apply(second, {}), kOk);
        EXPECT_EQ(second[0].field(0), c.expected);
        EXPECT_EQ(second[1].field(0), c.expected);

        std::filesystem::remove(dir.file("Itaiji.txt"));
        std::filesystem::remove(dir.file("list.txt"));
        std::vector<Record> third = recordsOf({{c.input}});
        ASSERT_EQ(step->clone()->apply(third, {}), kOk);
        EXPECT_EQ(third[0].field(0), c.expected);
    }
}

// Each kind appears once, in ascending order, and each prepares a step of its own.
TEST(StepKinds, ListEachKindOnceInOrder) {
    std::uint8_t last = 0;
    for (const StepKind& entry : StepKinds()) {
        EXPECT_GT(entry.kind, last);
        last = entry.kind;
        EXPECT_EQ(FindStepKind(entry.kind), &entry);
    }
    EXPECT_EQ(FindStepKind(0), nullptr);
    EXPECT_EQ(FindStepKind(255), nullptr);
}

} // namespace
} // namespace quillon

namespace quillon {
namespace {

// A table large enough that the sort shares its work out gives the order of the sort on one
// thread: duplicates, missing and empty fields, descending keys, keys with zero bytes, and keys
// that share their first bytes in long runs.
TEST(PreparedSort, SortsOnWorkersAsOnOneThread) {
    std::vector<Record> records;
    // A fixed seed gives the same records on each run.
    std::uint64_t state = 12345;
    auto next = [&] {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        // The low bits of such a generator repeat after short periods, and the callers take small
        // remainders, so the upper bits are used.
        return static_cast<unsigned>(state >> 33);
    };
    // The length is given because the text holds a zero byte; without it the string would end
    // after four bytes.
    const std::string alphabet = std::string("ab\x88\x9f\0\xff", 6);
    for (int i = 0; i < 90000; ++i) {
        std::vector<std::string> fields;
        const unsigned count = next() % 4;
        for (unsigned f = 0; f < count; ++f) {
            // Field 1 has at most 1 + 6 + 36 + 216 = 259 different values over 90000 records,
            // which makes long runs of equal keys.
            std::string text = f == 0 ? "\x88" : "";
            for (unsigned k = next() % 4; k > 0; --k)
                text += alphabet[next() % alphabet.size()];
            fields.push_back(text);
        }
        std::vector<std::string_view> views(fields.begin(), fields.end());
        records.emplace_back(views);
    }
    ThreadPool pool(4);
    for (const char* fields : {"1", "-1,3", "all", "2"}) {
        for (std::uint16_t flags : {std::uint16_t{0}, std::uint16_t{kFlagUnique}}) {
            SCOPED_TRACE(std::string(fields) + " flags " + std::to_string(flags));
            TProcDef def;
            def.ProcKind = kProcSort;
            def.Fields = fields;
            def.Flags = flags;
            FieldMarks marks;
            ASSERT_EQ(ParseFieldList(fields, 3, marks), kOk);
            std::vector<Record> alone = records;
            std::vector<Record> shared = records;
            // An empty context has no pool, so this is the sort on one thread.
            ASSERT_EQ(prepare(def, marks)->apply(alone, {}), kOk);
            ApplyContext context;
            context.pool = &pool;
            ASSERT_EQ(prepare(def, marks)->apply(shared, context), kOk);
            EXPECT_EQ(shared.size(), alone.size());
            // Records with equal keys can differ in their other fields, so ties must fall in the
            // same order too. A plain truth check keeps a failure from printing both tables.
            EXPECT_TRUE(shared == alone);
        }
    }
}

} // namespace
} // namespace quillon
