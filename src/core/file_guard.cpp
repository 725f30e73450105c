/*
 * Screens a batch's paths for clashes and holds advisory locks on single files. CheckBatchFiles
 * compares each path's device and inode with those gathered before it and stops at the first
 * clash. LockFile takes flock on an opened file and hands the descriptor to a FileLock, whose
 * destruction ends the hold. Both treat "-" and anything but a regular file as nothing to guard.
 */
#include "core/file_guard.h"

#include "core/system_error.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace quillon {

namespace {

struct Identity {
    dev_t device;
    ino_t inode;
    bool operator==(const Identity&) const = default;
};

std::optional<Identity> fileAt(const std::string& path) {
    struct stat st {};
    if (path == "-" || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    return Identity{st.st_dev, st.st_ino};
}

} // namespace

FileRefusal CheckBatchFiles(const std::vector<SourceAndTarget>& files,
                            const std::optional<std::string>& backupSuffix) {
    std::vector<std::pair<std::string, std::optional<Identity>>> seen; // every source and target
    auto sameAsSeen = [&](const std::optional<Identity>& identity) {
        for (const auto& [path, earlier] : seen)
            if (identity && earlier == identity)
                return true;
        return false;
    };
    for (const SourceAndTarget& file : files) {
        const std::optional<Identity> source = fileAt(file.source);
        if (sameAsSeen(source))
            return {file.source, kSameFile};
        seen.emplace_back(file.source, source);
        if (file.target == file.source)
            continue;
        const std::optional<Identity> target = fileAt(file.target);
        // A target may be its own source under another name, such as a link; that source is
        // already in the list and must not count as a clash.
        if (target != source && sameAsSeen(target))
            return {file.target, kSameFile};
        seen.emplace_back(file.target, target);
    }
    if (!backupSuffix)
        return {};
    // Needs the full list, since a backup may clash with a file named later in the batch.
    for (const SourceAndTarget& file : files) {
        if (file.target == "-")
            continue;
        const std::string backup = file.target + *backupSuffix;
        const std::optional<Identity> identity = fileAt(backup);
        // The path comparison catches a file not made yet: target "a" with suffix ".bak" clashes
        // with another target "a.bak" that has no inode to compare.
        for (const auto& [path, earlier] : seen)
            if ((identity && earlier == identity) || path == backup)
                return {backup, kBackupIsInput};
    }
    return {};
}

FileLock::FileLock(FileLock&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_identity(std::move(other.m_identity)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_identity = std::move(other.m_identity);
    }
    return *this;
}

FileLock::~FileLock() {
    if (m_fd >= 0)
        ::close(m_fd);
}

int LockFile(const std::string& path, FileLock& lock) {
    // Drops any earlier hold first: flock treats each open separately, so relocking the same file
    // through `lock` would otherwise find it in use.
    lock = FileLock();
    if (path == "-")
        return 0;
    // A run that replaced the file between our open and our lock leaves us holding the old
    // one, no longer at the path: then the new one is opened and locked in turn.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // A device is never opened here: opening some (a tape, a modem) acts on them.
        struct stat before {};
        if (::stat(path.c_str(), &before) != 0)
            return errno == ENOENT ? 0 : errno;
        if (!S_ISREG(before.st_mode))
            return 0;
        // O_NONBLOCK keeps the open from waiting for a writer if a pipe has taken the path since
        // the stat.
        const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return errno == ENOENT ? 0 : errno;
        struct stat held {};
        int error = 0;
        if (::fstat(fd, &held) != 0)
            error = errno;
        else if (S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) != 0)
            error = errno == EWOULDBLOCK ? kFileInUse : errno;
        if (error != 0) {
            ::close(fd);
            return error;
        }
        if (!S_ISREG(held.st_mode)) { // put in place of the file since it was looked at
            ::close(fd);
            continue;
        }
        struct stat now {};
        // The lock belongs to the inode, not the name, so it counts only while the path still
        // leads there.
        if (::stat(path.c_str(), &now) == 0 && now.st_dev == held.st_dev &&
            now.st_ino == held.st_ino) {
            lock.m_fd = fd;
            // Read afresh under the lock, since the size and time in `held` were taken before it.
            lock.m_identity = IdentityOf(fd);
            return 0;
        }
        ::close(fd);
    }
    return kFileInUse;
}

} // namespace quillon
