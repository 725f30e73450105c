// What a step, an undo, a redo and a cancel do when memory runs out at any point, with every
// allocation failing from a chosen one on, as when memory is gone for good: the table is byte
// for byte what it was before, and the history can try again once memory is back. A step that
// fails puts its records back from its effect without memory, so that putting back can never be
// what runs out.
#include "core/csv_io.h"
#include "core/messages.h"
#include "processing/field_list.h"
#include "processing/history.h"
#include "processing/runner.h"
#include "processing/steps.h"
#include "support/failing_allocation.h"
#include "support/step_tables.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace quillon {
namespace {

using testing::StepOf;
using testing::TableBytes;

using testing::CountAllocations;
using testing::FailingAllocations;
using testing::StopFailingAllocations;

const std::string kDataFolder = std::string(QUILLON_SOURCE_DIR) + "/data";

TCsvList sampleTable() {
    return testing::SampleTable(kDataFolder);
}

// A table of `count` records of three fields, large enough for many progress reports.
TCsvList largeTable(std::size_t count) {
    TCsvList table;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string id = std::to_string(i);
        // Every seventh phone number has too few digits to be one.
        const std::string phone = i % 7 == 0 ? "0" + id : "090" + id.substr(0, 4) + "0000";
        table.append(Record{id, phone, "ｶﾀｶﾅ " + id});
    }
    table.setColumnCount(3);
    return table;
}

struct KindCase {
    const char* name;
    TProcDef step;
    // The phone-number library stops the program (an assertion) when an allocation of its own
    // fails, so its step meets failing allocations only once it has stopped asking it: at a
    // cancel.
    bool asksPhoneLibrary = false;
};

// Each way a step changes records: in place, rebuilt shorter, rebuilt longer and grown by
// fields, reordered, thinned out.
std::vector<KindCase> kindCases() {
    const std::string hyphens = "[-\x81\x7C\x81\x5B\x81\x5D]";
    return {
        {"width to half, in place", StepOf(kProcCode, 0, "All")},
        {"width to full, rebuilt longer", StepOf(kProcCode, 5, "All")},
        {"variant kanji", StepOf(kProcVariant, 0, "2,5,8")},
        {"kanji list", StepOf(kProcKanjiList, 0, "All", "SpKanji.txt")},
        {"hyphens removed, rebuilt shorter",
         StepOf(kProcPattern, 0, "6", hyphens, "", kFlagRepeat)},
        {"phone numbers, marked in a new field", StepOf(kProcPhone, 0, "6", "JP", "10"), true},
        {"sort with duplicates removed", StepOf(kProcSort, 0, "8,-2", {}, {}, kFlagUnique)},
        {"selection", StepOf(kProcSelect, 0, "5", "\x93\x8C\x8B\x9E", {}, kFlagKeepUnmatched)},
    };
}

// Lets allocations succeed again as soon as the step has ended, before anything that is not
// the step's own work allocates, and keeps the effect of a step that succeeded.
class Disarming final : public RunObserver {
public:
    std::vector<StepEffect> kept;
    int result = 1;

    Disarming() { kept.reserve(4); }
    ProgressSink& progress() override { return m_quiet; }
    int stepFinished(int, const TProcDef&, int stepResult, StepEffect* effect,
                     std::string&) override {
        StopFailingAllocations();
        result = stepResult;
        if (effect)
            kept.push_back(std::move(*effect));
        return 0;
    }

private:
    NullProgress m_quiet;
};

Runner recordingRunner() {
    Runner runner;
    runner.setRecordsEffects(true);
    runner.setTableFolder(kDataFolder);
    return runner;
}

// Every failure point from the first allocation to the last of a whole step, at most about
// `most` of them, evenly spread.
std::vector<long> failurePoints(long allocations, long most) {
    std::vector<long> points;
    const long stride = std::max(1L, allocations / most);
    for (long k = 0; k < allocations; k += stride)
        points.push_back(k);
    if (points.empty() || points.back() != allocations - 1)
        points.push_back(allocations - 1);
    return points;
}

