/*
 * Checks the step that replaces double-byte characters by the entries of a list file. A list line
 * holds a two-byte character, one separator byte and the replacement text, which may be empty. The
 * fixture writes lists into its temporary folder and passes that folder to the step; fixed cases
 * cover the list format and the way fields are scanned, and a seeded random table is compared with
 * walkedByList, a simple scan written here. The remaining tests cover where the list is looked for
 * and that the table stays whole when it cannot be read.
 */
#include "core/messages.h"
#include "processing/steps.h"
#include "support/table_builder.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace quillon {
namespace {

using testing::Escaped;
using testing::MakeTable;
using testing::Rows;
using testing::RowsOf;
using testing::TempDir;

const std::string kKabu = "\x87\x8A";                      // ㈱
const std::string kYama = "\x8E\x52";                      // 山
const std::string kTa = "\x93\x63";                        // 田
const std::string kKakkoKabu = "\x81\x69\x8A\x94\x81\x6A"; // （株）

struct ListCase {
    const char* name;
    std::string list;
    std::string field;
    std::string expected;
};

class DoSpKanjiTest : public ::testing::Test {
protected:
    // A list name without a folder is looked for in the fixture's folder; an absolute one is used
    // as it stands.
    int run(TCsvList& table, const std::string& listName, const FieldMarks& marks) {
        TProcDef def;
        def.ProcKind = kProcKanjiList;
        def.Param1 = listName;
        StepEnv env;
        env.progress = &m_quiet;
        env.tableFolder = m_dir.path().string();
        return DoSpKanji(table, def, marks, env);
    }
    // Runs one field through one list. The file is overwritten on each call, so no entry of an
    // earlier case remains in force.
    std::string convert(const std::string& list, const std::string& field) {
        m_dir.write("SpKanji.txt", list);
        TCsvList table = MakeTable({{field}});
        EXPECT_EQ(run(table, "SpKanji.txt", {1}), 0);
        return std::string(table[0].field(0));
    }

    TempDir m_dir;
    NullProgress m_quiet;
};

TEST_F(DoSpKanjiTest, ReplacesListedCharacters) {
    // For the separator case, the line 山XYZ splits into the character, the skipped byte X and the
    // replacement YZ. For the trail byte case, 0x40 0x8E does occur in the field, but across the
    // border of two characters, so it must not match.
    const ListCase cases[] = {
        {"replacement after a TAB, scanning goes on after it", kKabu + "\t" + kKakkoKabu + "\r\n",
         kKabu + kYama + kTa + kKabu, kKakkoKabu + kYama + kTa + kKakkoKabu},
        {"a reading of three characters", kYama + "\tyam\r\n", "a" + kYama + "b", "ayamb"},
        {"the inserted text is not searched again", kYama + "\t" + kYama + kYama + "\r\n", kYama,
         kYama + kYama},
        {"character and TAB only delete it", kYama + "\t\r\n" + kTa + "\r\n",
         kYama + kTa + "x" + kTa, "x"},
        {"the upper of two lines wins", kYama + "\t1\r\n" + kYama + "\t2\r\n", kYama, "1"},
        {"the separator byte is never looked at", kYama + "XYZ\r\n", kYama, "YZ"},
        {"lone CR and lone LF end lines too", kYama + "\t1\r" + kTa + "\t2\n" + kKabu + "\t3",
         kYama + kTa + kKabu, "123"},
        {"a zero byte ends the list", kYama + "\t1\r\n" + std::string(1, '\0') + kTa + "\t2\r\n",
         kYama + kTa, "1" + kTa},
        {"blank and one-byte lines are skipped", "\r\n\r\nx\r\n" + kYama + "\t1\r\n", kYama, "1"},
        {"a line that is not a double-byte character never matches", "ab\tX\r\n", "ab", "ab"},
        {"half-width katakana and the user-defined area are not characters here",
         "\xB1\xB2\tX\r\n\xF0\x40\tY\r\n", "\xB1\xB2\xF0\x40", "\xB1\xB2\xF0\x40"},
        {"a trail byte is not the start of a character", "\x40\x8E\tX\r\n", "\x8E\x40\x8E\x52",
         "\x8E\x40\x8E\x52"},
        {"a lead byte that ends the field stays", kYama + "\t1\r\n", kYama + "\x8E", "1\x8E"},
        {"an empty list changes nothing", "", kYama, kYama},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Escaped(convert(c.list, c.field)), Escaped(c.expected));
    }
}

