#include "processing/batch.h"

#include "core/csv_list.h"
#include "core/file_guard.h"
#include "core/file_path.h"
#include "core/file_replace.h"
#include "core/messages.h"
#include "core/system_error.h"
#include "core/whole_file.h"
#include "processing/field_list.h"
#include "processing/input_feed.h"
#include "processing/prepared_step.h"
#include "processing/runner.h"
#include "processing/sort_key.h"
#include "processing/step_support.h"
#include "text/utf8_probe.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <poll.h>
#include <stdexcept>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace quillon {

namespace {

constexpr std::size_t kCopyBytes = std::size_t{1} << 20;

bool isRegularFile(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// Copies `from` (from its current offset) to its end into `to`; false on a failure, errno
// telling why.
bool copyAll(int from, int to) {
    std::string buffer(kCopyBytes, '\0');
    for (;;) {
        const ssize_t got = ReadSome(from, buffer.data(), buffer.size());
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        if (!WriteAll(to, buffer.data(), static_cast<std::size_t>(got)))
            return false;
    }
}

// What a pass over a file tells before it is converted: the encoding and line ends that reading
// it by detection finds, and, for a file that is UTF-8 but for a few bytes, the line of the
// first of them. The input ends at 0x1A, as reading ends there.
struct Detected {
    TextEncoding encoding = TextEncoding::Cp932;
    Newline newline = Newline::CrLf;
    std::optional<std::size_t> strayLine;
};

// Detects the file at `path` (a regular file); nothing when it cannot be read.
std::optional<Detected> detect(const std::string& path) {
    const int fd = OpenRegularForReading(path);
    if (fd < 0)
        return std::nullopt;
    EncodingDetector encoding;
    Utf8Probe probe;
    std::optional<Newline> newline;
    bool crEnded = false; // a piece ended with the first CR
    bool sawLf = false;
    std::string buffer(kCopyBytes, '\0');
    ssize_t got = 0;
    while ((got = ReadSome(fd, buffer.data(), buffer.size())) > 0) {
        std::string_view piece(buffer.data(), static_cast<std::size_t>(got));
        const std::size_t end = piece.find('\x1A');
        piece = piece.substr(0, end);
        if (crEnded) {
            newline = !piece.empty() && piece.front() == '\n' ? Newline::CrLf : Newline::Cr;
            crEnded = false;
        }
        if (const std::size_t cr = piece.find('\r'); !newline && cr != std::string_view::npos) {
            if (cr + 1 < piece.size())
                newline = piece[cr + 1] == '\n' ? Newline::CrLf : Newline::Cr;
            else
                crEnded = true;
        }
        sawLf = sawLf || piece.find('\n') != std::string_view::npos;
        encoding.feed(piece);
        probe.feed(piece);
        if (end != std::string_view::npos)
            break;
    }
    ::close(fd);
    if (got < 0)
        return std::nullopt;
    Detected found;
    found.encoding = encoding.result();
    found.newline = crEnded ? Newline::Cr : newline.value_or(sawLf ? Newline::Lf : Newline::CrLf);
    if (found.encoding == TextEncoding::Cp932)
        found.strayLine = probe.strayByteLine();
    return found;
}

// The input of one file: a path opened afresh for each start, standard input sought back to
// where it began, or, when it cannot be, fed as it arrives and kept only for a run that may
// start over (see InputFeed).
class Input {
public:
    Input(std::string source, std::function<void()> spooling)
        : m_source(std::move(source)), m_spooling(std::move(spooling)) {}
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    int open() {
        if (m_source != "-")
            return openPath();
        if (!m_started) {
            m_started = true;
            m_start = ::lseek(STDIN_FILENO, 0, SEEK_CUR);
            if (m_start < 0 || !isRegularFile(STDIN_FILENO))
                m_feed = std::make_unique<InputFeed>(STDIN_FILENO, m_spooling);
        }
        if (m_feed)
            return m_feed->open();
        return ::lseek(STDIN_FILENO, m_start, SEEK_SET) == m_start ? STDIN_FILENO : -1;
    }
    void close(int fd) {
        if (m_feed)
            m_feed->close(fd);
        else if (fd != STDIN_FILENO)
            ::close(fd);
    }
    // True when standard input is fed as it arrives, so that it cannot be read again unless kept.
    bool fed() const { return m_feed != nullptr; }
    // The run's word before it writes: whether it may start over.
    void keep(bool mayRestart) {
        if (m_feed)
            m_feed->keep(mayRestart);
    }
    // Standard input that failed while it was fed or kept: a failed read, not a failed open.
    bool readFailed() const { return m_feed && m_feed->failed(); }
    // The system's reason for that failure.
    int readError() const { return m_feed ? m_feed->readError() : 0; }

private:
    std::string m_source;
    std::function<void()> m_spooling;
    std::unique_ptr<InputFeed> m_feed;
    bool m_started = false;
    off_t m_start = 0;

    int openPath() {
        const int fd = OpenForReading(m_source);
        struct stat st {};
        if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
            ::close(fd);
            errno = EISDIR;
            return -1;
        }
        return fd;
    }
};

// The pipeline's ends for one file: the input, and the descriptor the output goes to. Output
// that may have to be taken back, on a descriptor that cannot be emptied again (standard output,
// a pipe), waits in an unnamed file until the run is over.
class Ends final : public StreamEnds {
public:
    Ends(Input& input, int out, std::function<void()> holding, std::function<void()> cannotRestart)
        : m_input(input), m_out(out), m_holdingStarted(std::move(holding)),
          m_cannotRestart(std::move(cannotRestart)) {}
    ~Ends() override {
        if (m_hold >= 0)
            ::close(m_hold);
    }
    Ends(const Ends&) = delete;
    Ends& operator=(const Ends&) = delete;