TEST(RestoreWithoutMemoryTest, AStepThatRunsOutAnywherePutsTheTableBackByteForByte) {
    for (const KindCase& c : kindCases()) {
        if (c.asksPhoneLibrary)
            continue;
        SCOPED_TRACE(c.name);
        const TCsvList original = sampleTable();
        const std::string before = TableBytes(original);
        const ProcDefinition steps = {c.step};
        TCsvList expected = original;
        long allocations = 0;
        {
            Runner runner = recordingRunner();
            Disarming observer;
            CountAllocations();
            ASSERT_EQ(runner.runStep(steps, 0, expected, observer), kOk);
            allocations = StopFailingAllocations();
            ASSERT_GT(allocations, 0) << "the allocator in this program counts nothing";
            ASSERT_EQ(observer.kept.size(), 1u);
            ASSERT_FALSE(observer.kept[0].empty()) << "the case changes nothing";
        }
        const std::string after = TableBytes(expected);
        for (const long k : failurePoints(allocations, 400)) {
            TCsvList table = original;
            Runner runner = recordingRunner();
            Disarming observer;
            testing::FailAllocationsFrom(k);
            const int result = runner.runStep(steps, 0, table, observer);
            StopFailingAllocations();
            ASSERT_EQ(TableBytes(table), result == kOk ? after : before)
                << "memory ran out at allocation " << k << " of " << allocations;
            if (result == kOk)
                continue;
            // Short of memory while reading its table or list file, a step says it cannot
            // read that file.
            EXPECT_TRUE(result == kErrOutOfMemory || result == kErrVariantTable ||
                        result == kErrKanjiList)
                << FormatMessage(result) << " at allocation " << k;
            EXPECT_TRUE(observer.kept.empty());
            // With memory back, the same step runs, and its effect undoes and redoes.
            ASSERT_EQ(runner.runStep(steps, 0, table, observer), kOk);
            ASSERT_EQ(observer.kept.size(), 1u);
            observer.kept[0].undo(table);
            ASSERT_EQ(TableBytes(table), before) << "at allocation " << k;
            observer.kept[0].redo(table);
            ASSERT_EQ(TableBytes(table), after) << "at allocation " << k;
        }
    }
}

// An effect just recorded trades its records back in place: undo and redo of it, which is also
// what a cancelled or failed step's putting back is, take no memory at all.
TEST(RestoreWithoutMemoryTest, UndoAndRedoOfAnEffectInMemoryTakeNoMemory) {
    for (const KindCase& c : kindCases()) {
        SCOPED_TRACE(c.name);
        TCsvList table = sampleTable();
        const std::string before = TableBytes(table);
        Runner runner = recordingRunner();
        Disarming observer;
        ASSERT_EQ(runner.runStep({c.step}, 0, table, observer), kOk);
        const std::string after = TableBytes(table);
        TableHistory history;
        ASSERT_EQ(history.push(c.step, std::move(observer.kept[0])), 0);
        for (int round = 0; round < 2; ++round) {
            {
                FailingAllocations none(0);
                ASSERT_TRUE(history.undo(table));
            }
            EXPECT_EQ(TableBytes(table), before);
            {
                FailingAllocations none(0);
                ASSERT_TRUE(history.redo(table));
            }
            EXPECT_EQ(TableBytes(table), after);
        }
    }
}

// A step that replaces records without handing their blocks to the effect: undo must make a
// record of each kept block, which can run out.
int replacesWithLongerFields(TCsvList& table, const TProcDef&, const FieldMarks&,
                             const StepEnv& env) {
    for (std::size_t r = 0; r < table.count(); r += 2) {
        env.effect->keepRewritten(r, table[r]);
        table[r].setField(0, "a field longer than any before it");
    }
    return kOk;
}

// Runs an undo (or a redo when `forward`) with allocations failing from the first, the second,
// ... on, until it succeeds: each failure leaves the table as `unchanged` and the history where
// it was. Returns how many times it failed.
long moveUntilItSucceeds(TableHistory& history, TCsvList& table, bool forward,
                         const std::string& unchanged) {
    const std::size_t undoable = history.undoCount();
    for (long k = 0;; ++k) {
        bool moved = false;
        {
            FailingAllocations from(k);
            moved = forward ? history.redo(table) : history.undo(table);
        }
        if (moved)
            return k;
        EXPECT_EQ(history.lastError(), ENOMEM) << "at allocation " << k;
        EXPECT_EQ(history.undoCount(), undoable);
        if (TableBytes(table) != unchanged || k > 100000) {
            ADD_FAILURE() << "at allocation " << k << ": the table changed, or never succeeds";
            return k;
        }
    }
}