TEST_F(DoSpKanjiTest, TouchesOnlyMarkedFieldsThatTheRecordHas) {
    m_dir.write("list.txt", kYama + "\tM\r\n");
    TCsvList table = MakeTable({{kYama, kYama, kYama}, {kYama}}, 3);
    EXPECT_EQ(run(table, "list.txt", {1, 0, 2}), 0);
    EXPECT_EQ(RowsOf(table), (Rows{{"M", kYama, "M"}, {"M"}}));
}

TEST_F(DoSpKanjiTest, KeepsEveryOtherFieldWhenARecordChangesLength) {
    // The first field changes in place, the second grows the record, the rest are carried over.
    m_dir.write("list.txt", kYama + "\t" + kTa + "\r\n" + kKabu + "\tKK\r\n");
    TCsvList table = MakeTable({{kYama, kKabu, kKabu, "", kKabu, kYama}, {kKabu}}, 6);
    // There are five marks for six fields, so the last field has no mark and keeps its listed
    // character, as does the third with its mark of 0. The empty fourth field must still be there
    // after the second has changed its length.
    EXPECT_EQ(run(table, "list.txt", {1, 1, 0, 1, 1}), 0);
    EXPECT_EQ(RowsOf(table), (Rows{{kTa, "KK", kKabu, "", "KK", kYama}, {"KK"}}));
}

// The list's characters replaced by a plain walk of each field by the steps' lead bytes, with no
// test of the field first: what the step must give however it finds the fields to walk.
std::string walkedByList(const std::string& field,
                         const std::vector<std::pair<std::string, std::string>>& list) {
    std::string out;
    std::size_t p = 0;
    // The loop needs two bytes at p, so a single last byte, even a lead byte, is left for the
    // return line to copy.
    while (p + 1 < field.size()) {
        const auto b = static_cast<unsigned char>(field[p]);
        const auto t = static_cast<unsigned char>(field[p + 1]);
        if ((b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEF)) {
            const std::string pair = field.substr(p, 2);
            auto entry = std::find_if(list.begin(), list.end(),
                                      [&](const auto& e) { return e.first == pair; });
            out += entry == list.end() ? pair : entry->second;
            // The position moves over the input pair and not over the inserted text, so a
            // replacement is never searched itself.
            p += 2;
            continue;
        }
        // A user-defined code is copied as a pair to keep its trail byte from being taken for a
        // lead. In 0xF0 0x87 0x40 the first two bytes belong together and 0x40 stays; copying 0xF0
        // alone would leave 0x87 0x40, which is listed and would become "1".
        const bool userCode = b >= 0xF0 && b <= 0xF9 && t >= 0x40 && t <= 0xFC && t != 0x7F;
        out += field.substr(p, userCode ? 2 : 1);
        p += userCode ? 2 : 1;
    }
    // At the end p is at most the field's length, where substr gives an empty string instead of
    // throwing.
    return out + field.substr(p);
}

