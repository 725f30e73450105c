/*
 * Carries a batch's tables between files and memory, and decides when targets change. The runner
 * is given this object and calls read() and then write() for a file; read() leaves the file's
 * format in m_format, and write() takes it from there. Without the check, write() replaces the
 * target directly. With it, prepared files and standard output collect in two lists until run()
 * settles the batch: commit() puts them out, abort() drops them.
 */
#include "processing/batch_io.h"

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

// A name beside `path` that no other process picks: the backup is linked there first and then
// renamed over the older backup, so that a backup is always whole.
std::string temporaryBeside(const std::string& path) {
    // The process number separates running programs and the counter separates calls within one:
    // process 4321 gets "a.bak.tmp4321-1", then "a.bak.tmp4321-2".
    static unsigned counter = 0;
    return path + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
}

bool copyFile(const std::string& from, const std::string& to) {
    std::string bytes;
    // The source is read completely before the target is touched, so an unreadable original leaves
    // an older backup as it was.
    if (ReadWholeFile(from, bytes) != ReadStatus::Ok)
        return false;
    try {
        return ReplaceFile(to, [&](int fd) { return WriteAll(fd, bytes.data(), bytes.size()); });
    } catch (const IoError&) {
        return false;
    }
}

} // namespace

int KeepOriginal(const std::string& path, const std::string& suffix, std::string& argument) {
    struct stat st {};
    if (path == "-" || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return kOk;
    const std::string backup = path + suffix;
    argument = backup;
    const std::string temporary = temporaryBeside(backup);
    // linkat refuses a name that exists, hence the temporary name. AT_SYMLINK_FOLLOW links the
    // file behind a symbolic link, not the link itself. The backup shares its data with the
    // original, so it keeps the old contents only if the target is later replaced by a new file,
    // not overwritten in place.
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
    // Set before reading, so that a file that fails to open is already the one named in messages.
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
    // A failed read may have filled part of the table; those records must not be processed as if
    // they were the file.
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
    // The format is moved out, so each write needs its own read before it.
    TextFormat format = std::move(m_format);
    if (m_options.outputEncoding)
        format.encoding = *m_options.outputEncoding;
    // Tested before any output starts, so a refused table leaves its target untouched and nothing
    // prepared.
    if (m_options.lacking == Lacking::Refuse) {
        if (const EncodingProblem problem = CheckEncodable(table, openOption, format)) {
            m_report(problem.code, target + ": " + problem.argument);
            return false;
        }
    }
    const auto writeTable = [&](int fd) {
        return SaveTextDescriptor(fd, openOption, table, format, m_options.lacking);
    };
    // Out of memory, the runner ends the batch with -22 for this file, which stays as it was.
    if (!m_options.check)
        return replace(target, writeTable);
    if (target == "-") {
        // Standard output cannot be taken back once written, so the encoded bytes wait in memory
        // for commit().
        m_heldOutput.push_back(EncodeTextTable(table, openOption, format, m_options.lacking));
        return true;
    }
    // Written to disk now, so that a full disk shows here, before any file is replaced, and so
    // that the batch never holds more than one table in memory.
    m_prepared.push_back(PrepareReplacement(target, writeTable));
    if (m_prepared.back().ready())
        return true;
    errno = m_prepared.back().errorNumber(); // the reason, for the runner's message
    return false;
}

bool TextBatchIo::commit() {
    // All backups come before the first replacement, so a failed backup leaves every target
    // unchanged, though backups already made remain.
    if (m_options.backupSuffix) {
        for (const PreparedReplacement& file : m_prepared) {
            std::string argument;
            if (const int code = KeepOriginal(file.path(), *m_options.backupSuffix, argument)) {
                m_report(code, argument);
                abort();
                return false;
            }
        }
    }
    // The count is also the index of the first failure: with three files and a result of 1, the
    // first is in place, m_prepared[1] gives the reason, and abort() does not undo the first.
    const std::size_t done = CommitReplacements(m_prepared);
    if (done < m_prepared.size()) {
        m_report(kErrFileWrite,
                 PathWithReason(m_prepared[done].path(), m_prepared[done].errorNumber()));
        abort();
        return false;
    }
    m_prepared.clear();
    // Standard output goes last, so nothing is printed when a replacement failed; an error here
    // leaves the files replaced.
    for (const std::string& bytes : m_heldOutput) {
        if (!WriteAll(STDOUT_FILENO, bytes.data(), bytes.size())) {
            m_report(kErrFileWrite, PathWithReason("-", errno));
            m_heldOutput.clear();
            return false;
        }
    }
    m_heldOutput.clear();
    return true;
}

void TextBatchIo::abort() noexcept {
    m_prepared.clear();
    m_heldOutput.clear();
}

BatchResult TextBatchIo::run(Runner& runner, const std::vector<BatchFile>& files, int openOption,
                             const std::string& failedBefore) {
    BatchResult result;
    try {
        result = runner.batch(files, openOption, *this);
    } catch (...) {
        // An exception skips the decision below, so prepared work is dropped before it goes on to
        // the caller.
        abort();
        throw;
    }
    if (!m_options.check)
        return result;
    if (result.fileFailed || result.cancelled || result.stepFailed || !failedBefore.empty()) {
        abort();
        // A failed file or a cancellation takes precedence and names the last file read; then
        // comes the first failed step's file, and failedBefore only when the batch itself went
        // through.
        const std::string& failed = result.fileFailed || result.cancelled ? m_current
                                    : result.stepFailed                   ? result.firstFailed
                                                                          : failedBefore;
        m_report(kErrNothingReplaced, failed);
        return result;
    }
    if (!commit())
        result.fileFailed = true;
    return result;
}

bool TextBatchIo::replace(const std::string& target, const std::function<bool(int fd)>& write) {
    if (target == "-")
        return write(STDOUT_FILENO);
    if (m_options.backupSuffix) {
        std::string argument;
        // The backup must exist before the target is replaced; if it fails, the target keeps its
        // old contents.
        if (const int code = KeepOriginal(target, *m_options.backupSuffix, argument)) {
            m_report(code, argument);
            return false;
        }
    }
    return ReplaceFile(target, write);
}

} // namespace quillon
