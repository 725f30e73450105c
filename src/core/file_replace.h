// Writing a file so that it is either wholly replaced or left as it was.
#pragma once

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>

namespace quillon {

/// An input/output failure that the user must see in the system's own words (a file that
/// cannot be created); `what()` is that text.
class IoError : public std::runtime_error {
public:
    IoError(std::string path, int errorNumber);
    const std::string& path() const noexcept { return m_path; }
    int errorNumber() const noexcept { return m_errorNumber; }

private:
    std::string m_path;
    int m_errorNumber;
};

/// Writes all `size` bytes of `data` to `fd`, retrying after interruptions; false on an error.
bool WriteAll(int fd, const char* data, std::size_t size);

/// Replaces the file at `path` by what `write` puts into the descriptor it is given: the bytes go
/// to a temporary file in the same folder, which is flushed to disk and renamed over the target,
/// with the target's permissions (and owner, where allowed); a symbolic link is followed, so the
/// link survives; a device or pipe is written directly. Returns false when `write` or any step
/// after it failed, and then the old file is untouched and no temporary file is left. Throws
/// IoError when the file cannot be created: a read-only target, or a folder that cannot be
/// written or does not exist.
bool ReplaceFile(const std::string& path, const std::function<bool(int fd)>& write);

} // namespace quillon
