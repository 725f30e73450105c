// quillon-batch: applies a definition file to data files exactly as the batch conversion does.
#include "cli/options.h"
#include "cli/progress_line.h"
#include "core/csv_io.h"
#include "core/data_paths.h"
#include "core/file_path.h"
#include "core/file_replace.h"
#include "core/line_chunks.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "core/system_error.h"
#include "core/whole_file.h"
#include "processing/batch.h"
#include "processing/candidates.h"
#include "processing/conversion_table.h"
#include "processing/def_file.h"
#include "processing/input_feed.h"
#include "processing/thread_pool.h"
#include "quillon_version.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <new>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace quillon {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitStepFailed = 1;
constexpr int kExitFileFailed = 2;
constexpr int kExitUsage = 64;

constexpr std::string_view kVersion = "quillon-batch " QUILLON_VERSION "\n";

void writeAll(std::FILE* stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

// Reports a usage problem; the caller exits with kExitUsage.
int usageError(std::string_view problem) {
    writeAll(stderr, "quillon-batch: " + std::string(problem) + "\n" + UsageText());
    return kExitUsage;
}

// The batch command's surroundings: messages as lines on standard error, and the progress line.
class CommandReporter final : public BatchReporter {
public:
    explicit CommandReporter(ProgressLine& line) : m_line(line) {}

    void message(int code, const std::string& argument) override {
        m_line.clear();
        // Arguments name files, and a name may hold what a terminal takes as a command.
        writeAll(stderr, FormatMessage(code, PrintableName(argument)) + "\n");
    }
    void notice(const std::string& text) override {
        m_line.clear();
        writeAll(stderr, "quillon-batch: " + text + "\n");
    }
    void fileStarted(const std::string& source) override { m_line.startFile(source); }
    void stepStarted(int index, int count) override { m_line.startStep(index + 1, count); }
    void recordsRead(std::size_t records) override { m_line.records(records); }
    ProgressSink& progress() override { return m_line; }

private:
    ProgressLine& m_line;
};

// Prints the first line's item count and the most fields of a record of each file.
int countColumns(const BatchRequest& request, BatchReporter& reporter) {
    PipelineOptions pipeline;
    pipeline.openOption = request.openOption;
    pipeline.jobs = request.jobs;
    pipeline.chunkBytes = request.chunkBytes;
    pipeline.part.wireIn = request.wireIn;
    for (const BatchFile& file : request.files) {
        const std::optional<std::pair<std::size_t, std::size_t>> counts =
            CountColumns(file.source, pipeline);
        if (!counts) {
            reporter.message(kErrFileOpen, file.source);
            return kExitFileFailed;
        }
        writeAll(stdout,
                 std::to_string(counts->first) + " " + std::to_string(counts->second) + "\n");
    }
    return kExitOk;
}

// The batch the options ask for, over the steps of `definition`.
BatchRequest batchRequest(const Options& options, const ProcDefinition& definition) {
    BatchRequest request;
    request.steps = definition;
    if (options.steps) {
        const std::size_t from = std::min(options.steps->first, definition.size());
        const std::size_t to = std::min(options.steps->second, definition.size());
        request.steps = ProcDefinition(definition.begin() + static_cast<std::ptrdiff_t>(from),
                                       definition.begin() + static_cast<std::ptrdiff_t>(to));
        // A part of a definition may hold no step at all: that is no mistake of the user's.
        request.quietWithoutSteps = true;
    }
    if (options.keysOf)
        request.keysOf = definition[*options.keysOf]; // named in the whole definition
    for (const std::string& file : options.files)
        request.files.push_back({file, options.output ? *options.output : file});
    request.openOption = options.openOption;
    request.fileOptions = options.fileOptions;
    request.jobs = options.jobs > 0 ? options.jobs : UsableProcessors();
    request.chunkBytes = options.chunkBytes;
    request.repeatLimit = options.repeatLimit;
    request.dataFolders = StepDataFolders(CurrentDataFolders());
    request.leastColumns = options.leastColumns;
    request.wireIn = options.wireIn;
    request.wireOut = options.wireOut;
    return request;
}

// Reads the definition; an exit status when it cannot be used (the message shown), else -1.
int readDefinition(const Options& options, BatchReporter& reporter, DefinitionRead& definition) {
    definition = ReadDefinitionFile(options.definition);
    // Whatever the definition lacks, no file is run or rewritten: a malformed line would run
    // the steps before it, or none, over every file in place.
    if (definition.error == kErrDefinitionFormat) {
        reporter.message(definition.error,
                         definition.argument + " (" + std::to_string(definition.line) + "行目)");
        return kExitStepFailed;
    }
    if (definition.error != kOk) {
        reporter.message(definition.error, definition.argument);
        return kExitFileFailed;
    }
    if (options.keysOf && (*options.keysOf >= definition.steps.size() ||
                           definition.steps[*options.keysOf].ProcKind != kProcSort))
        return usageError("--emit-sort-key must name a sort step");
    return -1;
}

// The most memory each of the two sorts of --candidates holds; beyond it, sorted runs go to
// temporary files, so that ten million records need no more than about twice this.
constexpr std::size_t kCandidateMemory = std::size_t{256} << 20;

// The records of the lines `reader` gives, a chunk of whole records at a time (a record of the
// standard reading may hold line ends: it is never cut in two), the first line left out when it
// is a header.
RecordChunks recordChunksOf(LineReader& reader, int separator, bool header) {
    return [&reader, separator, header, chunk = std::string(),
            more = std::string()](std::vector<Record>& records) mutable {
        records.clear();
        while (records.empty()) {
            if (!reader.nextLines(std::size_t{4} << 20, chunk))
                return false;
            for (bool open = EndsInsideQuotes(chunk, separator); open;) {
                if (!reader.nextLines(1, more))
                    break;
                open = EndsInsideQuotes(more, separator, true);
                chunk += more;
            }
            SplitRecordLines(chunk, separator, records);
            if (header && !records.empty())
                records.erase(records.begin());
            header = false;
        }
        return true;
    };
}

// What --candidates, --method and --threshold ask for.
CandidateOptions candidateOptionsOf(const Options& options) {
    CandidateOptions candidates;
    candidates.fields = options.candidates;
    candidates.method = options.method == "bigram"    ? CandidateMethod::Bigram
                        : options.method == "nearest" ? CandidateMethod::Nearest
                                                      : CandidateMethod::Fingerprint;
    candidates.threshold = options.threshold;
    return candidates;
}

// Says why the groups of `input` were not written: its read, the sorted runs' temporary files
// (most often a full disk) or the output.
void reportCandidateFailure(CommandReporter& reporter, const std::string& input,
                            const LineReader& reader, const CandidateRun& run,
                            const std::string& output) {
    if (reader.failed())
        reporter.message(kErrFileOpen, PathWithReasonInParentheses(input, reader.error()));
    else if (run.status != kOk && !run.output)
        reporter.message(kErrFileWrite,
                         PathWithReasonInParentheses(TemporaryFolder(), run.errorNumber));
    else
        reporter.message(kErrFileWrite, output);
}

// Writes the candidate groups of the one FILE to --output; the FILE is only read, a chunk of
// lines at a time. The variant table is found as the steps find it; without it the keys would
// miss 髙 and 高 alike, so the run stops instead.
int runCandidates(const Options& options, CommandReporter& reporter) {
    const std::string tablePath = FindDataFile(CurrentDataFolders(), kTableFileName).path;
    DoubleByteTable variants{};
    if (!LoadItaiji(tablePath, variants)) {
        reporter.message(kErrVariantTable, {});
        return kExitFileFailed;
    }
    const std::string& input = options.files.front();
    const int fd = OpenForReading(input);
    if (fd < 0) {
        reporter.message(kErrFileOpen, PathWithReasonInParentheses(input, errno));
        return kExitFileFailed;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    LineReader reader(fd, LineEnds::Input);
    const RecordChunks next =
        recordChunksOf(reader, RuleOf(options.openOption), HasHeader(options.openOption));
    const CandidateOptions candidates = candidateOptionsOf(options);
    const KeyFolding folding(&variants);
    ThreadPool pool(options.jobs > 0 ? options.jobs : UsableProcessors());
    CandidateRun run;
    auto search = [&](int out) {
        run = WriteCandidates(
            next, candidates, folding, &pool, kCandidateMemory,
            [out](std::string_view lines) { return WriteAll(out, lines.data(), lines.size()); });
        return run.status == kOk && !reader.failed();
    };
    const bool toStandardOutput = *options.output == "-";
    bool written = false;
    try {
        written = toStandardOutput ? search(STDOUT_FILENO) : ReplaceFile(*options.output, search);
    } catch (const IoError&) {
        run.output = true;
    }
    if (written)
        return kExitOk;
    reportCandidateFailure(reporter, input, reader, run,
                           toStandardOutput ? std::string("-") : *options.output);
    return kExitFileFailed;
}

int runCommand(int argc, char** argv) {
    Options options;
    const std::vector<std::string_view> arguments(argv + std::min(argc, 1), argv + argc);
    if (const std::string problem = ParseArguments(arguments, options); !problem.empty())
        return usageError(problem);
    if (options.help || options.version) {
        writeAll(stdout, options.help ? UsageText() : std::string(kVersion));
        return kExitOk;
    }
    if (options.manualSections) {
        writeAll(stdout, ManualSynopsis() + ManualOptions());
        return kExitOk;
    }

    // A definition named without a folder that the working directory lacks is looked for among
    // the user's and the program's data files, as the table and the lists its steps name are.
    options.definition = FindDataFile(CurrentDataFolders(), options.definition).path;
    ProgressLine line(stderr, options.progress || ::isatty(STDERR_FILENO) == 1);
    CommandReporter reporter(line);
    if (!options.candidates.empty())
        return runCandidates(options, reporter);
    DefinitionRead definition;
    if (const int status = readDefinition(options, reporter, definition); status >= 0)
        return status;
    if (options.describe) {
        std::string text;
        for (const TProcDef& step : definition.steps)
            text += std::to_string(step.ProcKind) + " " + std::to_string(step.Flags) + "\n";
        writeAll(stdout, text);
        return kExitOk;
    }

    // A closed standard output must end as a failed write (-7), not kill the program.
    std::signal(SIGPIPE, SIG_IGN);
    const BatchRequest request = batchRequest(options, definition.steps);
    if (options.countColumns)
        return countColumns(request, reporter);
    const BatchResult result = RunBatch(request, reporter);
    line.clear();
    if (result.fileFailed)
        return kExitFileFailed;
    return result.stepFailed ? kExitStepFailed : kExitOk;
}

} // namespace
} // namespace quillon

int main(int argc, char** argv) {
    try {
        return quillon::runCommand(argc, argv);
    } catch (const std::bad_alloc&) {
        // Files are read, run and written inside the batch, which ends a file out of memory
        // untouched; this is what is left: the arguments or the definition.
        quillon::writeAll(stderr, quillon::FormatMessage(quillon::kErrOutOfMemory) + "\n");
        return quillon::kExitFileFailed;
    }
}
