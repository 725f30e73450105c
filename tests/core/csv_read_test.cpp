/*
 * Feeds short byte strings to the table reader and compares the records, column counts and column
 * names it builds. The option number picks the rules: 0 is comma, 1 is TAB, 2 and 3 are one field
 * per line, and adding 4 makes the first line a header. Two case tables drive the parameterized
 * tests, the first of them through both the buffer and the file reader, which must agree. Separate
 * tests then cover files larger than one read and paths that cannot be opened.
 */
#include "core/csv_io.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillon {
namespace {

using Fields = std::vector<std::string>;
using Rows = std::vector<Fields>;

// Turns the table into plain nested vectors that the test framework can compare and print. A
// record without fields stays an empty vector, distinct from a record holding one empty field.
Rows rowsOf(const TCsvList& table) {
    Rows rows;
    for (const Record& r : table.records())
        rows.push_back(r.fields());
    return rows;
}

struct ReadCase {
    const char* name;
    // An input with a zero byte needs an explicit length, or the string would stop there. The
    // literal "\x1A" is kept apart from "abc" because those letters are hex digits and would be
    // swallowed by the escape.
    std::string input;
    int option;
    // {{}} is one record with no fields and {{""}} is one record with an empty field. An empty
    // line gives the first by the comma rules and the second with one field per line.
    Rows rows;
    // The larger of the header's name count and the widest record, and at least 1. Three names
    // over a five-field record give 5, three names over a one-field record give 3, and an empty
    // file gives 1.
    int columns;
};

// Each case is one file read whole; the names say which rule it pins down.
const ReadCase kReadCases[] = {
    {"comma_blank_after_comma", "a, b", 0, {{"a", "b"}}, 2},
    {"comma_blank_separates", "ab cd,ef", 0, {{"ab", "cd", "ef"}}, 3},
    {"comma_quoted_with_comma_and_blank", "\"ab, cd\",ef", 0, {{"ab, cd", "ef"}}, 2},
    {"comma_doubled_quotes", "\"x\"\"y\"\"z\"", 0, {{"x\"y\"z"}}, 1},
    {"comma_empty_middle", "a,,b", 0, {{"a", "", "b"}}, 3},
    {"comma_trailing_comma_adds_nothing", "a,b,", 0, {{"a", "b"}}, 2},
    {"comma_leading_comma", ",a", 0, {{"", "a"}}, 2},
    {"comma_text_after_closing_quote", "\"ab\"cd", 0, {{"ab", "cd"}}, 2},
    {"comma_unclosed_quote_runs_to_end", "\"ab,c d", 0, {{"ab,c d"}}, 1},
    {"comma_unclosed_quote_ends_in_doubled_quote", "\"ab\"\"", 0, {{"ab\""}}, 1},
    {"comma_quote_inside_unquoted", "a\"b,c", 0, {{"a\"b", "c"}}, 2},
    {"comma_blanks_around_two_commas", "a , , b", 0, {{"a", "", "b"}}, 3},
    {"comma_blank_run_with_comma_is_one", "a \t , b", 0, {{"a", "b"}}, 2},
    {"comma_all_blank_line", "   ", 0, {{}}, 1},
    {"comma_zero_byte_is_data", std::string("a\0b,c", 5), 0, {{std::string("a\0b", 3), "c"}}, 2},
    {"comma_sjis_untouched", "\x93\x8c\x8b\x9e,\x83\x5c", 0, {{"\x93\x8c\x8b\x9e", "\x83\x5c"}}, 2},
    {"tab_double_tab_empty_field", "a\t\tb", 1, {{"a", "", "b"}}, 3},
    {"tab_trailing_tab_no_field", "a\tb\t", 1, {{"a", "b"}}, 2},
    {"tab_quotes_and_blanks_ordinary", "\"a b\"\t c ", 1, {{"\"a b\"", " c "}}, 2},
    {"tab_first_line_items_split_at_tabs_only", "a b\tc", 1, {{"a b", "c"}}, 2},
    {"line_whole_line_one_field", "a, \"b\" c", 2, {{"a, \"b\" c"}}, 1},
    {"line_empty_line_one_empty_field", "x\r\n\r\ny", 2, {{"x"}, {""}, {"y"}}, 1},
    {"separator_three_reads_as_line", "a,b", 3, {{"a,b"}}, 1},
    {"crlf_last_line_no_extra_record", "a\r\nb\r\n", 0, {{"a"}, {"b"}}, 1},
    {"cr_alone_ends_line", "a\rb", 0, {{"a"}, {"b"}}, 1},
    {"lf_only_is_one_line", "a\nb\nc", 0, {{"a", "b", "c"}}, 3},
    {"empty_line_inside_is_record", "a\r\n\r\nb", 0, {{"a"}, {}, {"b"}}, 1},
    {"empty_file_one_record", "", 0, {{}}, 1},
    {"empty_file_line_mode", "", 2, {{""}}, 1},
    {"eof_byte_ends_input", "a\r\nb\x1A\r\nc", 0, {{"a"}, {"b"}}, 1},
    {"eof_byte_first",
     "\x1A"
     "abc",
     0,
     {{}},
     1},
    {"eof_byte_after_line_end", "a\r\n\x1A", 0, {{"a"}}, 1},
    {"header_names_and_numbers", "n1,n2,n3\r\n1,2,3,4,5\r\n", 4, {{"1", "2", "3", "4", "5"}}, 5},
    {"header_only", "n1,n2\r\n", 4, {{}}, 2},
    {"header_empty_file", "", 4, {{}}, 1},
    {"cr_then_crlf_last_line_is_empty_record", "a\r\r\n", 0, {{"a"}, {}}, 1},
    {"header_only_line_mode", "n1,n2\r\n", 6, {{""}}, 1},
    {"header_short_records", "n1,n2,n3\r\na\r\n", 4, {{"a"}}, 3},
};

class ReadTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadTest, BufferAndFileGiveTheSameTable) {
    const ReadCase& c = GetParam();
    TCsvList fromBuffer;
    ReadBuffer(c.input, c.option, fromBuffer);
    EXPECT_EQ(rowsOf(fromBuffer), c.rows);
    EXPECT_EQ(fromBuffer.columnCount(), c.columns);

