/*
 * Turns the command line's file options into a FileOptions and carries tables between files and
 * the batch through TextBatchIo. A read keeps the format it found, and the following write uses
 * that format unless an output encoding was given, so each write belongs to the read just before
 * it. With the check option on, writes only queue their encoded bytes, and commit puts them in
 * place afterwards. Both ways end in replace, which makes the backup before the target is touched.
 */
#include "cli/batch_files.h"

#include "core/messages.h"
#include "core/system_error.h"
#include "core/whole_file.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <new>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace quillon {

namespace {

// Accepts "auto" only when reading, since output needs a definite encoding: with `reading` false
// it falls through to nullopt like an unknown name.
std::optional<TextEncoding> encodingNamed(std::string_view name, bool reading) {
    if (name == "auto" && reading)
        return TextEncoding::Auto;
    if (name == "cp932")
        return TextEncoding::Cp932;
    if (name == "utf-8")
        return TextEncoding::Utf8;
    if (name == "utf-8-bom")
        return TextEncoding::Utf8Bom;
    return std::nullopt;
}

// A name beside `path` that no other process picks: the backup is linked there first and then
// renamed over the older backup, so that a backup is always whole.
std::string temporaryBeside(const std::string& path) {
    static unsigned counter = 0;
    // The process id separates processes and the counter separates calls within one: the first
    // call in process 42 for "a.csv.bak" gives "a.csv.bak.tmp42-1".
    return path + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
}

// Holds the whole file in memory. Only IoError becomes false; other exceptions, such as a failed
// allocation, pass on to the caller.
bool copyFile(const std::string& from, const std::string& to) {
    std::string bytes;
    if (ReadWholeFile(from, bytes) != ReadStatus::Ok)
        return false;
    try {
        return ReplaceFile(to, [&](int fd) { return WriteAll(fd, bytes.data(), bytes.size()); });
    } catch (const IoError&) {
        return false;
    }
}

} // namespace

bool IsFileValueOption(std::string_view name) {
    return name == "--encoding" || name == "--output-encoding" || name == "--newline" ||
           name == "--backup";
}

// Returns an empty string on success and otherwise the message to show, leaving `options`
// unchanged. An unknown name also gives an empty string, so callers need IsFileValueOption first.
std::string SetFileOption(std::string_view name, std::string_view value, FileOptions& options) {
    if (name == "--encoding") {
        const auto encoding = encodingNamed(value, true);
        if (!encoding)
            return "--encoding must be auto, cp932, utf-8 or utf-8-bom";
        options.input.encoding = *encoding;
    } else if (name == "--output-encoding") {
        const auto encoding = encodingNamed(value, false);
        if (!encoding)
            return "--output-encoding must be cp932, utf-8 or utf-8-bom";
        options.outputEncoding = *encoding;
    } else if (name == "--newline") {
        if (value == "auto")
            options.input.newline = std::nullopt;
        else if (value == "crlf")
            options.input.newline = Newline::CrLf;
        else if (value == "lf")
            options.input.newline = Newline::Lf;
        else
            return "--newline must be auto, crlf or lf";
    } else if (name == "--backup") {
        // The suffix is appended to the path as it is: an empty one would name the original
        // itself, and a '/' would lead into another folder.
        if (value.empty() || value.find('/') != std::string_view::npos)
            return "--backup needs a suffix without '/'";
        options.backupSuffix = std::string(value);
    }
    return {};
}

bool SetFileFlag(std::string_view name, FileOptions& options) {
    if (name == "--check")
        options.check = true;
    else if (name == "--replace-lacking")
        options.lacking = Lacking::Geta;
    else
        return false;
    return true;
}

// Having nothing to keep counts as success: standard output, a path that stat cannot find, or
// something other than a regular file such as a device. `argument` is set only once a backup is
// attempted, so that a failure can name it.
int KeepOriginal(const std::string& path, const std::string& suffix, std::string& argument) {
    struct stat st {};
    if (path == "-" || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return kOk;
    const std::string backup = path + suffix;
    argument = backup;
    const std::string temporary = temporaryBeside(backup);
    // The link gives the existing content a second name without copying it. AT_SYMLINK_FOLLOW
    // makes the backup of a symbolic link hold the file it points to, not the link.
    if (::linkat(AT_FDCWD, path.c_str(), AT_FDCWD, temporary.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        if (::rename(temporary.c_str(), backup.c_str()) == 0)
            return kOk;
        ::unlink(temporary.c_str());
        return kErrBackup;
    }
    // No hard links on this file system (or none allowed here): a copy does the same.
    return copyFile(path, backup) ? kOk : kErrBackup;
}

ReadStatus TextBatchIo::read(const std::string& source, int openOption, TCsvList& table) {
    m_current = source;
    TextRead result;
    try {
        result = source == "-"
                     ? ReadTextDescriptor(STDIN_FILENO, openOption, m_options.input, table)
                     : ReadTextFile(source, openOption, m_options.input, table);
    } catch (const std::bad_alloc&) {
        result.status = ReadStatus::OutOfMemory;
    } catch (const std::length_error&) {
        result.status = ReadStatus::OutOfMemory;
    }
    const int reason = errno; // for the runner's message, whatever the reports below do
    // A read that fails midway may have filled some records; the caller gets none of them.
    if (result.status != ReadStatus::Ok)
        table.clear();
    if (result.problem)
        m_report(result.problem.code, result.problem.argument);
    if (result.stoppedAtEofByte)
        m_report(kWarnEofByte, source);
    m_format = std::move(result.format);
    errno = reason;
    return result.status;
}

bool TextBatchIo::write(const std::string& target, int openOption, const TCsvList& table) {
    // Moved out, so a second write without another read would not find the format again.
    TextFormat format = std::move(m_format);
    if (m_options.outputEncoding)
        format.encoding = *m_options.outputEncoding;
    if (m_options.lacking == Lacking::Refuse) {
        if (const EncodingProblem problem = CheckEncodable(table, openOption, format)) {
            m_report(problem.code, target + ": " + problem.argument);
            return false;
        }
    }
    // Out of memory, the runner ends the batch with -22 for this file, which stays as it was.
    if (m_options.check) {
        // Encoding now means the table may change or go away before commit; the cost is holding
        // every queued file's bytes in memory.
        m_pending.push_back(
            {target, EncodeTextTable(table, openOption, format, m_options.lacking)});
        return true;
    }
    return replace(target, [&](int fd) {
        return SaveTextDescriptor(fd, openOption, table, format, m_options.lacking);
    });
}

// Writes in queue order and stops at the first failure: files already replaced stay replaced, and
// the queue is kept whole.
bool TextBatchIo::commit() {
    for (const Pending& file : m_pending) {
        const bool written = replace(file.target, [&](int fd) {
            return WriteAll(fd, file.bytes.data(), file.bytes.size());
        });
        if (!written) {
            m_report(kErrFileWrite, PathWithReason(file.target, errno));
            return false;
        }
    }
    m_pending.clear();
    return true;
}

// Standard output is written directly, with neither backup nor replacement. For a file, a failed
// backup ends the call before the target changes.
bool TextBatchIo::replace(const std::string& target, const std::function<bool(int fd)>& write) {
    if (target == "-")
        return write(STDOUT_FILENO);
    if (m_options.backupSuffix) {
        std::string argument;
        if (const int code = KeepOriginal(target, *m_options.backupSuffix, argument)) {
            m_report(code, argument);
            return false;
        }
    }
    return ReplaceFile(target, write);
}

} // namespace quillon
