#include "core/line_chunks.h"

#include "core/clean_lines.h"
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
                             std::vector<Record>& records, BlockArena* arena) {
    detail::FieldBuilder builder;
    std::size_t most = 0;
    if (IsStandardCsv(separatorCode) && (separatorCode & 3) == 0) {
        // A record of the standard reading may go on over line ends inside its quotes; its text
        // is then those lines with their line ends, as they lie in the chunk.
        lines = lines.substr(0, InputEnd(lines, 0, LineEnds::Input));
        bool open = false;
        for (std::size_t pos = 0; pos < lines.size();) {
            const LineEnd end = recordEnd(lines, pos, true, open);
            records.push_back(detail::splitRecord(lines.substr(pos, end.end - pos), separatorCode,
                                                  builder, arena));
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
        records.push_back(detail::splitRecord(line, separatorCode, builder, arena));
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
        if (tabs || detail::findFieldStop<true>(field.data(), 0, field.size()) == field.size()) {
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

namespace {

constexpr std::size_t kNotAsRead = static_cast<std::size_t>(-1);

// The fields of `line` when the comma rules' writer writes its record back as exactly these
// bytes, else kNotAsRead. That is a line of fields split by single commas with no blank around
// them and none at its end, each field bare when it holds no blank, quote or comma, and quoted,
// its quotes doubled, when it holds one. Separators and quotes are below 0x40, so no trail byte
// of a double-byte character is ever taken for one.
std::size_t fieldsWrittenAsRead(std::string_view line) noexcept {
    const char* s = line.data();
    const std::size_t n = line.size();
    if (n == 0)
        return 0;
    std::size_t fields = 0;
    std::size_t i = 0;
    for (;;) {
        if (s[i] == '"') {
            bool needsQuotes = false;
            for (++i;;) {
                const std::size_t at = detail::findFieldStop<true>(s, i, n);
                if (at == n)
                    return kNotAsRead; // a quote left open
                if (s[at] != '"' || (at + 1 < n && s[at + 1] == '"')) {
                    needsQuotes = true;
                    i = at + (s[at] == '"' ? 2 : 1);
                    continue;
                }
                i = at + 1;
                break;
            }
            if (!needsQuotes)
                return kNotAsRead;
        } else {
            i = detail::findFieldStop<true>(s, i, n);
            if (i < n && s[i] != ',')
                return kNotAsRead;
        }
        ++fields;
        if (i == n)
            return fields;
        if (s[i] != ',' || ++i == n)
            return kNotAsRead; // a trailing comma adds no field, so the writer leaves it out
    }
}

// The same for the tab rule: a tab at the end adds no field.
std::size_t tabFieldsWrittenAsRead(std::string_view line) noexcept {
    if (line.empty())
        return 0;
    if (line.back() == '\t')
        return kNotAsRead;
    return static_cast<std::size_t>(std::count(line.begin(), line.end(), '\t')) + 1;
}

} // namespace

LineCounts TranscribeRecordLines(std::string& lines, int separatorCode, std::string& out) {
    LineCounts counts;
    const int rule = separatorCode & 3;
    if ((rule != 0 && rule != 1) || IsStandardCsv(separatorCode)) {
        std::vector<Record> records;
        counts.most = SplitRecordLines(lines, separatorCode, records);
        counts.records = records.size();
        out.clear();
        AppendRecordLines(out, records, separatorCode);
        return counts;
    }
    std::string_view text(lines);
    out.clear();
    detail::FieldBuilder builder;
    std::size_t copied = 0; // text before this is in `out`, or is to be written as it stands
    // Lines to go one by one before runs are looked for again, after a look that found none:
    // in a file whose every line is rewritten (each field quoted, say) the look is seldom made.
    std::size_t oneByOne = 0;
    std::size_t backOff = 1;
    std::size_t noEofBefore = 0; // the text holds no 0x1A byte before this offset
    std::size_t lookedAt = 0;    // lines looked at for one
    for (std::size_t pos = 0; pos < text.size();) {
        if (rule == 0 && oneByOne == 0) {
            // Most lines are written back as read: whole runs of them are passed over at once.
            const detail::CleanRun run = detail::CleanCommaLines(text, pos);
            counts.records += run.records;
            counts.most = std::max(counts.most, run.most);
            oneByOne = run.records == 0 ? backOff : 0;
            backOff = run.records == 0 ? std::min<std::size_t>(2 * backOff, 64) : 1;
            pos = run.end;
            if (pos >= text.size())
                break;
        } else if (oneByOne > 0) {
            --oneByOne;
        }
        LineEnd end = FindLineEnd(text, pos, LineEnds::Input);
        // Every line with an 0x1A byte comes this way, so the input's end is found here: line by
        // line while such lines are few, then in the rest of the text at once.
        if (end.next > noEofBefore) {
            const std::size_t upTo = ++lookedAt < 64 ? end.next : text.size();
            const std::size_t stop = InputEnd(text.substr(0, upTo), pos, LineEnds::Input);
            noEofBefore = upTo;
            if (stop < upTo) {
                text = text.substr(0, stop);
                if (pos >= text.size())
                    break;
                end = FindLineEnd(text, pos, LineEnds::Input);
            }
        }
        const std::string_view line = text.substr(pos, end.end - pos);
        const std::size_t fields =
            rule == 0 ? fieldsWrittenAsRead(line) : tabFieldsWrittenAsRead(line);
        const bool crLf = end.next == end.end + 2;
        if (fields == kNotAsRead || !crLf) {
            if (out.empty())
                out.reserve(lines.size() + lines.size() / 8);
            out.append(text.substr(copied, pos - copied));
            if (fields == kNotAsRead) {
                const Record record = detail::splitRecord(line, separatorCode, builder);
                counts.most = std::max(counts.most, record.fieldCount());
                AppendRecordLines(out, std::span<const Record>(&record, 1), separatorCode);
            } else {
                counts.most = std::max(counts.most, fields);
                out.append(line);
                out += "\r\n";
            }
            copied = end.next;
        } else {
            counts.most = std::max(counts.most, fields);
        }
        ++counts.records;
        pos = end.next;
    }
    if (copied == 0 && text.size() == lines.size()) {
        out.swap(lines);
        return counts;
    }
    out.append(text.substr(copied));
    return counts;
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
    AppendHeaderLine(line, Record(views), separatorCode);
    line += "\r\n";
    return line;
}

} // namespace quillon
