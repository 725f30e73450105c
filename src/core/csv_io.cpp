#include "core/csv_io.h"

#include "core/csv_rules.h"
#include "core/line_reader.h"

#include <algorithm>
#include <cerrno>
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

// Splits the lines of `source` into the records of `table` by the open option (with the header
// flag the first line is no record), then sets the column count (the most fields a record has, or
// the first line's items when they are more). The first line is kept as it was read;
// its items and the column names are made only when asked for. ReadFailed when a read failed
// part-way (the records read so far stay), OutOfMemory when the records could not be held.
// Sets `line` to the next record's text: the next line, joined by the standard reading with the
// lines after it while a quoted field is open, each line end between them kept as it was read.
// `joined` holds the text of a record of several lines. False as LineReader::nextLine.
bool nextRecordText(LineReader& source, bool standard, std::string& joined,
                    std::string_view& line) {
    if (!source.nextLine(line))
        return false;
    if (!standard || !detail::standardQuoteOpen(line, false))
        return true;
    joined.assign(line);
    joined.append(source.lastLineEnd());
    bool open = true;
    std::string_view more;
    while (open && source.nextLine(more)) {
        joined.append(more);
        open = detail::standardQuoteOpen(more, true);
        if (open)
            joined.append(source.lastLineEnd());
    }
    line = joined;
    return !source.failed();
}

std::string_view lineEndOf(Newline newline) {
    return newline == Newline::Lf ? "\n" : newline == Newline::Cr ? "\r" : "\r\n";
}

ReadStatus readLines(LineReader& source, int openOption, TCsvList& table,
                     const TableReadyCallback& ready) {
    const int separator = RuleOf(openOption);
    const bool header = HasHeader(openOption);
    const bool standard = IsStandardCsv(separator);
    std::size_t columns = 1;
    ReadStatus status = ReadStatus::Ok;
    std::string firstLine;
    std::string joined;
    std::string_view line;
    detail::FieldBuilder builder;
    try {
        // Every file read gives at least one record: an empty input is one empty line.
        if (!nextRecordText(source, standard, joined, line) && source.failed()) {
            status = ReadStatus::ReadFailed;
        } else {
            firstLine.assign(line);
            // The first line is held twice while it is split, so what it took of the buffer
            // goes back first.
            source.shrink();
            line = firstLine;
            if (header && !nextRecordText(source, standard, joined, line)) {
                if (source.failed())
                    status = ReadStatus::ReadFailed;
                line = {}; // a header alone still gives its empty record
            }
            while (status == ReadStatus::Ok) {
                Record record = detail::splitRecord(line, separator, builder);
                columns = std::max(columns, record.fieldCount());
                table.append(std::move(record));
                if (!nextRecordText(source, standard, joined, line)) {
                    if (source.failed())
                        status = ReadStatus::ReadFailed;
                    break;
                }
            }
        }
        detail::FieldCounter items;
        detail::splitFirstLine(firstLine, separator, items);
        columns = std::max(columns, items.count);
        if (columns > static_cast<std::size_t>(INT_MAX))
            throw std::length_error("too many columns");
    } catch (const std::length_error&) {
        status = ReadStatus::OutOfMemory; // a record beyond 4 GiB cannot be held either
    } catch (const std::bad_alloc&) {
        status = ReadStatus::OutOfMemory;
    }
    if (status == ReadStatus::OutOfMemory) {
        table.clear();
        errno = ENOMEM;
        return status;
    }
    table.setColumnCount(static_cast<int>(columns));
    table.setFirstLine(std::move(firstLine), header, separator);
    if (ready)
        ready(table);
    if (status == ReadStatus::ReadFailed)
        errno = source.error();
    return status;
}

