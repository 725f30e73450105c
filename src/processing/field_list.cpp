#include "processing/field_list.h"

#include "core/csv_list.h"
#include "core/int_parse.h"
#include "core/messages.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quillon {

int ParseFieldList(std::string_view fields, int columnCount, FieldMarks& marks) {
    marks.assign(columnCount > 0 ? static_cast<std::size_t>(columnCount) : 0u, 0);

    // Only A to Z are folded, byte by byte: "All" and "ALL" must read as "all", and no item
    // holding other bytes can become a number or "all" by this.
    std::string lowered(fields);
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');

    const std::vector<std::string> items = SplitCommaRules(lowered);
    if (items.empty())
        return kErrFieldListEmpty;
    if (items.size() == 1 && items[0] == "all") {
        marks.assign(marks.size(), 1);
        return kOk;
    }

    int result = kOk;
    for (const std::string& item : items) {
        if (item.empty())
            continue;
        const std::optional<std::int32_t> value = ParseInt32(item);
        if (!value)
            return kErrFieldListInvalid;
        // 64 bits, so that the negation of the smallest 32-bit value is still a field number.
        const std::int64_t number = *value < 0 ? -std::int64_t{*value} : std::int64_t{*value};
        const std::uint8_t mark = *value < 0 ? 2 : 1;
        if (number >= 1 && number <= columnCount)
            marks[static_cast<std::size_t>(number - 1)] = mark;
        else
            result = kErrFieldOutOfRange;
    }
    return result;
}

} // namespace quillon