    int openInput() override { return m_input.open(); }
    void closeInput(int fd) override { m_input.close(fd); }
    void beginOutput(bool mayRestart, bool seldom) override {
        // A pipe at either end would keep everything for a restart that hardly ever comes: it
        // streams instead, and such a restart fails (see restart()).
        const bool streaming = m_input.fed() || !isRegularFile(m_out);
        if (seldom && streaming)
            mayRestart = false;
        m_input.keep(mayRestart);
        if (mayRestart && m_hold < 0 && !isRegularFile(m_out)) {
            m_hold = OpenUnnamedTemporary();
            if (m_hold >= 0 && m_holdingStarted)
                m_holdingStarted();
        }
        m_holding = m_hold >= 0;
        m_restartable = mayRestart || !streaming;
    }
    bool write(std::string_view bytes) override {
        const int fd = m_holding ? m_hold : m_out;
        if (!WriteAll(fd, bytes.data(), bytes.size())) {
            m_error = errno;
            return false;
        }
        if (m_flushAhead && !m_holding)
            startWriteback(fd, bytes.size());
        return true;
    }
    // The file is flushed to the disk before it replaces its target: asking for its written
    // bytes to go to the disk as they come lets that flush overlap the conversion instead of
    // waiting for all of it at the end. What fails here fails the flush as well, which says so.
    void flushAhead() { m_flushAhead = isRegularFile(m_out); }
    // Why the last write failed (an errno value), 0 when none did.
    int error() const { return m_error; }
    bool restart() override {
        if (!m_restartable) {
            m_error = ESPIPE; // what was written went down a pipe and cannot be taken back
            if (m_cannotRestart)
                m_cannotRestart();
            return false;
        }
        const int fd = m_holding ? m_hold : m_out;
        m_written = 0;
        m_writeback = 0;
        return ::ftruncate(fd, 0) == 0 && ::lseek(fd, 0, SEEK_SET) == 0;
    }
    // Moves what waited into the real output; true when nothing waited.
    bool finish() {
        if (!m_holding)
            return true;
        if (::lseek(m_hold, 0, SEEK_SET) == 0 && copyAll(m_hold, m_out))
            return true;
        m_error = errno;
        return false;
    }

private:
    Input& m_input;
    int m_out;
    std::function<void()> m_holdingStarted;
    std::function<void()> m_cannotRestart;
    bool m_restartable = true;
    int m_hold = -1;
    bool m_holding = false;
    int m_error = 0;
    bool m_flushAhead = false;
    off_t m_written = 0;   // bytes written since the last restart
    off_t m_writeback = 0; // bytes asked to go to the disk

