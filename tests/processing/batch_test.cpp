// The batch engine on small files, both ways it converts: streamed (code page 932, CR LF) and
// read whole (UTF-8 here), with the messages it shows and the errors it returns.
#include "core/csv_list.h"
#include "core/messages.h"
#include "processing/batch.h"
#include "support/temp_dir.h"
#include "text/cp932_codec.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

namespace quillon {
namespace {

using quillon::testing::TempDir;

// Writes down every message as "code argument".
class RecordingReporter : public BatchReporter {
public:
    std::vector<std::string> messages;
    std::vector<BatchError> errors;

    void message(int code, const std::string& argument) override {
        messages.push_back(std::to_string(code) + " " + argument);
    }
    void fileError(const BatchError& error) override {
        errors.push_back(error);
        BatchReporter::fileError(error);
    }
};

TProcDef patternStep(std::string pattern, std::string replacement, std::string fields = "All") {
    TProcDef def;
    def.ProcKind = kProcPattern;
    def.Fields = std::move(fields);
    def.Param1 = std::move(pattern);
    def.Param2 = std::move(replacement);
    return def;
}

// The two ways a file goes through the batch.
struct Way {
    const char* name;
    TextEncoding encoding;
};

class BatchEngineTest : public ::testing::TestWithParam<Way> {
protected:
    TempDir dir;
    RecordingReporter reporter;

    BatchRequest request(ProcDefinition steps, const std::vector<std::string>& names) {
        BatchRequest batch;
        batch.steps = std::move(steps);
        for (const std::string& name : names)
            batch.files.push_back({dir.file(name), dir.file(name)});
        batch.openOption = kSeparatorComma;
        batch.fileOptions.input.encoding = GetParam().encoding;
        batch.jobs = 2;
        batch.chunkBytes = 4; // chunk ends inside every file
        return batch;
    }
};

INSTANTIATE_TEST_SUITE_P(Ways, BatchEngineTest,
                         ::testing::Values(Way{"streamed", TextEncoding::Cp932},
                                           Way{"whole", TextEncoding::Utf8}),
                         [](const auto& way) { return std::string(way.param.name); });

TEST_P(BatchEngineTest, FailingStepIsShownForEachFileWhichIsWrittenAllTheSame) {
    dir.write("a.csv", "a-1\r\na-2\r\n");
    dir.write("b.csv", "b-1,x\r\n");
    const BatchResult result = RunBatch(
        request({patternStep("-", ""), patternStep("x", "y", "3")}, {"a.csv", "b.csv"}), reporter);
    EXPECT_TRUE(result.stepFailed);
    EXPECT_FALSE(result.fileFailed);
    EXPECT_EQ(result.filesWritten, 2);
    EXPECT_EQ(result.firstFailed, dir.file("a.csv"));
    EXPECT_EQ(reporter.messages,
              (std::vector<std::string>{"-8 ", "-8 "})); // field 3 of one or two columns
    EXPECT_EQ(dir.read("a.csv"), "a1\r\na2\r\n");
    EXPECT_EQ(dir.read("b.csv"), "b1,x\r\n");
}

TEST_P(BatchEngineTest, UnreadableFileEndsTheBatchAndTheLaterFilesStayAsTheyWere) {
    dir.write("a.csv", "a-1\r\n");
    dir.write("c.csv", "c-1\r\n");
    const BatchResult result =
        RunBatch(request({patternStep("-", "")}, {"a.csv", "missing.csv", "c.csv"}), reporter);
    EXPECT_TRUE(result.fileFailed);
    EXPECT_EQ(result.filesWritten, 1);
    EXPECT_EQ(result.error.code, kErrFileOpen);
    EXPECT_EQ(result.error.errorNumber, ENOENT);
    EXPECT_EQ(result.error.path, dir.file("missing.csv"));
    EXPECT_EQ(dir.read("a.csv"), "a1\r\n");
    EXPECT_EQ(dir.read("c.csv"), "c-1\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing.csv")));
}

