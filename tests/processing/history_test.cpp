#include "core/csv_io.h"
#include "core/messages.h"
#include "processing/field_list.h"
#include "processing/history.h"
#include "processing/runner.h"
#include "processing/steps.h"
#include "support/journal_faults.h"
#include "support/run_recorder.h"
#include "support/step_tables.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace quillon {
namespace {

using testing::StepOf;
using testing::TableBytes;

// QUILLON_SOURCE_DIR has to come from the build as a string literal; it leads to the data files in
// the source tree.
const std::string kDataFolder = std::string(QUILLON_SOURCE_DIR) + "/data";
// Patterns in code page 932: the hyphens - － ー ‐, and 東京.
const std::string kHyphens = "[-\x81\x7C\x81\x5B\x81\x5D]";
const std::string kTokyo = "\x93\x8C\x8B\x9E";

TCsvList sampleTable() {
    return testing::SampleTable(kDataFolder);
}

// Runs one step without a Runner: the field list is turned into marks for the columns of this
// table, then the step is dispatched. A bad field list returns its error before the table is
// touched. With a null effect nothing is recorded, so the step cannot be undone.
int runStep(TCsvList& table, const TProcDef& def, StepEffect* effect,
            ProgressSink* sink = nullptr) {
    FieldMarks marks;
    const int parsed = ParseFieldList(def.Fields, table.columnCount(), marks);
    if (parsed != kOk)
        return parsed;
    // Stands in this scope because env keeps only a pointer to it, which must stay valid until
    // DispatchStep returns.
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
        {"width to half", StepOf(kProcCode, 0, "All")},
        {"upper case", StepOf(kProcCode, 8, "7")},
        {"symbols by table", StepOf(kProcCode, 6, "5")},
        {"variant kanji", StepOf(kProcVariant, 0, "2,5,8")},
        {"kanji list", StepOf(kProcKanjiList, 0, "All", "SpKanji.txt")},
        {"hyphens removed", StepOf(kProcPattern, 0, "6", kHyphens, "", kFlagRepeat)},
        {"sort with duplicates", StepOf(kProcSort, 0, "8,-2", {}, {}, kFlagUnique)},
        {"sort of sorted", StepOf(kProcSort, 0, "1")},
        {"selection", StepOf(kProcSelect, 0, "5", kTokyo, {}, kFlagKeepUnmatched)},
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
        EXPECT_EQ(TableBytes(table),
                  TableBytes(expected)); // recording changes nothing of the result
        // Rounds 1 and 3 put the effect through a journal first, applied and then undone, so a
        // read-back of either side must replay as the effect in memory does.
        testing::TempDir folder;
        HistoryJournal journal;
        journal.setFolder(folder.path().string());
        for (int round = 0; round < 4; ++round) {
            const bool throughJournal = round % 2 == 1;
            if (throughJournal) {
                ASSERT_EQ(effect.moveTo(journal), 0);
                EXPECT_TRUE(effect.empty());
                ASSERT_EQ(effect.moveFrom(journal), 0);
                EXPECT_EQ(journal.size(), 0u);
            }
            effect.undo(table);
            EXPECT_FALSE(effect.applied());
            EXPECT_EQ(TableBytes(table), TableBytes(original));
            if (throughJournal) {
                ASSERT_EQ(effect.moveTo(journal), 0);
                ASSERT_EQ(effect.moveFrom(journal), 0);
            }
            effect.redo(table);
            EXPECT_EQ(TableBytes(table), TableBytes(expected));
        }
    }
}

TEST(StepEffectTest, KeepsOnlyWhatChanged) {
    TCsvList table = sampleTable();
    StepEffect effect;
    ASSERT_EQ(runStep(table, StepOf(kProcPattern, 0, "6", "-", "", kFlagRepeat), &effect), kOk);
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
    ASSERT_EQ(runStep(table, StepOf(kProcSort, 0, "1", {}, {}, kFlagUnique), &effect), kOk);
    // a b c d: the second a went; c, a and b moved, d stayed last.
    const EffectCounts counts = CountEffect(effect, table, 1);
    EXPECT_EQ(counts.recordsRemoved, 1u);
    EXPECT_EQ(counts.recordsMoved, 3u);
    EXPECT_EQ(counts.recordsChanged, 0u);
    ASSERT_EQ(effect.removed().size(), 1u);
    EXPECT_EQ(effect.removed()[0].index, 3u);
}

