/*
 * Builds clipboard text whose lines end in CR LF. Records are formatted one at a time with TAB
 * between fields and then pass through the same line splitter as plain bytes.
 */
#include "document/clipboard.h"

#include "core/line_walker.h"

namespace quillon {

namespace {

void appendLines(std::string& out, std::string_view bytes) {
    LineWalker lines(bytes, LineEnds::Any);
    for (std::string_view line; lines.next(line);) {
        out.append(line);
        out += "\r\n";
    }
}

} // namespace

std::string ClipboardLines(std::string_view bytes) {
    std::string out;
    // The extra sixteenth is room for line ends that grow to CR LF: 1600 bytes reserve 1700.
    out.reserve(bytes.size() + bytes.size() / 16);
    appendLines(out, bytes);
    return out;
}

std::string ClipboardRecords(const TCsvList& table, std::span<const RecordRange> ranges) {
    std::string out;
    std::string line;
    for (const auto& [first, last] : ranges) {
        // The second test cuts a range off at the table's end: rows 2 to 9 of a table of five give
        // rows 2, 3 and 4.
        for (std::size_t r = first; r <= last && r < table.count(); ++r) {
            // Each line is whole with its CR LF, so splitting record by record gives what
            // splitting the written file gives.
            line.clear();
            AppendRecordLine(line, table.at(r), kSeparatorTab);
            line += "\r\n";
            appendLines(out, line);
        }
    }
    return out;
}

std::string ClipboardTable(const TCsvList& table) {
    // An empty table has no last row, so it returns before count() - 1 is formed.
    if (table.count() == 0)
        return {};
    const RecordRange all{0, table.count() - 1};
    return ClipboardRecords(table, std::span<const RecordRange>(&all, 1));
}

} // namespace quillon