// Writes a table in chunks of about kChunk bytes through `sink`, which returns false when a write
// fails. Lines are written straight into one reused buffer; a record too large for it (or a wide
// one) is written field by field and piece by piece, so the buffer never grows.
template <class Sink> class TableWriter {
public:
    TableWriter(int separator, Newline newline, Sink& sink)
        : m_separator(separator), m_lineEnd(lineEndOf(newline)), m_sink(sink) {}

    bool put(const Record& record) {
        const std::size_t bound = detail::lineBound(record) + 2;
        if (record.isWide() || bound > kChunk)
            return putPieces(record);
        if (!room(bound))
            return false;
        char* w = detail::writeRecordLine(m_out.data() + m_used, record, m_separator);
        w = detail::putBytes(w, m_lineEnd);
        m_used = static_cast<std::size_t>(w - m_out.data());
        return true;
    }

    /// Puts `line` as it stands, with the line end.
    bool putLine(std::string_view line) { return putBytes(line) && putBytes(m_lineEnd); }

    bool finish() { return flush(); }

private:
    static constexpr std::size_t kFirstSize = 4096;
    std::string m_out;
    std::size_t m_used = 0;
    int m_separator;
    std::string_view m_lineEnd;
    Sink& m_sink;

    bool flush() {
        const bool ok = m_used == 0 || m_sink(m_out.data(), m_used);
        m_used = 0;
        return ok;
    }
    // Makes room for `n` bytes (at most kChunk). The buffer grows to kChunk as the table needs
    // it, so a table of a few lines (a definition, the clipboard) never fills a whole one.
    bool room(std::size_t n) {
        if (m_out.size() - m_used >= n)
            return true;
        if (m_out.size() < kChunk) {
            m_out.resize(std::min(kChunk, std::max({m_out.size() * 2, m_used + n, kFirstSize})));
            if (m_out.size() - m_used >= n)
                return true;
        }
        return flush();
    }
    bool putBytes(std::string_view bytes) {
        while (!bytes.empty()) {
            if (m_used == m_out.size() && !room(1))
                return false;
            const std::size_t n = std::min(bytes.size(), m_out.size() - m_used);
            std::memcpy(m_out.data() + m_used, bytes.data(), n);
            m_used += n;
            bytes.remove_prefix(n);
        }
        return true;
    }
    bool putField(std::string_view field) {
        if (m_separator == kSeparatorTab)
            return putBytes(field);
        if (IsStandardCsv(m_separator)
                ? !detail::standardNeedsQuotes(field)
                : detail::findFieldStop<true>(field.data(), 0, field.size()) == field.size())
            return putBytes(field);
        if (!putBytes("\""))
            return false;
        for (;;) {
            const auto quote = field.find('"');
            if (quote == std::string_view::npos)
                return putBytes(field) && putBytes("\"");
            if (!putBytes(field.substr(0, quote + 1)) || !putBytes("\""))
                return false;
            field.remove_prefix(quote + 1);
        }
    }
    // The same line as detail::writeRecordLine, through putBytes.
    bool putPieces(const Record& record) {
        bool ok = true;
        if (m_separator != kSeparatorTab && record.fieldCount() == 1 && record.field(0).empty()) {
            ok = putBytes("\"\"");
        } else {
            bool first = true;
            record.forEachField([&](std::string_view field) {
                if (ok && !first)
                    ok = putBytes(m_separator == kSeparatorTab ? "\t" : ",");
                first = false;
                if (ok)
                    ok = putField(field);
            });
        }
        return ok && putBytes(m_lineEnd);
    }
};

template <class Sink>
bool writeTable(const TCsvList& table, int openOption, Newline newline, Sink&& sink) {
    // The line code is written as commas, by the rule the open option names.
    const int rule = RuleOf(openOption);
    TableWriter<Sink> writer(rule == kSeparatorTab ? kSeparatorTab : rule & kStandardCsvFlag,
                             newline, sink);
    if (HasHeader(openOption)) {
        const Record names = table.columnNameRecord();
        if (!(detail::headerWrittenAsIs(names, rule) ? writer.putLine(names.field(0))
                                                     : writer.put(names)))
            return false;
    }
    // Records that a sort has reordered lie scattered in memory: fetch a few ahead.
    constexpr std::size_t kAhead = 8;
    const auto& records = table.records();
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (i + kAhead < records.size())
            records[i + kAhead].prefetch();
        if (!writer.put(records[i]))
            return false;
    }
    return writer.finish();
}

} // namespace

Newline DetectNewline(std::string_view bytes) noexcept {
    const std::size_t cr = bytes.find('\r');
    if (cr != std::string_view::npos)
        return cr + 1 < bytes.size() && bytes[cr + 1] == '\n' ? Newline::CrLf : Newline::Cr;
    return bytes.find('\n') != std::string_view::npos ? Newline::Lf : Newline::CrLf;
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
        errno = EISDIR;
        return ReadStatus::OpenFailed;
    }
    const ReadStatus status = ReadDescriptor(fd, openOption, table, ready, newline);
    const int reason = errno; // the read's, not the close's
    ::close(fd);
    errno = reason;
    return status;
}

bool ReadFile(const std::string& path, int openOption, TCsvList& table,
              const TableReadyCallback& ready) {
    return ReadTableFile(path, openOption, table, ready) == ReadStatus::Ok;
}

ReadStatus ReadDescriptor(int fd, int openOption, TCsvList& table, const TableReadyCallback& ready,
                          Newline newline) {
    table.clear();
    try {
        LineReader source(fd, splitRule(newline), kChunk);
        return readLines(source, openOption, table, ready);
    } catch (const std::bad_alloc&) {
        table.clear();
        errno = ENOMEM;
        return ReadStatus::OutOfMemory;
    }
}

bool ReadBuffer(std::string_view bytes, int openOption, TCsvList& table,
                const TableReadyCallback& ready, Newline newline) {
    table.clear();
    LineReader source(bytes, splitRule(newline));
    return readLines(source, openOption, table, ready) != ReadStatus::OutOfMemory;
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