// A list that cannot be read would have converted every file by the steps before it.
TEST_P(BatchEngineTest, StepThatCannotBePreparedTouchesNoFile) {
    dir.write("a.csv", "a-1\r\n");
    TProcDef list;
    list.ProcKind = kProcKanjiList;
    list.Fields = "All";
    list.Param1 = dir.file("no-such-list.txt");
    const BatchResult result = RunBatch(request({patternStep("-", ""), list}, {"a.csv"}), reporter);
    EXPECT_TRUE(result.notPrepared);
    EXPECT_TRUE(result.stepFailed);
    EXPECT_EQ(result.filesWritten, 0);
    EXPECT_EQ(reporter.messages, std::vector<std::string>{"-18 "});
    EXPECT_EQ(dir.read("a.csv"), "a-1\r\n");
}

TEST_P(BatchEngineTest, CheckReplacesNothingWhenALaterFileFails) {
    dir.write("a.csv", "a-1\r\n");
    dir.write("b.csv", "b-1\r\n");
    BatchRequest batch = request({patternStep("-", "")}, {"a.csv", "b.csv"});
    batch.fileOptions.check = true;
    batch.files[1].target = dir.file("no/such/folder/b.csv");
    const BatchResult result = RunBatch(batch, reporter);
    EXPECT_TRUE(result.fileFailed);
    EXPECT_TRUE(result.error.uncreatable);
    EXPECT_EQ(result.error.errorNumber, ENOENT);
    EXPECT_EQ(reporter.messages.back(), "-29 " + dir.file("b.csv"));
    EXPECT_EQ(dir.read("a.csv"), "a-1\r\n");
    EXPECT_EQ(dir.read("b.csv"), "b-1\r\n");
}

TEST_P(BatchEngineTest, BackupKeepsTheOriginalOfEachReplacedFile) {
    for (bool check : {false, true}) {
        SCOPED_TRACE(check ? "checked" : "unchecked");
        dir.write("a.csv", "a-1\r\n");
        BatchRequest batch = request({patternStep("-", "")}, {"a.csv"});
        batch.fileOptions.check = check;
        batch.fileOptions.backupSuffix = ".bak";
        const BatchResult result = RunBatch(batch, reporter);
        EXPECT_EQ(result.filesWritten, 1);
        EXPECT_EQ(dir.read("a.csv"), "a1\r\n");
        EXPECT_EQ(dir.read("a.csv.bak"), "a-1\r\n");
    }
    EXPECT_TRUE(reporter.messages.empty());
}

// Changes the list file while the batch runs: from the second file on it says otherwise, and
// before the third it is gone.
class ListChangingReporter final : public RecordingReporter {
public:
    explicit ListChangingReporter(TempDir& dir) : m_dir(dir) {}
    void fileStarted(const std::string&) override {
        if (++m_files == 2)
            m_dir.write("values.txt", "a,Z\r\n");
        if (m_files == 3)
            std::filesystem::remove(m_dir.file("values.txt"));
    }

private:
    TempDir& m_dir;
    int m_files = 0;
};

// Every step is prepared once for the whole batch: each file, each of its blocks and each start
// of its run again (the second file has more columns than its first chunk shows) is converted by
// the list as it was before the first file, however it changes meanwhile.
TEST_P(BatchEngineTest, ListIsReadOnceBeforeTheFirstFile) {
    const std::vector<std::string> inputs = {"name\r\na\r\nb\r\na\r\n",
                                             "name\r\na\r\nb,c,a\r\na\r\n", "name\r\na\r\n"};
    TProcDef values;
    values.ProcKind = kProcValue;
    values.Fields = "All";
    values.Param1 = dir.file("values.txt");
    std::vector<std::string> outputs;
    for (const bool changing : {false, true}) {
        SCOPED_TRACE(changing ? "list changed" : "list kept");
        dir.write("values.txt", "a,A\r\n");
        std::vector<std::string> names;
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            names.push_back(std::to_string(i) + ".csv");
            dir.write(names.back(), inputs[i]);
        }
        BatchRequest batch = request({values}, names);
        batch.openOption |= kHeaderFlag;
        ListChangingReporter changer(dir);
        RecordingReporter keeper;
        const BatchResult result = RunBatch(batch, changing ? changer : keeper);
        EXPECT_EQ(result.filesWritten, 3);
        EXPECT_TRUE((changing ? changer : keeper).messages.empty());
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (changing)
                EXPECT_EQ(dir.read(names[i]), outputs[i]) << names[i];
            else
                outputs.push_back(dir.read(names[i]));
        }
    }
    EXPECT_EQ(outputs[0], "name\r\nA\r\nb\r\nA\r\n");
}

