// How a batch reads and writes its files, shared by quillon-batch and the window: encodings,
// line ends, a check of every file before any is replaced, and backups of the originals.
#pragma once

#include "core/file_replace.h"
#include "processing/runner.h"
#include "text/text_file.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillon {

/// The batch's choices about files.
struct FileOptions {
    ReadChoice input;                           ///< how every file is read
    std::optional<TextEncoding> outputEncoding; ///< none: each file's own
    Lacking lacking = Lacking::Refuse;          ///< Geta writes "〓"
    bool check = false;                         ///< replace nothing unless every file goes through
    std::optional<std::string> backupSuffix;    ///< keep each original as its path + this
};

/// Keeps the file at `path` as `path` + `suffix`: a hard link to it where the file system allows,
/// else a copy, replacing an older backup in one step; the original is never moved. A path that
/// does not exist, or names no regular file, needs no backup. Returns 0, or kErrBackup with the
/// backup's path in `argument`.
int KeepOriginal(const std::string& path, const std::string& suffix, std::string& argument);

/// The batch's files read and written by `options`, with "-" for the standard streams. Messages
/// go to `report` as (code, argument). With the check on, each file is written beside its target
/// as the runner writes it and put in place only by commit(); what is not committed is dropped
/// when the object goes. Without it each file is replaced as the runner writes it.
class TextBatchIo final : public BatchIo {
public:
    using Report = std::function<void(int code, const std::string& argument)>;
    TextBatchIo(const FileOptions& options, Report report)
        : m_options(options), m_report(std::move(report)) {}

    ReadStatus read(const std::string& source, int openOption, TCsvList& table) override;
    bool write(const std::string& target, int openOption, const TCsvList& table) override;

    /// Runs the batch of `files` through `runner` (see Runner::batch). With the check on, nothing
    /// is replaced unless every file was read, run through every step (none cancelled) and
    /// written, and `failedBefore` (what failed before the batch, such as its definition) is
    /// empty; else "nothing replaced" is reported with the file that failed, or `failedBefore`.
    /// The result's fileFailed is set also when putting the files in place failed.
    BatchResult run(Runner& runner, const std::vector<BatchFile>& files, int openOption,
                    const std::string& failedBefore = {});

    /// The file whose records are being processed (the last one read).
    const std::string& currentFile() const noexcept { return m_current; }
    /// Keeps the originals (with a backup suffix), then puts every file written under the check
    /// in place, in order; when a backup fails nothing is replaced. False at the first failure,
    /// which is reported.
    bool commit();
    /// Drops every file written under the check: no target changes.
    void abort() noexcept;

private:
    const FileOptions& m_options;
    Report m_report;
    std::string m_current;
    TextFormat m_format; // of the file read last
    std::vector<PreparedReplacement> m_prepared;
    std::vector<std::string> m_heldOutput; // what goes to the standard output, in order

    bool replace(const std::string& target, const std::function<bool(int fd)>& write);
};

} // namespace quillon
