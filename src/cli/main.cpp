// quillon-batch: applies a definition file to data files exactly as the batch conversion does.
#include "cli/batch_options.h"
#include "core/csv_io.h"
#include "core/csv_list.h"
#include "core/data_paths.h"
#include "core/file_path.h"
#include "core/int_parse.h"
#include "core/messages.h"
#include "core/system_error.h"
#include "processing/batch.h"
#include "processing/def_file.h"
#include "processing/thread_pool.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <new>
#include <optional>
#include <stdexcept>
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

constexpr std::string_view kUsage =
    "usage: quillon-batch --def DEFINITION [--sep comma|tab|line] [--header] [--repeat N]\n"
    "                     [--encoding auto|cp932|utf-8|utf-8-bom] [--newline auto|crlf|lf]\n"
    "                     [--output-encoding cp932|utf-8|utf-8-bom] [--replace-lacking]\n"
    "                     [--check] [--backup SUFFIX] [--jobs N] [--output OUT] FILE...\n"
    "       quillon-batch --help | --version\n"
    "\n"
    "Runs every step of DEFINITION over each FILE and writes the result back in place, or to\n"
    "OUT when --output is given (exactly one FILE then). FILE - is standard input, OUT - is\n"
    "standard output.\n"
    "\n"
    "  --def DEFINITION   the definition file (.def)\n"
    "  --sep SEPARATOR    comma (the default), tab, or line (one field per line)\n"
    "  --header           the first line names the columns\n"
    "  --repeat N         most passes of a repeated pattern replacement (default 256)\n"
    "  --encoding ENC     how FILE is encoded: cp932 (the default), utf-8, utf-8-bom, or auto\n"
    "                     (UTF-8 when valid UTF-8 with bytes above 0x7F or a byte order mark)\n"
    "  --newline NL       crlf (the default: a line ends at CR, written as CR LF), lf, or auto\n"
    "                     (each file is written back with the line ends it came with)\n"
    "  --output-encoding ENC\n"
    "                     write cp932, utf-8 or utf-8-bom instead of the input's encoding\n"
    "  --replace-lacking  write characters the output encoding lacks as \"〓\" instead of\n"
    "                     refusing the file\n"
    "  --check            read, convert and write every FILE beside it first; replace the\n"
    "                     files only when all succeeded, else none\n"
    "  --backup SUFFIX    keep the original of each replaced file as FILE plus SUFFIX\n"
    "  --jobs N           threads that convert (default: the processors this process may use;\n"
    "                     1 converts on one thread, in the order of the records)\n"
    "  --output OUT       write the result to OUT instead of FILE\n"
    "  --help             show this text\n"
    "  --version          show the program's version\n"
    "\n"
    "For a driver that splits one file among several runs (contrib/dask; code page 932 files\n"
    "with CR LF line ends, without --check):\n"
    "  --describe         print each step's kind and flags, one line each, and end\n"
    "  --count-columns    print the first line's item count and the most fields of a record\n"
    "  --columns N        the whole file's column count, for a run over a part of it\n"
    "  --steps A:B        run only the steps A to B - 1 (counted from 0)\n"
    "  --emit-sort-key S  write before each line the hexadecimal sort key of step S and a TAB\n"
    "  --wire-in, --wire-out  records as wire lines: every field \"=\" and hexadecimal bytes\n"
    "\n"
    "Exit status: 0 success, 1 a step failed (files are still written, unless --check) or the\n"
    "definition is malformed (no file is touched), 2 a file could not be read or written or\n"
    "memory ran out (that file is left as it was), 64 usage error.\n";

constexpr std::string_view kVersion = "quillon-batch " QUILLON_VERSION "\n";

struct Options {
    std::string definition;
    int openOption = kSeparatorComma;
    int repeatLimit = 256;
    int jobs = 0; // 0: every usable processor
    std::size_t chunkBytes = std::size_t{1} << 20;
    std::optional<std::string> output;
    std::vector<std::string> files;
    FileOptions fileOptions;
    bool describe = false;
    bool countColumns = false;
    bool wireIn = false;
    bool wireOut = false;
    std::size_t leastColumns = 0;
    std::optional<std::pair<std::size_t, std::size_t>> steps; // [first, last)
    std::optional<std::size_t> keysOf;

    bool forDriver() const {
        return countColumns || wireIn || wireOut || leastColumns > 0 || steps || keysOf;
    }
};

