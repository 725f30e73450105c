#include "core/csv_io.h"

#include "core/csv_rules.h"
#include "core/line_walker.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace quillon {

namespace {

constexpr std::size_t kChunk = 1 << 20;

LineEnds splitRule(Newline newline) {
    return newline == Newline::Lf ? LineEnds::Lf : LineEnds::Input;
}

// The input lines (LineEnds::Input, or LineEnds::Lf) of a memory buffer or of a file descriptor
// read in chunks, so a file of any size never needs to sit in memory whole. Unlike LineWalker, an
// empty input is one empty line: every file read gives at least one record.
class LineSource {
public:
    LineSource(std::string_view bytes, LineEnds rule)
        : m_data(bytes.data()), m_end(bytes.size()), m_rule(rule) {
        m_eof = true;
        truncateAtEof(0);
    }
    LineSource(int fd, LineEnds rule)
        : m_rule(rule), m_fd(fd), m_storage(new char[kChunk]), m_capacity(kChunk) {
        m_data = m_storage.get();
    }

    // True when no byte is left; may read ahead to find out. A read error here surfaces as a
    // failing next().
    bool atEnd() {
        if (m_pos == m_end && !m_eof && !m_failed && !refill())
            m_failed = true;
        return m_eof && m_pos == m_end;
    }

    // Reads the next line into `line` (valid until the next call); false on a read error.
    bool next(std::string_view& line) {
        if (m_failed)
            return false;
        std::size_t scan = m_pos;
        for (;;) {
            const LineEnd found = FindLineEnd(std::string_view(m_data, m_end), scan, m_rule);
            // No line end read yet, or a CR as the last byte read, whose LF may come next.
            if (!m_eof && found.end + 1 >= m_end) {
                const std::size_t rel = found.end - m_pos;
                if (!refill())
                    return false;
                scan = m_pos + rel; // where the search stopped, now with more input behind it
                continue;
            }
            line = std::string_view(m_data + m_pos, found.end - m_pos);
            m_pos = found.next;
            return true;
        }
    }

private:
    const char* m_data = nullptr;
    std::size_t m_pos = 0;
    std::size_t m_end = 0;
    LineEnds m_rule;
    bool m_eof = false;
    bool m_failed = false;
    int m_fd = -1;
    std::unique_ptr<char[]> m_storage;
    std::size_t m_capacity = 0;

    void truncateAtEof(std::size_t from) {
        if (from >= m_end) // also an empty buffer, whose data may be null
            return;
        const std::size_t end = InputEnd(std::string_view(m_data, m_end), from, m_rule);
        if (end < m_end) {
            m_end = end;
            m_eof = true;
        }
    }

