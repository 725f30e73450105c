/*
 * Checks loading and saving of the character conversion table kept in Itaiji.txt. A usable line of
 * that file holds a two-byte source character followed by a one- or two-byte target, and one file
 * can fill either a table indexed by the source or a 256-entry table indexed by a single-byte
 * target. The load test writes bytes to a temporary folder, loads them into both tables and
 * compares the non-zero entries with the expected ones. Saving is checked against exact bytes, by
 * loading the result back, and with a read-only folder.
 */
#include "core/csv_io.h"
#include "processing/conversion_table.h"
#include "support/table_builder.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace quillon {
namespace {

using testing::Escaped;
using testing::TempDir;

// Table indexes of a few characters: (row - 1) * 94 + (cell - 1).
constexpr std::size_t kFullA = 2 * 94 + 32;     // Ａ 0x82 0x60, row 3 cell 33
constexpr std::size_t kFullB = 2 * 94 + 33;     // Ｂ 0x82 0x61
constexpr std::size_t kFullParen = 0 * 94 + 41; // （ 0x81 0x69, row 1 cell 42
constexpr std::size_t kRow16 = 15 * 94 + 0;     // 0x88 0x9F, row 16 cell 1

// One filled slot of the double-byte table. A two-byte code keeps its first byte in the low half,
// so the bytes 0x81 0x69 appear as 0x6981; a code below 0x100 is a single-byte target.
struct Entry {
    std::size_t index;
    std::uint16_t code;
};
// One filled slot of the table that leads from a single byte back to its double-byte source, in
// the same byte order: 'A' reached from 0x82 0x60 has the source 0x6082.
struct ByteEntry {
    unsigned byte;
    std::uint16_t source;
};

struct LoadCase {
    const char* name;
    std::string file;
    std::vector<Entry> doubleByte; // every non-zero entry expected
    std::vector<ByteEntry> singleByte;
};

// Lists the filled slots in index order, so the expected lists in the cases must be ascending too.
// Zero counts as no entry.
std::vector<Entry> nonZero(const DoubleByteTable& t) {
    std::vector<Entry> out;
    for (std::size_t i = 0; i < t.size(); ++i)
        if (t[i])
            out.push_back({i, t[i]});
    return out;
}
std::vector<ByteEntry> nonZero(const SingleByteTable& t) {
    std::vector<ByteEntry> out;
    for (unsigned i = 0; i < 256; ++i)
        if (t[i])
            out.push_back({i, t[i]});
    return out;
}
// EXPECT_EQ on two vectors compares element by element and needs this operator, which a plain
// struct lacks.
bool operator==(const Entry& a, const Entry& b) {
    return a.index == b.index && a.code == b.code;
}
bool operator==(const ByteEntry& a, const ByteEntry& b) {
    return a.byte == b.byte && a.source == b.source;
}
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Entry.
// The index prints in decimal and the code in hexadecimal; the stream is then set back to decimal.
void PrintTo(const Entry& e, std::ostream* os) {
    *os << e.index << "->" << std::hex << e.code << std::dec;
}
void PrintTo(const ByteEntry& e, std::ostream* os) {
    *os << e.byte << "<-" << std::hex << e.source << std::dec;
}

TEST(LoadItaiji, ReadsPairsInBothDirections) {
    // The literals are split after a hex escape because such an escape runs on over any hex digits
    // that follow: \x60A would be one escape and not two bytes. In the LF-only case the LF is the
    // fourth byte of a single line, which makes the target 0x0A41, and the rest is ignored.
    const LoadCase cases[] = {
        {"full-width A and half-width A serve both ways",
         "\x82\x60"
         "A\r\n",
         {{kFullA, 'A'}},
         {{'A', 0x6082}}},
        {"a double-byte target gives no single-byte entry",
         "\x82\x60\x81\x69\r\n",
         {{kFullA, 0x6981}},
         {}},
        {"the later of two lines for one source wins; both targets lead back",
         "\x82\x60"
         "A\r\n\x82\x60"
         "B\r\n",
         {{kFullA, 'B'}},
         {{'A', 0x6082}, {'B', 0x6082}}},
        {"the later source of one target wins",
         "\x82\x60"
         "A\r\n\x82\x61"
         "A\r\n",
         {{kFullA, 'A'}, {kFullB, 'A'}},
         {{'A', 0x6182}}},
        {"bytes after the fourth are ignored",
         "\x82\x60"
         "AB"
         "CD\r\n",
         {{kFullA, 0x4241}},
         {}},
        {"LF-only line ends make one long line",
         "\x82\x60"
         "A\n\x82\x61"
         "B\n",
         {{kFullA, 0x0A41}},
         {}},
        {"short lines are skipped",
         "\r\n\x82\r\n\x82\x60\r\n\x81\x69(\r\n",
         {{kFullParen, '('}},
         {{'(', 0x6981}}},
        {"a source in the user-defined area is skipped",
         "\xF0\x40"
         "A\r\n",
         {},
         {}},
        {"a kanji-row pair serves one direction only",
         "\x88\x9F\x88\xA0\r\n",
         {{kRow16, 0xA088}},
         {}},
        {"0x1A ends the input",
         "\x82\x60"
         "A\r\n\x1A\x82\x61"
         "B\r\n",
         {{kFullA, 'A'}},
         {{'A', 0x6082}}},
        {"a fourth byte 0 still names a one-byte target",
         std::string("\x82\x60"
                     "A\0\r\n",
                     6),
         {{kFullA, 'A'}},
         {{'A', 0x6082}}},
        {"a zero target byte is an entry of the single-byte table",
         std::string("\x82\x60\0\r\n", 5),
         {},
         {{0, 0x6082}}},
        {"an empty file gives empty tables", "", {}, {}},
    };
    TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.write("Itaiji.txt", c.file);
        auto wide = std::make_unique<DoubleByteTable>();
        wide->fill(0xFFFF); // loading clears what was there
        SingleByteTable narrow;
        // A slot that loading failed to clear would show up as an extra entry in nonZero.
        narrow.fill(0xFFFF);
        // Both calls read the same file; the type of the table decides which direction is built.
        EXPECT_TRUE(LoadItaiji(path, *wide));
        EXPECT_TRUE(LoadItaiji(path, narrow));
        EXPECT_EQ(nonZero(*wide), c.doubleByte);
        EXPECT_EQ(nonZero(narrow), c.singleByte);
    }
}