    testing::TempDir dir;
    TCsvList fromFile;
    // The callback must run on a successful read, even when the file is empty.
    bool readyCalled = false;
    EXPECT_TRUE(ReadFile(dir.write("in.csv", c.input), c.option, fromFile,
                         [&](const TCsvList&) { readyCalled = true; }));
    EXPECT_TRUE(readyCalled);
    EXPECT_EQ(rowsOf(fromFile), c.rows);
    EXPECT_EQ(fromFile.columnCount(), c.columns);
}

// The case name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Rules, ReadTest, ::testing::ValuesIn(kReadCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(ReadColumns, HeaderNamesThenNumbers) {
    TCsvList table;
    ReadBuffer("n1,n2,n3\r\n1,2,3,4,5\r\n", 4, table);
    // The header names three columns but the record has five fields, so the last two columns take
    // their one-based numbers. The first-line items stay at the three that were really there.
    EXPECT_EQ(table.columnNames(), (Fields{"n1", "n2", "n3", "4", "5"}));
    EXPECT_EQ(table.firstLineItems(), (Fields{"n1", "n2", "n3"}));
}

TEST(ReadColumns, WithoutHeaderNamesAreNumbers) {
    TCsvList table;
    ReadBuffer("a b,c\r\n", 0, table);
    EXPECT_EQ(table.columnNames(), (Fields{"1", "2", "3"}));
    // A blank separates fields by the comma rules, so "a b,c" has three items. They are recorded
    // even without the header flag, while the line itself still counts as a record.
    EXPECT_EQ(table.firstLineItems(), (Fields{"a", "b", "c"}));
    EXPECT_EQ(table.count(), 1u);
}

struct FirstLineCase {
    const char* name;
    std::string input;
    int option;
    Fields items; // the first-line items, which name the columns with the header flag
    // Can exceed the number of items: an empty TAB header has none, yet the record "1\t2" below it
    // makes two columns.
    int columns;
};

// The first line is split by the separator's own reading rule, as the records are: a header
// name of a TAB or one-field-per-line file may hold blanks, commas and quotes.
const FirstLineCase kFirstLineCases[] = {
    {"tab_blank_in_name",
     "\x8e\x81\x96\xbc \xb6\xc5\t\x8f\x5a\x8f\x8a\r\nx\ty\r\n",
     5,
     {"\x8e\x81\x96\xbc \xb6\xc5", "\x8f\x5a\x8f\x8a"},
     2},
    {"tab_comma_in_name", "id,no\tname\r\n1\tx\r\n", 5, {"id,no", "name"}, 2},
    {"tab_quotes_in_name", "\"a\"\"b\"\tc \"d\r\n1\r\n", 5, {"\"a\"\"b\"", "c \"d"}, 2},
    {"tab_trailing_tab", "a\tb\t\r\n1\t2\r\n", 5, {"a", "b"}, 2},
    {"tab_empty_name_between_tabs", "a\t\tc\r\n1\r\n", 5, {"a", "", "c"}, 3},
    {"tab_all_blank_line_is_one_name", "  \r\n1\r\n", 5, {"  "}, 1},
    {"tab_empty_line_has_no_items", "\r\n1\t2\r\n", 5, {}, 2},
    {"tab_without_header_only_widths", "a b\tc,d\r\n", 1, {"a b", "c,d"}, 2},
    {"line_whole_line_one_name", "id, no \"x\"\r\nr1\r\n", 6, {"id, no \"x\""}, 1},
    {"line_empty_line_one_empty_name", "\r\nr1\r\n", 6, {""}, 1},
    {"separator_three_as_line", "a\tb,c\r\nr\r\n", 7, {"a\tb,c"}, 1},
    {"comma_rules_unchanged", "a b,\"c,d\"\tz\r\n1\r\n", 4, {"a", "b", "c,d", "z"}, 4},
    {"standard_csv_unchanged", "a b,\"c,d\"\r\n1\r\n", 4 | kStandardCsvFlag, {"a b", "c,d"}, 2},
};