    void startWriteback(int fd, std::size_t bytes) {
        constexpr off_t kWritebackBytes = off_t{8} << 20;
        m_written += static_cast<off_t>(bytes);
        if (m_written - m_writeback < kWritebackBytes)
            return;
        ::sync_file_range(fd, m_writeback, m_written - m_writeback, SYNC_FILE_RANGE_WRITE);
        m_writeback = m_written;
    }
};

// The input alone, the output thrown away: what a run shows when its target cannot be created.
class NoOutput final : public StreamEnds {
public:
    explicit NoOutput(Input& input) : m_input(input) {}
    int openInput() override { return m_input.open(); }
    void closeInput(int fd) override { m_input.close(fd); }
    void beginOutput(bool mayRestart, bool) override { m_input.keep(mayRestart); }
    bool write(std::string_view) override { return true; }
    bool restart() override { return true; }

private:
    Input& m_input;
};

// Thrown on the converting thread when standard output's reader has gone: the run stops at once.
struct OutputClosed {};

// True when `fd` is a pipe or socket whose reader has gone.
bool readerGone(int fd) {
    pollfd state{fd, 0, 0};
    return ::poll(&state, 1, 0) == 1 && (state.revents & POLLERR) != 0;
}

// Writes a file's bytes to the descriptor it is given; false when that failed, with the
// system's reason in the delivery's writeError (0 when there is none).
using Writer = std::function<bool(int fd)>;

// How a file's bytes reached, or failed to reach, its target.
struct Delivery {
    bool written = false;
    bool uncreatable = false;  // the target could not be created; errorNumber says why
    bool backupFailed = false; // the original could not be kept (backupPath); nothing replaced
    int errorNumber = 0;       // the reason of the call that failed, 0 when none was made
    std::string backupPath;
};

// The batch, file after file.
class Engine {
public:
    Engine(const BatchRequest& request, BatchReporter& reporter)
        : m_request(request), m_reporter(reporter), m_options(request.fileOptions),
          m_streams(Streams(request.fileOptions)) {
        m_env.repeatLimit = request.repeatLimit;
        m_env.tableFolder = request.tableFolder;
        m_env.dataFolders = request.dataFolders;
        m_env.progress = &reporter.progress();
    }
    ~Engine() {
        if (m_heldOutput >= 0)
            ::close(m_heldOutput);
    }
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    BatchResult run() {
        if (!checkFiles() || !prepareAll())
            return m_result;
        for (const BatchFile& file : m_request.files) {
            m_current = file.source;
            m_reporter.fileStarted(file.source);
            if (!lock(file) || !(streams(file) ? streamFile(file) : wholeFile(file)))
                break;
            if (!m_options.check)
                m_locks.clear(); // the file is in place: the next run may have it
        }
        if (m_options.check)
            commitAll();
        return m_result;
    }

private:
    const BatchRequest& m_request;
    BatchReporter& m_reporter;
    const FileOptions& m_options;
    bool m_streams;
    StepEnv m_env;
    PreparedDefinition m_steps;             // every step prepared once, before any file is read
    std::optional<PreparedSortKeys> m_keys; // the keys that lead each line, prepared as once
    BatchResult m_result;
    std::string m_current;                       // the source of the file being converted
    std::vector<PreparedReplacement> m_prepared; // the check's files, written but not in place
    std::vector<FileLock> m_locks;               // held until the files are in place
    ReplaceOptions m_replace;                    // how the current file's target is replaced
    int m_heldOutput = -1; // the check's standard output, until every file went through

