// Writing a file so that it is either wholly replaced or left as it was.
#pragma once

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>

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

} // namespace quillon
