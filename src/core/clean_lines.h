// Runs of input lines that the comma rules' writer writes back exactly as they were read, found
// 64 bytes at a time instead of field by field. Internal to the chunk transcriber.
#pragma once

#include <cstddef>
#include <string_view>

namespace quillon::detail {

/// What CleanCommaLines found: the lines [from, end) of the text, each ending in CR LF.
struct CleanRun {
    std::size_t end = 0;     ///< the start of the first line not taken, or the text's size
    std::size_t records = 0; ///< lines taken
    std::size_t most = 0;    ///< most fields of any of them (an empty line has none)
};

/// The longest run of lines from `from` (a line start) that the comma rules read and write back
/// byte for byte, each with its CR LF: no blank outside quotes, no comma before the line end,
/// every quoted field opening at a field start, closing before a comma or the line end, and
/// holding a blank, comma or doubled quote. A line with an 0x1A byte, a lone CR or LF outside
/// quotes, or no line end is never taken. Reads no byte past the text's end.
CleanRun CleanCommaLines(std::string_view text, std::size_t from) noexcept;

/// The same with 16-byte instructions only, as on a processor without the wider ones that
/// CleanCommaLines uses where it finds them.
CleanRun CleanCommaLinesNarrow(std::string_view text, std::size_t from) noexcept;

} // namespace quillon::detail
