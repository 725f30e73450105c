// How quillon-batch reads and writes its files: encodings, line ends, a check of every file
// before any is replaced, and backups of the originals.
#pragma once

#include "processing/runner.h"
#include "text/text_file.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

/// The command's choices about files.
struct FileOptions {
    ReadChoice input;                           ///< --encoding, --newline
    std::optional<TextEncoding> outputEncoding; ///< --output-encoding; none: the input's
    Lacking lacking = Lacking::Refuse;          ///< --replace-lacking writes "〓"
    bool check = false;                         ///< --check
    std::optional<std::string> backupSuffix;    ///< --backup SUFFIX
};

/// True when `name` (an option with its dashes) is one of the file options taking a value.
bool IsFileValueOption(std::string_view name);

/// Sets the file option `name` (see IsFileValueOption) to `value`; returns an empty text, or
/// the usage problem with the value.
std::string SetFileOption(std::string_view name, std::string_view value, FileOptions& options);

/// Sets the file option `name` that takes no value; false when `name` is no such option.
bool SetFileFlag(std::string_view name, FileOptions& options);

/// Keeps the file at `path` as `path` + `suffix`: a hard link to it where the file system allows,
/// else a copy, replacing an older backup in one step; the original is never moved. A path that
/// does not exist, or names no regular file, needs no backup. Returns 0, or kErrBackup with the
/// backup's path in `argument`.
int KeepOriginal(const std::string& path, const std::string& suffix, std::string& argument);

/// The batch's files read and written by `options`, with "-" for the standard streams. Messages
/// go to `report` as (code, argument). With the check on, writes are held in memory until
/// commit(); without it each file is replaced as the runner writes it.
class TextBatchIo final : public BatchIo {
public:
    using Report = std::function<void(int code, const std::string& argument)>;
    TextBatchIo(const FileOptions& options, Report report)
        : m_options(options), m_report(std::move(report)) {}

    ReadStatus read(const std::string& source, int openOption, TCsvList& table) override;
    bool write(const std::string& target, int openOption, const TCsvList& table) override;

    /// The file whose records are being processed (the last one read).
    const std::string& currentFile() const noexcept { return m_current; }
    /// Replaces every target held by the check, in order, each in one step; false at the first
    /// that fails (reported), and the targets after it stay as they were.
    bool commit();

private:
    struct Pending {
        std::string target;
        std::string bytes;
    };
    const FileOptions& m_options;
    Report m_report;
    std::string m_current;
    TextFormat m_format; // of the file read last
    std::vector<Pending> m_pending;

    bool replace(const std::string& target, const std::function<bool(int fd)>& write);
};

} // namespace quillon