// A whole number of at least `least`, or nothing.
std::optional<std::size_t> countOf(std::string_view text, std::int32_t least) {
    const std::optional<std::int32_t> value = ParseInt32(text);
    if (!value || *value < least)
        return std::nullopt;
    return static_cast<std::size_t>(*value);
}

void writeAll(std::FILE* stream, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    std::fflush(stream);
}

// Reports a usage problem; the caller exits with kExitUsage.
int usageError(std::string_view problem) {
    std::string text = "quillon-batch: ";
    text.append(problem);
    text += '\n';
    text.append(kUsage);
    writeAll(stderr, text);
    return kExitUsage;
}

// Parses the command line into `options`; returns -1 to go on, or the exit status to end with.
int parseArguments(int argc, char** argv, Options& options) {
    bool haveDefinition = false;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (optionsEnded || arg == "-" || !arg.starts_with("-")) {
            options.files.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "--help") {
            writeAll(stdout, kUsage);
            return kExitOk;
        }
        if (arg == "--version") {
            writeAll(stdout, kVersion);
            return kExitOk;
        }
        if (arg == "--describe" || arg == "--count-columns" || arg == "--wire-in" ||
            arg == "--wire-out") {
            (arg == "--describe"        ? options.describe
             : arg == "--count-columns" ? options.countColumns
             : arg == "--wire-in"       ? options.wireIn
                                        : options.wireOut) = true;
            continue;
        }
        if (arg == "--header") {
            options.openOption |= kHeaderFlag;
            continue;
        }
        if (SetFileFlag(arg, options.fileOptions))
            continue;
        std::string_view name = arg;
        std::optional<std::string_view> value;
        if (const auto eq = arg.find('='); eq != std::string_view::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        }
        if (name != "--def" && name != "--sep" && name != "--repeat" && name != "--output" &&
            name != "--jobs" && name != "--chunk-bytes" && name != "--columns" &&
            name != "--steps" && name != "--emit-sort-key" && !IsFileValueOption(name))
            return usageError("unknown option " + std::string(arg));
        if (!value) {
            if (i + 1 >= argc)
                return usageError("option " + std::string(name) + " needs a value");
            value = argv[++i];
        }
        if (IsFileValueOption(name)) {
            if (std::string problem = SetFileOption(name, *value, options.fileOptions);
                !problem.empty())
                return usageError(problem);
        } else if (name == "--def") {
            options.definition = *value;
            haveDefinition = true;
        } else if (name == "--sep") {
            const int header = options.openOption & kHeaderFlag;
            if (*value == "comma")
                options.openOption = header | kSeparatorComma;
            else if (*value == "tab")
                options.openOption = header | kSeparatorTab;
            else if (*value == "line")
                options.openOption = header | kSeparatorLine;
            else
                return usageError("--sep must be comma, tab or line");
        } else if (name == "--repeat") {
            const std::optional<std::int32_t> limit = ParseInt32(*value);
            if (!limit)
                return usageError("--repeat needs a whole number");
            options.repeatLimit = *limit;
        } else if (name == "--jobs") {
            const std::optional<std::int32_t> jobs = ParseInt32(*value);
            if (!jobs || *jobs < 1)
                return usageError("--jobs needs a whole number of at least 1");
            options.jobs = *jobs;
        } else if (name == "--chunk-bytes") {
            // Not in the usage text: the tests put chunk boundaries everywhere with it.
            const std::optional<std::int32_t> bytes = ParseInt32(*value);
            if (!bytes || *bytes < 1)
                return usageError("--chunk-bytes needs a whole number of at least 1");
            options.chunkBytes = static_cast<std::size_t>(*bytes);
        } else if (name == "--columns") {
            const auto columns = countOf(*value, 0);
            if (!columns)
                return usageError("--columns needs a whole number");
            options.leastColumns = *columns;
        } else if (name == "--emit-sort-key") {
            const auto step = countOf(*value, 0);
            if (!step)
                return usageError("--emit-sort-key needs a step number");
            options.keysOf = *step;
        } else if (name == "--steps") {
            const auto colon = value->find(':');
            const auto from = countOf(value->substr(0, colon), 0);
            const auto to = colon == std::string_view::npos ? std::nullopt
                                                            : countOf(value->substr(colon + 1), 0);
            if (!from || !to || *to < *from)
                return usageError("--steps needs A:B with A <= B");
            options.steps = std::make_pair(*from, *to);
        } else {
            options.output = std::string(*value);
        }
    }
    if (!haveDefinition)
        return usageError("--def DEFINITION is required");
    if (options.files.empty() && !options.describe)
        return usageError("no FILE given");
    if (options.forDriver() && (!Streams(options.fileOptions) || options.fileOptions.check))
        return usageError("the driver's options need code page 932, CR LF and no --check");
    if (options.output && options.files.size() != 1)
        return usageError("--output needs exactly one FILE");
    return -1;
}

