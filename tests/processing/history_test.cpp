#include "core/csv_io.h"
#include "core/messages.h"
#include "processing/field_list.h"
#include "processing/history.h"
#include "processing/runner.h"
#include "processing/steps.h"
#include "support/run_recorder.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace quillon {
namespace {

const std::string kDataFolder = std::string(QUILLON_SOURCE_DIR) + "/data";
// Patterns in code page 932: the hyphens - － ー ‐, and 東京.
const std::string kHyphens = "[-\x81\x7C\x81\x5B\x81\x5D]";
const std::string kTokyo = "\x93\x8C\x8B\x9E";

TCsvList sampleTable() {
    TCsvList table;
    EXPECT_EQ(ReadTableFile(kDataFolder + "/sample.csv", kHeaderFlag, table), ReadStatus::Ok);
    return table;
}

std::string bytesOf(const TCsvList& table) {
    return SaveToBuffer(table, kSeparatorComma);
}

TProcDef stepOf(int kind, int choice, std::string fields, std::string param1 = {},
                std::string param2 = {}, int flags = 0) {
    TProcDef def;
    def.ProcKind = static_cast<std::uint8_t>(kind);
    def.CnvKind = static_cast<std::uint8_t>(choice);
    def.Fields = std::move(fields);
    def.Param1 = std::move(param1);
    def.Param2 = std::move(param2);
    def.Flags = static_cast<std::uint16_t>(flags);
    return def;
}

int runStep(TCsvList& table, const TProcDef& def, StepEffect* effect,
            ProgressSink* sink = nullptr) {
    FieldMarks marks;
    const int parsed = ParseFieldList(def.Fields, table.columnCount(), marks);
    if (parsed != kOk)
        return parsed;
    NullProgress quiet;
    StepEnv env;
    env.progress = sink ? sink : &quiet;
    env.tableFolder = kDataFolder;
    env.effect = effect;
    return DispatchStep(table, def, marks, env);
}

struct KindCase {
    const char* name;
    TProcDef step;
};

// One step of each kind, and each way a step changes a table: fields rewritten in place or to
// another length, records reordered, records removed.
std::vector<KindCase> kindCases() {
    return {
        {"width to half", stepOf(kProcCode, 0, "All")},
        {"upper case", stepOf(kProcCode, 8, "7")},
        {"symbols by table", stepOf(kProcCode, 6, "5")},
        {"variant kanji", stepOf(kProcVariant, 0, "2,5,8")},
        {"special kanji", stepOf(kProcSpecial, 0, "All", "SpKanji.txt")},
        {"hyphens removed", stepOf(kProcPattern, 0, "6", kHyphens, "", kFlagRepeat)},
        {"sort with duplicates", stepOf(kProcSort, 0, "8,-2", {}, {}, kFlagUnique)},
        {"sort of sorted", stepOf(kProcSort, 0, "1")},
        {"selection", stepOf(kProcSelect, 0, "5", kTokyo, {}, kFlagKeepUnmatched)},
    };
}

TEST(StepEffectTest, EveryKindUndoesAndRedoesByteForByte) {
    for (const KindCase& c : kindCases()) {
        SCOPED_TRACE(c.name);
        const TCsvList original = sampleTable();
        TCsvList expected = original;
        ASSERT_EQ(runStep(expected, c.step, nullptr), kOk);

        TCsvList table = original;
        StepEffect effect;
        ASSERT_EQ(runStep(table, c.step, &effect), kOk);
        EXPECT_EQ(bytesOf(table), bytesOf(expected)); // recording changes nothing of the result
        for (int round = 0; round < 2; ++round) {
            effect.undo(table);
            EXPECT_FALSE(effect.applied());
            EXPECT_EQ(bytesOf(table), bytesOf(original));
            effect.redo(table);
            EXPECT_EQ(bytesOf(table), bytesOf(expected));
        }
    }
}

TEST(StepEffectTest, KeepsOnlyWhatChanged) {
    TCsvList table = sampleTable();
    StepEffect effect;
    ASSERT_EQ(runStep(table, stepOf(kProcPattern, 0, "6", "-", "", kFlagRepeat), &effect), kOk);
    const TCsvList original = sampleTable();
    std::size_t withHyphen = 0;
    for (const Record& record : original.records())
        withHyphen += record.fieldCount() > 5 && record.field(5).find('-') != std::string::npos;
    ASSERT_GT(withHyphen, 0u);
    EXPECT_EQ(effect.rewritten().size(), withHyphen);
    EXPECT_TRUE(effect.order().empty());
    EXPECT_TRUE(effect.removed().empty());

    const EffectCounts counts = CountEffect(effect, table, table.columnCount());
    EXPECT_EQ(counts.recordsChanged, withHyphen);
    EXPECT_EQ(counts.fieldsChanged[5], withHyphen);
    EXPECT_EQ(counts.fieldsChanged[4], 0u);
    EXPECT_EQ(counts.recordsRemoved, 0u);
    EXPECT_EQ(counts.recordsMoved, 0u);
}

TEST(StepEffectTest, CountsMovedAndRemovedRecords) {
    TCsvList table;
    for (const char* key : {"c", "a", "b", "a", "d"})
        table.append(Record{key});
    table.setColumnCount(1);
    StepEffect effect;
    ASSERT_EQ(runStep(table, stepOf(kProcSort, 0, "1", {}, {}, kFlagUnique), &effect), kOk);
    // a b c d: the second a went; c, a and b moved, d stayed last.
    const EffectCounts counts = CountEffect(effect, table, 1);
    EXPECT_EQ(counts.recordsRemoved, 1u);
    EXPECT_EQ(counts.recordsMoved, 3u);
    EXPECT_EQ(counts.recordsChanged, 0u);
    ASSERT_EQ(effect.removed().size(), 1u);
    EXPECT_EQ(effect.removed()[0].index, 3u);
}

// Five steps pushed in order; undo and redo in a random order must always give back the table
// after exactly as many steps as are applied.
TEST(TableHistoryTest, ChainOfFiveStepsInAnyOrder) {
    const std::vector<TProcDef> steps = {
        stepOf(kProcCode, 0, "All"), stepOf(kProcPattern, 0, "6", "-", "", kFlagRepeat),
        stepOf(kProcSort, 0, "8,-2", {}, {}, kFlagUnique), stepOf(kProcVariant, 0, "All"),
        stepOf(kProcSelect, 0, "5", kTokyo)};
    TCsvList table = sampleTable();
    std::vector<std::string> states{bytesOf(table)};
    TableHistory history;
    for (const TProcDef& def : steps) {
        StepEffect effect;
        ASSERT_EQ(runStep(table, def, &effect), kOk);
        history.push(def, std::move(effect));
        states.push_back(bytesOf(table));
    }
    ASSERT_EQ(history.undoCount(), 5u);
    std::mt19937 random(14);
    for (int move = 0; move < 200; ++move) {
        if (random() % 2 == 0)
            history.undo(table);
        else
            history.redo(table);
        ASSERT_EQ(bytesOf(table), states[history.undoCount()]) << "after move " << move;
        ASSERT_EQ(history.undoCount() + history.redoCount(), 5u);
    }
    while (history.undo(table)) {
    }
    EXPECT_EQ(bytesOf(table), states[0]);
    EXPECT_EQ(history.redoStep()->Fields, steps[0].Fields);
    EXPECT_EQ(history.undoStep(), nullptr);
}

TEST(TableHistoryTest, MemoryLimitDropsTheOldest) {
    TCsvList table = sampleTable();
    const std::string original = bytesOf(table);
    TableHistory history;
    std::vector<std::size_t> sizes;
    std::vector<std::string> states{original};
    for (const char* choice : {"0", "5", "0"}) {
        StepEffect effect;
        ASSERT_EQ(runStep(table, stepOf(kProcCode, std::stoi(choice), "All"), &effect), kOk);
        sizes.push_back(effect.memoryBytes());
        history.push(stepOf(kProcCode, std::stoi(choice), "All"), std::move(effect));
        states.push_back(bytesOf(table));
    }
    EXPECT_EQ(history.memoryBytes(), sizes[0] + sizes[1] + sizes[2]);
    // Room for the two newest only.
    history.setLimit(sizes[1] + sizes[2]);
    EXPECT_EQ(history.undoCount(), 2u);
    EXPECT_EQ(history.droppedCount(), 1u);
    EXPECT_EQ(history.memoryBytes(), sizes[1] + sizes[2]);
    ASSERT_TRUE(history.undo(table));
    ASSERT_TRUE(history.undo(table));
    EXPECT_FALSE(history.undo(table));
    EXPECT_EQ(bytesOf(table), states[1]);
    EXPECT_FALSE(history.atSavedState()); // the opened table can no longer be reached

    // A step larger than the whole limit is not kept at all.
    history.setLimit(1);
    EXPECT_EQ(history.undoCount() + history.redoCount(), 0u);
    StepEffect effect;
    ASSERT_EQ(runStep(table, stepOf(kProcCode, 5, "All"), &effect), kOk);
    history.push(stepOf(kProcCode, 5, "All"), std::move(effect));
    EXPECT_EQ(history.undoCount(), 0u);
    EXPECT_EQ(history.memoryBytes(), 0u);
}

TEST(TableHistoryTest, SavedStateFollowsUndoAndRedo) {
    TCsvList table = sampleTable();
    TableHistory history;
    EXPECT_TRUE(history.atSavedState());
    auto push = [&](int choice) {
        StepEffect effect;
        ASSERT_EQ(runStep(table, stepOf(kProcCode, choice, "All"), &effect), kOk);
        history.push(stepOf(kProcCode, choice, "All"), std::move(effect));
    };
    push(0);
    EXPECT_FALSE(history.atSavedState());
    history.undo(table);
    EXPECT_TRUE(history.atSavedState());
    history.redo(table);
    history.markSaved();
    push(5);
    EXPECT_FALSE(history.atSavedState());
    history.undo(table);
    EXPECT_TRUE(history.atSavedState());
    history.undo(table);
    EXPECT_FALSE(history.atSavedState());
    // A new step where the saved table was redoable makes it unreachable.
    push(8);
    history.undo(table);
    EXPECT_FALSE(history.atSavedState());
    history.clear();
    EXPECT_TRUE(history.atSavedState());
}

// --- Through the runner -------------------------------------------------------------------------

// Cancels the running step at its `after`-th report.
class CancellingSink final : public ProgressSink {
public:
    explicit CancellingSink(int after) : m_after(after) {}
    void progress(int) override { ++m_reports; }
    bool cancelled() const override { return m_reports >= m_after; }
    int reports() const noexcept { return m_reports; }

private:
    int m_after;
    int m_reports = 0;
};

// A runner as the window has it: every step records its effect.
Runner recordingRunner(StepOperation operation = &DispatchStep) {
    Runner runner(operation);
    runner.setRecordsEffects(true);
    return runner;
}

TCsvList largeTable(std::size_t count) {
    TCsvList table;
    table.records().reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string id = std::to_string(i);
        table.append(Record{id, "090-" + id.substr(0, 4) + "-0000", "ｶﾀｶﾅ " + id});
    }
    table.setColumnCount(3);
    return table;
}