// Cancels at the first report of either kind: records read, or a step's progress.
class CancellingReporter final : public RecordingReporter, public ProgressSink {
public:
    void recordsRead(std::size_t) override { throw StepCancelled(); }
    ProgressSink& progress() override { return *this; }
    void progress(int) override {}
    bool cancelled() const override { return true; }
};

TEST_P(BatchEngineTest, CancelEndsTheBatchBeforeItsFileIsWritten) {
    std::string big;
    for (int i = 0; i < 300; ++i)
        big += "a-" + std::to_string(i) + "\r\n";
    dir.write("one.csv", big);
    dir.write("two.csv", "b-1\r\n");
    CancellingReporter cancelling;
    const BatchResult result =
        RunBatch(request({patternStep("-", "")}, {"one.csv", "two.csv"}), cancelling);
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(result.filesWritten, 0);
    EXPECT_EQ(cancelling.messages, std::vector<std::string>{"-23 "});
    EXPECT_EQ(dir.read("one.csv"), big);
    EXPECT_EQ(dir.read("two.csv"), "b-1\r\n");
}

// Counts the reports that tell the two ways apart: records read come from a streamed file,
// steps started from a file read whole.
class WayReporter final : public RecordingReporter {
public:
    int recordReports = 0;
    int stepReports = 0;
    void recordsRead(std::size_t) override { ++recordReports; }
    void stepStarted(int, int) override { ++stepReports; }
};

// Files left to detection, as the window's batch leaves them, stream when they turn out to be
// code page 932 with CR LF line ends, and are read whole otherwise.
TEST(BatchEngine, DetectedCodePage932WithCrLfStreams) {
    const struct {
        const char* bytes;
        bool streams;
        const char* converted;
    } cases[] = {
        {"a-1\r\nb-2\r\n", true, "a1\r\nb2\r\n"},
        {"a-\x82\xA0\r\n", true, "a\x82\xA0\r\n"},
        {"a-1\nb-2\n", false, "a1\nb2\n"},
        {"a-\xE3\x81\x82\r\n", false, "a\xE3\x81\x82\r\n"}, // UTF-8
    };
    for (const auto& c : cases) {
        TempDir dir;
        WayReporter reporter;
        BatchRequest batch;
        batch.files.push_back({dir.write("f.csv", c.bytes), dir.file("f.csv")});
        batch.steps = {patternStep("-", "")};
        batch.fileOptions.input = {TextEncoding::Auto, std::nullopt};
        const BatchResult result = RunBatch(batch, reporter);
        EXPECT_EQ(result.filesWritten, 1) << c.bytes;
        EXPECT_EQ(reporter.recordReports > 0, c.streams) << c.bytes;
        EXPECT_EQ(reporter.stepReports > 0, !c.streams) << c.bytes;
        EXPECT_EQ(dir.read("f.csv"), c.converted) << c.bytes;
        EXPECT_TRUE(reporter.messages.empty()) << c.bytes;
    }
}

// Removes the variant table once the batch has begun its first file.
class TableRemovingReporter final : public RecordingReporter {
public:
    explicit TableRemovingReporter(TempDir& dir) : m_dir(dir) {}
    void fileStarted(const std::string&) override {
        std::filesystem::remove(m_dir.file("Itaiji.txt"));
    }

private:
    TempDir& m_dir;
};

