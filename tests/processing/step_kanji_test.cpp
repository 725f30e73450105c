/*
 * Checks two steps that read a character table from a file named Itaiji.txt, DoKanji and
 * DoKigouToZen, and compares the fields byte by byte. The fixture owns a temporary folder and
 * passes it to the step as its table folder, so a test decides what the step reads by writing that
 * file first. Its two helpers build the step definition and return the step's code: 0 for success,
 * kErrVariantTable when the file is absent. Table lines hold a double-byte character followed
 * directly by its partner; DoKanji goes from the first to the second, DoKigouToZen from the second
 * back to the first.
 */
#include "core/messages.h"
#include "processing/steps.h"
#include "support/table_builder.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace quillon {
namespace {

using testing::Escaped;
using testing::MakeTable;
using testing::Rows;
using testing::RowsOf;
using testing::TempDir;

// Characters with their Shift-JIS bytes.
const std::string kOpen = "\x81\x69";                  // （ row 1
const std::string kClose = "\x81\x6A";                 // ） row 1
const std::string kFullA = "\x82\x60";                 // Ａ row 3
const std::string kKabu = "\x8A\x94";                  // 株
const std::string kShiki = "\x8E\xAE";                 // 式
const std::string kTou = "\x93\x8C";                   // 東
const std::string kKyou = "\x8B\x9E";                  // 京
const std::string kKoku = "\x9A\xA0";                  // 國, row 55
const std::string kKuni = "\x8D\x91";                  // 国
const std::string kChuka = "\x92\x86\x89\xD8\x96\xAF"; // 中華民

class TableStepTest : public ::testing::Test {
protected:
    StepEnv env() {
        StepEnv e;
        e.progress = &m_quiet;
        e.tableFolder = m_dir.path().string();
        return e;
    }
    // The mode is given twice: as an argument and through ProcKind and CnvKind, which are set here
    // to agree with it. The default marks {1} select the first field alone.
    int kanji(TCsvList& table, KanjiMode mode, const FieldMarks& marks = {1}) {
        TProcDef def;
        def.ProcKind = mode == KanjiMode::Symbol ? kProcCode : kProcVariant;
        def.CnvKind = mode == KanjiMode::Symbol ? 1 : 0;
        return DoKanji(table, def, marks, mode, env());
    }
    int kigou(TCsvList& table, const FieldMarks& marks = {1}) {
        TProcDef def;
        def.ProcKind = kProcCode;
        def.CnvKind = 6;
        return DoKigouToZen(table, def, marks, env());
    }

    TempDir m_dir;
    NullProgress m_quiet;
};

struct KanjiCase {
    const char* name;
    std::string file; // the table file
    KanjiMode mode;
    std::string field;
    std::string expected;
};

TEST_F(TableStepTest, DoKanjiConvertsItsOwnRegionOnly) {
    using enum KanjiMode;
    const std::string parenTable = kOpen + "(\r\n";
    // One file serves both modes. Its middle line pairs two kanji and the outer two pair symbols,
    // so the cases that use it show which lines a mode passes over.
    const std::string both = kOpen + "(\r\n" + kKoku + kKuni + "\r\n" + kFullA + "A\r\n";
    const KanjiCase cases[] = {
        {"a one-byte target shortens the text", parenTable, Symbol,
         kKabu + kShiki + kOpen + kTou + kKyou + kClose,
         kKabu + kShiki + "(" + kTou + kKyou + kClose},
        {"a two-byte target in place", kKoku + kKuni + "\r\n", Variant, kChuka + kKoku,
         kChuka + kKuni},
        {"symbol mode leaves kanji alone", both, Symbol, kKoku + kOpen + kFullA, kKoku + "(A"},
        {"variant mode leaves symbols alone", both, Variant, kKoku + kOpen + kFullA,
         kKuni + kOpen + kFullA},
        {"pairs do not chain", kOpen + kClose + "\r\n" + kClose + "X\r\n", Symbol, kOpen, kClose},
        {"a lead byte that ends the field stays", parenTable, Symbol, kOpen + "\x81", "(\x81"},
        // The trail byte 0x81 of the user-defined code 0xF081 is no lead byte of （ 0x81 0x69.
        {"half-width katakana is a single byte and a user-defined code stays whole",
         "\xF0\x40"
         "A\r\n" +
             parenTable,
         Symbol, "\xB1\xF0\x40\xF0\x81\x69" + kOpen, "\xB1\xF0\x40\xF0\x81\x69("},
        {"an empty table changes nothing", "", Symbol, kOpen, kOpen},
        // Only the lead byte is tested: a lead byte and a blank give the index of row 3 cell 37
        // (Ｅ), as the index arithmetic has it.
        {"a lead byte before a byte that cannot trail it still names an index",
         "\x82\x64"
         "E\r\n",
         Symbol, "\x81 x", "Ex"},
        {"a zero byte is an ordinary byte", parenTable, Symbol, std::string("a\0", 2) + kOpen,
         std::string("a\0(", 3)},
    };
    // The file is overwritten for each case, so the step has to read it afresh on each call. An
    // empty file still counts as a table: the step returns 0 and the field keeps its bytes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_dir.write("Itaiji.txt", c.file);
        TCsvList table = MakeTable({{c.field}});
        EXPECT_EQ(kanji(table, c.mode), 0);
        EXPECT_EQ(Escaped(std::string(table[0].field(0))), Escaped(c.expected));
    }
}

