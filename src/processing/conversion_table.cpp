#include "processing/conversion_table.h"

#include "core/csv_io.h"
#include "core/csv_list.h"
#include "core/file_path.h"
#include "text/char_convert.h"

#include <unistd.h>

namespace quillon {

namespace {

// The table index of a line's first two bytes, or -1. No lead-byte test comes first: a line
// whose two bytes happen to land inside the table is an entry, as stored files expect.
int sourceIndex(std::string_view line) {
    return SjisToIndex(static_cast<unsigned char>(line[0]), static_cast<unsigned char>(line[1]));
}

std::uint16_t targetCode(std::string_view line) {
    unsigned low = static_cast<unsigned char>(line[2]);
    unsigned high = line.size() > 3 ? static_cast<unsigned char>(line[3]) : 0u;
    return static_cast<std::uint16_t>(low | high << 8);
}

} // namespace

std::string TableFilePath(std::string_view folder) {
    return JoinPath(folder, kTableFileName);
}

namespace {

// Calls `visit(line, index)` for each line of `lines` that is an entry: three bytes or more, the
// first two at a table index.
template <class Visit> void forEachEntry(const TCsvList& lines, Visit&& visit) {
    for (const Record& record : lines.records()) {
        if (record.fieldCount() == 0)
            continue;
        const std::string_view line = record.field(0);
        if (line.size() < 3)
            continue;
        if (const int index = sourceIndex(line); index >= 0)
            visit(line, index);
    }
}

// Reads the table file at `path` into `table` by FillItaiji; true when it was read to its end.
// A folder, a device or a pipe is refused rather than read without end.
template <class Table> bool loadItaiji(const std::string& path, Table& table) {
    TCsvList lines;
    ReadStatus status = ReadStatus::OpenFailed;
    if (const int fd = OpenRegularForReading(path); fd >= 0) {
        status = ReadDescriptor(fd, kSeparatorLine, lines);
        ::close(fd);
    }
    FillItaiji(lines, table);
    return status == ReadStatus::Ok;
}

} // namespace

void FillItaiji(const TCsvList& lines, DoubleByteTable& table) {
    table.fill(0);
    forEachEntry(lines, [&](std::string_view line, int index) {
        table[static_cast<std::size_t>(index)] = targetCode(line);
    });
}

void FillItaiji(const TCsvList& lines, SingleByteTable& table) {
    table.fill(0);
    forEachEntry(lines, [&](std::string_view line, int) {
        // The code decides, not the line length: a fourth byte 0 still names a one-byte target.
        const std::uint16_t code = targetCode(line);
        if (code >= 256)
            return;
        const unsigned first = static_cast<unsigned char>(line[0]);
        const unsigned second = static_cast<unsigned char>(line[1]);
        table[code] = static_cast<std::uint16_t>(first | second << 8);
    });
}

bool LoadItaiji(const std::string& path, DoubleByteTable& table) {
    return loadItaiji(path, table);
}

bool LoadItaiji(const std::string& path, SingleByteTable& table) {
    return loadItaiji(path, table);
}

namespace {

template <class Emit> void forEachLine(const DoubleByteTable& table, Emit&& emit) {
    std::string line;
    for (int row = 1; row <= 94; ++row) {
        for (int cell = 1; cell <= 94; ++cell) {
            std::uint16_t code = table[static_cast<std::size_t>((row - 1) * 94 + (cell - 1))];
            if (code == 0)
                continue;
            line = JisToSjis(row, cell);
            line += static_cast<char>(code & 0xFF);
            if (code >> 8)
                line += static_cast<char>(code >> 8);
            emit(std::string_view(line));
        }
    }
}

} // namespace

std::string ItaijiBytes(const DoubleByteTable& table) {
    std::string out;
    forEachLine(table, [&](std::string_view line) {
        out.append(line);
        out += "\r\n";
    });
    return out;
}

bool SaveItaiji(const std::string& path, const DoubleByteTable& table) {
    // Written as TAB-separated one-field records: the writer copies each line unchanged, ends it
    // with CR LF, and brings its safe replacement of the old file.
    TCsvList lines;
    forEachLine(table, [&](std::string_view line) { lines.append(Record{line}); });
    return SaveToFile(path, kSeparatorTab, lines);
}

} // namespace quillon