TEST_F(DoSpKanjiTest, RecordsOfAllFieldsGiveWhatAWalkOfEachFieldGives) {
    // The bytes of listed characters also as trail bytes, after a user-defined code's lead, cut
    // by a field's end, and as the last byte: a record the step passes over must be one that a
    // walk leaves as it is.
    const std::vector<std::pair<std::string, std::string>> list = {
        {"\x87\x40", "1"}, {"\xEE\x40", "XY"}, {"\x87\x87", ""}};
    // The file must carry the same three entries as the vector above, since the walk uses one and
    // the step the other.
    m_dir.write("list.txt", "\x87\x40\t1\r\n\xEE\x40\tXY\r\n\x87\x87\t\r\n");
    // Joined pieces form new pairs: 0x87 followed by 0x87 0x40 reads as the listed 0x87 0x87,
    // which is deleted, and a single 0x40 that stays.
    const char* pieces[] = {"\x87\x40", "\x87", "\x40",     "\x88", "\xF0", "\xEE",
                            "\xEE\x40", "a",    "\x82\xA0", "\xB1", "\xFA"};
    std::uint32_t seed = 12345;
    auto next = [&](std::size_t below) {
        // The seed is unsigned and wraps without undefined behaviour. The result comes from its
        // upper half because the low bits of such a generator repeat after short periods.
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % below;
    };
    Rows rows;
    Rows expected;
    for (int r = 0; r < 3000; ++r) {
        std::vector<std::string> fields(1 + next(4));
        std::vector<std::string> walked;
        for (std::string& field : fields) {
            // A field takes 0 to 5 pieces, so empty fields occur as well.
            for (std::size_t k = next(6); k > 0; --k)
                field += pieces[next(std::size(pieces))];
            walked.push_back(walkedByList(field, list));
        }
        rows.push_back(fields);
        expected.push_back(walked);
    }
    TCsvList table = MakeTable(rows, 4);
    ASSERT_EQ(run(table, "list.txt", {1, 1, 1, 1}), 0);
    const Rows got = RowsOf(table);
    ASSERT_EQ(got.size(), rows.size());
    for (std::size_t r = 0; r < rows.size(); ++r)
        ASSERT_EQ(got[r], expected[r]) << "record " << r << ": " << Escaped(rows[r][0]);
}

TEST_F(DoSpKanjiTest, AnAbsolutePathIsNotTakenRelativeToTheFolder) {
    TempDir other;
    std::string path = other.write("abs.txt", kYama + "\tA\r\n");
    TCsvList table = MakeTable({{kYama}});
    // The fixture's own folder holds no abs.txt, so the replacement can only come from the path as
    // given.
    EXPECT_EQ(run(table, path, {1}), 0);
    EXPECT_EQ(RowsOf(table), (Rows{{"A"}}));
}

TEST_F(DoSpKanjiTest, FailsWithoutTouchingAnyRecordWhenTheListCannotBeRead) {
    const Rows rows = {{kYama, kTa}, {kKabu}};
    // The three names stand for a file that does not exist, no name at all, and a folder in place
    // of a file. All must give the same code.
    for (const char* name : {"missing.txt", "", "folder"}) {
        SCOPED_TRACE(name);
        std::filesystem::create_directories(m_dir.path() / "folder");
        TCsvList table = MakeTable(rows);
        EXPECT_EQ(run(table, name, {1, 1}), kErrKanjiList);
        EXPECT_EQ(RowsOf(table), rows);
    }
}

TEST(StepDataFolders, TheListAndTheTableAreEachTakenFromTheFirstFolderHoldingThem) {
    // A user's own list shadows the installed one, while the table still comes from there.
    TempDir user, installed;
    user.write("SpKanji.txt", kYama + "\tu\r\n");
    installed.write("SpKanji.txt", kYama + "\ti\r\n");
    // An empty table file is enough: DoKanji returns 0 once it has found it, and the user folder
    // has none to offer.
    installed.write("Itaiji.txt", "");
    NullProgress quiet;
    StepEnv env;
    env.progress = &quiet;
    env.tableFolder = "/nonexistent-folder";
    env.dataFolders = {user.path().string(), installed.path().string()};
    TProcDef def;
    def.ProcKind = kProcKanjiList;
    def.Param1 = "SpKanji.txt";
    TCsvList table = MakeTable({{kYama}});
    ASSERT_EQ(DoSpKanji(table, def, {1}, env), 0);
    // "u" shows that the folder listed first wins; "i" would mean the installed list had been
    // taken.
    EXPECT_EQ(table[0].field(0), "u");
    EXPECT_EQ(DoKanji(table, def, {1}, KanjiMode::Variant, env), 0) << "the installed table";

    // With a name that the remaining folder does not hold, the search must end in an error and not
    // fall back on another list.
    env.dataFolders = {installed.path().string()};
    def.Param1 = "Missing.txt";
    EXPECT_EQ(DoSpKanji(table, def, {1}, env), kErrKanjiList);
}

} // namespace
} // namespace quillon
