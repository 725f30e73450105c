// The streamed conversion against the whole-table path, on generated records and small tables,
// for every step kind, with 1, 2 and 8 threads and chunk sizes that put boundaries everywhere.
#include "core/csv_io.h"
#include "core/messages.h"
#include "processing/def_file.h"
#include "processing/field_list.h"
#include "processing/pipeline.h"
#include "processing/runner.h"
#include "processing/sort_key.h"
#include "record_generator.h"
#include "support/table_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <stdexcept>
#include <sys/mman.h>
#include <tuple>
#include <unistd.h>

namespace quillon {
namespace {

const std::string kDataDir = QUILLON_SOURCE_DIR "/data";

// Input from a buffer, read again from its start for every start; output into a string.
class MemoryEnds final : public StreamEnds {
public:
    explicit MemoryEnds(const std::string& input) : m_input(input) {}
    int openInput() override {
        const int fd = ::memfd_create("input", 0);
        if (::write(fd, m_input.data(), m_input.size()) != static_cast<ssize_t>(m_input.size()))
            ADD_FAILURE() << "memfd write";
        ::lseek(fd, 0, SEEK_SET);
        ++opened;
        return fd;
    }
    void closeInput(int fd) override { ::close(fd); }
    bool write(std::string_view bytes) override {
        output.append(bytes);
        return true;
    }
    bool restart() override {
        output.clear();
        return true;
    }