// Five steps pushed in order; undo and redo in a random order must always give back the table
// after exactly as many steps as are applied, however little of the history memory may hold:
// what does not fit waits in the journal, and memory never holds more than the limit.
TEST(TableHistoryTest, ChainOfFiveStepsInAnyOrderWhateverTheLimit) {
    const std::vector<TProcDef> steps = {
        StepOf(kProcCode, 0, "All"), StepOf(kProcPattern, 0, "6", "-", "", kFlagRepeat),
        StepOf(kProcSort, 0, "8,-2", {}, {}, kFlagUnique), StepOf(kProcVariant, 0, "All"),
        StepOf(kProcSelect, 0, "5", kTokyo)};
    for (const std::size_t limit :
         {TableHistory::kDefaultLimit, std::size_t{6000}, std::size_t{0}}) {
        SCOPED_TRACE(limit);
        testing::TempDir folder;
        TCsvList table = sampleTable();
        std::vector<std::string> states{TableBytes(table)};
        TableHistory history;
        history.setJournalFolder(folder.path().string());
        history.setLimit(limit);
        for (const TProcDef& def : steps) {
            StepEffect effect;
            ASSERT_EQ(runStep(table, def, &effect), kOk);
            ASSERT_EQ(history.push(def, std::move(effect)), 0);
            states.push_back(TableBytes(table));
            EXPECT_LE(history.memoryBytes(), limit);
        }
        ASSERT_EQ(history.undoCount(), 5u);
        EXPECT_EQ(history.journaledCount() > 0, limit < TableHistory::kDefaultLimit);
        std::mt19937 random(14);
        for (int move = 0; move < 200; ++move) {
            if (random() % 2 == 0)
                history.undo(table);
            else
                history.redo(table);
            ASSERT_EQ(history.lastError(), 0);
            ASSERT_EQ(TableBytes(table), states[history.undoCount()]) << "after move " << move;
            ASSERT_EQ(history.undoCount() + history.redoCount(), 5u);
            ASSERT_LE(history.memoryBytes(), limit);
        }
        while (history.undo(table)) {
        }
        EXPECT_EQ(TableBytes(table), states[0]);
        EXPECT_EQ(history.redoStep()->Fields, steps[0].Fields);
        EXPECT_EQ(history.undoStep(), nullptr);
        EXPECT_TRUE(std::filesystem::is_empty(folder.path())); // no name ever shows
        history.clear();
        EXPECT_EQ(history.journalBytes(), 0u);
        EXPECT_EQ(testing::FilesHeldIn(folder.path()), 0u);
    }
}

// A journal that cannot be written (the disk full) refuses the step that needed it: the history
// is as before, the step's effect is the caller's to take back, and the journal holds only the
// pieces it wrote whole.
TEST(TableHistoryTest, AFullDiskRefusesTheStepThatNeedsTheJournal) {
    testing::TempDir folder;
    TCsvList table = sampleTable();
    const std::string original = TableBytes(table);
    TableHistory history;
    history.setJournalFolder(folder.path().string());
    long room = 0; // bytes the disk still takes
    history.setJournalWrite(testing::DiskWithRoom(room));
    auto step = [&](int choice, StepEffect& effect) {
        ASSERT_EQ(runStep(table, StepOf(kProcCode, choice, "All"), &effect), kOk);
    };
    StepEffect first;
    step(0, first);
    const std::string afterFirst = TableBytes(table);
    const std::size_t firstBytes = first.memoryBytes();
    ASSERT_EQ(history.push(StepOf(kProcCode, 0, "All"), std::move(first)), 0);
    // Room in memory for one step: the second needs the first written out, and the disk takes
    // part of it only.
    history.setLimit(firstBytes + 64);
    room = 100;
    StepEffect second;
    step(5, second);
    EXPECT_EQ(history.push(StepOf(kProcCode, 5, "All"), std::move(second)), ENOSPC);
    EXPECT_FALSE(second.empty()); // still the caller's
    second.undo(table);
    EXPECT_EQ(TableBytes(table), afterFirst);
    EXPECT_EQ(history.undoCount(), 1u);
    EXPECT_EQ(history.journalBytes(), 0u);
    // With room again the same step is kept, and both come back.
    room = 1 << 30;
    StepEffect again;
    step(5, again);
    ASSERT_EQ(history.push(StepOf(kProcCode, 5, "All"), std::move(again)), 0);
    EXPECT_GE(history.journaledCount(), 1u); // the first, and the second if it alone is too large
    EXPECT_GT(history.journalBytes(), 0u);
    ASSERT_TRUE(history.undo(table));
    ASSERT_TRUE(history.undo(table));
    EXPECT_EQ(TableBytes(table), original);
    EXPECT_TRUE(history.atSavedState());
}