// The progress bar of a terminal: file name, step, records done, redrawn at most every tenth of
// a second on one line that messages clear before they are written.
class TerminalBar final : public ProgressSink {
public:
    explicit TerminalBar(bool enabled) : m_enabled(enabled) {}

    void startFile(const std::string& name) {
        m_file = PrintableName(name);
        m_done = 0;
        draw(true);
    }
    void startStep(int number, int count) {
        m_step = number;
        m_steps = count;
        m_done = 0;
        draw(true);
    }
    void position(std::size_t, std::size_t done) override { m_done = done; }
    void progress(int) override { draw(false); }
    void clear() {
        if (m_enabled && m_shown) {
            writeAll(stderr, "\r\x1b[K");
            m_shown = false;
        }
    }

private:
    bool m_enabled;
    bool m_shown = false;
    std::string m_file;
    int m_step = 0;
    int m_steps = 0;
    std::size_t m_done = 0;
    std::chrono::steady_clock::time_point m_last{};

    void draw(bool now) {
        if (!m_enabled)
            return;
        const auto time = std::chrono::steady_clock::now();
        if (!now && time - m_last < std::chrono::milliseconds(100))
            return;
        m_last = time;
        std::string line = "\r\x1b[K" + m_file;
        if (m_steps > 0)
            line += "  step " + std::to_string(m_step) + "/" + std::to_string(m_steps) + "  " +
                    std::to_string(m_done) + " records";
        writeAll(stderr, line);
        m_shown = true;
    }
};

// The batch command's surroundings: messages as lines on standard error, and the terminal's
// progress bar.
class CommandReporter final : public BatchReporter {
public:
    explicit CommandReporter(TerminalBar& bar) : m_bar(bar) {}

    void message(int code, const std::string& argument) override {
        m_bar.clear();
        // Arguments name files, and a name may hold what a terminal takes as a command.
        writeAll(stderr, FormatMessage(code, PrintableName(argument)) + "\n");
    }
    void fileStarted(const std::string& source) override {
        m_bar.startFile(source);
        m_bar.startStep(1, 1);
    }
    void stepStarted(int index, int count) override { m_bar.startStep(index + 1, count); }
    void recordsRead(std::size_t records) override {
        m_bar.position(0, records);
        m_bar.progress(0);
    }
    ProgressSink& progress() override { return m_bar; }

private:
    TerminalBar& m_bar;
};

// Prints the first line's item count and the most fields of a record of each file.
int countColumns(const BatchRequest& request, BatchReporter& reporter) {
    PipelineOptions pipeline;
    pipeline.openOption = request.openOption;
    pipeline.jobs = request.jobs;
    pipeline.chunkBytes = request.chunkBytes;
    pipeline.wireIn = request.wireIn;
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

int runCommand(int argc, char** argv) {
    Options options;
    if (int status = parseArguments(argc, argv, options); status >= 0)
        return status;

    // A definition named without a folder that the working directory lacks is looked for among
    // the user's and the program's data files, as the table and the lists its steps name are.
    options.definition = FindDataFile(CurrentDataFolders(), options.definition).path;
    TerminalBar bar(::isatty(STDERR_FILENO) == 1);
    CommandReporter reporter(bar);
    DefinitionRead definition = ReadDefinitionFile(options.definition);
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
    if (options.describe) {
        std::string text;
        for (const TProcDef& step : definition.steps)
            text += std::to_string(step.ProcKind) + " " + std::to_string(step.Flags) + "\n";
        writeAll(stdout, text);
        return kExitOk;
    }
    if (options.keysOf && (*options.keysOf >= definition.steps.size() ||
                           definition.steps[*options.keysOf].ProcKind != kProcSort))
        return usageError("--emit-sort-key must name a sort step");

    // A closed standard output must end as a failed write (-7), not kill the program.
    std::signal(SIGPIPE, SIG_IGN);
    const BatchRequest request = batchRequest(options, definition.steps);
    if (options.countColumns)
        return countColumns(request, reporter);
    const BatchResult result = RunBatch(request, reporter);
    bar.clear();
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
