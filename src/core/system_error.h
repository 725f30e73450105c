// The system's reason for a failed file operation, in the words a Japanese desktop uses.
#pragma once

#include <string>
#include <string_view>

namespace quillon {

/// A reason of this program's own, beyond the system's error numbers: the path names a folder,
/// a device, a pipe or a socket where a regular file is required.
inline constexpr int kNotRegularFile = 0x10000;

/// The reason for the error number `errorNumber` as UTF-8 text: Japanese for the common causes of
/// a failed open, create or write (missing file or folder, permission, read-only file system, disk
/// full, a folder, a name too long, an input/output error, no memory, not a regular file), the
/// platform's own text for the rest. Never empty.
std::string SystemErrorText(int errorNumber);

/// `path` followed by the reason for `errorNumber` in parentheses, the argument of a message
/// about a file that could not be opened, created or written; `path` alone when `errorNumber`
/// is 0.
std::string PathWithReason(std::string_view path, int errorNumber);

} // namespace quillon
