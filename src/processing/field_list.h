// The field list of a step ("All", "1,-3", "2 4") turned into one mark per column.
#pragma once

#include "processing/steps.h"

#include <string_view>

namespace quillon {

/// Fills `marks` with `columnCount` entries from the field list `fields` and returns 0, -8 (a
/// field number outside 1 to columnCount), -9 (no items) or -10 (an item that is not a whole
/// number, which wins over -8). The marks of the valid items are set even when the result is -8.
int ParseFieldList(std::string_view fields, int columnCount, FieldMarks& marks);

} // namespace quillon
