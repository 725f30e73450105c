// What keeps the files of a batch from harming each other: one file named twice, a backup
// that is one of the inputs, and two runs on one file at once.
#pragma once

#include "core/file_replace.h"

#include <optional>
#include <string>
#include <vector>

namespace quillon {

/// A file refused before a batch reads anything, and why (a reason of system_error.h).
struct FileRefusal {
    std::string path;
    int reason = 0; ///< 0: nothing refused
    explicit operator bool() const noexcept { return reason != 0; }
};

/// One file of a batch as the checks see it: read from `source`, written to `target`.
struct SourceAndTarget {
    std::string source;
    std::string target;
};

/// Checks the files of a batch before any is read: a source, or a target other than its own
/// source, that is the same file (by device and inode, so also through links) as an earlier
/// file of the batch is refused with kSameFile; a backup (a target plus `backupSuffix`) that
/// is the same file as, or the path of, any source or target is refused with kBackupIsInput.
/// "-" and paths that do not exist yet are no file. Never changes anything.
FileRefusal CheckBatchFiles(const std::vector<SourceAndTarget>& files,
                            const std::optional<std::string>& backupSuffix);

/// A run's hold on one file: an advisory lock that every run of this program takes on each
/// target before it reads it and keeps until the file is replaced, so that two runs never
/// convert one file at once. Released when the object goes.
class FileLock {
public:
    FileLock() = default;
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    /// The locked file as it was when the lock was taken, for ReplaceOptions::expected; nothing
    /// when no regular file was there to lock.
    const std::optional<FileIdentity>& identity() const noexcept { return m_identity; }

private:
    friend int LockFile(const std::string& path, FileLock& lock);
    int m_fd = -1;
    std::optional<FileIdentity> m_identity;
};

/// Locks the file at `path` (links followed) into `lock`: 0 when it is locked, or when there is
/// no regular file to lock (none yet, "-", a device or pipe); kFileInUse when another run holds
/// it; the system's error number when it cannot be opened. Never waits.
int LockFile(const std::string& path, FileLock& lock);

} // namespace quillon