struct KigouCase {
    const char* name;
    std::string file;
    std::string field;
    std::string expected;
};

// The table runs backwards here: the line Ａ A turns the byte A into Ａ. In the field A 0x83 0x41 A
// the middle 0x41 equals the letter A, but it belongs to the character begun by 0x83, so the outer
// two are converted and it stays.
TEST_F(TableStepTest, DoKigouToZenConvertsSingleBytes) {
    const KigouCase cases[] = {
        {"only the opening parenthesis has an entry", kOpen + "(\r\n", "a(b)", "a" + kOpen + "b)"},
        {"the trail byte of a double-byte character is not a character", kFullA + "A\r\n",
         "A\x83\x41"
         "A",
         kFullA + "\x83\x41" + kFullA},
        {"a converted byte is not looked at again", kOpen + "(\r\n\x81\x40i\r\n", "(", kOpen},
        {"a lead byte that ends the field stays", kFullA + "A\r\n", "A\x81", kFullA + "\x81"},
        {"bytes 0xF0-0xFC are single bytes here", "\x81\x40\xF0\r\n", "\xF0", "\x81\x40"},
        {"a zero byte is an ordinary byte", std::string("\x81\x40\0\r\n", 5),
         std::string("a\0b", 3),
         "a\x81\x40"
         "b"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_dir.write("Itaiji.txt", c.file);
        TCsvList table = MakeTable({{c.field}});
        EXPECT_EQ(kigou(table), 0);
        EXPECT_EQ(Escaped(std::string(table[0].field(0))), Escaped(c.expected));
    }
}

// A mark of 2 selects a field just as 1 does, and 0 leaves it alone. Marks beyond the end of a
// record are ignored: the records with one field and with none come back with the same number of
// fields, not filled up.
TEST_F(TableStepTest, ConvertsOnlyMarkedFieldsThatTheRecordHas) {
    m_dir.write("Itaiji.txt", kOpen + "(\r\n");
    TCsvList table = MakeTable({{kOpen, kOpen, kOpen}, {kOpen}, {}}, 3);
    EXPECT_EQ(kanji(table, KanjiMode::Symbol, {0, 1, 2}), 0);
    EXPECT_EQ(RowsOf(table), (Rows{{kOpen, "(", "("}, {kOpen}, {}}));
    TCsvList other = MakeTable({{"(", "(", "("}, {"("}}, 3);
    EXPECT_EQ(kigou(other, {1, 0, 1}), 0);
    EXPECT_EQ(RowsOf(other), (Rows{{kOpen, "(", kOpen}, {kOpen}}));
}

// The fixture is built anew for each test, so its folder holds no Itaiji.txt here. All three calls
// work on the same table, and the comparison at the end would show a change made by any of them.
TEST_F(TableStepTest, WithoutTheTableFileNoRecordIsTouched) {
    const Rows rows = {{kOpen, "(", kKoku}};
    TCsvList table = MakeTable(rows);
    EXPECT_EQ(kanji(table, KanjiMode::Symbol, {1, 1, 1}), kErrVariantTable);
    EXPECT_EQ(kanji(table, KanjiMode::Variant, {1, 1, 1}), kErrVariantTable);
    EXPECT_EQ(kigou(table, {1, 1, 1}), kErrVariantTable);
    EXPECT_EQ(RowsOf(table), rows);
}

} // namespace
} // namespace quillon