TEST(LoadItaiji, FailsWithClearedTableWhenTheFileCannotBeRead) {
    TempDir dir;
    auto wide = std::make_unique<DoubleByteTable>();
    wide->fill(1);
    SingleByteTable narrow;
    narrow.fill(1);
    EXPECT_FALSE(LoadItaiji(dir.file("Itaiji.txt"), *wide));
    EXPECT_FALSE(LoadItaiji(dir.file("Itaiji.txt"), narrow));
    // A failed load must not leave the old 1s behind, or a caller could go on with stale entries.
    EXPECT_TRUE(nonZero(*wide).empty());
    EXPECT_TRUE(nonZero(narrow).empty());
    // A folder by that name opens but cannot be read.
    std::filesystem::create_directory(dir.file("Itaiji.txt"));
    EXPECT_FALSE(LoadItaiji(dir.file("Itaiji.txt"), *wide));
}

TEST(TableFilePath, IsRelativeToTheFolder) {
    // An empty folder name gives the bare file name, without a slash that would point at the root.
    // A final slash is not doubled.
    EXPECT_EQ(TableFilePath(""), "Itaiji.txt");
    EXPECT_EQ(TableFilePath("/a/b"), "/a/b/Itaiji.txt");
    EXPECT_EQ(TableFilePath("/a/b/"), "/a/b/Itaiji.txt");
}

TEST(SaveItaiji, WritesAscendingLinesThatReadBack) {
    auto table = std::make_unique<DoubleByteTable>();
    table->fill(0);
    (*table)[8835] = 0x9F88;   // row 94 cell 94, double-byte target
    (*table)[kRow16] = 0xA088; // row 16 cell 1
    (*table)[kFullA] = 'A';    // single-byte target: three bytes
    (*table)[0] = 0x4000;      // a zero low byte is still written, then the high byte
    // Index 0 is row 1 cell 1, 0x81 0x40, and its target 0x4000 goes out low byte first as 00 40.
    // The length 6 is passed because a string built from the bare literal would end at the zero
    // byte. Index 8835 is 93 * 94 + 93, the last cell, 0xEF 0xFC.
    EXPECT_EQ(Escaped(ItaijiBytes(*table)),
              Escaped(std::string("\x81\x40\x00\x40\r\n", 6) +
                      "\x82\x60"
                      "A\r\n" +
                      "\x88\x9F\x88\xA0\r\n" + "\xEF\xFC\x88\x9F\r\n"));

    TempDir dir;
    std::string path = dir.write("Itaiji.txt", "old contents");
    ASSERT_TRUE(SaveItaiji(path, *table));
    EXPECT_EQ(dir.read("Itaiji.txt"), ItaijiBytes(*table));
    auto back = std::make_unique<DoubleByteTable>();
    ASSERT_TRUE(LoadItaiji(path, *back));
    EXPECT_EQ(nonZero(*back), nonZero(*table));
}

TEST(SaveItaiji, ThrowsAndKeepsTheOldFileWhenTheFolderIsReadOnly) {
    TempDir dir;
    std::string path = dir.write("Itaiji.txt", "old");
    // The file itself may be written; only the folder, where the new file is made, may not.
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    // Mode 0555 still lets the folder be entered, so the old file can be read at the end, but no
    // file can be created in it.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0555), 0);
    auto table = std::make_unique<DoubleByteTable>();
    table->fill(0);
    // Root bypasses folder permissions, so the check has to run without them. The lambda returns
    // an empty text when the expected EACCES arrives and otherwise says what happened instead.
    EXPECT_EQ(testing::CheckWithoutRootRights([&]() -> std::string {
                  try {
                      SaveItaiji(path, *table);
                  } catch (const IoError& e) {
                      return e.errorNumber() == EACCES ? ""
                                                       : std::string("another reason: ") + e.what();
                  }
                  return "no exception";
              }),
              "");
    EXPECT_EQ(dir.read("Itaiji.txt"), "old");
}

} // namespace
} // namespace quillon