    // Keeps the unread bytes, moved to the front, and appends what the descriptor gives next.
    bool refill() {
        char* buf = m_storage.get();
        std::size_t keep = m_end - m_pos;
        if (m_pos > 0) {
            std::memmove(buf, buf + m_pos, keep);
            m_pos = 0;
            m_end = keep;
        }
        if (m_end == m_capacity) { // one line longer than the buffer: grow it
            std::size_t capacity = m_capacity * 2;
            std::unique_ptr<char[]> bigger(new char[capacity]);
            std::memcpy(bigger.get(), buf, m_end);
            m_storage = std::move(bigger);
            m_capacity = capacity;
            buf = m_storage.get();
            m_data = buf;
        }
        const ssize_t got = ReadSome(m_fd, buf + m_end, m_capacity - m_end);
        if (got < 0)
            return false;
        if (got == 0) {
            m_eof = true;
            return true;
        }
        std::size_t from = m_end;
        m_end += static_cast<std::size_t>(got);
        truncateAtEof(from);
        return true;
    }
};

// Splits the lines of `source` into the records of `table` by the open option (with the header
// flag the first line is no record), then sets the column count (the most fields a record has, or
// the first line's comma-rules items when they are more), the column names (the header's items,
// else the column numbers) and the first line's items. False when a read failed part-way; the
// records read so far stay.
bool readLines(LineSource& source, int openOption, TCsvList& table,
               const TableReadyCallback& ready) {
    const int separator = SeparatorOf(openOption);
    const bool header = HasHeader(openOption);
    std::size_t columns = 1;
    bool ok = true;
    std::string firstLine;
    std::string_view line;
    detail::FieldBuilder builder;
    try {
        if (!source.next(line)) {
            ok = false;
        } else {
            firstLine.assign(line);
            if (header && !source.next(line))
                ok = false;
            while (ok) {
                detail::splitLine(line, separator, builder);
                columns = std::max(columns, builder.ends.size());
                table.append(builder.record());
                if (source.atEnd())
                    break;
                if (!source.next(line))
                    ok = false;
            }
        }
    } catch (const std::length_error&) {
        ok = false; // a record beyond 4 GiB: the file cannot be held, like a failed read
    } catch (const std::bad_alloc&) {
        ok = false; // out of memory part-way: keep what was read and say the read failed
    }

    std::vector<std::string> items = SplitCommaRules(firstLine);
    columns = std::max(columns, items.size());
    if (columns > static_cast<std::size_t>(INT_MAX))
        throw std::length_error("too many columns");
    std::vector<std::string> names;
    names.reserve(columns);
    for (std::size_t i = 0; i < columns; ++i)
        names.push_back(header && i < items.size() ? items[i] : std::to_string(i + 1));
    table.setColumnCount(static_cast<int>(columns));
    table.setColumnNames(std::move(names));
    table.setFirstLineItems(std::move(items));
    if (ready)
        ready(table);
    return ok;
}

// Writes a table in chunks of about kChunk bytes through `sink`, which returns false when a write
// fails. Lines are written straight into one reused buffer.
template <class Sink>
bool writeTable(const TCsvList& table, int openOption, Newline newline, Sink&& sink) {
    const int separator = SeparatorOf(openOption);
    std::string out(kChunk, '\0');
    std::size_t used = 0;
    auto put = [&](const Record& record) {
        const std::size_t bound = detail::lineBound(record) + 2;
        if (out.size() - used < bound) {
            if (used > 0 && !sink(out.data(), used))
                return false;
            used = 0;
            if (out.size() < bound)
                out.resize(bound);
        }
        char* begin = out.data();
        char* w = detail::writeRecordLine(begin + used, record, separator);
        if (newline != Newline::Lf)
            *w++ = '\r';
        if (newline != Newline::Cr)
            *w++ = '\n';
        used = static_cast<std::size_t>(w - begin);
        return true;
    };
    if (HasHeader(openOption)) {
        const auto& names = table.columnNames();
        std::vector<std::string_view> views;
        for (int i = 0; i < table.columnCount(); ++i)
            views.emplace_back(static_cast<std::size_t>(i) < names.size()
                                   ? std::string_view(names[static_cast<std::size_t>(i)])
                                   : std::string_view());
        if (!put(Record(views)))
            return false;
    }
    // Records that a sort has reordered lie scattered in memory: fetch a few ahead.
    constexpr std::size_t kAhead = 8;
    const auto& records = table.records();
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (i + kAhead < records.size())
            records[i + kAhead].prefetch();
        if (!put(records[i]))
            return false;
    }
    return used == 0 || sink(out.data(), used);
}

} // namespace

Newline DetectNewline(std::string_view bytes) noexcept {
    const std::size_t cr = bytes.find('\r');
    if (cr != std::string_view::npos)
        return cr + 1 < bytes.size() && bytes[cr + 1] == '\n' ? Newline::CrLf : Newline::Cr;
    return bytes.find('\n') != std::string_view::npos ? Newline::Lf : Newline::CrLf;
}

bool StopsBeforeEnd(std::string_view bytes) noexcept {
    return InputEnd(bytes, 0, LineEnds::Input) < bytes.size();
}

ReadStatus ReadTableFile(const std::string& path, int openOption, TCsvList& table,
                         const TableReadyCallback& ready, Newline newline) {
    table.clear();
    const int fd = OpenForReading(path);
    if (fd < 0)
        return ReadStatus::OpenFailed;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        return ReadStatus::OpenFailed;
    }
    bool ok = ReadDescriptor(fd, openOption, table, ready, newline);
    ::close(fd);
    return ok ? ReadStatus::Ok : ReadStatus::ReadFailed;
}

bool ReadFile(const std::string& path, int openOption, TCsvList& table,
              const TableReadyCallback& ready) {
    return ReadTableFile(path, openOption, table, ready) == ReadStatus::Ok;
}

bool ReadDescriptor(int fd, int openOption, TCsvList& table, const TableReadyCallback& ready,
                    Newline newline) {
    table.clear();
    LineSource source(fd, splitRule(newline));
    return readLines(source, openOption, table, ready);
}

bool ReadBuffer(std::string_view bytes, int openOption, TCsvList& table,
                const TableReadyCallback& ready, Newline newline) {
    table.clear();
    LineSource source(bytes, splitRule(newline));
    return readLines(source, openOption, table, ready);
}

std::string SaveToBuffer(const TCsvList& table, int openOption, Newline newline) {
    std::string result;
    writeTable(table, openOption, newline, [&](const char* p, std::size_t n) {
        result.append(p, n);
        return true;
    });
    return result;
}

bool SaveToDescriptor(int fd, int openOption, const TCsvList& table, Newline newline) {
    return writeTable(table, openOption, newline,
                      [&](const char* p, std::size_t n) { return WriteAll(fd, p, n); });
}

bool SaveToFile(const std::string& path, int openOption, const TCsvList& table, Newline newline) {
    return ReplaceFile(path,
                       [&](int fd) { return SaveToDescriptor(fd, openOption, table, newline); });
}

} // namespace quillon