// Above 65,536 records the sort shares its work out among threads; a cancel there must leave
// the table whole too.
TEST(RunnerHistoryTest, CancelInTheMiddleOfALargeTableLeavesTheTable) {
    const TCsvList original = largeTable(100000);
    for (const TProcDef& def :
         {stepOf(kProcPattern, 0, "2", "-", "", kFlagRepeat), stepOf(kProcCode, 7, "3"),
          stepOf(kProcSort, 0, "-2,1"), stepOf(kProcSelect, 0, "1", "7")}) {
        SCOPED_TRACE(int(def.ProcKind));
        TCsvList table = original;
        testing::RunRecorder recorder;
        const ProcDefinition steps = {stepOf(kProcCode, 0, "1"), def};
        Runner runner = recordingRunner();
        ASSERT_EQ(runner.runStep(steps, 0, table, recorder), kOk);
        const std::string afterFirst = bytesOf(table);
        // How often the step reports when it runs to its end ...
        CancellingSink counter(1 << 30);
        {
            TCsvList copy = table;
            StepEffect effect;
            ASSERT_EQ(runStep(copy, def, &effect, &counter), kOk);
        }
        // ... then stopped half way, and at its last report, when the table has its new order.
        for (const int at : {counter.reports() / 2, counter.reports()}) {
            CancellingSink sink(at);
            recorder.sink = &sink;
            EXPECT_EQ(runner.runStep(steps, 1, table, recorder), kErrCancelled)
                << "cancelled at " << at;
            EXPECT_EQ(sink.reports(), at);
            EXPECT_EQ(bytesOf(table), afterFirst);
        }
        EXPECT_EQ(recorder.history.undoCount(), 1u);
        EXPECT_EQ(recorder.kept, 1);
        recorder.history.undo(table);
        EXPECT_EQ(bytesOf(table), bytesOf(original));
    }
}

