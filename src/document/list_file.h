// Writing the list file of a kanji-list step, as its page edits it: one line per entry.
#pragma once

#include "document/file_outcome.h"

#include <string>
#include <string_view>
#include <vector>

namespace quillon {

/// The bytes of a list file whose lines are `lines` (code page 932, without line ends): each
/// followed by CR LF; no bytes for no lines.
std::string ListFileBytes(const std::vector<std::string>& lines);

/// Writes `bytes` as the file at `path`, making its folders first and replacing the file in one
/// step; a failure gives -7 with the system's reason (the old file untouched), a file that cannot
/// be created cannotCreate. Never throws for a file that cannot be written.
FileOutcome SaveListFile(const std::string& path, std::string_view bytes);

} // namespace quillon
