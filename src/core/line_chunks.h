// Reading a delimited file as chunks of whole input lines, and the records of such a chunk, so
// that a file of any size can be converted a chunk at a time.
#pragma once

#include "core/record.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

/// The input lines of a file descriptor (a line ends at CR, an LF right after it belongs to the
/// line end, the first 0x1A ends the input) in chunks of whole lines. The records of the file
/// are the lines of the chunks, in order; an input with no record line gives one empty line, as
/// the reader gives every file at least one record.
class LineChunkReader {
public:
    /// Reads from `fd`, which stays open and owned by the caller, in chunks of about `chunkBytes`
    /// (at least one whole line each).
    LineChunkReader(int fd, std::size_t chunkBytes);

    /// The first input line, without its line end (empty for an empty input); false when a read
    /// failed. Reading it does not use it up: call skipFirstLine() for a header line.
    bool firstLine(std::string& line);
    /// The first line is a header, not a record; call after firstLine().
    void skipFirstLine() noexcept { m_skipFirst = true; }

    /// The next chunk of whole lines with their line ends (the last line of the input may lack
    /// one); false at the end of the input or on a read error (then failed() is true).
    bool next(std::string& chunk);
    /// True once a read failed.
    bool failed() const noexcept { return m_failed; }
    /// The system's reason for the failed read (0 before one failed).
    int errorNumber() const noexcept { return m_error; }
    /// True once an 0x1A byte ended the input (bytes from it on are never read).
    bool stoppedAtEofByte() const noexcept { return m_stoppedAtEofByte; }

private:
    int m_fd;
    std::size_t m_chunkBytes;
    std::string m_buffer;
    std::size_t m_pos = 0;
    std::size_t m_end = 0;
    bool m_eof = false;
    bool m_failed = false;
    int m_error = 0;
    bool m_started = false;
    bool m_skipFirst = false;
    bool m_anyRecordLine = false;
    bool m_stoppedAtEofByte = false;

    bool fill();
    std::size_t cutAfterLines() const noexcept;
};

/// Appends one record per input line of `lines` (whole lines, as LineChunkReader gives them),
/// split by the separator code's reading rule; returns the most fields of any of them.
std::size_t SplitRecordLines(std::string_view lines, int separatorCode,
                             std::vector<Record>& records);

/// Appends the lines that the writer writes for `records` by the separator code, each with its
/// CR LF.
void AppendRecordLines(std::string& out, std::span<const Record> records, int separatorCode);

/// The column names of a table of `columns` columns read with first-line items `items`: with
/// a header, item i names column i; every other column is named by its number.
std::vector<std::string> ColumnNamesOf(const std::vector<std::string>& items, std::size_t columns,
                                       bool header);

/// The header line (with CR LF) that the writer writes for `names` by the separator code.
std::string HeaderLine(const std::vector<std::string>& names, int separatorCode);

} // namespace quillon