TEST(RunnerHistoryTest, RunStopsAtACancelledStepAndKeepsTheOnesBefore) {
    TCsvList table = largeTable(20000);
    // Each step over 20,000 records reports 200 times: the second one is stopped half way.
    CancellingSink sink(300);
    testing::RunRecorder recorder;
    recorder.sink = &sink;
    const ProcDefinition steps = {stepOf(kProcCode, 7, "3"), stepOf(kProcPattern, 0, "2", "-", ""),
                                  stepOf(kProcCode, 0, "3")};
    TCsvList expected = largeTable(20000);
    ASSERT_EQ(runStep(expected, steps[0], nullptr), kOk);
    Runner runner = recordingRunner();
    EXPECT_EQ(runner.run(steps, table, recorder), kErrCancelled);
    EXPECT_EQ(recorder.failures, std::vector<int>{kErrCancelled});
    EXPECT_EQ(sink.reports(), 300); // the third step never started
    EXPECT_EQ(recorder.started, (std::vector<int>{0, 1}));
    EXPECT_EQ(recorder.history.undoCount(), 1u);
    EXPECT_EQ(bytesOf(table), bytesOf(expected));
    EXPECT_EQ(FormatMessage(kErrCancelled), "処理を中止しました");
}

// A step that fails after it has changed records gives them back.
int failsHalfWay(TCsvList& table, const TProcDef&, const FieldMarks&, const StepEnv& env) {
    for (std::size_t r = 0; r < table.count() / 2; ++r) {
        env.effect->keepRewritten(r, table[r]);
        table[r].setField(0, "changed");
    }
    return kErrStepPattern;
}

