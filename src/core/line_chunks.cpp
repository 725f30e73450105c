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
