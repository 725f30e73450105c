// The system's reason for a failed file operation, in the words a Japanese desktop uses.
#pragma once

#include <string>

namespace quillon {

/// The reason for the error number `errorNumber` as UTF-8 text: Japanese for the common causes of
/// a failed open, create or write (missing file or folder, permission, read-only file system, disk
/// full, a folder, a name too long, an input/output error, no memory), the platform's own text for
/// the rest. Never empty.
std::string SystemErrorText(int errorNumber);

} // namespace quillon
