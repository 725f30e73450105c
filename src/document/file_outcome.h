// How a document's file operation ended, as a value the window that started it shows.
#pragma once

#include "core/data_paths.h"
#include "core/file_replace.h"
#include "core/messages.h"

#include <cerrno>
#include <new>
#include <string>
#include <utility>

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

/// The outcome of `write()` on the file at `path`, for a writer that returns false when a write
/// failed (errno telling why) and throws IoError when the file cannot be created: 0, -7 with the
/// system's reason, cannotCreate, or -22 when the memory for writing could not be had. Never
/// throws for a file that cannot be written.
template <class Write> FileOutcome WriteOutcome(std::string path, Write&& write) {
    FileOutcome outcome;
    try {
        errno = 0;
        if (!std::forward<Write>(write)()) {
            outcome.status = kErrFileWrite;
            outcome.errorNumber = errno;
        }
    } catch (const IoError& error) {
        outcome.cannotCreate = true;
        outcome.errorNumber = error.errorNumber();
    } catch (const std::bad_alloc&) {
        outcome.status = kErrFileOutOfMemory;
    }
    outcome.path = std::move(path);
    return outcome;
}

/// WriteOutcome of `write()` once the folders above `path` are made; a folder that cannot be
/// made is a file that cannot be created.
template <class Write> FileOutcome WriteWithFolders(std::string path, Write&& write) {
    return WriteOutcome(path, [&] {
        if (!MakeParentFolders(path))
            throw IoError(path, errno);
        return std::forward<Write>(write)();
    });
}

} // namespace quillon
