#include "core/csv_io.h"
#include "core/messages.h"
#include "processing/def_file.h"
#include "processing/runner.h"
#include "support/run_recorder.h"

#include <gtest/gtest.h>

#include <string>

namespace quillon {
namespace {

const std::string kDataFolder = std::string(QUILLON_SOURCE_DIR) + "/data";

// The step of one definition line, as the definition file writes it.
TProcDef stepOf(std::string_view line) {
    TProcDef def;
    EXPECT_TRUE(ParseDefinitionLine(line, def)) << line;
    return def;
}

// Large enough for the parts to go to the workers; every 7th record has full-width digits, every
// 5th a hyphen, every 3rd the kanji 田 (0x93 0x63).
TCsvList largeTable(std::size_t count) {
    TCsvList table;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string id = std::to_string(i);
        const std::string name = i % 3 == 0 ? "\x93\x63\x92\x86" : "\x8d\xb2\x93\xa1";
        const std::string phone = i % 7 == 0 ? "\x82\x4f\x82\x58\x82\x4f" : "090";
        table.append(Record{id, name, phone + (i % 5 == 0 ? "-" : "") + id});
    }
    table.setColumnCount(3);
    return table;
}

Runner windowRunner(int workers) {
    Runner runner;
    runner.setRecordsEffects(true);
    runner.setTableFolder(kDataFolder);
    runner.setWorkers(workers);
    return runner;
}

// Cancels the running step at its first report after some records are done.
class CancellingSink final : public ProgressSink {
public:
    void position(std::size_t, std::size_t done) override { m_done = done; }
    void progress(int) override {}
    bool cancelled() const override { return m_done > 0; }

private:
    std::size_t m_done = 0;
};

// Equal tables, without a diff of megabytes when they are not.
bool sameBytes(const TCsvList& a, const TCsvList& b) {
    return SaveToBuffer(a, kSeparatorComma) == SaveToBuffer(b, kSeparatorComma);
}

// The window's runner shares the records of a step that takes them in any order out to its
// workers: the table, the effect's undo and redo, and a cancel are those of one thread.
TEST(ApplyOnWorkers, AStepOnTheWorkersLeavesWhatOneThreadLeaves) {
    const TCsvList original = largeTable(100'000);
    const TProcDef steps[] = {
        stepOf("1,0,0,All,,,"),       // full-width digits to half width
        stepOf("4,0,2,3,-,,"),        // hyphens out, repeated
        stepOf("6,0,0,2,\x93\x63,,"), // records with 田 kept
        stepOf("2,0,0,2,,,"),         // variant kanji by the table
    };
    for (const TProcDef& def : steps) {
        SCOPED_TRACE(int(def.ProcKind));
        const ProcDefinition definition{def};
        TCsvList alone = original;
        testing::RunRecorder one;
        ASSERT_EQ(windowRunner(1).runStep(definition, 0, alone, one), kOk);

        TCsvList shared = original;
        testing::RunRecorder many;
        Runner runner = windowRunner(4);
        ASSERT_EQ(runner.runStep(definition, 0, shared, many), kOk);
        EXPECT_TRUE(sameBytes(shared, alone));
        ASSERT_EQ(many.history.undoCount(), 1u);
        many.history.undo(shared);
        EXPECT_TRUE(sameBytes(shared, original));
        many.history.redo(shared);
        EXPECT_TRUE(sameBytes(shared, alone));

        // Stopped once some parts are done, the step leaves the table as it was.
        TCsvList stopped = original;
        CancellingSink sink;
        testing::RunRecorder cancelled;
        cancelled.sink = &sink;
        EXPECT_EQ(runner.runStep(definition, 0, stopped, cancelled), kErrCancelled);
        EXPECT_TRUE(sameBytes(stopped, original));
    }
}

// A step that stops part-way on one part runs again over the whole table, so that it stops at
// the same record, names the same place and leaves the table as one thread does.
TEST(ApplyOnWorkers, AStepThatStopsOnOnePartStopsWhereOneThreadStops) {
    TCsvList original = largeTable(100'000);
    // The field holds the d that every match holds, so its search is made and runs out.
    original[70'123].setField(1, "d" + std::string(300, 'a'));
    const ProcDefinition definition{stepOf("4,0,0,2,(a*)*(a*)*[bc]d,x,")};
    std::string oneArgument;
    std::string manyArgument;
    TCsvList alone = original;
    testing::RunRecorder one;
    const int oneCode = windowRunner(1).runStep(definition, 0, alone, one, &oneArgument);
    TCsvList shared = original;
    testing::RunRecorder many;
    const int manyCode = windowRunner(4).runStep(definition, 0, shared, many, &manyArgument);
    EXPECT_EQ(oneCode, kErrPatternTooComplex);
    EXPECT_EQ(manyCode, oneCode);
    EXPECT_EQ(manyArgument, oneArgument);
    EXPECT_NE(manyArgument.find("70124"), std::string::npos) << manyArgument;
    EXPECT_TRUE(sameBytes(shared, original));
}

} // namespace
} // namespace quillon