    bool checkFiles();
    bool lock(const BatchFile& file);
    bool streams(const BatchFile& file);
    bool prepareAll();
    bool streamFile(const BatchFile& file);
    bool showRun(const PipelineResult& run, const Input& input, const BatchFile& file);
    PipelineOptions pipelineOptions(bool toStandardOutput) const;
    bool wholeFile(const BatchFile& file);
    bool readWhole(const BatchFile& file, TCsvList& table, TextFormat& format);
    int runSteps(TCsvList& table, const TextFormat& format);
    int applyPrepared(TCsvList& table, std::size_t i, const FieldMarks& marks, const StepEnv& env);
    Delivery deliver(const std::string& target, const Writer& write);
    bool delivered(const Delivery& delivery, const std::string& target);
    void commitAll();
    void showCommitFailure(std::size_t failed);

    // Ends the batch with the failure of `code` for `path`.
    bool fail(int code, const std::string& path, int errorNumber, bool uncreatable = false) {
        m_result.fileFailed = true;
        m_result.error = BatchError{code, errorNumber, path, uncreatable};
        m_reporter.fileError(m_result.error);
        return false;
    }
    void noteStepFailed() {
        if (!m_result.stepFailed) {
            m_result.stepFailed = true;
            m_result.firstFailed = m_current;
        }
    }
    bool cancel() {
        m_reporter.message(kErrCancelled, {});
        m_result.cancelled = true;
        return false;
    }
};

// One file named twice, or a backup that would overwrite a file of the batch, refuses the whole
// batch before anything is read: either would lose one of the files.
bool Engine::checkFiles() {
    std::vector<SourceAndTarget> files;
    for (const BatchFile& file : m_request.files)
        files.push_back({file.source, file.target});
    const FileRefusal refusal = CheckBatchFiles(files, m_options.backupSuffix);
    return !refusal || fail(kErrFileOpen, refusal.path, refusal.reason);
}

// Takes the run's lock on the file's target, so that another run on it at the same time is
// refused instead of one of the two changes lost, and sets how the target will be replaced:
// only while it is still the file locked, an output without following a link someone else may
// have put in its place, and with its backup.
bool Engine::lock(const BatchFile& file) {
    FileLock held;
    const int reason = LockFile(file.target, held);
    // Another error (a file that may be written but not read) is left to the read and write.
    if (reason == kFileInUse)
        return fail(kErrFileOpen, file.target, reason);
    m_replace = ReplaceOptions();
    m_replace.expected = held.identity();
    m_replace.output = file.target != file.source;
    if (m_options.backupSuffix && file.target != "-")
        m_replace.backup = file.target + *m_options.backupSuffix;
    m_locks.push_back(std::move(held));
    return true;
}

// Every table and list is read before any file is, so that one that cannot be read leaves every
// True when the file streams through the pipeline: code page 932 with CR LF line ends, as the
// options say or as a pass over the file finds when they leave it to detection (the window's
// batch does). A file detected as code page 932 that is UTF-8 but for a few bytes is named
// with the line of the first, whichever way it is converted.
bool Engine::streams(const BatchFile& file) {
    if (m_streams)
        return true;
    const ReadChoice& input = m_options.input;
    const bool detecting = input.encoding == TextEncoding::Auto || !input.newline;
    if (!detecting || file.source == "-" ||
        (input.encoding != TextEncoding::Auto && input.encoding != TextEncoding::Cp932))
        return false;
    struct stat st {};
    if (::stat(file.source.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false; // the whole-file path names what is wrong with it
    const std::optional<Detected> found = detect(file.source);
    if (!found)
        return false;
    const TextEncoding encoding =
        input.encoding == TextEncoding::Auto ? found->encoding : input.encoding;
    if (input.encoding == TextEncoding::Auto && found->strayLine)
        m_reporter.message(kErrNotUtf8, file.source + ": " + std::to_string(*found->strayLine) +
                                            "行目 (Shift-JIS として読みました)");
    return encoding == TextEncoding::Cp932 &&
           input.newline.value_or(found->newline) == Newline::CrLf &&
           (!m_options.outputEncoding || *m_options.outputEncoding == TextEncoding::Cp932);
}

// file as it was instead of converted by the steps before it.
bool Engine::prepareAll() {
    m_steps = PreparedDefinition(m_request.steps, m_env);
    for (std::size_t i = 0; i < m_steps.size(); ++i) {
        // A pattern that does not compile is the step's own failure, shown for each file as the
        // run reaches it; a file the step needs is missing for every file alike.
        if (IsFileFailure(m_steps.code(i))) {
            m_reporter.message(m_steps.code(i), m_steps.argument(i));
            m_result.stepFailed = true;
            m_result.notPrepared = true;
            return false;
        }
    }
    if (m_request.keysOf) {
        // Keys of values not folded would order the parts otherwise than the step does.
        PreparedSortKeys keys;
        if (const int code = PrepareSortKeys(*m_request.keysOf, m_env, keys); code != kOk) {
            m_reporter.message(code, {});
            m_result.stepFailed = true;
            m_result.notPrepared = true;
            return false;
        }
        m_keys = std::move(keys);
    }
    return true;
}

PipelineOptions Engine::pipelineOptions(bool toStandardOutput) const {
    PipelineOptions options;
    options.openOption = m_request.openOption;
    options.jobs = m_request.jobs;
    options.chunkBytes = m_request.chunkBytes;
    options.env.repeatLimit = m_request.repeatLimit;
    options.env.tableFolder = m_request.tableFolder;
    options.env.dataFolders = m_request.dataFolders;
    options.part.leastColumns = m_request.leastColumns;
    options.part.wireIn = m_request.wireIn;
    options.part.wireOut = m_request.wireOut;
    if (m_keys)
        options.part.keysOf = &*m_keys;
    BatchReporter& reporter = m_reporter;
    options.recordsRead = [&reporter, toStandardOutput](std::size_t records) {
        reporter.recordsRead(records);
        // Output that waits to the end would notice a reader gone only then: ask as it goes.
        if (toStandardOutput && readerGone(STDOUT_FILENO))
            throw OutputClosed();
    };
    return options;
}

// What the read and the steps of a streamed file show; false when the read failed, which ends
// the batch.
bool Engine::showRun(const PipelineResult& run, const Input& input, const BatchFile& file) {
    if (run.read != ReadStatus::Ok || input.readFailed())
        return fail(kErrFileOpen, file.source,
                    input.readFailed() ? input.readError() : run.readError);
    if (run.stoppedAtEofByte)
        m_reporter.message(kWarnEofByte, file.source);
    if (run.code != kOk && !(run.code == kErrNoSteps && m_request.quietWithoutSteps)) {
        if (run.failedStep >= 0)
            m_reporter.stepFailed(run.failedStep);
        m_reporter.message(run.code, run.argument);
        noteStepFailed();
    }
    return true;
}

bool Engine::streamFile(const BatchFile& file) {
    Input input(file.source, [this] {
        m_reporter.notice("standard input is kept in a temporary file, since the run may "
                          "start over");
    });
    // The input is opened before the output is created, so a file that cannot be read leaves
    // the target alone. Standard input is always there, and is read only once it is fed.
    if (file.source != "-") {
        const int probe = input.open();
        if (probe < 0)
            return fail(kErrFileOpen, file.source, errno);
        input.close(probe);
    }

    const PipelineOptions options = pipelineOptions(file.target == "-");
    PipelineResult run;
    bool ran = false;
    int writeError = 0;
    const Writer write = [&](int fd) {
        Ends ends(
            input, fd,
            [this] {
                m_reporter.notice("the output waits in a temporary file until the run ends, "
                                  "since it may start over");
            },
            [this] {
                m_reporter.notice("a step stopped part-way and the run must start over, which "
                                  "what went down a pipe cannot");
            });
        if (file.target != "-")
            ends.flushAhead();
        run = RunPipeline(m_steps, ends, options);
        ran = true;
        const bool whole =
            run.read == ReadStatus::Ok && !input.readFailed() && run.written && ends.finish();
        writeError = ends.error();
        return whole;
    };
    Delivery delivery;
    try {
        delivery = deliver(file.target, write);
    } catch (const StepCancelled&) {
        return cancel();
    } catch (const OutputClosed&) {
        return fail(kErrFileWrite, file.target, EPIPE);
    } catch (const std::bad_alloc&) {
        return fail(kErrFileOutOfMemory, file.source, 0);
    } catch (const std::length_error&) {
        return fail(kErrFileOutOfMemory, file.source, 0);
    }
    if (!ran) {
        // The target was found wanting before anything was converted: the file is still read
        // and its steps run, so that their messages come first, as they do for a file read whole.
        NoOutput nowhere(input);
        run = RunPipeline(m_steps, nowhere, options);
    }
    if (!showRun(run, input, file))
        return false;
    if (!delivery.written && delivery.errorNumber == 0)
        delivery.errorNumber = writeError;
    return delivered(delivery, file.target);
}

// Reads a file whole as the options say; false (the failure shown) when it cannot be.
bool Engine::readWhole(const BatchFile& file, TCsvList& table, TextFormat& format) {
    TextRead read;
    errno = 0;
    try {
        read = file.source == "-"
                   ? ReadTextDescriptor(STDIN_FILENO, m_request.openOption, m_options.input, table)
                   : ReadTextFile(file.source, m_request.openOption, m_options.input, table);
    } catch (const std::bad_alloc&) {
        read.status = ReadStatus::OutOfMemory;
    } catch (const std::length_error&) {
        read.status = ReadStatus::OutOfMemory;
    }
    const int reason = errno;
    if (read.status != ReadStatus::Ok)
        table.clear();
    if (read.problem)
        m_reporter.message(read.problem.code, read.problem.argument);
    if (read.stoppedAtEofByte)
        m_reporter.message(kWarnEofByte, file.source);
    if (read.status == ReadStatus::OutOfMemory)
        return fail(kErrFileOutOfMemory, file.source, 0);
    if (read.status != ReadStatus::Ok)
        return fail(kErrFileOpen, file.source, read.problem ? 0 : reason);
    format = std::move(read.format);
    return true;
}

// Runs every step over the whole table, stopping at the first that fails, whose message is
// shown (unless it ran out of memory: the batch names the file then); returns its code or 0.
int Engine::runSteps(TCsvList& table, const TextFormat& format) {
    const ProcDefinition& steps = m_request.steps;
    if (steps.empty()) {
        if (!m_request.quietWithoutSteps)
            m_reporter.message(kErrNoSteps, {});
        return kErrNoSteps;
    }
    for (std::size_t i = 0; i < steps.size(); ++i) {
        m_reporter.stepStarted(static_cast<int>(i), static_cast<int>(steps.size()));
        std::string argument;
        StepEnv env = m_env;
        env.errorArgument = &argument;
        env.foreign = &format.foreign; // a sort orders them by their characters
        FieldMarks marks;
        int code;
        try {
            code = ParseFieldList(steps[i].Fields, table.columnCount(), marks);
            if (code == kOk)
                code = applyPrepared(table, i, marks, env);
        } catch (const StepCancelled&) {
            code = kErrCancelled;
        } catch (const std::bad_alloc&) {
            code = kErrOutOfMemory;
        } catch (const std::length_error&) {
            code = kErrOutOfMemory;
        }
        if (code != kOk) {
            if (code != kErrOutOfMemory) {
                if (code != kErrCancelled)
                    m_reporter.stepFailed(static_cast<int>(i));
                m_reporter.message(code, argument);
            }
            return code;
        }
    }
    return kOk;
}

// Step `i` over the whole table by the batch's preparation, so that no file is read again; a
// sort over characters that the code page lacks orders them by their own characters.
int Engine::applyPrepared(TCsvList& table, std::size_t i, const FieldMarks& marks,
                          const StepEnv& env) {
    if (const int code = m_steps.code(i); code != kOk) {
        if (env.errorArgument)
            *env.errorArgument = m_steps.argument(i);
        return code;
    }
    return detail::applyToTable(kOk, m_steps.copy(i, &marks, env.foreign), table, env);
}

bool Engine::wholeFile(const BatchFile& file) {
    TCsvList table;
    TextFormat format;
    if (!readWhole(file, table, format))
        return false;
    const int code = runSteps(table, format);
    if (code == kErrCancelled) {
        // The user stopped the batch: this file and the later ones stay as they are.
        m_result.cancelled = true;
        return false;
    }
    if (code == kErrOutOfMemory) {
        table.clear(); // what it held is the memory the message needs
        return fail(kErrFileOutOfMemory, file.source, 0);
    }
    if (code != kOk)
        noteStepFailed();
    if (m_options.outputEncoding)
        format.encoding = *m_options.outputEncoding;
    if (m_options.lacking == Lacking::Refuse) {
        if (const EncodingProblem problem = CheckEncodable(table, m_request.openOption, format)) {
            // A refusal: no write was tried, so there is no system reason to show.
            m_reporter.message(problem.code, file.target + ": " + problem.argument);
            return fail(kErrFileWrite, file.target, 0);
        }
    }
    int writeError = 0;
    const Writer write = [&](int fd) {
        errno = 0;
        if (SaveTextDescriptor(fd, m_request.openOption, table, format, m_options.lacking))
            return true;
        writeError = errno;
        return false;
    };
    Delivery delivery;
    try {
        delivery = deliver(file.target, write);
    } catch (const std::bad_alloc&) {
        return fail(kErrFileOutOfMemory, file.target, 0);
    } catch (const std::length_error&) {
        return fail(kErrFileOutOfMemory, file.target, 0);
    }
    if (!delivery.written && delivery.errorNumber == 0)
        delivery.errorNumber = writeError;
    return delivered(delivery, file.target);
}

// Puts what `write` writes at `target`: standard output, a file written beside its target for
// the check, or the target replaced, its original kept first when the batch keeps backups.
Delivery Engine::deliver(const std::string& target, const Writer& write) {
    Delivery delivery;
    try {
        if (target == "-") {
            int fd = STDOUT_FILENO;
            if (m_options.check) {
                if (m_heldOutput < 0)
                    m_heldOutput = OpenUnnamedTemporary();
                if (m_heldOutput < 0) {
                    delivery.errorNumber = errno;
                    return delivery;
                }
                fd = m_heldOutput;
            }
            delivery.written = write(fd);
            return delivery;
        }
        if (m_options.check) {
            m_prepared.push_back(PrepareReplacement(target, write, m_replace));
            delivery.written = m_prepared.back().ready();
            delivery.errorNumber = m_prepared.back().errorNumber();
            return delivery;
        }
        // The backup is made only once the file's bytes are written and flushed, and replaces
        // an older one only when the file itself was replaced.
        ReplaceOptions options = m_replace;
        options.backupFailed = &delivery.backupFailed;
        errno = 0;
        delivery.written = ReplaceFile(target, write, options);
        delivery.errorNumber = delivery.written ? 0 : errno;
        delivery.backupPath = options.backup;
    } catch (const IoError& error) {
        delivery.uncreatable = true;
        delivery.errorNumber = error.errorNumber();
    }
    return delivery;
}

// Shows how a delivery failed; false when it did, which ends the batch.
bool Engine::delivered(const Delivery& delivery, const std::string& target) {
    if (delivery.uncreatable)
        return fail(kErrFileWrite, target, delivery.errorNumber, true);
    if (delivery.backupFailed) {
        m_reporter.message(kErrBackup,
                           PathWithReasonInParentheses(delivery.backupPath, delivery.errorNumber));
        return fail(kErrFileWrite, target, 0);
    }
    if (!delivery.written)
        return fail(kErrFileWrite, target, delivery.errorNumber);
    ++m_result.filesWritten;
    return true;
}

// The check's end: every file put in place when all went through, else none.
void Engine::commitAll() {
    if (m_result.fileFailed || m_result.cancelled || m_result.stepFailed) {
        m_prepared.clear();
        m_reporter.message(kErrNothingReplaced, m_result.fileFailed || m_result.cancelled
                                                    ? m_current
                                                    : m_result.firstFailed);
        return;
    }
    const std::size_t done = CommitReplacements(m_prepared);
    m_locks.clear();
    if (done < m_prepared.size()) {
        showCommitFailure(done);
        m_prepared.clear();
        return;
    }
    m_prepared.clear();
    if (m_heldOutput >= 0 &&
        (::lseek(m_heldOutput, 0, SEEK_SET) != 0 || !copyAll(m_heldOutput, STDOUT_FILENO)))
        fail(kErrFileWrite, "-", errno);
}

// Shows why the check's files could not all be put in place, and which, if any, stay replaced
// because they could not be put back.
void Engine::showCommitFailure(std::size_t failed) {
    const PreparedReplacement& file = m_prepared[failed];
    if (file.backupFailed()) {
        m_reporter.message(kErrBackup,
                           PathWithReasonInParentheses(file.backupPath(), file.errorNumber()));
        fail(kErrFileWrite, file.path(), 0);
    } else {
        fail(kErrFileWrite, file.path(), file.errorNumber());
    }
    bool anyReplaced = false;
    for (const PreparedReplacement& each : m_prepared)
        anyReplaced = anyReplaced || each.replaced();
    if (!anyReplaced) {
        m_reporter.message(kErrNothingReplaced, PrintableName(file.path()));
        return;
    }
    for (const PreparedReplacement& each : m_prepared)
        m_reporter.message(each.replaced() ? kErrStillReplaced : kErrNotReplaced,
                           PrintableName(each.path()));
}

} // namespace

void BatchReporter::notice(const std::string&) {}

void BatchReporter::fileError(const BatchError& error) {
    message(error.code, PathWithReasonInParentheses(error.path, error.errorNumber));
}

ProgressSink& BatchReporter::progress() {
    return m_none;
}

bool Streams(const FileOptions& options) {
    return options.input.encoding == TextEncoding::Cp932 &&
           options.input.newline == Newline::CrLf &&
           (!options.outputEncoding || *options.outputEncoding == TextEncoding::Cp932);
}

BatchResult RunBatch(const BatchRequest& request, BatchReporter& reporter) {
    Engine engine(request, reporter);
    return engine.run();
}

std::optional<std::pair<std::size_t, std::size_t>> CountColumns(const std::string& source,
                                                                const PipelineOptions& options) {
    Input input(source, {});
    NoOutput nowhere(input);
    PipelineOptions counting = options;
    counting.part.keysOf = nullptr;
    const PipelineResult run = RunPipeline(PreparedDefinition(), nowhere, counting);
    if (run.read != ReadStatus::Ok || input.readFailed())
        return std::nullopt;
    return std::make_pair(run.firstLineItems, run.mostFields);
}

} // namespace quillon