// The undos that do need memory: an entry read back from the journal, a selection whose list
// of records was made smaller since, records a step replaced on its own. Short of memory, each
// leaves the table as it was and can be asked again.
TEST(RestoreWithoutMemoryTest, AnUndoShortOfMemoryLeavesTheTableAndCanBeAskedAgain) {
    struct Case {
        const char* name;
        StepOperation operation;
        TProcDef step;
        bool journal;
        bool shrinkList;
    };
    const TProcDef select = StepOf(kProcSelect, 0, "5", "\x93\x8C\x8B\x9E");
    const Case cases[] = {
        {"read back from the journal", &DispatchStep, StepOf(kProcCode, 5, "All"), true, false},
        {"a selection after its list shrank", &DispatchStep, select, false, true},
        {"records replaced without their blocks", &replacesWithLongerFields,
         StepOf(kProcCode, 0, "1"), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir folder;
        TCsvList table = sampleTable();
        const std::string before = TableBytes(table);
        Runner runner(c.operation);
        runner.setRecordsEffects(true);
        runner.setTableFolder(kDataFolder);
        Disarming observer;
        ASSERT_EQ(runner.runStep({c.step}, 0, table, observer), kOk);
        const std::string after = TableBytes(table);
        TableHistory history;
        history.setJournalFolder(folder.path().string());
        if (c.journal)
            history.setLimit(0);
        ASSERT_EQ(history.push(c.step, std::move(observer.kept[0])), 0);
        EXPECT_EQ(history.journaledCount(), c.journal ? 1u : 0u);
        if (c.shrinkList)
            table.records().shrink_to_fit();
        EXPECT_GT(moveUntilItSucceeds(history, table, false, after), 0) << "undo took no memory";
        EXPECT_EQ(TableBytes(table), before);
        moveUntilItSucceeds(history, table, true, before);
        EXPECT_EQ(TableBytes(table), after);
    }
}

// Cancels at its `at`-th report, and from then on no allocation succeeds.
class CancelWithNoMemoryLeft final : public ProgressSink {
public:
    explicit CancelWithNoMemoryLeft(int at) : m_at(at) {}
    void progress(int) override {
        if (++m_reports == m_at)
            testing::FailAllocationsFrom(0);
    }
    bool cancelled() const override { return m_reports >= m_at; }
    int reports() const noexcept { return m_reports; }

private:
    int m_at;
    int m_reports = 0;
};

class CancellingObserver final : public RunObserver {
public:
    ProgressSink* sink = nullptr;
    ProgressSink& progress() override { return *sink; }
    int stepFinished(int, const TProcDef&, int, StepEffect*, std::string&) override {
        StopFailingAllocations();
        return 0;
    }
};

// A cancel seen at any report, the last one too (when a sort has its new order), with no
// memory left from that moment: the table goes back whole.
TEST(RestoreWithoutMemoryTest, ACancelWithNoMemoryLeftPutsTheTableBack) {
    const TCsvList original = largeTable(20000);
    const std::string before = TableBytes(original);
    for (const TProcDef& def :
         {StepOf(kProcCode, 7, "3"), StepOf(kProcPattern, 0, "2", "0", "-", kFlagRepeat),
          StepOf(kProcPhone, 0, "2", "JP", "5"), StepOf(kProcSort, 0, "-2,1", {}, {}, kFlagUnique),
          StepOf(kProcSelect, 0, "1", "7")}) {
        SCOPED_TRACE(int(def.ProcKind));
        int reports = 0;
        {
            TCsvList table = original;
            CancelWithNoMemoryLeft counter(1 << 30);
            CancellingObserver observer;
            observer.sink = &counter;
            Runner runner = recordingRunner();
            ASSERT_EQ(runner.runStep({def}, 0, table, observer), kOk);
            reports = counter.reports();
            ASSERT_NE(TableBytes(table), before);
        }
        for (const int at : {1, reports / 3, reports / 2, reports - 1, reports}) {
            TCsvList table = original;
            CancelWithNoMemoryLeft sink(at);
            CancellingObserver observer;
            observer.sink = &sink;
            Runner runner = recordingRunner();
            const int result = runner.runStep({def}, 0, table, observer);
            StopFailingAllocations();
            EXPECT_EQ(result, kErrCancelled) << "cancelled at report " << at;
            ASSERT_EQ(TableBytes(table), before) << "cancelled at report " << at;
        }
    }
}

} // namespace
} // namespace quillon
