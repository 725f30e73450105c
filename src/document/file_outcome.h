// How a document's file operation ended, as a value the window that started it shows.
#pragma once

#include <string>

namespace quillon {

/// The outcome of reading or writing one file. A failure is shown in one of two ways: the
/// message of `status` naming `path`, or (`cannotCreate`) the system's text for a file that
/// could not even be created.
struct FileOutcome {
    int status = 0;            ///< 0, or the message code of the failure (-6, -7, -14, -22, ...)
    int errorNumber = 0;       ///< the system's reason (an errno value), 0 when none is known
    std::string path;          ///< the file concerned, in the file system's bytes
    bool cannotCreate = false; ///< the file could not be created: shown as the system's text

    bool ok() const noexcept { return status == 0 && !cannotCreate; }
};

} // namespace quillon
