#include "core/messages.h"
#include "processing/field_list.h"

#include <gtest/gtest.h>

#include <string>

namespace quillon {
namespace {

struct FieldListCase {
    std::string_view text;
    int columns;
    int code;
    std::string marks; // one digit per column
};

std::string marksText(const FieldMarks& marks) {
    std::string out;
    for (std::uint8_t mark : marks)
        out += static_cast<char>('0' + mark);
    return out;
}

const FieldListCase kCases[] = {
    {"all", 5, kOk, "11111"},
    {"ALL", 5, kOk, "11111"},
    {"All", 3, kOk, "111"},
    {" all ", 3, kOk, "111"},
    {"\"all\"", 3, kOk, "111"},
    {"all,", 3, kOk, "111"}, // a trailing comma adds no item
    {"1,-3", 5, kOk, "10200"},
    {"2 4", 5, kOk, "01010"},
    {"2, 4", 5, kOk, "01010"},
    {"2\t4", 5, kOk, "01010"},
    {"3,-3", 5, kOk, "00200"}, // the later item for a field wins
    {"-3,3", 5, kOk, "00100"},
    {"+2", 3, kOk, "010"},
    {"$2", 3, kOk, "010"},
    {"0x3", 3, kOk, "001"},
    {"X2", 3, kOk, "010"}, // folded to "x2" and read as hexadecimal
    {"-$1", 3, kOk, "200"},
    {"\" 2\"", 3, kOk, "010"}, // the conversion skips leading blanks
    {",", 5, kOk, "00000"},    // one empty item: nothing marked, no error
    {",,2", 3, kOk, "010"},
    {"", 5, kErrFieldListEmpty, "00000"},
    {"   ", 5, kErrFieldListEmpty, "00000"},
    {"\t", 2, kErrFieldListEmpty, "00"},
    {"0", 5, kErrFieldOutOfRange, "00000"},
    {"-0", 5, kErrFieldOutOfRange, "00000"},
    {"6", 5, kErrFieldOutOfRange, "00000"},
    {"-6", 5, kErrFieldOutOfRange, "00000"},
    {"6,2", 5, kErrFieldOutOfRange, "01000"}, // valid items are still marked
    {"-2147483648", 5, kErrFieldOutOfRange, "00000"},
    {"$FFFFFFFF", 3, kOk, "200"}, // 32 hexadecimal bits: -1
    {"x", 5, kErrFieldListInvalid, "00000"},
    {"$", 5, kErrFieldListInvalid, "00000"},
    {"0x", 5, kErrFieldListInvalid, "00000"},
    {"all,2", 5, kErrFieldListInvalid, "00000"},
    {",all", 5, kErrFieldListInvalid, "00000"},
    {"9,x", 5, kErrFieldListInvalid, "00000"}, // not a number wins over out of range
    {"2,x,9", 5, kErrFieldListInvalid, "01000"},
    {"1.5", 5, kErrFieldListInvalid, "00000"},
    {"\"2 \"", 5, kErrFieldListInvalid, "00000"}, // trailing blank inside quotes
    {"2147483648", 5, kErrFieldListInvalid, "00000"},
    {"\x82\x50", 5, kErrFieldListInvalid, "00000"}, // full-width digit 1
};

TEST(ParseFieldList, Cases) {
    for (const FieldListCase& c : kCases) {
        FieldMarks marks(9, 7); // stale content must not survive
        EXPECT_EQ(ParseFieldList(c.text, c.columns, marks), c.code) << "text: " << c.text;
        EXPECT_EQ(marksText(marks), c.marks) << "text: " << c.text;
    }
}

TEST(ParseFieldList, NoColumnsMarksNothing) {
    FieldMarks marks;
    EXPECT_EQ(ParseFieldList("all", 0, marks), kOk);
    EXPECT_TRUE(marks.empty());
    EXPECT_EQ(ParseFieldList("1", 0, marks), kErrFieldOutOfRange);
}

} // namespace
} // namespace quillon
