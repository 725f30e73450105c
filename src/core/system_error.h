// The system's reason for a failed file operation, in the words a Japanese desktop uses.
#pragma once

#include <string>
#include <string_view>

namespace quillon {

/// A reason of this program's own, beyond the system's error numbers: the path names a folder,
/// a device, a pipe or a socket where a regular file is required.
inline constexpr int kNotRegularFile = 0x10000;
/// The same file (by device and inode) is named twice in one batch.
inline constexpr int kSameFile = 0x10001;
/// A batch's backup path is the same file as one of the files it converts.
inline constexpr int kBackupIsInput = 0x10002;
/// Another run holds the file's lock.
inline constexpr int kFileInUse = 0x10003;
/// The file is not the one that was read any more: replaced or written to while the run read it.
inline constexpr int kChangedWhileRead = 0x10004;
/// A link not followed: owned by another user in a sticky folder everyone may write, or the
/// final link of an output file in such a folder.
inline constexpr int kUntrustedLink = 0x10005;

/// The reason for the error number `errorNumber` as UTF-8 text: Japanese for the common causes of
/// a failed open, create or write (missing file or folder, permission, read-only file system, disk
/// full, a folder, a name too long, an input/output error, no memory, not a regular file), the
/// platform's own text for the rest. Never empty.
std::string SystemErrorText(int errorNumber);

/// `path` followed by the reason for `errorNumber` in parentheses, the argument of a message
/// about a file that could not be opened, created or written; `path` alone when `errorNumber`
/// is 0. The path is printed as PrintableName shows it.
std::string PathWithReasonInParentheses(std::string_view path, int errorNumber);

} // namespace quillon
