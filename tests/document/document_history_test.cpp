// The document's history beyond its memory: the shipped definition run on a table larger than
// the limit and taken back to the file as it was opened, the journal gone with the document, and
// a disk that fills up while a Run goes on.
#include "core/csv_io.h"
#include "core/messages.h"
#include "document/document.h"
#include "processing/def_file.h"
#include "processing/runner.h"
#include "support/journal_faults.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

namespace quillon {
namespace {

const std::string kDataFolder = std::string(QUILLON_SOURCE_DIR) + "/data";

// Keeps every step in the document as the window does, a Run's steps under one number.
class DocumentKeeper final : public RunObserver {
public:
    DocumentKeeper(Document& document, std::uint64_t run) : m_document(document), m_run(run) {}
    ProgressSink& progress() override { return m_quiet; }
    int stepFinished(int index, const TProcDef& def, int, StepEffect* effect,
                     std::string& argument) override {
        if (!effect)
            return 0;
        const int refused = m_document.keepStep(def, std::move(*effect), {index, m_run});
        if (refused)
            argument = m_document.historyErrorArgument();
        return refused;
    }

private:
    Document& m_document;
    std::uint64_t m_run;
    NullProgress m_quiet;
};

// The sample's people a hundred times over, each copy with numbers of its own, written as the
// program writes: what the document saves of it unchanged is the file byte for byte.
std::string writeLargeTable(const testing::TempDir& folder) {
    TCsvList sample;
    EXPECT_EQ(ReadTableFile(kDataFolder + "/sample.csv", kHeaderFlag, sample), ReadStatus::Ok);
    TCsvList table;
    table.setColumnCount(sample.columnCount());
    table.setColumnNames(sample.columnNames());
    for (int copy = 0; copy < 100; ++copy)
        for (const Record& record : sample.records()) {
            Record numbered = record;
            numbered.setField(0, std::to_string(copy) + std::string(record.field(0)));
            table.append(std::move(numbered));
        }
    return folder.write("people.csv", SaveToBuffer(table, kHeaderFlag));
}

struct Opened {
    testing::TempDir files;   // the table and the saved copies
    testing::TempDir journal; // the journal's folder
    std::string path;
    std::string bytes;
    Document document;
    ProcDefinition steps;
    Runner runner;

    explicit Opened(std::size_t limit) {
        path = writeLargeTable(files);
        bytes = testing::ReadBytes(path);
        document.setOpenOption(kHeaderFlag);
        document.setJournalFolder(journal.path().string());
        document.setHistoryLimit(limit);
        EXPECT_TRUE(document.read(path));
        document.setOpen(true);
        const DefinitionRead definition = ReadDefinitionFile(kDataFolder + "/Default.def");
        EXPECT_EQ(definition.error, 0);
        steps = definition.steps;
        runner.setRecordsEffects(true);
        runner.setTableFolder(kDataFolder);
    }
    int run() {
        DocumentKeeper keeper(document, document.newRun());
        return runner.run(steps, *document.table(), keeper);
    }
    std::string saved(const std::string& name) {
        const std::string copy = files.file(name);
        EXPECT_TRUE(document.save(copy, Lacking::Refuse).ok());
        return testing::ReadBytes(copy);
    }
};

TEST(DocumentHistoryTest, TheShippedRunOverTheLimitIsTakenBackToTheFileAsOpened) {
    Opened opened(std::size_t{256} << 10);
    ASSERT_EQ(opened.steps.size(), 24u);
    ASSERT_EQ(opened.run(), kOk);
    const std::string afterRun = opened.saved("run.csv");
    ASSERT_NE(afterRun, opened.bytes);
    const TableHistory& history = opened.document.history();
    EXPECT_EQ(history.undoCount(), 24u); // not one step dropped
    EXPECT_EQ(history.undoRunCount(), 24u);
    EXPECT_GT(history.journaledCount(), 0u);
    EXPECT_LE(history.memoryBytes(), history.limit());

    ASSERT_TRUE(opened.document.undoRun());
    EXPECT_EQ(opened.saved("undone.csv"), opened.bytes);
    EXPECT_FALSE(opened.document.modified());
    EXPECT_EQ(history.redoRunCount(), 24u);
    ASSERT_TRUE(opened.document.redoRun());
    EXPECT_EQ(opened.saved("redone.csv"), afterRun);
    EXPECT_TRUE(opened.document.modified());
    // Back to what was opened, from wherever the records stand.
    ASSERT_TRUE(opened.document.undo());
    ASSERT_TRUE(opened.document.canRevert());
    ASSERT_TRUE(opened.document.revert());
    EXPECT_EQ(opened.saved("reverted.csv"), opened.bytes);
    EXPECT_FALSE(opened.document.canRevert());
    EXPECT_GT(history.journalBytes(), 0u);
    EXPECT_EQ(testing::FilesHeldIn(opened.journal.path()), 2u); // the undo and the redo journal

    // The journal goes with the document, and never had a name in its folder.
    EXPECT_TRUE(std::filesystem::is_empty(opened.journal.path()));
    opened.document.setOpen(false);
    EXPECT_EQ(history.journalBytes(), 0u);
    EXPECT_EQ(testing::FilesHeldIn(opened.journal.path()), 0u);
}

// A disk that fills up part-way through the Run stops it at the step whose history could not be
// written: that step left no trace, every step before it can be undone, and the message names
// the folder and the reason.
TEST(DocumentHistoryTest, AFullDiskStopsTheRunAtTheStepItCannotKeep) {
    Opened opened(std::size_t{256} << 10);
    long room = 4 << 20;
    opened.document.setJournalWrite(testing::DiskWithRoom(room));
    EXPECT_EQ(opened.run(), kErrHistoryWrite);
    EXPECT_EQ(opened.document.historyError(), kErrHistoryWrite);
    EXPECT_NE(opened.document.historyErrorArgument().find(opened.journal.path().string()),
              std::string::npos);
    const std::size_t kept = opened.document.history().undoCount();
    ASSERT_GT(kept, 0u);
    ASSERT_LT(kept, 24u);
    const std::string stopped = opened.saved("stopped.csv");

    // The same steps with no history at all give the same records.
    TCsvList plain;
    ASSERT_EQ(ReadTableFile(opened.path, kHeaderFlag, plain), ReadStatus::Ok);
    Runner runner;
    runner.setTableFolder(kDataFolder);
    class Quiet final : public RunObserver {
    public:
        NullProgress sink;
        ProgressSink& progress() override { return sink; }
    } observer;
    ASSERT_EQ(runner.run(ProcDefinition(opened.steps.begin(),
                                        opened.steps.begin() + static_cast<long>(kept)),
                         plain, observer),
              kOk);
    EXPECT_EQ(SaveToBuffer(plain, kHeaderFlag), stopped);

    ASSERT_TRUE(opened.document.undoRun());
    EXPECT_EQ(opened.saved("undone.csv"), opened.bytes);
}

} // namespace
} // namespace quillon
