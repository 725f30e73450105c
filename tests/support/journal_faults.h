// What the tests of the undo journal need of the system: a disk that fills up, and the files a
// process holds open in a folder.
#pragma once

#include "processing/history_journal.h"

#include <cstddef>
#include <filesystem>

namespace quillon::testing {

/// A journal writer for a disk that takes `room` more bytes (counted down as it writes) and
/// then fails with ENOSPC, part of a write first when that is all that fits.
JournalWrite DiskWithRoom(long& room);

/// Descriptors this process holds on files in `folder`, named or not: an unnamed file shows
/// there too in the system's list of open files.
std::size_t FilesHeldIn(const std::filesystem::path& folder);

} // namespace quillon::testing