class FirstLineTest : public ::testing::TestWithParam<FirstLineCase> {};

TEST_P(FirstLineTest, ItemsNameTheColumnsTheRecordsHave) {
    const FirstLineCase& c = GetParam();
    TCsvList table;
    ASSERT_TRUE(ReadBuffer(c.input, c.option, table));
    EXPECT_EQ(table.firstLineItems(), c.items);
    EXPECT_EQ(table.columnCount(), c.columns);
    Fields names;
    // Rebuilds the expected names: a column takes its header item if the option has a header and
    // the item exists, otherwise its one-based number. With option 1 the items "a b" and "c,d"
    // still give the names "1" and "2".
    for (int i = 0; i < c.columns; ++i)
        names.push_back(HasHeader(c.option) && static_cast<std::size_t>(i) < c.items.size()
                            ? c.items[static_cast<std::size_t>(i)]
                            : std::to_string(i + 1));
    EXPECT_EQ(table.columnNames(), names);
    EXPECT_EQ(table.columnNameRecord().fields(), names);
}

INSTANTIATE_TEST_SUITE_P(BySeparator, FirstLineTest, ::testing::ValuesIn(kFirstLineCases),
                         [](const auto& p) { return std::string(p.param.name); });

// The record has only two fields, so the third column exists through the header alone, and its
// name is ended by the line end instead of a comma.
TEST(ReadColumns, HeaderLastNameNamesItsColumn) {
    TCsvList table;
    ReadBuffer("x,y,z\r\n1,2\r\n", 4, table);
    EXPECT_EQ(table.columnNames(), (Fields{"x", "y", "z"}));
}

// Lines that straddle the reader's internal chunks, CR at a chunk's end with LF in the next.
TEST(ReadFileChunks, LongLinesAndSplitLineEnds) {
    std::string input;
    // The field is 3 MiB, so a single line spans several reads. The short lines after it grow from
    // 7 to 12 bytes as the number gains digits, which shifts where their line ends fall within a
    // read.
    std::string longField(3 << 20, 'x');
    input += longField + "\r\n";
    for (int i = 0; i < 200000; ++i)
        input += "r" + std::to_string(i) + ",\x82\xa0\r\n";
    testing::TempDir dir;
    TCsvList table;
    ASSERT_TRUE(ReadFile(dir.write("big.csv", input), 0, table));
    ASSERT_EQ(table.count(), 200001u);
    EXPECT_EQ(table[0].field(0), longField);
    EXPECT_EQ(table[200000].field(0), "r199999");
    EXPECT_EQ(table[200000].field(1), "\x82\xa0");
    // Byte equality shows that nothing was lost or doubled between reads. It holds only because no
    // field here needs quotes and each line ends in CR LF.
    EXPECT_EQ(SaveToBuffer(table, 0), input);
}

// The reader takes 1 MiB at a time from a file, so these CRs are the last byte of a read.
TEST(ReadFileChunks, CarriageReturnEndingARead) {
    const std::size_t chunk = 1 << 20;
    // With 1,048,575 letters in front, the CR is byte 1,048,576, the last one of the first read.
    // The reader has to end the line there and still recognize an LF that opens the next read as
    // part of the same line end.
    const std::string first(chunk - 1, 'x');
    struct Case {
        const char* name;
        std::string rest; // what follows the first line's CR
        std::vector<std::string> lines;
    };
    // An LF right after the CR must not start an empty record, but an LF elsewhere is data, so
    // "b\nc" stays one field. The 0x1A byte ends the input and drops the "z", and a file ending in
    // the CR gains no extra record.
    const Case cases[] = {
        {"lf_in_next_read", "\nb\r\n", {first, "b"}},
        {"no_lf_after_it", "b\nc", {first, "b\nc"}},
        {"eof_byte_next", "\x1Az", {first}},
        {"nothing_after_it", "", {first}},
    };
    testing::TempDir dir;
    for (const Case& c : cases) {
        TCsvList table;
        ASSERT_TRUE(ReadFile(dir.write("f.csv", first + "\r" + c.rest), 1, table)) << c.name;
        std::vector<std::string> lines;
        for (const Record& r : table.records())
            lines.emplace_back(r.field(0));
        EXPECT_EQ(lines, c.lines) << c.name;
    }
}

TEST(ReadFileFailure, MissingFileLeavesEmptyTableAndNoRebuild) {
    testing::TempDir dir;
    TCsvList table;
    // Old contents are loaded first, so the zero count below proves that a failed read clears the
    // table.
    ReadBuffer("old", 0, table);
    bool readyCalled = false;
    EXPECT_EQ(ReadTableFile(dir.file("missing.csv"), 0, table,
                            [&](const TCsvList&) { readyCalled = true; }),
              ReadStatus::OpenFailed);
    EXPECT_EQ(table.count(), 0u);
    EXPECT_FALSE(readyCalled);
    // A folder must be refused as well, although the system can let a program open one for
    // reading.
    EXPECT_EQ(ReadTableFile(dir.path().string(), 0, table), ReadStatus::OpenFailed);
}

} // namespace
} // namespace quillon
