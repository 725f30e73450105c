// Records of very many fields and lines longer than the reader's and the writer's buffers.
#include "core/csv_io.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillon {
namespace {

// Field lengths that take one, two and three bytes in the wide layout, and empty ones.
std::vector<std::string> mixedFields(std::size_t count) {
    std::vector<std::string> fields;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t length = i % 997 == 5 ? 70000 : i % 101 == 3 ? 200 : i % 3;
        fields.emplace_back(length, static_cast<char>('a' + i % 26));
    }
    return fields;
}

// Where two long byte strings first differ, instead of both strings in full.
std::string firstDifference(std::string_view a, std::string_view b) {
    if (a == b)
        return "";
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i])
        ++i;
    return "sizes " + std::to_string(a.size()) + " and " + std::to_string(b.size()) +
           ", first difference at " + std::to_string(i);
}

Record recordOf(const std::vector<std::string>& fields) {
    std::vector<std::string_view> views(fields.begin(), fields.end());
    return Record(views);
}

TEST(WideRecord, EveryFieldComesBackWhicheverWayItIsReached) {
    const std::vector<std::string> fields = mixedFields(5000);
    const Record wide = recordOf(fields);
    ASSERT_FALSE(wide.isWide()) << "long fields make the plain layout the smaller";

    std::vector<std::string> shortFields(5000);
    for (std::size_t i = 0; i < shortFields.size(); ++i)
        shortFields[i] = i % 700 == 1 ? std::string(300, 'q') : std::string(i % 3, 'x');
    Record r = recordOf(shortFields);
    ASSERT_TRUE(r.isWide());
    ASSERT_EQ(r.fieldCount(), shortFields.size());
    for (std::size_t i = 0; i < shortFields.size(); ++i)
        ASSERT_EQ(r.field(i), shortFields[i]) << "field " << i;
    EXPECT_EQ(r.fields(), shortFields);
    std::size_t visited = 0;
    r.forEachField([&](std::string_view f) { EXPECT_EQ(f, shortFields[visited++]); });
    EXPECT_EQ(visited, shortFields.size());

    Record copy = r;
    EXPECT_EQ(copy, r);
    copy.setField(4, "yz"); // same length: in place
    EXPECT_EQ(copy.field(4), "yz");
    EXPECT_FALSE(copy == r);
    copy.setField(4, "a longer text"); // rebuilt, still wide
    shortFields[4] = "a longer text";
    copy.appendField("tail");
    shortFields.push_back("tail");
    EXPECT_TRUE(copy.isWide());
    EXPECT_EQ(copy.fields(), shortFields);
    EXPECT_EQ(r.field(4), "x") << "the original is untouched";

    // Equal fields give equal records; the same bytes cut differently do not.
    EXPECT_EQ(recordOf(shortFields), copy);
    std::vector<std::string> shifted = shortFields;
    shifted[1] += shifted[2];
    shifted[2].clear();
    EXPECT_FALSE(recordOf(shifted) == copy);
}

TEST(WideRecord, BuiltFromEndsAsFromViews) {
    std::string bytes;
    std::vector<std::uint32_t> ends;
    std::vector<std::string_view> views;
    for (int i = 0; i < 3000; ++i) {
        bytes += i % 2 ? "" : "z";
        ends.push_back(static_cast<std::uint32_t>(bytes.size()));
    }
    const Record fromEnds(bytes, ends);
    EXPECT_TRUE(fromEnds.isWide());
    EXPECT_EQ(fromEnds.bytes(), bytes);
    EXPECT_EQ(fromEnds.field(2998), "z");
    EXPECT_EQ(fromEnds.field(2999), "");
}

struct WideLine {
    const char* name;
    std::string line;
    int option;
    std::size_t fields;
    std::string written; // the line as the writer gives it back
};

std::vector<WideLine> wideLines() {
    std::string quoted = "\"";
    for (int i = 0; i < 150000; ++i)
        quoted += "a\"\",b ";
    quoted += "\"";
    std::string manyShort;
    for (int i = 0; i < 100000; ++i)
        manyShort += "ab,";
    manyShort += "end";
    // A separator at the end of a line adds no field, so n separators alone give n empty
    // fields, written back with n - 1.
    return {
        {"commas_only", std::string(300000, ','), 0, 300000, std::string(299999, ',')},
        {"tabs_only", std::string(300000, '\t'), 1, 300000, std::string(299999, '\t')},
        {"short_fields", manyShort, 0, 100001, manyShort},
        // Longer than the writer's buffer once its quotes are doubled.
        {"one_quoted_field", quoted, 0, 1, quoted},
        {"one_long_field", std::string(3 << 20, 'x'), 2, 1, std::string(3 << 20, 'x')},
    };
}

// Each line is read as one record and written back by the writer's rules: the reader counts a
// long line before it splits it, and the writer streams what does not fit its buffer.
TEST(WideLines, ReadAndWrittenBackUnchanged) {
    for (const WideLine& c : wideLines()) {
        const std::string input = c.line + "\r\nnext\r\n";
        TCsvList table;
        ASSERT_TRUE(ReadBuffer(input, c.option, table)) << c.name;
        ASSERT_EQ(table.count(), 2u) << c.name;
        EXPECT_EQ(table[0].fieldCount(), c.fields) << c.name;
        EXPECT_EQ(table.columnCount(),
                  static_cast<int>(std::max<std::size_t>(c.fields, SplitCommaRules(c.line).size())))
            << c.name;
        EXPECT_EQ(firstDifference(SaveToBuffer(table, c.option), c.written + "\r\nnext\r\n"), "")
            << c.name;
    }
}

TEST(WideLines, FileReadAgreesWithBuffer) {
    testing::TempDir dir;
    for (const WideLine& c : wideLines()) {
        const std::string input = c.line + "\r\n" + c.line;
        TCsvList fromFile;
        TCsvList fromBuffer;
        ASSERT_TRUE(ReadFile(dir.write("wide.csv", input), c.option, fromFile)) << c.name;
        ASSERT_TRUE(ReadBuffer(input, c.option, fromBuffer)) << c.name;
        ASSERT_EQ(fromFile.count(), 2u) << c.name;
        EXPECT_EQ(fromFile[0], fromBuffer[0]) << c.name;
        EXPECT_EQ(fromFile[1], fromBuffer[1]) << c.name;
        EXPECT_EQ(firstDifference(fromFile.firstLine(), c.line), "") << c.name;
    }
}

// The names of a wide header are made when asked for, and written back as they were read.
TEST(WideLines, HeaderNamesOnRequest) {
    std::string header;
    for (int i = 1; i <= 5000; ++i)
        header += "n" + std::to_string(i) + (i < 5000 ? "," : "");
    const std::string input = header + "\r\n" + std::string(5001, ',') + "x\r\n";
    TCsvList table;
    ASSERT_TRUE(ReadBuffer(input, kHeaderFlag, table));
    ASSERT_EQ(table.columnCount(), 5002);
    const std::vector<std::string>& names = table.columnNames();
    ASSERT_EQ(names.size(), 5002u);
    EXPECT_EQ(names[4999], "n5000");
    EXPECT_EQ(names[5000], "5001");
    EXPECT_EQ(names[5001], "5002");
    EXPECT_EQ(firstDifference(SaveToBuffer(table, kHeaderFlag),
                              header + ",5001,5002\r\n" + input.substr(header.size() + 2)),
              "");
}

} // namespace
} // namespace quillon