// The folded keys of a sort are worked out before the first file, as every step is: the sort of
// a UTF-8 file with characters code page 932 lacks, and the keys that lead each line for a
// driver, fold 澤 to 沢 for every file and every start of a run though the table has gone.
TEST(BatchEngine, FoldedSortKeysAreReadOnceBeforeTheFirstFile) {
    TProcDef sort;
    sort.ProcKind = kProcSort;
    sort.Fields = "1";
    sort.Flags = kFlagFoldKeys | kFlagUnique;
    {
        SCOPED_TRACE("sort of a file read whole");
        TempDir dir;
        dir.write("Itaiji.txt", EncodeCp932(u"澤沢") + "\r\n");
        const std::string input =
            "\xE6\xBE\xA4,1\n\xE6\xB2\xA2,2\n\xF0\xA0\xAE\xB7,3\n"; // 澤 沢 𠮷
        BatchRequest batch;
        batch.steps = {sort};
        batch.tableFolder = dir.path().string();
        batch.fileOptions.input = {TextEncoding::Utf8, Newline::Lf};
        for (const char* name : {"a.csv", "b.csv"})
            batch.files.push_back({dir.write(name, input), dir.file(name)});
        TableRemovingReporter reporter(dir);
        const BatchResult result = RunBatch(batch, reporter);
        EXPECT_TRUE(reporter.messages.empty()) << reporter.messages.front();
        EXPECT_EQ(result.filesWritten, 2);
        EXPECT_EQ(dir.read("a.csv"), "\xE6\xBE\xA4,1\n\xF0\xA0\xAE\xB7,3\n");
        EXPECT_EQ(dir.read("b.csv"), dir.read("a.csv"));
    }
    {
        SCOPED_TRACE("keys before each line");
        TempDir dir;
        dir.write("Itaiji.txt", EncodeCp932(u"澤沢") + "\r\n");
        // The wider record after the first chunk makes the run start again.
        const std::string input = EncodeCp932(u"澤,1\r\nx\r\n沢,2,3\r\n");
        BatchRequest batch;
        batch.tableFolder = dir.path().string();
        batch.openOption = kSeparatorComma;
        batch.fileOptions.input = {TextEncoding::Cp932, Newline::CrLf};
        batch.chunkBytes = 4;
        batch.keysOf = sort;
        batch.quietWithoutSteps = true;
        batch.files.push_back({dir.write("in.csv", input), dir.file("out.csv")});
        TableRemovingReporter reporter(dir);
        RunBatch(batch, reporter);
        EXPECT_TRUE(reporter.messages.empty()) << reporter.messages.front();
        const std::string out = dir.read("out.csv");
        const std::size_t second = out.find("\r\n") + 2;
        const std::size_t third = out.find("\r\n", second) + 2;
        ASSERT_NE(third, std::string::npos) << out;
        EXPECT_EQ(out.substr(0, out.find('\t')), out.substr(third, out.find('\t', third) - third))
            << out;
        EXPECT_NE(out.substr(0, out.find('\t')),
                  out.substr(second, out.find('\t', second) - second));
    }
}

// A refused save tried no write: its -7 carries no system reason, whatever errno held before.
TEST(BatchEngine, RefusedSaveNamesTheRefusalWithoutAReason) {
    TempDir dir;
    RecordingReporter reporter;
    BatchRequest batch;
    batch.files.push_back({dir.write("f.csv", "a\xFF\n"), dir.file("f.csv")});
    batch.steps = {patternStep("x", "y")};
    batch.fileOptions.input = {TextEncoding::Cp932, Newline::Lf};
    batch.fileOptions.outputEncoding = TextEncoding::Utf8;
    errno = EILSEQ;
    const BatchResult result = RunBatch(batch, reporter);
    EXPECT_TRUE(result.fileFailed);
    EXPECT_EQ(result.error.code, kErrFileWrite);
    EXPECT_EQ(result.error.errorNumber, 0);
    ASSERT_FALSE(reporter.messages.empty());
    EXPECT_EQ(reporter.messages.back(), "-7 " + dir.file("f.csv"));
    EXPECT_EQ(dir.read("f.csv"), "a\xFF\n");
}

} // namespace
} // namespace quillon
