// Folded keys and reading order: the folding's pairs, the sort step's order and duplicates.
#include "core/sjis.h"
#include "processing/conversion_table.h"
#include "processing/key_folding.h"
#include "processing/sort_key.h"
#include "processing/steps.h"
#include "support/table_builder.h"
#include "support/temp_dir.h"
#include "text/cp932_codec.h"

#include <gtest/gtest.h>

namespace quillon {
namespace {

using testing::MakeTable;
using testing::Rows;
using testing::RowsOf;

std::string sj(std::u16string_view text) {
    return EncodeCp932(text);
}

// A variant table of two entries: 髙 (NEC's code 0xEEE0) to 高 and 﨑 (0xED95) to 崎.
DoubleByteTable variantTable() {
    DoubleByteTable table{};
    table[static_cast<std::size_t>(SjisToIndex(0xEE, 0xE0))] = 0x828D; // 高 0x8D82
    table[static_cast<std::size_t>(SjisToIndex(0xED, 0x95))] = 0xE88D; // 崎 0x8DE8
    return table;
}

TEST(KeyFolding, FoldsTheWaysOneNameIsWrittenAlike) {
    ASSERT_TRUE(Cp932ConverterAvailable());
    const DoubleByteTable table = variantTable();
    const KeyFolding folding(&table);
    struct Case {
        const char* name;
        std::string a, b;
    };
    const Case equal[] = {
        {"full-width letters", sj(u"ＴＡＮＡＫＡ"), "TANAKA"},
        {"case", "tanaka", "TANAKA"},
        {"full-width digits", sj(u"１２３"), "123"},
        {"full-width symbols", sj(u"（株）！＃＠"), "(\x8a\x94)!#@"},
        {"yen and backslash", sj(u"￥"), "\\"},
        {"half-width katakana with voiced marks", "\xb6\xcc\xde\xbc\xb7\xb6\xde\xb2\xbc\xac",
         sj(u"カブシキガイシャ")},
        {"half-width vu", "\xb3\xde\xa8", sj(u"ヴィ")},
        {"hiragana", sj(u"かぶしきがいしゃ"), sj(u"カブシキガイシャ")},
        {"variant by the table", "\xee\xe0\x8b\xb4", sj(u"高橋")},
        {"IBM extension code of 髙", "\xfb\xfc\x8b\xb4", sj(u"高橋")},
        {"IBM extension code of 﨑", "\xfa\xb1", sj(u"崎")},
        {"prolonged mark and hyphens", sj(u"センター"), sj(u"センタ-")},
        {"half-width prolonged mark", "\xbe\xdd\xc0\xb0", sj(u"センタ－")},
        {"dash and hyphen", sj(u"1―2‐3"), "1-2-3"},
        {"small ke", sj(u"桜ヶ丘"), sj(u"桜ケ丘")},
        {"blanks", sj(u"田中　太郎"), sj(u"田中 \t太郎")},
    };
    for (const Case& c : equal)
        EXPECT_EQ(folding.folded(c.a), folding.folded(c.b)) << c.name;
    const Case distinct[] = {
        {"small a", "\xb1", "\xa7"},
        {"one and the prolonged mark", sj(u"一"), sj(u"ー")},
        {"zero and circle", sj(u"〇"), sj(u"○")},
        {"small tsu", sj(u"ッ"), sj(u"ツ")},
        {"small ka", sj(u"ヵ"), sj(u"カ")},
        {"voiced", sj(u"ガ"), sj(u"カ")},
    };
    for (const Case& c : distinct)
        EXPECT_NE(folding.folded(c.a), folding.folded(c.b)) << c.name;
}

TEST(KeyFolding, KeepsWhatItDoesNotKnowWhole) {
    const KeyFolding folding(nullptr);
    // A lead byte at the end, a user-defined code and a zero byte stay; no table, no variants.
    const std::string odd = std::string("a\0\x81", 3);
    EXPECT_EQ(folding.folded(odd), std::string("A\0\x81", 3));
    EXPECT_EQ(folding.folded("\xf0\x40"), "\xf0\x40");
    EXPECT_EQ(folding.folded("\xfb\xfc"), "\xee\xe0"); // the standard code, but no variant
    EXPECT_EQ(StandardCodeOf(0x8140), 0);
}

Rows sortedBy(const Rows& rows, std::uint16_t flags, const StepEnv& base = {}) {
    TCsvList table = MakeTable(rows, 1);
    TProcDef def;
    def.ProcKind = kProcSort;
    def.Flags = flags;
    NullProgress quiet;
    StepEnv env = base;
    env.progress = &quiet;
    EXPECT_EQ(DoSort(table, def, {1}, env), 0);
    return RowsOf(table);
}

Rows column(std::initializer_list<std::u16string_view> values) {
    Rows rows;
    for (std::u16string_view v : values)
        rows.push_back({sj(v)});
    return rows;
}

TEST(SortStep, ReadingOrderPutsKanaInGojuonOrderBeforeTheRest) {
    // ｱｲﾀﾞ in half width between アイカワ and いとう; かとう before カトウ by their bytes.
    Rows expected = column({u"アイカワ", u"", u"いとう", u"ウエノ", u"ヴァン", u"かとう", u"カトウ",
                            u"ガトウ", u"キムラ", u"ABC", u"佐藤"});
    expected[1] = {"\xb1\xb2\xc0\xde"};
    const std::size_t order[] = {8, 10, 2, 7, 0, 5, 9, 4, 3, 6, 1};
    Rows shuffled;
    for (const std::size_t i : order)
        shuffled.push_back(expected[i]);
    EXPECT_EQ(sortedBy(shuffled, kFlagReadingOrder), expected);
    // A small kana right after its plain one, half width alike.
    EXPECT_EQ(sortedBy({{"\xa7"}, {"\xb2"}, {"\xb1"}}, kFlagReadingOrder),
              (Rows{{"\xb1"}, {"\xa7"}, {"\xb2"}}));
    // Without folding, kana written differently stay distinct keys.
    EXPECT_EQ(sortedBy(column({u"カトウ", u"かとう"}), kFlagReadingOrder | kFlagUnique).size(), 2u);
}

TEST(SortStep, FoldedKeysRemoveTheLaterWaysOfWritingARecord) {
    testing::TempDir dir;
    ASSERT_TRUE(SaveItaiji(dir.file("Itaiji.txt"), variantTable()));
    StepEnv env;
    env.tableFolder = dir.path().string();
    const Rows rows = {{sj(u"ＴＡＮＡＫＡ")}, {"\xfb\xfc\x8b\xb4"}, {"tanaka"},
                       {sj(u"高橋")},         {sj(u"桜ヶ丘")},      {sj(u"桜ケ丘")}};
    // The first of each group stays, with its own bytes; the groups in folded byte order.
    EXPECT_EQ(sortedBy(rows, kFlagFoldKeys | kFlagUnique, env),
              (Rows{{sj(u"ＴＡＮＡＫＡ")}, {"\xfb\xfc\x8b\xb4"}, {sj(u"桜ヶ丘")}}));
    // Folded and in reading order: the kana name first.
    EXPECT_EQ(sortedBy({{sj(u"高橋")}, {"\xc0\xc5\xb6"}, {sj(u"たなか")}},
                       kFlagFoldKeys | kFlagReadingOrder | kFlagUnique, env),
              (Rows{{"\xc0\xc5\xb6"}, {sj(u"高橋")}}));
}

TEST(SortStep, FoldedKeysWithoutTheTableFailAsTheVariantStepDoes) {
    testing::TempDir dir;
    TCsvList table = MakeTable({{"b"}, {"a"}}, 1);
    TProcDef def;
    def.ProcKind = kProcSort;
    def.Flags = kFlagFoldKeys;
    NullProgress quiet;
    StepEnv env;
    env.progress = &quiet;
    env.tableFolder = dir.path().string();
    EXPECT_EQ(DoSort(table, def, {1}, env), -15);
    EXPECT_EQ(RowsOf(table), (Rows{{"b"}, {"a"}}));
}

TEST(SortKey, DescendingReadingOrderReversesIt) {
    SortKeyPlan plan;
    plan.fields = {{0, true}};
    plan.reading = true;
    std::string a, b;
    AppendSortKey(a, MakeTable({{sj(u"ア")}}, 1)[0], plan);
    AppendSortKey(b, MakeTable({{sj(u"ァ")}}, 1)[0], plan);
    EXPECT_GT(a, b);
}

} // namespace
} // namespace quillon
