#include "core/line_chunks.h"

#include "core/csv_list.h"
#include "core/csv_rules.h"
#include "core/line_walker.h"
#include "core/whole_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quillon {

LineChunkReader::LineChunkReader(int fd, std::size_t chunkBytes)
    : m_fd(fd), m_chunkBytes(std::max<std::size_t>(chunkBytes, 1)) {}

// Appends what the descriptor gives next, keeping the unread bytes; false on a read error.
bool LineChunkReader::fill() {
    if (m_eof)
        return true;
    if (m_pos > 0 && m_pos >= m_end / 2) {
        std::memmove(m_buffer.data(), m_buffer.data() + m_pos, m_end - m_pos);
        m_end -= m_pos;
        m_pos = 0;
    }
    const std::size_t room = std::max<std::size_t>(m_chunkBytes, 1 << 16);
    if (m_buffer.size() - m_end < room)
        m_buffer.resize(m_end + room);
    const ssize_t got = ReadSome(m_fd, m_buffer.data() + m_end, m_buffer.size() - m_end);
    if (got < 0) {
        m_failed = true;
        m_error = errno;
        return false;
    }
    if (got == 0) {
        m_eof = true;
        return true;
    }
    const std::size_t from = m_end;
    m_end += static_cast<std::size_t>(got);
    // 0x1A ends the input: it and everything after it are never read.
    if (const void* stop = std::memchr(m_buffer.data() + from, 0x1A, m_end - from)) {
        m_end = static_cast<std::size_t>(static_cast<const char*>(stop) - m_buffer.data());
        m_eof = true;
        m_stoppedAtEofByte = true;
    }
    return true;
}

bool LineChunkReader::firstLine(std::string& line) {
    for (;;) {
        const std::string_view text(m_buffer.data() + m_pos, m_end - m_pos);
        const LineEnd found = FindLineEnd(text, 0, LineEnds::Input);
        // A CR as the last byte read may have its LF still to come.
        if (m_eof || found.end + 1 < text.size()) {
            line.assign(text.substr(0, found.end));
            return true;
        }
        if (!fill())
            return false;
    }
}

// Where the chunk ends in the buffer: after the first line end at or after m_chunkBytes bytes
// whose following byte has been read, so an LF after a CR is never cut off (at the end of the
// input, the end); m_pos when no such line is buffered yet.
std::size_t LineChunkReader::cutAfterLines() const noexcept {
    const std::size_t n = m_end - m_pos;
    if (n == 0)
        return m_pos;
    const char* base = m_buffer.data();
    const std::size_t from = m_pos + std::min(m_chunkBytes, n) - 1;
    const std::size_t last = m_eof ? m_end : m_end - 1; // the byte after a CR must be known
    const void* cr = from < last ? std::memchr(base + from, '\r', last - from) : nullptr;
    if (!cr)
        return m_eof ? m_end : m_pos;
    std::size_t at = static_cast<std::size_t>(static_cast<const char*>(cr) - base) + 1;
    if (at < m_end && base[at] == '\n')
        ++at;
    return at;
}

bool LineChunkReader::next(std::string& chunk) {
    if (m_failed)
        return false;
    if (!m_started) {
        m_started = true;
        if (m_skipFirst) {
            std::string header;
            if (!firstLine(header))
                return false;
            const std::string_view text(m_buffer.data() + m_pos, m_end - m_pos);
            m_pos += FindLineEnd(text, 0, LineEnds::Input).next;
        }
    }
    for (;;) {
        if (m_end - m_pos >= m_chunkBytes || m_eof) {
            const std::size_t cut = cutAfterLines();
            if (cut > m_pos) {
                chunk.assign(m_buffer.data() + m_pos, cut - m_pos);
                m_pos = cut;
                m_anyRecordLine = true;
                return true;
            }
            if (m_eof) {
                if (m_anyRecordLine)
                    return false;
                // No record line at all: the reader still gives one record, of an empty line.
                m_anyRecordLine = true;
                chunk.assign("\r");
                return true;
            }
        }
        if (!fill())
            return false;
    }
}

std::size_t SplitRecordLines(std::string_view lines, int separatorCode,
                             std::vector<Record>& records) {
    detail::FieldBuilder builder;
    std::size_t most = 0;
    LineWalker walker(lines, LineEnds::Input);
    for (std::string_view line; walker.next(line);) {
        detail::splitLine(line, separatorCode, builder);
        most = std::max(most, builder.ends.size());
        records.push_back(builder.record());
    }
    return most;
}

void AppendRecordLines(std::string& out, std::span<const Record> records, int separatorCode) {
    std::size_t bound = 0;
    for (const Record& record : records)
        bound += detail::lineBound(record) + 2;
    const std::size_t old = out.size();
    out.resize(old + bound);
    char* w = out.data() + old;
    for (const Record& record : records) {
        w = detail::writeRecordLine(w, record, separatorCode);
        *w++ = '\r';
        *w++ = '\n';
    }
    out.resize(static_cast<std::size_t>(w - out.data()));
}

std::vector<std::string> ColumnNamesOf(const std::vector<std::string>& items, std::size_t columns,
                                       bool header) {
    std::vector<std::string> names;
    names.reserve(columns);
    for (std::size_t i = 0; i < columns; ++i)
        names.push_back(header && i < items.size() ? items[i] : std::to_string(i + 1));
    return names;
}

std::string HeaderLine(const std::vector<std::string>& names, int separatorCode) {
    std::vector<std::string_view> views(names.begin(), names.end());
    std::string line;
    AppendRecordLine(line, Record(views), separatorCode);
    line += "\r\n";
    return line;
}

} // namespace quillon
