// The field list on arbitrary text and column counts: the result is one of its four codes with
// one valid mark per column, and lists of plain decimal numbers give exactly the marks and code
// that the rules work out.
//
// Input: two bytes giving the column count (high byte first), then the field list.
#include "core/csv_list.h"
#include "core/messages.h"
#include "fuzz_check.h"
#include "processing/field_list.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace {

// The value of a plain decimal item of at most nine digits with an optional sign, or nothing.
std::optional<long> plainNumber(std::string_view item) {
    std::size_t i = item.empty() || (item[0] != '+' && item[0] != '-') ? 0 : 1;
    if (item.size() == i || item.size() - i > 9)
        return std::nullopt;
    long value = 0;
    for (std::size_t k = i; k < item.size(); ++k) {
        if (item[k] < '0' || item[k] > '9')
            return std::nullopt;
        value = value * 10 + (item[k] - '0');
    }
    return item[0] == '-' ? -value : value;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const int columns = (data[0] << 8 | data[1]) % 300;
    const std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);
    quillon::FieldMarks marks;
    const int result = quillon::ParseFieldList(text, columns, marks);
    FUZZ_CHECK(result == 0 || result == quillon::kErrFieldOutOfRange ||
               result == quillon::kErrFieldListEmpty || result == quillon::kErrFieldListInvalid);
    FUZZ_CHECK(marks.size() == static_cast<std::size_t>(columns));
    for (std::uint8_t mark : marks)
        FUZZ_CHECK(mark <= 2);

    std::string lowered(text);
    for (char& c : lowered)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    const std::vector<std::string> items = quillon::SplitCommaRules(lowered);
    if (items.empty()) {
        FUZZ_CHECK(result == quillon::kErrFieldListEmpty);
        return 0;
    }
    if (items.size() == 1 && items[0] == "all") {
        FUZZ_CHECK(result == 0);
        for (std::uint8_t mark : marks)
            FUZZ_CHECK(mark == 1);
        return 0;
    }
    quillon::FieldMarks expected(static_cast<std::size_t>(columns), 0);
    int code = 0;
    for (const std::string& item : items) {
        if (item.empty())
            continue;
        const std::optional<long> number = plainNumber(item);
        if (!number)
            return 0; // the platform's wider notations: only the checks above
        const long field = *number < 0 ? -*number : *number;
        if (field >= 1 && field <= columns)
            expected[static_cast<std::size_t>(field - 1)] = *number < 0 ? 2 : 1;
        else
            code = quillon::kErrFieldOutOfRange;
    }
    FUZZ_CHECK(result == code);
    FUZZ_CHECK(marks == expected);
    return 0;
}
