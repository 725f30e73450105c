// Reading a file whole into memory, and the open and read calls that every reader of files makes
// with their retries after interruptions.
#pragma once

#include <cstddef>
#include <string>
#include <sys/types.h>

namespace quillon {

/// How reading a file ended.
enum class ReadStatus {
    Ok,          ///< opened and read to its end
    OpenFailed,  ///< could not be opened; nothing was read
    ReadFailed,  ///< failed part-way; what was read before the failure is kept
    OutOfMemory, ///< what was read could not be held; nothing is kept
};

/// Opens `path` read-only and close-on-exec, again when a signal interrupts the call: the
/// descriptor, or -1 with errno telling why.
int OpenForReading(const std::string& path) noexcept;

/// Opens the regular file at `path` for reading, close-on-exec, without waiting on a pipe that
/// has no writer: the descriptor, or -1 with errno telling why: EISDIR for a folder, and
/// kNotRegularFile (system_error.h) for a device, a pipe or a socket, which might never end or
/// never start.
int OpenRegularForReading(const std::string& path) noexcept;

/// Reads up to `size` bytes from `fd` into `buffer`, again when a signal interrupts the call: the
/// number of bytes read (0 at the end of the file), or -1 with errno telling why.
ssize_t ReadSome(int fd, char* buffer, std::size_t size) noexcept;

/// Replaces `bytes` by the contents of the file at `path`. After OpenFailed `bytes` is empty;
/// after ReadFailed (a folder fails here, and a file too large to hold, with ENOMEM) it holds what
/// was read before the failure. On a failure errno tells why.
ReadStatus ReadWholeFile(const std::string& path, std::string& bytes);

/// As ReadWholeFile, for the files that must be regular files (definitions, lists, the table
/// file, the settings): a folder, a device or a pipe is refused at once (OpenFailed, see
/// OpenRegularForReading), never read without end.
ReadStatus ReadRegularFile(const std::string& path, std::string& bytes);

} // namespace quillon
