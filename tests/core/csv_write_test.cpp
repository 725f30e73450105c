/*
 * Saves tables to memory and to disk and checks the exact bytes. The buffer tests fix when a field
 * is quoted under each separator, and the round trips show what survives reading the result back.
 * The file tests replace an existing file and separate two kinds of failure: a target that cannot
 * be opened throws IoError, while a write that breaks off returns false. In the failure tests that
 * start with a file, its old contents must stay. Signal handling, the file size limit and the
 * umask belong to the whole process, so tests that change them put them back.
 */
#include "core/csv_io.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillon {
namespace {

// Column names are set directly, which allows names that could not come from reading a file.
// Without a count or names the table is left with 0 columns and no names, whatever its records
// hold.
TCsvList tableOf(std::vector<Record> records, int columns = 0,
                 std::vector<std::string> names = {}) {
    TCsvList table;
    for (auto& r : records)
        table.append(std::move(r));
    table.setColumnCount(columns);
    table.setColumnNames(std::move(names));
    return table;
}

struct WriteCase {
    const char* name;
    // Views do not own their text; here they point at string literals, which live as long as the
    // program. The field with a zero byte needs an explicit length.
    std::vector<std::string_view> fields;
    int option;
    // Given without the CR LF, which the test adds.
    std::string line;
};

// A record with one empty field is written as a pair of quotes, because a bare empty line would
// read back as a record with no fields. TAB output is never quoted, so a TAB inside a field reads
// back as a separator. One-field-per-line output quotes like comma, although its reader keeps
// quotes as data.
const WriteCase kWriteCases[] = {
    {"comma_plain", {"a", "b"}, 0, "a,b"},
    {"comma_blank_quoted", {"a b", "c"}, 0, "\"a b\",c"},
    {"comma_control_byte_quoted", {"a\x01"}, 0, "\"a\x01\""},
    {"comma_quote_doubled", {"a\"b"}, 0, "\"a\"\"b\""},
    {"comma_comma_quoted", {"a,b"}, 0, "\"a,b\""},
    {"comma_only_field_empty", {""}, 0, "\"\""},
    {"comma_no_fields", {}, 0, ""},
    {"comma_empty_among_others", {"", "a", ""}, 0, ",a,"},
    {"comma_sjis_unquoted", {"\x93\x8c\x8b\x9e\x93\x73"}, 0, "\x93\x8c\x8b\x9e\x93\x73"},
    {"comma_zero_byte_unquoted", {std::string_view("a\0b", 3)}, 0, std::string("a\0b", 3)},
    {"tab_unchanged", {"a\tb", "\"q\"", " "}, 1, "a\tb\t\"q\"\t "},
    {"tab_only_field_empty", {""}, 1, ""},
    {"line_quotes_like_comma", {"a, b"}, 2, "\"a, b\""},
    {"line_plain", {"abc"}, 2, "abc"},
    {"separator_three_as_line", {"a b"}, 3, "\"a b\""},
};

class WriteTest : public ::testing::TestWithParam<WriteCase> {};

TEST_P(WriteTest, OneRecordLine) {
    const WriteCase& c = GetParam();
    TCsvList table = tableOf({});
    table.append(Record(std::span<const std::string_view>(c.fields)));
    EXPECT_EQ(SaveToBuffer(table, c.option), c.line + "\r\n");
}

INSTANTIATE_TEST_SUITE_P(Rules, WriteTest, ::testing::ValuesIn(kWriteCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(WriteHeader, ColumnNamesFirstBySeparatorRule) {
    TCsvList table;
    // The header has three names for five columns, so the names written include the filled-in "4"
    // and "5". The blank in the first name needs quotes with comma but not with TAB, and option 0
    // leaves the names out.
    ReadBuffer("\"n 1\",n2,n3\r\n1,2,3,4,5\r\n", 4, table);
    EXPECT_EQ(SaveToBuffer(table, 4), "\"n 1\",n2,n3,4,5\r\n1,2,3,4,5\r\n");
    EXPECT_EQ(SaveToBuffer(table, 5), "n 1\tn2\tn3\t4\t5\r\n1\t2\t3\t4\t5\r\n");
    EXPECT_EQ(SaveToBuffer(table, 0), "1,2,3,4,5\r\n");
}

// What comes back differs from what went in exactly where the file format says it must.
TEST(RoundTrip, WriteReadBack) {
    TCsvList table =
        tableOf({Record{"a b", "c\"d", "", "e"}, Record{"x", ""}, Record{""}, Record{}});
    TCsvList back;
    // {"x", ""} is written as "x," and a trailing comma adds no field on reading. {""} survives
    // because it is written as two quotes, and the record without fields survives as an empty
    // line.
    ReadBuffer(SaveToBuffer(table, 0), 0, back);
    ASSERT_EQ(back.count(), 4u);
    EXPECT_EQ(back[0], (Record{"a b", "c\"d", "", "e"}));
    EXPECT_EQ(back[1], (Record{"x"})); // a trailing empty field is lost to the trailing comma
    EXPECT_EQ(back[2], (Record{""}));
    EXPECT_EQ(back[3], Record{});
}

// A TAB or one-field-per-line file opened with its header and saved again is the same file,
// whatever blanks, commas and quotes its header names hold.
TEST(RoundTrip, HeaderOfTabAndLineFilesKeptByteForByte) {
    struct Case {
        const char* name;
        std::string file;
        int option;
    };
    // Records of a one-field-per-line file would gain quotes around blanks or commas, so the
    // records here are plain words and only the header names hold such characters.
    const Case cases[] = {
        {"tab_comma_in_name", "id,no\tname\r\n1\tx\r\n2\ty\r\n", 5},
        {"tab_blank_in_name", "\x8e\x81\x96\xbc \xb6\xc5\t\x8f\x5a\x8f\x8a\r\nx\ty\r\n", 5},
        {"tab_quotes_and_blanks", "\"a\" b\t c,\"\"\r\n1\t2\r\n", 5},
        {"line_comma_and_blank", "id, no name\r\nr1\r\nr2\r\n", 6},
        {"line_quotes", "\"q\" x\r\nr\r\n", 6},
        {"line_empty_header", "\r\nr\r\n", 6},
        {"separator_three", "a\tb,c d\r\nr\r\n", 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir;
        const std::string path = dir.write("in.csv", c.file);
        TCsvList table;
        ASSERT_TRUE(ReadFile(path, c.option, table));
        // Saves over the very file that was read, with the same option, as an edit in place would.
        ASSERT_TRUE(SaveToFile(path, c.option, table));
        EXPECT_EQ(dir.read("in.csv"), c.file);
    }
}

// A name that could not come back as one line is still written by the comma rules.
TEST(WriteHeader, LineFileNameWithLineEndIsQuoted) {
    // A lone CR ends a line on reading, so this name written bare would come back as two lines.
    TCsvList table = tableOf({Record{"r"}}, 1, {"a\rb"});
    EXPECT_EQ(SaveToBuffer(table, 6), "\"a\rb\"\r\nr\r\n");
}

// The framework builds a new fixture for each test, so each starts with its own folder.
class SaveFileTest : public ::testing::Test {
protected:
    testing::TempDir dir;
    TCsvList table = tableOf({Record{"new", "data"}});
};

TEST_F(SaveFileTest, ReplacesContentsAndKeepsPermissions) {
    // The old text is longer than the new 10 bytes, so a save that overwrote without shortening
    // would leave a tail.
    std::string path = dir.write("t.csv", "old contents that are longer\r\n");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    EXPECT_TRUE(SaveToFile(path, 0, table));
    EXPECT_EQ(testing::ReadBytes(path), "new,data\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // Exactly one entry shows that the save leaves no helper file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST_F(SaveFileTest, FollowsSymbolicLink) {
    std::string real = dir.write("real.csv", "old\r\n");
    std::string link = dir.file("link.csv");
    ASSERT_EQ(::symlink(real.c_str(), link.c_str()), 0);
    EXPECT_TRUE(SaveToFile(link, 0, table));
    // Renaming a new file onto the link's own path would turn the link into a regular file and
    // leave the real one old.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(testing::ReadBytes(real), "new,data\r\n");
}

TEST_F(SaveFileTest, CannotCreateThrowsAndTouchesNothing) {
    std::string path = dir.write("ro.csv", "old\r\n");
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    // Only the file refuses: the folder would let anyone replace it.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    // Root ignores permission bits, so the attempt has to run without those rights. The callback
    // returns an empty string for success and otherwise the reason.
    EXPECT_EQ(testing::CheckWithoutRootRights([&]() -> std::string {
                  try {
                      SaveToFile(path, 0, table);
                  } catch (const IoError& e) {
                      return e.errorNumber() == EACCES ? ""
                                                       : std::string("another reason: ") + e.what();
                  }
                  return "no exception";
              }),
              "");
    EXPECT_EQ(testing::ReadBytes(path), "old\r\n");
}

TEST_F(SaveFileTest, MissingFolderThrowsIoError) {
    try {
        SaveToFile(dir.file("no/such/folder/t.csv"), 0, table);
        FAIL() << "no exception";
    } catch (const IoError& e) {
        EXPECT_EQ(e.errorNumber(), ENOENT);
        EXPECT_FALSE(std::string(e.what()).empty());
    }
}

// A write that fails part-way (here: the file size limit) must leave the old file whole.
TEST_F(SaveFileTest, FailedWriteLeavesOldFileUntouched) {
    std::string path = dir.write("t.csv", "precious\r\n");
    TCsvList big;
    // Each line is 23 bytes, so the table needs 1,150,000 bytes, far above the 4096 allowed below.
    for (int i = 0; i < 50000; ++i)
        big.append(Record{"0123456789", "abcdefghij"});
    // Passing the limit raises SIGXFSZ, which ends the process by default. Once ignored, the write
    // fails with an error the save can report.
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // Only the soft limit is lowered; with the hard limit unchanged, the old value can be restored
    // without special rights.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The result is kept and checked only after the limit and the signal handler are back.
    bool ok = SaveToFile(path, 0, big);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(ok);
    EXPECT_EQ(testing::ReadBytes(path), "precious\r\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST_F(SaveFileTest, NewFileGetsUmaskMode) {
    std::string path = dir.file("fresh.csv");
    // A fixed mask makes the mode predictable: 0666 without the bits of 022 is 0644.
    mode_t mask = ::umask(022);
    EXPECT_TRUE(SaveToFile(path, 0, table));
    ::umask(mask);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

} // namespace
} // namespace quillon
