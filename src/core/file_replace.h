// Writing a file so that it is either wholly replaced or left as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quillon {

/// An input/output failure that the user must see in the system's own words (a file that
/// cannot be created); `what()` is the path followed by the system's reason
/// (PathWithReasonInParentheses).
class IoError : public std::runtime_error {
public:
    IoError(std::string path, int errorNumber);
    const std::string& path() const noexcept { return m_path; }
    int errorNumber() const noexcept { return m_errorNumber; }

private:
    std::string m_path;
    int m_errorNumber;
};

/// What tells one file from another that took its place or was written to: its device and inode,
/// size and modification time.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modifiedNs = 0; ///< nanoseconds since the epoch
    bool operator==(const FileIdentity&) const = default;
};

/// The identity of the open file `fd`, or nothing when the system cannot tell it.
std::optional<FileIdentity> IdentityOf(int fd);

/// How a replacement treats what was at its target before.
struct ReplaceOptions {
    /// Where the original is kept once the new file is in place: a hard link where the file
    /// system allows, else a copy; replaces an older backup only when the target was replaced.
    /// Empty: no backup.
    std::string backup;
    /// The file that was read: the target is replaced only while it is still this file.
    std::optional<FileIdentity> expected;
    /// A target named for output only: in a sticky folder everyone may write, a final link is
    /// never followed (someone else may have put it there in place of the file).
    bool output = false;
    /// Set by ReplaceFile when it failed at the backup, not at the target.
    bool* backupFailed = nullptr;
};

/// Writes all `size` bytes of `data` to `fd`, retrying after interruptions; false on an error,
/// with errno telling why.
bool WriteAll(int fd, const char* data, std::size_t size);

/// Replaces the file at `path` by what `write` puts into the descriptor it is given. The bytes go
/// to an unnamed temporary file in the target's folder, which is flushed to disk, given a short
/// name of its own only then, renamed over the target at once, and the folder is flushed after
/// it; where the file system has no unnamed files, a short named one is used, and SIGINT,
/// SIGTERM and SIGHUP remove it before they end the program. The target keeps its permissions
/// (and owner, where allowed); a symbolic link is followed, so the link survives, except one
/// that the system itself would refuse to follow (a link of another user in a sticky folder
/// everyone may write); a device or pipe is written directly. Named temporary files carry the
/// process number, and those of a process that no longer runs are removed when a replacement
/// first works in their folder. `options` add a backup and a check that the target is still
/// the file that was read. Returns false when `write` or any step after it failed, errno
/// telling why (0 when `write` failed without a system error, kChangedWhileRead when the
/// target changed); the old file and an older backup are untouched then and no temporary file
/// is left. Throws IoError when the file cannot be created (a read-only target, a folder that
/// cannot be written or does not exist, a link not followed), and passes on what `write`
/// throws, after removing the temporary file. Serves one replacement at a time.
bool ReplaceFile(const std::string& path, const std::function<bool(int fd)>& write,
                 const ReplaceOptions& options = {});

/// A replacement written but not yet put in place: the first half of ReplaceFile, so that several
/// files can be replaced together or not at all (see CommitReplacements). Until commit() the
/// target is untouched; destroying it uncommitted removes what was written and leaves no
/// temporary file.
class PreparedReplacement {
public:
    PreparedReplacement();
    PreparedReplacement(PreparedReplacement&& other) noexcept;
    PreparedReplacement& operator=(PreparedReplacement&& other) noexcept;
    ~PreparedReplacement();

    /// True when everything was written and flushed, so that commit() can put it in place.
    bool ready() const noexcept { return m_state != nullptr; }
    /// The system's error number of a failed preparation or commit (0 when none was given).
    int errorNumber() const noexcept { return m_error; }
    /// The path the replacement was prepared for, as it was given.
    const std::string& path() const noexcept { return m_path; }
    /// The backup path it was prepared with (empty for none).
    const std::string& backupPath() const noexcept { return m_backup; }
    /// True when the commit failed at the backup, not at the target.
    bool backupFailed() const noexcept { return m_backupFailed; }
    /// True once the new file is in place and stays there (after CommitReplacements).
    bool replaced() const noexcept { return m_replaced; }

    /// Puts the written file in place of its target in one step (a device or pipe is written
    /// then), with its backup; false when it is not ready or a step failed, the target and an
    /// older backup as they were.
    bool commit();
    /// Drops what was written; the target stays as it was. Nothing happens after commit().
    void abort() noexcept;

    struct State; // what the writer keeps between the two halves

private:
    friend PreparedReplacement PrepareReplacement(const std::string& path,
                                                  const std::function<bool(int fd)>& write,
                                                  const ReplaceOptions& options);
    friend std::size_t CommitReplacements(std::vector<PreparedReplacement>& files);
    // Commits `count` replacements together, all or none (see CommitReplacements).
    static std::size_t commitAll(PreparedReplacement* const* files, std::size_t count);
    std::string m_path;
    std::string m_backup;
    std::unique_ptr<State> m_state; // present while ready
    int m_error = 0;
    bool m_backupFailed = false;
    bool m_replaced = false;
};

/// Writes what `write` puts into the descriptor it is given exactly as ReplaceFile would, up to
/// but not including the step that puts it in place: a regular file goes to a flushed temporary
/// file in the target's folder, kept unnamed (and open) where the file system allows, a device's
/// or pipe's bytes are held until commit(). The result is not ready when `write` or a step after
/// it failed, with errorNumber() telling why. Throws IoError as ReplaceFile does, and passes on
/// what `write` throws, with nothing left behind. Raises the soft limit of open descriptors to
/// the hard one, since a batch holds two for each file until it commits. `options` as for
/// ReplaceFile; the backup and the check of the target wait for the commit.
PreparedReplacement PrepareReplacement(const std::string& path,
                                       const std::function<bool(int fd)>& write,
                                       const ReplaceOptions& options = {});

/// Puts every replacement of `files` in place, all or none: first every one is named and
/// closed, its target checked against the file that was read, and the original (and an older
/// backup) kept by a second link; only then are the backups and files renamed into place, in
/// order, and devices and pipes written last. When any step fails, the files already replaced
/// are put back from those links, every one is dropped, and the index of the failing one is
/// returned; replaced() tells which stay replaced where one could not be put back. The signals
/// that remove a named temporary file wait until the last is in place. Returns files.size()
/// when all were put in place.
std::size_t CommitReplacements(std::vector<PreparedReplacement>& files);

} // namespace quillon
