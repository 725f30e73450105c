// The clipboard form of records: one line per record, fields separated by TAB, no header line and
// no quoting, every line followed by CR LF.
#pragma once

#include "core/csv_list.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace quillon {

/// Rows `first` to `last` of a table, both included.
using RecordRange = std::pair<std::size_t, std::size_t>;

/// `bytes` split into lines at CR, LF or CR LF, each line followed by CR LF; a last line without
/// a line end gets one.
std::string ClipboardLines(std::string_view bytes);

/// The clipboard text (code page 932 bytes) of the records of `table` in `ranges` (in order,
/// each within the table): each record written by the TAB writing rule, then split into lines as
/// ClipboardLines splits, so a field's own CR or LF ends a line there too.
std::string ClipboardRecords(const TCsvList& table, std::span<const RecordRange> ranges);

/// ClipboardRecords of every record of `table`.
std::string ClipboardTable(const TCsvList& table);

} // namespace quillon
