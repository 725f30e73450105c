#include "cli/stream_batch.h"

#include "core/file_replace.h"
#include "core/messages.h"
#include "core/system_error.h"
#include "core/whole_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <new>
#include <stdexcept>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace quillon {

namespace {

constexpr std::size_t kCopyBytes = std::size_t{1} << 20;

// An unnamed file in the temporary folder, gone when closed: where bytes wait that cannot be
// read again or taken back at their real place.
int openUnnamedTemporary() {
    const char* folder = std::getenv("TMPDIR");
    std::string path = folder && *folder ? folder : "/tmp";
    int fd = ::open(path.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
    std::string name = path + "/quillon-XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0)
        ::unlink(name.c_str());
    return fd;
}

bool isRegularFile(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// Copies `from` (from its current offset) to its end into `to`; false on a failure.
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

// The input of one file: a path opened afresh for each start, standard input sought back to
// where it began, or, when it cannot be, copied once into an unnamed file that can be.
class Input {
public:
    explicit Input(std::string source) : m_source(std::move(source)) {}
    ~Input() {
        if (m_copy >= 0)
            ::close(m_copy);
    }
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    int open() {
        if (m_source != "-") {
            const int fd = OpenForReading(m_source);
            if (fd >= 0 && !isRegularFile(fd)) {
                struct stat st {};
                if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
                    ::close(fd);
                    return -1;
                }
            }
            return fd;
        }
        if (m_copy >= 0)
            return ::lseek(m_copy, 0, SEEK_SET) == 0 ? m_copy : -1;
        if (!m_started) {
            m_started = true;
            m_start = ::lseek(STDIN_FILENO, 0, SEEK_CUR);
            if (m_start < 0 || !isRegularFile(STDIN_FILENO)) {
                m_copy = openUnnamedTemporary();
                if (m_copy < 0 || !copyAll(STDIN_FILENO, m_copy) ||
                    ::lseek(m_copy, 0, SEEK_SET) != 0) {
                    m_readFailed = true;
                    return -1;
                }
                return m_copy;
            }
        }
        return ::lseek(STDIN_FILENO, m_start, SEEK_SET) == m_start ? STDIN_FILENO : -1;
    }
    void close(int fd) {
        if (fd != STDIN_FILENO && fd != m_copy)
            ::close(fd);
    }
    // Standard input that failed while it was being copied: a failed read, not a failed open.
    bool readFailed() const { return m_readFailed; }

private:
    std::string m_source;
    int m_copy = -1;
    bool m_started = false;
    bool m_readFailed = false;
    off_t m_start = 0;
};

// The pipeline's ends for one file: the input, and the descriptor the output goes to. Output
// that may have to be taken back, on a descriptor that cannot be emptied again (standard output,
// a pipe), waits in an unnamed file until the run is over.
class Ends final : public StreamEnds {
public:
    Ends(Input& input, int out) : m_input(input), m_out(out) {}
    ~Ends() override {
        if (m_hold >= 0)
            ::close(m_hold);
    }
    Ends(const Ends&) = delete;
    Ends& operator=(const Ends&) = delete;

    int openInput() override { return m_input.open(); }
    void closeInput(int fd) override { m_input.close(fd); }
    void beginOutput(bool mayRestart) override {
        if (mayRestart && m_hold < 0 && !isRegularFile(m_out))
            m_hold = openUnnamedTemporary();
        m_holding = m_hold >= 0;
    }
    bool write(std::string_view bytes) override {
        if (WriteAll(m_holding ? m_hold : m_out, bytes.data(), bytes.size()))
            return true;
        m_error = errno;
        return false;
    }
    // Why the last write failed (an errno value), 0 when none did.
    int error() const { return m_error; }
    bool restart() override {
        const int fd = m_holding ? m_hold : m_out;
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
    int m_hold = -1;
    bool m_holding = false;
    int m_error = 0;
};

// The input alone, the output thrown away: what a run shows when its target cannot be created.
class NoOutput final : public StreamEnds {
public:
    explicit NoOutput(Input& input) : m_input(input) {}
    int openInput() override { return m_input.open(); }
    void closeInput(int fd) override { m_input.close(fd); }
    bool write(std::string_view) override { return true; }
    bool restart() override { return true; }

private:
    Input& m_input;
};

} // namespace

bool Streamable(const FileOptions& options) {
    return options.input.encoding == TextEncoding::Cp932 &&
           options.input.newline == Newline::CrLf &&
           (!options.outputEncoding || *options.outputEncoding == TextEncoding::Cp932) &&
           !options.check;
}

StreamBatchResult StreamBatch(const ProcDefinition& steps, const std::vector<StreamFile>& files,
                              const PipelineOptions& options, const StreamReports& reports) {
    StreamBatchResult result;
    for (const StreamFile& file : files) {
        if (reports.fileStarted)
            reports.fileStarted(file.source);
        Input input(file.source);
        // The input is opened before the output is created, so a file that cannot be read
        // leaves the target alone.
        const int probe = input.open();
        if (probe < 0) {
            reports.error(kErrFileOpen, PathWithReason(file.source, errno));
            result.fileFailed = true;
            return result;
        }
        input.close(probe);

        // What the read and the steps show, in the batch's order; false when the read failed,
        // which ends the batch.
        auto showRun = [&](const PipelineResult& run) {
            if (run.read != ReadStatus::Ok || input.readFailed()) {
                reports.error(kErrFileOpen, file.source);
                result.fileFailed = true;
                return false;
            }
            if (run.stoppedAtEofByte)
                reports.error(kWarnEofByte, file.source);
            if (run.code != kOk && !(run.code == kErrNoSteps && reports.quietWithoutSteps)) {
                reports.error(run.code, run.argument);
                result.stepFailed = true;
            }
            return true;
        };
        // When the target is found wanting before anything was converted, the file is still
        // read and its steps run, as the batch does before it writes, so their messages come
        // first: a run with nowhere to write.
        auto showRunWithoutOutput = [&] {
            NoOutput nowhere(input);
            return showRun(RunPipeline(steps, nowhere, options));
        };

        if (file.target != "-" && reports.backupSuffix) {
            std::string argument;
            if (const int code = KeepOriginal(file.target, *reports.backupSuffix, argument)) {
                if (showRunWithoutOutput()) {
                    reports.error(code, argument);
                    reports.error(kErrFileWrite, file.target);
                    result.fileFailed = true;
                }
                return result;
            }
        }
        PipelineResult run;
        int writeError = 0;
        auto convert = [&](int fd) {
            Ends ends(input, fd);
            run = RunPipeline(steps, ends, options);
            const bool whole = run.read == ReadStatus::Ok && run.written && ends.finish();
            writeError = ends.error();
            return whole;
        };
        bool written = false;
        try {
            written =
                file.target == "-" ? convert(STDOUT_FILENO) : ReplaceFile(file.target, convert);
        } catch (const IoError&) {
            if (!showRunWithoutOutput())
                return result;
            throw;
        } catch (const std::bad_alloc&) {
            // Nothing was renamed: the file is left as it was, and the batch ends with it.
            reports.error(kErrFileOutOfMemory, file.source);
            result.fileFailed = true;
            return result;
        } catch (const std::length_error&) {
            reports.error(kErrFileOutOfMemory, file.source);
            result.fileFailed = true;
            return result;
        }
        if (!showRun(run))
            return result;
        if (!written) {
            reports.error(kErrFileWrite,
                          writeError ? PathWithReason(file.target, writeError) : file.target);
            result.fileFailed = true;
            return result;
        }
        ++result.filesWritten;
    }
    return result;
}

} // namespace quillon

namespace quillon {

std::optional<std::pair<std::size_t, std::size_t>> CountColumns(const std::string& source,
                                                                const PipelineOptions& options) {
    Input input(source);
    NoOutput nowhere(input);
    PipelineOptions counting = options;
    counting.keysOf = nullptr;
    const PipelineResult run = RunPipeline({}, nowhere, counting);
    if (run.read != ReadStatus::Ok || input.readFailed())
        return std::nullopt;
    return std::make_pair(run.firstLineItems, run.mostFields);
}

} // namespace quillon
