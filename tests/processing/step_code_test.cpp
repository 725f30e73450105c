/*
 * Runs DoCode on small in-memory tables and checks the resulting bytes, the fields it picks and
 * the progress it reports. The conversion cases go through one helper that builds a one-field
 * table, runs the step and hands the field back, so a case is just a choice, an input and an
 * expected output. The other tests call the step directly because they need several records or
 * their own progress sink.
 */
#include "processing/steps.h"
#include "support/table_builder.h"

#include <gtest/gtest.h>

namespace quillon {
namespace {

using testing::Escaped;
using testing::MakeTable;
using testing::Rows;
using testing::RowsOf;

// The status check does not stop the helper, so a failing step still returns whatever the field
// holds. The result is copied into a new string because the table dies on return.
std::string code(int cnvKind, const std::string& field) {
    TCsvList table = MakeTable({{field}});
    TProcDef def;
    def.ProcKind = kProcCode;
    def.CnvKind = static_cast<std::uint8_t>(cnvKind);
    NullProgress quiet;
    StepEnv env;
    env.progress = &quiet;
    EXPECT_EQ(DoCode(table, def, {1}, env), 0);
    return std::string(table[0].field(0));
}

struct CodeCase {
    int cnvKind;
    std::string field;
    std::string expected;
};

TEST(DoCode, ConvertsByTheChoice) {
    const std::string tel = "\x82\x73\x82\x64\x82\x6B\x82\x4F\x82\x52"; // ＴＥＬ０３
    const std::string a = "\x83\x41";                                   // ア: trail byte is 'A'
    const std::string kana = "\x83\x4A\x83\x5E\x83\x4A\x83\x69\x82\xC6\x82\xD0\x82\xE7\x82\xAA"
                             "\x82\xC8"; // カタカナとひらがな
    const std::string hira = "\x82\xA9\x82\xBD\x82\xA9\x82\xC8\x82\xC6\x82\xD0\x82\xE7\x82\xAA"
                             "\x82\xC8"; // かたかなとひらがな
    const std::string kata = "\x83\x4A\x83\x5E\x83\x4A\x83\x69\x83\x67\x83\x71\x83\x89\x83\x4B"
                             "\x83\x69";                           // カタカナトヒラガナ
    const std::string gakkou = "\x83\x4B\x83\x62\x83\x52\x83\x45"; // ガッコウ
    const std::string halfGakkou = "\xB6\xDE\xAF\xBA\xB3";         // ｶﾞｯｺｳ
    // In the tested pairs, a choice and the one five higher run in opposite directions: 0 narrows
    // what 5 widens, 3 lowers what 8 raises. The explicit length 3 keeps the text after the NUL,
    // and the split literal stops \x41 from absorbing the next A as a hex digit.
    const CodeCase cases[] = {
        {0, tel, "TEL03"},
        {5, "TEL03", tel},
        {5, "Ab9 -", "\x82\x60\x82\x82\x82\x58 -"},
        {2, gakkou, halfGakkou},
        {7, halfGakkou, gakkou},
        {4, kana, hira},
        {9, kana, kata},
        {3, "ABC\xB1\xB2\xB3", "abc\xB1\xB2\xB3"},
        {3, a, a},
        {8, "abc" + a + "xyz", "ABC" + a + "XYZ"},
        // The code page's lead bytes reach 0xFC for case: the byte after 0xFA is a trail byte.
        {3,
         "\xFA\x41"
         "A",
         "\xFA\x41"
         "a"},
        {3, "A\x81", "a\x81"},
        {8, std::string("a\0b", 3), std::string("A\0B", 3)},
        {3, "\x82\x60", "\x82\x60"}, // full-width letters keep their case
        {1, "ABC", "ABC"},           // choices of the other operations are not touched here
        {6, "abc", "abc"},
        {10, "abc", "abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "choice " << c.cnvKind << " on " << Escaped(c.field));
        EXPECT_EQ(Escaped(code(c.cnvKind, c.field)), Escaped(c.expected));
    }
}

TEST(DoCode, ConvertsOnlyMarkedFieldsThatTheRecordHas) {
    TCsvList table = MakeTable({{"a", "b", "c"}, {"d"}, {}}, 3);
    TProcDef def;
    def.ProcKind = kProcCode;
    def.CnvKind = 8;
    NullProgress quiet;
    StepEnv env;
    env.progress = &quiet;
    // Marks 2 and 1 both convert and 0 skips; marks beyond a record's last field add nothing to
    // it.
    EXPECT_EQ(DoCode(table, def, {2, 0, 1}, env), 0);
    EXPECT_EQ(RowsOf(table), (Rows{{"A", "b", "C"}, {"D"}, {}}));
}

class RecordingProgress final : public ProgressSink {
public:
    void progress(int percent) override { percents.push_back(percent); }
    std::vector<int> percents;
};

TEST(DoCode, ReportsProgressEveryHundredRecords) {
    Rows rows(250, std::vector<std::string>{"x"});
    TCsvList table = MakeTable(rows);
    TProcDef def;
    def.ProcKind = kProcCode;
    RecordingProgress progress;
    StepEnv env;
    env.progress = &progress;
    EXPECT_EQ(DoCode(table, def, {1}, env), 0);
    // Reports come at records 0, 100 and 200 of 250: 100 * 100 / 250 = 40, then 80. No closing 100
    // is expected.
    EXPECT_EQ(progress.percents, (std::vector<int>{0, 40, 80}));
}

} // namespace
} // namespace quillon
