/*
 * Converts literal rows to a record table and back, so tests can compare plain values. RowsOf
 * returns only the fields that MakeTable stored, not the column count or names. Escaped stands
 * apart and works byte by byte.
 */
#include "support/table_builder.h"

#include <algorithm>
#include <cstdio>

namespace quillon::testing {

TCsvList MakeTable(const Rows& rows, int columns) {
    TCsvList table;
    int count = std::max(1, columns);
    for (const auto& row : rows) {
        std::vector<std::string_view> fields(row.begin(), row.end());
        table.append(Record(std::span<const std::string_view>(fields)));
        count = std::max(count, static_cast<int>(row.size()));
    }
    table.setColumnCount(count);
    std::vector<std::string> names;
    for (int i = 1; i <= count; ++i)
        names.push_back(std::to_string(i));
    table.setColumnNames(std::move(names));
    return table;
}

Rows RowsOf(const TCsvList& table) {
    Rows rows;
    rows.reserve(table.count());
    for (const Record& record : table.records())
        rows.push_back(record.fields());
    return rows;
}

std::string Escaped(std::string_view text) {
    std::string out;
    for (char c : text) {
        // Without the cast, byte 0x82 in a signed char would reach %02X as FFFFFF82.
        auto b = static_cast<unsigned char>(c);
        // Backslash is escaped as well, so a literal \x41 in the text becomes \x5Cx41.
        if (b >= 0x20 && b < 0x7F && b != '\\') {
            out += c;
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", b);
            out += buf;
        }
    }
    return out;
}

} // namespace quillon::testing
