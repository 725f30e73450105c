// Writing a file so that it is either wholly replaced or left as it was.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace quillon {

/// An input/output failure that the user must see in the system's own words (a file that
/// cannot be created); `what()` is the path followed by the system's reason (PathWithReason).
class IoError : public std::runtime_error {
public:
    IoError(std::string path, int errorNumber);
    const std::string& path() const noexcept { return m_path; }
    int errorNumber() const noexcept { return m_errorNumber; }

private:
    std::string m_path;
    int m_errorNumber;
};

/// Writes all `size` bytes of `data` to `fd`, retrying after interruptions; false on an error,
/// with errno telling why.
bool WriteAll(int fd, const char* data, std::size_t size);

/// Replaces the file at `path` by what `write` puts into the descriptor it is given. The bytes go
/// to an unnamed temporary file in the target's folder, which is flushed to disk, given a short
/// name of its own only then, renamed over the target at once, and the folder is flushed after
/// it; where the file system has no unnamed files, a short named one is used, and SIGINT,
/// SIGTERM and SIGHUP remove it before they end the program. The target keeps its permissions
/// (and owner, where allowed); a symbolic link is followed, so the link survives; a device or
/// pipe is written directly. Returns false when `write` or any step after it failed, errno
/// telling why (0 when `write` failed without a system error); the old file is untouched then
/// and no temporary file is left. Throws IoError when the file cannot be created (a read-only
/// target, or a folder that cannot be written or does not exist), and passes on what `write`
/// throws, after removing the temporary file. Serves one replacement at a time.
bool ReplaceFile(const std::string& path, const std::function<bool(int fd)>& write);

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

    /// Puts the written file in place of its target in one step (a device or pipe is written
    /// then); false when it is not ready or that step failed, the target as it was.
    bool commit();
    /// Drops what was written; the target stays as it was. Nothing happens after commit().
    void abort() noexcept;

    struct State; // what the writer keeps between the two halves

private:
    friend PreparedReplacement PrepareReplacement(const std::string& path,
                                                  const std::function<bool(int fd)>& write);
    friend std::size_t CommitReplacements(std::vector<PreparedReplacement>& files);
    std::string m_path;
    std::unique_ptr<State> m_state; // present while ready
    int m_error = 0;
};

/// Writes what `write` puts into the descriptor it is given exactly as ReplaceFile would, up to
/// but not including the step that puts it in place: a regular file goes to a flushed temporary
/// file in the target's folder, kept unnamed (and open) where the file system allows, a device's
/// or pipe's bytes are held until commit(). The result is not ready when `write` or a step after
/// it failed, with errorNumber() telling why. Throws IoError as ReplaceFile does, and passes on
/// what `write` throws, with nothing left behind. Raises the soft limit of open descriptors to
/// the hard one, since a batch holds two for each file until it commits.
PreparedReplacement PrepareReplacement(const std::string& path,
                                       const std::function<bool(int fd)>& write);

/// Puts every replacement of `files` in place, in order, once all of them are ready and named;
/// when one is not, none is put in place, every one is dropped, and its index is returned. The
/// signals that remove a named temporary file wait until the last is in place. Puts in place
/// then fail only by a fault of the disk: the files before it stay replaced, and its index is
/// returned. Returns files.size() when all were put in place.
std::size_t CommitReplacements(std::vector<PreparedReplacement>& files);

} // namespace quillon
