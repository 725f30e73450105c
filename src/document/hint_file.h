// The hint file: one example conversion a line (title, pattern, replacement, repeat mark, sample
// and explanation), which the pattern hint window lists and copies into a pattern step.
#pragma once

#include "document/file_outcome.h"

#include <string>
#include <string_view>
#include <vector>

namespace quillon {

/// One line of the hint file split into its items, in code page 932 bytes; items the line
/// lacks are empty.
struct HintEntry {
    std::string title;
    std::string pattern;
    std::string replacement;
    bool repeat = false; ///< the repeat mark is exactly "1"
    std::string sample;
    std::string explanation; ///< decoded by DecodeHintText
};

/// The lines of a hint file that hold at least one item, in file order.
struct HintLines {
    std::vector<std::string> lines; ///< without their line ends
    FileOutcome outcome;            ///< -13 with the system's reason when the file was not read
};

/// Reads the hint file at `path` as input lines (CR, CR LF, a byte 0x1A ends the file) and keeps
/// those that give an item by the comma rules; a file that cannot be read whole gives the lines
/// read before the failure. Never throws for a file that cannot be read.
HintLines ReadHintFile(const std::string& path);

/// The items of the hint line `line`; the seventh and later are ignored.
HintEntry HintEntryOf(std::string_view line);

/// The explanation item of a hint line decoded: ‹#› and up to three digits give the byte of that
/// code (nothing for 0 or above 255), ‹\› takes the next character as it stands, double-byte
/// characters are copied whole. Never fails on any bytes.
std::string DecodeHintText(std::string_view text);

} // namespace quillon