// A journal folder that cannot hold a file refuses as a full disk does, with the system's reason.
TEST(TableHistoryTest, AFolderWithoutRoomForAJournalRefusesTheStep) {
    testing::TempDir folder;
    for (const std::string& journalFolder : {folder.file("missing"), std::string()}) {
        SCOPED_TRACE(journalFolder);
        TCsvList table = sampleTable();
        TableHistory history;
        history.setJournalFolder(journalFolder);
        history.setLimit(0);
        StepEffect effect;
        ASSERT_EQ(runStep(table, StepOf(kProcCode, 0, "All"), &effect), kOk);
        EXPECT_EQ(history.push(StepOf(kProcCode, 0, "All"), std::move(effect)), ENOENT);
        EXPECT_FALSE(effect.empty());
        EXPECT_EQ(history.undoCount(), 0u);
        effect.undo(table);
        EXPECT_EQ(TableBytes(table), TableBytes(sampleTable()));
    }
}

// The steps of one Run are counted together from whichever side the table stands on.
TEST(TableHistoryTest, RunCountsAreTheNeighboursOfOneRun) {
    TCsvList table = sampleTable();
    TableHistory history;
    const std::uint64_t run = history.newRun();
    auto push = [&](int choice, StepOrigin origin) {
        StepEffect effect;
        ASSERT_EQ(runStep(table, StepOf(kProcCode, choice, "All"), &effect), kOk);
        ASSERT_EQ(history.push(StepOf(kProcCode, choice, "All"), std::move(effect), origin), 0);
    };
    push(0, {0, 0}); // a Step on its own
    push(5, {0, run});
    push(8, {1, run});
    push(3, {2, run});
    EXPECT_EQ(history.undoRunCount(), 3u);
    EXPECT_EQ(history.redoRunCount(), 0u);
    history.undo(table);
    EXPECT_EQ(history.undoRunCount(), 2u);
    EXPECT_EQ(history.redoRunCount(), 1u);
    history.undo(table);
    history.undo(table);
    EXPECT_EQ(history.undoRunCount(), 0u); // the Step alone is next
    EXPECT_EQ(history.redoRunCount(), 3u);
    EXPECT_EQ(history.redoEntry()->origin.stepIndex, 0);
}

