#include "core/line_chunks.h"

#include "core/csv_list.h"
#include "core/csv_rules.h"
#include "core/line_walker.h"
#include "core/whole_file.h"

#include <algorithm>
#include <cstring>

namespace quillon {

std::size_t SplitRecordLines(std::string_view lines, int separatorCode,
                             std::vector<Record>& records) {
    detail::FieldBuilder builder;
    std::size_t most = 0;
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
