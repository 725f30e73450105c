// The records of a chunk of whole input lines (LineReader::nextLines) and the lines written for
// them, so that a file of any size can be converted a chunk at a time.
#pragma once

#include "core/line_walker.h"
#include "core/record.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

/// Appends one record per input line of `lines` (whole lines, as LineReader::nextLines gives them),
/// split by the separator code's reading rule; returns the most fields of any of them. With an
/// `arena`, the records keep their blocks there (Record::inArena).
std::size_t SplitRecordLines(std::string_view lines, int separatorCode,
                             std::vector<Record>& records, BlockArena* arena = nullptr);

/// Where the first record of `lines` (whole lines by the data files' line rule) ends: at its first
/// line end, or with the standard reading flag in `separatorCode` at the first line end outside
/// a quoted field (the end of `lines` when a quote is left open).
LineEnd FindRecordEnd(std::string_view lines, int separatorCode) noexcept;

/// True when `lines` (whole lines) end inside a quoted field by the standard reading, so the
/// lines after them belong to their last record; always false without the flag. With
/// `openBefore`, `lines` continue lines that ended inside quotes, so that a caller adding lines
/// one by one reads each only once.
bool EndsInsideQuotes(std::string_view lines, int separatorCode, bool openBefore = false) noexcept;

/// Appends the lines that the writer writes for `records` by the separator code, each with its
/// CR LF.
void AppendRecordLines(std::string& out, std::span<const Record> records, int separatorCode);

/// What TranscribeRecordLines found: the records of the lines and the most fields of any.
struct LineCounts {
    std::size_t records = 0;
    std::size_t most = 0;
};

/// Sets `out` to exactly the lines that SplitRecordLines followed by AppendRecordLines give for
/// `lines`, without making the records where a line is written back as it was read (then it is
/// copied, and when every line is, `lines` itself is moved into `out`); returns their count and
/// the most fields of any.
LineCounts TranscribeRecordLines(std::string& lines, int separatorCode, std::string& out);

/// The column names of a table of `columns` columns read with first-line items `items`: with
/// a header, item i names column i; every other column is named by its number.
std::vector<std::string> ColumnNamesOf(const std::vector<std::string>& items, std::size_t columns,
                                       bool header);

/// The header line (with CR LF) that the writer writes for `names` by the separator code.
std::string HeaderLine(const std::vector<std::string>& names, int separatorCode);

} // namespace quillon