TEST(RunnerHistoryTest, AFailingStepLeavesNoTrace) {
    TCsvList table = largeTable(1000);
    const std::string before = bytesOf(table);
    testing::RunRecorder recorder;
    Runner runner = recordingRunner(&failsHalfWay);
    EXPECT_EQ(runner.runStep({stepOf(kProcPattern, 0, "1", "x", "y")}, 0, table, recorder),
              kErrStepPattern);
    EXPECT_EQ(bytesOf(table), before);
    EXPECT_EQ(recorder.history.undoCount(), 0u);
    EXPECT_EQ(recorder.kept, 0);
}

TEST(RunnerHistoryTest, APreviewEqualsTheStepAndItsEffectTakesItBack) {
    for (const KindCase& c : kindCases()) {
        SCOPED_TRACE(c.name);
        const ProcDefinition steps = {c.step, c.step};
        TCsvList stepped = sampleTable();
        testing::RunRecorder stepRecorder;
        Runner stepRunner = recordingRunner();
        stepRunner.setTableFolder(kDataFolder);
        ASSERT_EQ(stepRunner.runStep(steps, 0, stepped, stepRecorder), kOk);

        TCsvList table = sampleTable();
        const std::string original = bytesOf(table);
        testing::RunRecorder recorder;
        Runner runner;
        runner.setTableFolder(kDataFolder);
        StepEffect effect;
        ASSERT_EQ(runner.preview(steps, 0, table, recorder, effect), kOk);
        EXPECT_EQ(bytesOf(table), bytesOf(stepped));
        EXPECT_EQ(recorder.kept, 0) << "a trial's effect goes to its caller alone";
        EXPECT_EQ(recorder.results, std::vector<int>{kOk});
        effect.undo(table);
        EXPECT_EQ(bytesOf(table), original);
        effect.redo(table);
        EXPECT_EQ(bytesOf(table), bytesOf(stepped));
    }
}

} // namespace
} // namespace quillon