    std::string output;
    int opened = 0;

private:
    const std::string& m_input;
};

// The whole-table path: the batch's read, each step as the runner runs it, the write.
struct WholeResult {
    std::string output;
    int code = kOk;
    std::string argument;
};
WholeResult wholeTable(const std::string& input, const ProcDefinition& steps, int openOption,
                       const StepEnv& env) {
    TCsvList table;
    EXPECT_TRUE(ReadBuffer(input, openOption, table));
    WholeResult result;
    StepEnv stepEnv = env;
    stepEnv.errorArgument = &result.argument;
    for (const TProcDef& def : steps) {
        FieldMarks marks;
        int code = ParseFieldList(def.Fields, table.columnCount(), marks);
        if (code == kOk)
            code = DispatchStep(table, def, marks, stepEnv);
        if (code != kOk) {
            result.code = code;
            break;
        }
    }
    if (steps.empty())
        result.code = kErrNoSteps;
    result.output = SaveToBuffer(table, openOption);
    return result;
}

ProcDefinition definitionOf(const std::string& lines) {
    DefinitionRead read = ParseDefinition(lines, "test.def");
    EXPECT_EQ(read.error, kOk) << lines;
    return read.steps;
}

std::string generated(std::size_t records, bool header) {
    RecordGenerator generator(7);
    std::string out;
    if (header)
        out = generator.headerLine() + "\r\n";
    for (std::size_t i = 0; i < records; ++i)
        generator.appendLine(out);
    return out;
}

// Generated records with their commas turned into TABs.
std::string tabbed(std::size_t records) {
    std::string out = generated(records, false);
    std::replace(out.begin(), out.end(), ',', '\t');
    return out;
}

struct DefinitionCase {
    const char* name;
    std::string lines; // the definition file's lines
};

// One of each kind and choice, and mixtures; code page 932 bytes spelled out.
const DefinitionCase kDefinitions[] = {
    {"none", ""},
    {"width letters", "1,0,0,All,,,\r\n"},
    {"symbols to half width", "1,1,0,All,,,\r\n"},
    {"katakana half width", "1,2,0,2 3,,,\r\n"},
    {"lower case", "1,3,0,All,,,\r\n"},
    {"hiragana", "1,4,0,3,,,\r\n"},
    {"symbols to full width", "1,6,0,All,,,\r\n"},
    {"upper case", "1,8,0,7,,,\r\n"},
    {"variant kanji", "2,0,0,All,,,\r\n"},
    {"kanji list", "3,0,0,All,SpKanji.txt,,\r\n"},
    {"pattern repeated", "4,0,2,6,-|\x81\x7c,,\r\n"},
    {"pattern with groups", "4,0,0,2,(\\S+)\\s+(\\S+),$2 $1,\r\n"},
    // A group under an alternative read by the replacement: the records must go in order.
    {"pattern reading a stale group", "4,0,0,All,(\x93\x63)\x92\x86|\x8d\xb2,[$1],\r\n"},
    {"sort unique", "5,0,16,\"2,-4\",,,\r\n"},
    {"sort all", "5,0,0,All,,,\r\n"},
    {"select", "6,0,0,2,\x93\x63,,\r\n"},
    {"select and unmatched", "6,0,12,\"2,5\",\x93\x8c|\x8d\xb2,,\r\n"},
    {"typical four", "1,0,0,All,,,\r\n4,0,2,6,-|\x81\x7c,,\r\n5,0,16,\"2,4\",,,\r\n"
                     "6,0,0,2,\x93\x63,,\r\n"},
    {"after the sort", "5,0,16,4,,,\r\n4,0,0,2,(\x93\x63)\x92\x86|\x8d\xb2,<$1>,\r\n"
                       "6,0,4,2,^<,,\r\n5,0,0,-1,,,\r\n1,4,0,3,,,\r\n"},
    {"bad pattern stops", "1,0,0,All,,,\r\n4,0,0,2,(a,,\r\n1,3,0,All,,,\r\n"},
    {"field beyond the columns", "1,3,0,All,,,\r\n1,0,0,12,,,\r\n1,8,0,All,,,\r\n"},
    {"sort beyond the columns", "1,3,0,All,,,\r\n5,0,0,12,,,\r\n1,8,0,All,,,\r\n"},
    {"bad field list", "1,3,0,All,,,\r\n1,0,0,x,,,\r\n"},
    // Runs out of search steps on a long field of one record: the steps before it alone run.
    {"search budget", "1,8,0,1,,,\r\n4,0,0,2,(a|aa)*c,x,\r\n1,3,0,All,,,\r\n"},
    {"phone national, marked", "8,0,0,6,,8,\r\n"},
    {"phone international, every field", "1,0,0,All,,,\r\n8,3,0,All,JP,,\r\n"},
    {"phone in an unknown region stops", "1,0,0,All,,,\r\n8,0,0,6,XX,,\r\n1,3,0,All,,,\r\n"},
    {"sort folded unique", "5,0,48,\"2,-4\",,,\r\n"},
    {"sort in reading order", "5,0,64,\"3,2\",,,\r\n"},
    {"sort folded in reading order", "5,0,112,All,,,\r\n"},
};

struct InputCase {
    const char* name;
    std::string bytes;
    int openOption;
};

const std::vector<InputCase>& inputs() {
    static const std::vector<InputCase> cases = [] {
        std::vector<InputCase> made;
        made.push_back({"generated", generated(1500, false), kSeparatorComma});
        made.push_back(
            {"generated_with_header", generated(600, true), kSeparatorComma | kHeaderFlag});
        // A later record with more fields than every one before it: the whole file's column
        // count is only known at its end.
        std::string ragged = generated(400, true);
        ragged += "x,y,z,1,2,3,4,5,6,7,8,9,10\r\n";
        ragged += generated(5, false);
        made.push_back({"ragged_with_header", ragged, kSeparatorComma | kHeaderFlag});
        made.push_back({"ragged", ragged, kSeparatorComma});
        std::string longField = generated(300, false);
        longField += "late," + std::string(3000, 'a') + "\r\n" + generated(20, false);
        made.push_back({"a_field_that_runs_out_of_steps", longField, kSeparatorComma});
        made.push_back({"tab", "a\tb\r\nc\t\xb1\xb2\t\x83\x41\r\n\r\nlast", kSeparatorTab});
        // Lines the writer writes back otherwise (blanks around commas, quotes it does not
        // need, a comma at the end, a lone LF, an empty line) between runs of lines it writes
        // back as read, and a last line without its line end.
        std::string uneven;
        const char* odd[] = {" a , b\r\n", "\"plain\",x\r\n",    "c,d,\r\n", "e,f\n",
                             "\r\n",       "\"q \"\"\",\xb1\r\n"};
        for (std::size_t i = 0; i < 60; ++i)
            uneven += generated(1 + i % 4, false) + odd[i % std::size(odd)];
        uneven += "\x93\x63,last";
        made.push_back({"uneven_lines", uneven, kSeparatorComma});
        made.push_back({"empty", "", kSeparatorComma | kHeaderFlag});
        // Headers whose names hold blanks, commas and quotes, which only the comma rules split.
        made.push_back({"tab_with_header",
                        "id,no\t\x8e\x81\x96\xbc \xb6\xc5\t\"tel\" x\r\n" + tabbed(300),
                        kSeparatorTab | kHeaderFlag});
        made.push_back({"line_with_header", "id, no \"name\"\r\n" + generated(200, false),
                        kSeparatorLine | kHeaderFlag});
        // Lines longer than a read and than the reader's short-line limit, as one field and as
        // thousands of empty ones on the first line.
        made.push_back({"wide_first_line", std::string(70000, ',') + "\r\n" + generated(40, false),
                        kSeparatorComma});
        made.push_back(
            {"long_line",
             generated(40, false) + std::string(70000, '\x82') + "\r\n" + generated(40, false),
             kSeparatorComma});
        // Records of the standard reading that go on over line ends inside quotes, so that
        // chunk boundaries fall inside them; blanks are data, and the header spans two lines.
        std::string standard = "\"\xbc\xd2\xb2\r\n\xb6\xc5\",b,c,d,e,f\r\n";
        for (int i = 0; i < 120; ++i)
            standard += std::to_string(i) +
                        ",\"\xd3\xd8 \xb5\xb3\r\n\xb6\xde\xb2\", x y ,\"a,\"\"b\"" +
                        (i % 3 ? ",\"\r\n\r\n\"\r\n" : "\r\n");
        standard += "last,\"open\r\nquote";
        made.push_back({"standard_csv", standard, kSeparatorComma | kStandardCsvFlag});
        made.push_back({"standard_csv_with_header", standard,
                        kSeparatorComma | kStandardCsvFlag | kHeaderFlag});
        return made;
    }();
    return cases;
}

// Chunks of one byte put a boundary after every byte, but take minutes under the sanitizers,
// where chunks of 7 bytes still cut every line somewhere.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kChunkSizes[] = {7, 300, 1u << 20};
#else
constexpr std::size_t kChunkSizes[] = {1, 7, 300, 1u << 20};
#endif

// One input through one definition, with 1, 2 and 8 threads and every chunk size.
class PipelineEquivalence : public ::testing::TestWithParam<std::tuple<std::size_t, std::size_t>> {
};

TEST_P(PipelineEquivalence, GivesTheWholeTablePathsBytes) {
    const InputCase& input = inputs()[std::get<0>(GetParam())];
    const DefinitionCase& definition = kDefinitions[std::get<1>(GetParam())];
    StepEnv env;
    env.tableFolder = kDataDir;
    const ProcDefinition steps = definitionOf(definition.lines);
    const WholeResult expected = wholeTable(input.bytes, steps, input.openOption, env);
    for (int jobs : {1, 2, 8}) {
        for (std::size_t chunk : kChunkSizes) {
            SCOPED_TRACE("jobs " + std::to_string(jobs) + " / chunk " + std::to_string(chunk));
            PipelineOptions options;
            options.openOption = input.openOption;
            options.jobs = jobs;
            options.chunkBytes = chunk;
            options.env = env;
            MemoryEnds ends(input.bytes);
            const PipelineResult result = RunPipeline(steps, ends, options);
            EXPECT_EQ(result.read, ReadStatus::Ok);
            EXPECT_TRUE(result.written);
            EXPECT_EQ(result.code, expected.code);
            EXPECT_EQ(result.argument, expected.argument);
            ASSERT_EQ(ends.output.size(), expected.output.size());
            ASSERT_TRUE(ends.output == expected.output);
        }
    }
}

std::string caseName(const ::testing::TestParamInfo<std::tuple<std::size_t, std::size_t>>& info) {
    std::string name = std::string(inputs()[std::get<0>(info.param)].name) + "__" +
                       kDefinitions[std::get<1>(info.param)].name;
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(EveryInputAndDefinition, PipelineEquivalence,
                         ::testing::Combine(::testing::Range(std::size_t{0}, inputs().size()),
                                            ::testing::Range(std::size_t{0},
                                                             std::size(kDefinitions))),
                         caseName);

// The old end-of-file mark at the very end loses nothing and is not reported; bytes after it
// are.
TEST(Pipeline, ReportsAnEofByteOnlyWhenBytesFollowIt) {
    const struct {
        std::string input;
        bool stopped;
    } cases[] = {{"a\r\nb\r\n\x1A", false}, {"a\r\nb\x1A", false}, {"a\r\nb\r\n\x1A\r\n", true}};
    for (const auto& c : cases) {
        PipelineOptions options;
        options.chunkBytes = 2;
        MemoryEnds ends(c.input);
        const PipelineResult result = RunPipeline(definitionOf("1,0,0,All,,,\r\n"), ends, options);
        EXPECT_EQ(result.stoppedAtEofByte, c.stopped) << ::testing::PrintToString(c.input);
        EXPECT_EQ(ends.output, "a\r\nb\r\n") << ::testing::PrintToString(c.input);
    }
}

// An output that fails at its `failAt`-th write, by saying so or by throwing.
class FailingEnds final : public StreamEnds {
public:
    FailingEnds(const std::string& input, int failAt, bool throws)
        : m_input(input), m_failAt(failAt), m_throws(throws) {}
    int openInput() override { return m_memory.openInput(); }
    void closeInput(int fd) override { m_memory.closeInput(fd); }
    bool write(std::string_view bytes) override {
        if (++writes < m_failAt)
            return m_memory.write(bytes);
        if (m_throws)
            throw std::runtime_error("output gone");
        return false;
    }
    bool restart() override { return m_memory.restart(); }
    const std::string& output() const { return m_memory.output; }

    int writes = 0;

private:
    const std::string& m_input;
    MemoryEnds m_memory{m_input};
    int m_failAt;
    bool m_throws;
};

// Blocks are written in order on a thread of their own, with one worker as with several: a
// write that fails ends the run as failed, with nothing written after it, and one that throws
// reaches the caller; on the way with no step (the lines copied) and with one (records made).
TEST(Pipeline, FailingWriteEndsTheRunWithNothingAfterIt) {
    const std::string input = generated(3000, false);
    for (const char* lines : {"", "1,0,0,All,,,\r\n"}) {
        for (const int failAt : {1, 2, 7}) {
            for (const bool throws : {false, true}) {
                for (const int jobs : {1, 4}) {
                    SCOPED_TRACE(std::string(lines) + " at " + std::to_string(failAt) +
                                 (throws ? " throwing" : "") + " jobs " + std::to_string(jobs));
                    PipelineOptions options;
                    options.jobs = jobs;
                    options.chunkBytes = 4096;
                    FailingEnds ends(input, failAt, throws);
                    if (throws) {
                        EXPECT_THROW(RunPipeline(definitionOf(lines), ends, options),
                                     std::runtime_error);
                    } else {
                        EXPECT_FALSE(RunPipeline(definitionOf(lines), ends, options).written);
                    }
                    EXPECT_EQ(ends.writes, failAt);
                    MemoryEnds whole(input);
                    RunPipeline(definitionOf(lines), whole, options);
                    EXPECT_TRUE(whole.output.starts_with(ends.output()));
                    EXPECT_LT(ends.output().size(), whole.output.size());
                }
            }
        }
    }
}

// Files whose column count the first chunk already shows are read once, however many steps.
TEST(Pipeline, ReadsTheInputOnceUnlessTheColumnCountChangesItsMind) {
    const std::string input = generated(200, true);
    PipelineOptions options;
    options.openOption = kSeparatorComma | kHeaderFlag;
    options.chunkBytes = 100;
    options.jobs = 2;
    options.env.tableFolder = kDataDir;
    MemoryEnds ends(input);
    RunPipeline(definitionOf(kDefinitions[17].lines), ends, options);
    EXPECT_EQ(ends.opened, 1);

    std::string ragged = input + "a,b,c,d,e,f,g,h,i,j\r\n";
    MemoryEnds again(ragged);
    RunPipeline(definitionOf("1,0,0,All,,,\r\n"), again, options);
    EXPECT_EQ(again.opened, 2);
}

// The folded sort over a table large enough for the workers to share it: the whole-table path on
// one thread, the pipeline on 8, and the order of the keys --emit-sort-key writes all agree.
TEST(Pipeline, FoldedSortIsTheSameOnOneThreadOnEightAndByTheEmittedKeys) {
    const std::string input = generated(70000, false);
    StepEnv env;
    env.tableFolder = kDataDir;
    for (const char* lines : {"5,0,48,\"2,-3\",,,\r\n", "5,0,112,\"2,4\",,,\r\n"}) {
        SCOPED_TRACE(lines);
        const ProcDefinition steps = definitionOf(lines);
        const WholeResult expected = wholeTable(input, steps, kSeparatorComma, env);
        ASSERT_EQ(expected.code, kOk);
        PipelineOptions options;
        options.openOption = kSeparatorComma;
        options.jobs = 8;
        options.env = env;
        MemoryEnds ends(input);
        RunPipeline(steps, ends, options);
        ASSERT_TRUE(ends.output == expected.output);

        // The keys of the input's lines, sorted stably, the first of each equal key kept.
        options.jobs = 2;
        PreparedSortKeys keys;
        ASSERT_EQ(PrepareSortKeys(steps[0], env, keys), kOk);
        options.part.keysOf = &keys;
        MemoryEnds keyed(input);
        RunPipeline(definitionOf(""), keyed, options);
        std::vector<std::pair<std::string, std::string>> lines2;
        for (std::size_t at = 0; at < keyed.output.size();) {
            const std::size_t end = keyed.output.find("\r\n", at);
            const std::size_t tab = keyed.output.find('\t', at);
            lines2.emplace_back(keyed.output.substr(at, tab - at),
                                keyed.output.substr(tab + 1, end + 2 - tab - 1));
            at = end + 2;
        }
        std::stable_sort(lines2.begin(), lines2.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::string byKeys;
        for (std::size_t i = 0; i < lines2.size(); ++i)
            if (i == 0 || lines2[i].first != lines2[i - 1].first)
                byKeys += lines2[i].second;
        EXPECT_LT(byKeys.size(), input.size()); // the folding found duplicates
        ASSERT_TRUE(byKeys == expected.output);
    }
}

} // namespace
} // namespace quillon