TEST(TableHistoryTest, SavedStateFollowsUndoAndRedo) {
    TCsvList table = sampleTable();
    TableHistory history;
    EXPECT_TRUE(history.atSavedState());
    auto push = [&](int choice) {
        StepEffect effect;
        ASSERT_EQ(runStep(table, StepOf(kProcCode, choice, "All"), &effect), kOk);
        history.push(StepOf(kProcCode, choice, "All"), std::move(effect));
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
    // The count of reports runs on across steps and files as long as the same sink is used; there
    // is no reset.
    explicit CancellingSink(int after) : m_after(after) {}
    void progress(int) override { ++m_reports; }
    // Stays true once the limit is reached, so a step that asks later than at the exact report
    // still sees the cancel.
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

// Builds three columns: the number, a text with two hyphens, and a text with kana. Record 123456
// gets 090-1234-0000 and record 7 gets 090-7-0000, so many records share a second column and a
// sort by it has ties.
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
         {StepOf(kProcPattern, 0, "2", "-", "", kFlagRepeat), StepOf(kProcCode, 7, "3"),
          StepOf(kProcSort, 0, "-2,1"), StepOf(kProcSelect, 0, "1", "7")}) {
        SCOPED_TRACE(int(def.ProcKind));
        TCsvList table = original;
        testing::RunRecorder recorder;
        const ProcDefinition steps = {StepOf(kProcCode, 0, "1"), def};
        Runner runner = recordingRunner();
        ASSERT_EQ(runner.runStep(steps, 0, table, recorder), kOk);
        const std::string afterFirst = TableBytes(table);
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
            EXPECT_EQ(TableBytes(table), afterFirst);
        }
        EXPECT_EQ(recorder.history.undoCount(), 1u);
        EXPECT_EQ(recorder.kept, 1);
        recorder.history.undo(table);
        EXPECT_EQ(TableBytes(table), TableBytes(original));
    }
}

TEST(RunnerHistoryTest, RunStopsAtACancelledStepAndKeepsTheOnesBefore) {
    TCsvList table = largeTable(20000);
    // Each step over 20,000 records reports 200 times: the second one is stopped half way.
    CancellingSink sink(300);
    testing::RunRecorder recorder;
    recorder.sink = &sink;
    const ProcDefinition steps = {StepOf(kProcCode, 7, "3"), StepOf(kProcPattern, 0, "2", "-", ""),
                                  StepOf(kProcCode, 0, "3")};
    TCsvList expected = largeTable(20000);
    ASSERT_EQ(runStep(expected, steps[0], nullptr), kOk);
    Runner runner = recordingRunner();
    EXPECT_EQ(runner.run(steps, table, recorder), kErrCancelled);
    EXPECT_EQ(recorder.failures, std::vector<int>{kErrCancelled});
    EXPECT_EQ(sink.reports(), 300); // the third step never started
    EXPECT_EQ(recorder.started, (std::vector<int>{0, 1}));
    EXPECT_EQ(recorder.history.undoCount(), 1u);
    EXPECT_EQ(TableBytes(table), TableBytes(expected));
    EXPECT_EQ(FormatMessage(kErrCancelled), "処理を中止しました");
}

// A step that fails after it has changed records gives them back.
int failsHalfWay(TCsvList& table, const TProcDef&, const FieldMarks&, const StepEnv& env) {
    for (std::size_t r = 0; r < table.count() / 2; ++r) {
        // The record must be kept before setField changes it; afterwards the old text would be
        // gone and could not be given back.
        env.effect->keepRewritten(r, table[r]);
        table[r].setField(0, "changed");
    }
    return kErrStepPattern;
}

TEST(RunnerHistoryTest, AFailingStepLeavesNoTrace) {
    TCsvList table = largeTable(1000);
    const std::string before = TableBytes(table);
    testing::RunRecorder recorder;
    Runner runner = recordingRunner(&failsHalfWay);
    EXPECT_EQ(runner.runStep({StepOf(kProcPattern, 0, "1", "x", "y")}, 0, table, recorder),
              kErrStepPattern);
    EXPECT_EQ(TableBytes(table), before);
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
        const std::string original = TableBytes(table);
        testing::RunRecorder recorder;
        Runner runner;
        runner.setTableFolder(kDataFolder);
        StepEffect effect;
        ASSERT_EQ(runner.preview(steps, 0, table, recorder, effect), kOk);
        EXPECT_EQ(TableBytes(table), TableBytes(stepped));
        EXPECT_EQ(recorder.kept, 0) << "a trial's effect goes to its caller alone";
        EXPECT_EQ(recorder.results, std::vector<int>{kOk});
        effect.undo(table);
        EXPECT_EQ(TableBytes(table), original);
        effect.redo(table);
        EXPECT_EQ(TableBytes(table), TableBytes(stepped));
    }
}

} // namespace
} // namespace quillon
