// What the window's Run asks of the history at the end of each step: the journal written on a
// thread of its own (the room for the next step made while it runs, and a write that fails
// there refusing only the step that needs its room), and the most fields a record has worked
// out from the step's effect.
#include "core/csv_io.h"
#include "core/messages.h"
#include "processing/field_list.h"
#include "processing/history.h"
#include "processing/runner.h"
#include "support/table_builder.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <future>
#include <optional>
#include <string>
#include <vector>

namespace quillon {
namespace {

const std::string kDataFolder = std::string(QUILLON_SOURCE_DIR) + "/data";

TProcDef codeStep(int choice) {
    TProcDef def;
    def.ProcKind = kProcCode;
    def.CnvKind = static_cast<std::uint8_t>(choice);
    def.Fields = "All";
    return def;
}

// Runs the character-type conversion `choice` over every field of `table`, recording `effect`.
void runCode(TCsvList& table, int choice, StepEffect& effect) {
    FieldMarks marks;
    ASSERT_EQ(ParseFieldList("All", table.columnCount(), marks), kOk);
    NullProgress quiet;
    StepEnv env;
    env.progress = &quiet;
    env.effect = &effect;
    ASSERT_EQ(DispatchStep(table, codeStep(choice), marks, env), kOk);
    ASSERT_FALSE(effect.empty());
}

// A journal's writes held until the test lets them go; declared after the history, so that it
// lets them go before the history waits for its writer.
struct HeldDisk {
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    bool released = false;
    void release() {
        if (!released)
            gate.set_value();
        released = true;
    }
    ~HeldDisk() { release(); }
    JournalWrite write() {
        return [open = opened](int fd, const void* data, std::size_t size, std::uint64_t at) {
            open.wait();
            return static_cast<long>(::pwrite(fd, data, size, static_cast<off_t>(at)));
        };
    }
};

// Two steps pushed into a history with room for two and a half: the second push starts writing
// the first to the journal and returns before the write is done.
struct TwoSteps {
    testing::TempDir folder;
    TCsvList table;
    testing::Rows original;
    testing::Rows afterSecond;
    TableHistory history;
    std::size_t firstBytes = 0;
    std::size_t secondBytes = 0;

    void push(const JournalWrite& write) {
        ASSERT_EQ(ReadTableFile(kDataFolder + "/sample.csv", kHeaderFlag, table), ReadStatus::Ok);
        original = testing::RowsOf(table);
        history.setJournalFolder(folder.path().string());
        history.setJournalWrite(write);
        StepEffect first;
        runCode(table, 0, first);
        StepEffect second;
        runCode(table, 5, second);
        afterSecond = testing::RowsOf(table);
        firstBytes = first.memoryBytes();
        secondBytes = second.memoryBytes();
        history.setLimit(firstBytes + secondBytes + std::min(firstBytes, secondBytes) / 2);
        ASSERT_EQ(history.push(codeStep(0), std::move(first)), 0);
        ASSERT_EQ(history.push(codeStep(5), std::move(second)), 0);
    }
};

TEST(HistoryWriterTest, TheRoomForTheNextStepIsWrittenWhileItRuns) {
    TwoSteps steps;
    HeldDisk disk;
    steps.push(disk.write());
    // The push returned with its write held: a third step that needs the room would wait, one
    // that fits beside both would not.
    EXPECT_EQ(steps.history.undoCount(), 2u);
    EXPECT_TRUE(steps.history.pushWouldWait(steps.firstBytes));
    EXPECT_FALSE(steps.history.pushWouldWait(0));
    disk.release();
    EXPECT_EQ(steps.history.journaledCount(), 1u); // the first; the newest stays in memory
    EXPECT_GT(steps.history.journalBytes(), 0u);
    EXPECT_FALSE(steps.history.pushWouldWait(steps.firstBytes));
    ASSERT_TRUE(steps.history.undo(steps.table));
    ASSERT_TRUE(steps.history.undo(steps.table)); // read back from the journal
    EXPECT_EQ(testing::RowsOf(steps.table), steps.original);
    ASSERT_TRUE(steps.history.redo(steps.table));
    ASSERT_TRUE(steps.history.redo(steps.table));
    EXPECT_EQ(testing::RowsOf(steps.table), steps.afterSecond);
}

// A disk that takes nothing: the write begun after the second push fails on its own thread and
// leaves the first step whole in memory; the third step, which needs that room, is refused with
// the reason, and both earlier steps still come back.
TEST(HistoryWriterTest, AWriteAheadThatFailsRefusesOnlyTheStepThatNeedsItsRoom) {
    TwoSteps steps;
    steps.push([](int, const void*, std::size_t, std::uint64_t) {
        errno = ENOSPC;
        return -1L;
    });
    StepEffect third;
    runCode(steps.table, 0, third);
    steps.history.makeRoom(third.memoryBytes()); // a second try fails as the first did
    EXPECT_EQ(steps.history.push(codeStep(0), std::move(third)), ENOSPC);
    EXPECT_FALSE(third.empty()); // still the caller's
    third.undo(steps.table);
    EXPECT_EQ(testing::RowsOf(steps.table), steps.afterSecond);
    EXPECT_EQ(steps.history.undoCount(), 2u);
    EXPECT_EQ(steps.history.journaledCount(), 0u);
    EXPECT_EQ(steps.history.journalBytes(), 0u);
    ASSERT_TRUE(steps.history.undo(steps.table));
    ASSERT_TRUE(steps.history.undo(steps.table));
    EXPECT_EQ(testing::RowsOf(steps.table), steps.original);
}

// Records of 3, 5 and 2 fields, one of them rewritten to `fields` fields or removed.
TEST(LargestFieldCountAfterTest, IsWorkedOutFromTheChangedRecordsUnlessItMayHaveFallen) {
    struct Case {
        const char* name;
        std::size_t record;
        int fields; // -1: removed
        std::optional<std::size_t> expected;
    };
    const Case cases[] = {
        {"a record grows past the most", 0, 6, 6},
        {"a record grows to fewer than the most", 2, 4, 5},
        {"a shorter record shrinks", 2, 1, 5},
        {"the longest record keeps its count", 1, 5, 5},
        {"the longest record shrinks", 1, 4, std::nullopt},
        {"a shorter record is removed", 0, -1, 5},
        {"the longest record is removed", 1, -1, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TCsvList table;
        table.append(Record{"a", "b", "c"});
        table.append(Record{"a", "b", "c", "d", "e"});
        table.append(Record{"a", "b"});
        StepEffect effect;
        if (c.fields < 0) {
            std::vector<RemovedRecord> removed;
            removed.push_back({c.record, std::move(table.records()[c.record])});
            table.records().erase(table.records().begin() + static_cast<long>(c.record));
            effect.keepReorder({}, std::move(removed));
        } else {
            effect.keepRewritten(c.record, table[c.record]);
            const std::vector<std::string> fields(static_cast<std::size_t>(c.fields), "x");
            table[c.record] = Record(std::vector<std::string_view>(fields.begin(), fields.end()));
        }
        EXPECT_EQ(LargestFieldCountAfter(effect, table, 5), c.expected);
    }
}

} // namespace
} // namespace quillon
