// Small record tables written inline in tests, and their records read back as plain rows.
#pragma once

#include "core/csv_list.h"

#include <string>
#include <vector>

namespace quillon::testing {

/// A record table as rows of fields, the way tests spell it out and compare it.
using Rows = std::vector<std::vector<std::string>>;

/// A table holding `rows` in order; its column count is the largest of 1, the longest row and
/// `columns`, and its columns are named by number.
TCsvList MakeTable(const Rows& rows, int columns = 0);

/// The fields of every record of `table`, in table order.
Rows RowsOf(const TCsvList& table);

/// `text` with every byte outside printable ASCII written as \xNN, for failure messages.
std::string Escaped(std::string_view text);

} // namespace quillon::testing
