#include "core/line_chunks.h"

#include "core/csv_list.h"
#include "core/csv_rules.h"
#include "core/line_walker.h"
#include "core/whole_file.h"

#include <algorithm>
#include <cstring>

namespace quillon {

namespace {

// The end of the record that starts at `from`: its line's end, or by the standard reading the
// first line end outside quotes. `open` tells whether a quote was left open at the end.
LineEnd recordEnd(std::string_view lines, std::size_t from, bool standard, bool& open) noexcept {
    open = false;
    LineEnd end = FindLineEnd(lines, from, LineEnds::Input);
    if (!standard)
        return end;
    std::size_t pos = from;
    for (;;) {
        open = detail::standardQuoteOpen(lines.substr(pos, end.end - pos), open);
        if (!open || end.next >= lines.size())
            return end;
        pos = end.next;
        end = FindLineEnd(lines, pos, LineEnds::Input);
    }
}

} // namespace

LineEnd FindRecordEnd(std::string_view lines, int separatorCode) noexcept {
    bool open = false;
    return recordEnd(lines, 0, IsStandardCsv(separatorCode) && (separatorCode & 3) == 0, open);
}

bool EndsInsideQuotes(std::string_view lines, int separatorCode, bool openBefore) noexcept {
    if (!IsStandardCsv(separatorCode) || (separatorCode & 3) != 0)
        return false;
    // A record ends at the first line end outside quotes and the next starts outside them, so
    // the state at the end is the quote state carried from line to line.
    bool open = openBefore;
    for (std::size_t pos = 0; pos < lines.size();) {
        const LineEnd end = FindLineEnd(lines, pos, LineEnds::Input);
        open = detail::standardQuoteOpen(lines.substr(pos, end.end - pos), open);
        if (end.next <= pos)
            break;
        pos = end.next;
    }
    return open;
}

std::size_t SplitRecordLines(std::string_view lines, int separatorCode,
                             std::vector<Record>& records) {
    detail::FieldBuilder builder;
    std::size_t most = 0;
    if (IsStandardCsv(separatorCode) && (separatorCode & 3) == 0) {
        // A record of the standard reading may go on over line ends inside its quotes; its text
        // is then those lines with their line ends, as they lie in the chunk.
        lines = lines.substr(0, InputEnd(lines, 0, LineEnds::Input));
        bool open = false;
        for (std::size_t pos = 0; pos < lines.size();) {
            const LineEnd end = recordEnd(lines, pos, true, open);
            records.push_back(
                detail::splitRecord(lines.substr(pos, end.end - pos), separatorCode, builder));
            most = std::max(most, records.back().fieldCount());
            if (end.next <= pos)
                break;
            pos = end.next;
        }
        return most;
    }
    LineWalker walker(lines, LineEnds::Input);
    // A long line goes straight into a record of its size, as the whole-table reader splits it,
    // so no copy of its fields sits beside the chunk and the record.
    for (std::string_view line; walker.next(line);) {
        records.push_back(detail::splitRecord(line, separatorCode, builder));
        most = std::max(most, records.back().fieldCount());
    }
    return most;
}

namespace {

// Above this a record's line is not given its worst-case room at once: a line of a hundred
// million empty fields would take three times its size, filled, while the record is still held.
constexpr std::size_t kLargeLine = std::size_t{1} << 20;

// The line of a large record, a field at a time: only a field that needs quotes goes through a
// buffer of its worst case.
void appendLargeLine(std::string& out, const Record& record, int separatorCode) {
    const bool tabs = (separatorCode & 3) == 1;
    out.reserve(out.size() + record.bytes().size() + record.fieldCount() + 2);
    std::string quoted;
    bool first = true;
    record.forEachField([&](std::string_view field) {
        if (!first)
            out += tabs ? '\t' : ',';
        first = false;
        if (tabs || detail::findSpecial<true>(field.data(), 0, field.size()) == field.size()) {
            out.append(field);
            return;
        }
        quoted.resize(2 * field.size() + 2);
        const char* end = detail::writeCommaField(quoted.data(), field);
        out.append(quoted.data(), static_cast<std::size_t>(end - quoted.data()));
    });
}

} // namespace

void AppendRecordLines(std::string& out, std::span<const Record> records, int separatorCode) {
    for (std::size_t i = 0; i < records.size();) {
        if (detail::lineBound(records[i]) > kLargeLine) {
            appendLargeLine(out, records[i++], separatorCode);
            out += "\r\n";
            continue;
        }
        std::size_t bound = 0;
        std::size_t next = i;
        for (; next < records.size() && detail::lineBound(records[next]) <= kLargeLine; ++next)
            bound += detail::lineBound(records[next]) + 2;
        const std::size_t old = out.size();
        out.resize(old + bound);
        char* w = out.data() + old;
        for (; i < next; ++i) {
            w = detail::writeRecordLine(w, records[i], separatorCode);
            *w++ = '\r';
            *w++ = '\n';
        }
        out.resize(static_cast<std::size_t>(w - out.data()));
    }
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
