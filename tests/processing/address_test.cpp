// Address matching: the forms of real addresses against the postal table the build made, and the
// choices between cities, codes and towns against a small table of its own.
#include "address_fixture.h"
#include "processing/address_match.h"
#include "processing/conversion_table.h"

#include <gtest/gtest.h>

namespace quillon {
namespace {

using testing::Sjis;
using testing::Utf8;

struct Matched {
    int level;
    std::string canonical, compact, split; // split: the four fields joined by "|"
    bool fromCode;
};

Matched match(const AddressTable& table, std::string_view utf8, std::string_view code = {}) {
    FoldedText scratch;
    const std::string text = Sjis(utf8);
    const long parsed = ParsePostalCode(Sjis(code));
    const AddressMatch m =
        MatchAddress(table, text, parsed > 0 ? static_cast<std::uint32_t>(parsed) : 0, scratch);
    const AddressFields f = SplitAddress(table, m, text, AddressForm::Canonical);
    return {m.level, Utf8(FormatAddress(table, m, text, AddressForm::Canonical)),
            Utf8(FormatAddress(table, m, text, AddressForm::Compact)),
            Utf8(f.prefecture) + "|" + Utf8(f.city) + "|" + Utf8(f.town) + "|" + Utf8(f.rest),
            m.fromCode};
}

struct Case {
    const char* input;
    int level;
    const char* canonical;
    const char* compact;
    const char* split;
};

// Addresses as people write them, and what the national postal data makes of them.
const Case kRealCases[] = {
    // Kanji and full-width digits, 丁目/番/号.
    {"東京都千代田区丸の内１丁目９番２号", 4, "東京都千代田区丸の内一丁目9-2",
     "東京都千代田区丸の内1-9-2", "東京都|千代田区|丸の内一丁目|9-2"},
    // No prefecture, hyphens, a building name with digits.
    {"千代田区丸の内1-9-2 グラントウキョウサウスタワー12F", 4,
     "東京都千代田区丸の内一丁目9-2 グラントウキョウサウスタワー12F",
     "東京都千代田区丸の内1-9-2 グラントウキョウサウスタワー12F",
     "東京都|千代田区|丸の内一丁目|9-2 グラントウキョウサウスタワー12F"},
    // ケ/ヶ/が, a prefecture without 都, full-width hyphens, blanks between.
    {"東京 千代田区 霞ヶ関３－２－５", 4, "東京都千代田区霞が関三丁目2-5",
     "東京都千代田区霞が関3-2-5", "東京都|千代田区|霞が関三丁目|2-5"},
    {"大阪府堺市堺区三国ケ丘御幸通１５２", 4, "大阪府堺市堺区三国ヶ丘御幸通152",
     "大阪府堺市堺区三国ヶ丘御幸通152", "大阪府|堺市堺区|三国ヶ丘御幸通|152"},
    // A town name holding a numeral stays as written; kanji numerals in the chōme and blocks.
    {"大阪市淀川区十三東二丁目三番三号", 4, "大阪府大阪市淀川区十三東二丁目3-3",
     "大阪府大阪市淀川区十三東2-3-3", "大阪府|大阪市淀川区|十三東二丁目|3-3"},
    {"北海道札幌市北区北10条西2丁目", 3, "北海道札幌市北区北十条西二丁目",
     "北海道札幌市北区北十条西2丁目", "北海道|札幌市北区|北十条西二丁目|"},
    // 一ッ橋 for 一ツ橋, 番地 and の.
    {"千代田区一ッ橋二丁目1番地の2", 4, "東京都千代田区一ツ橋二丁目1-2",
     "東京都千代田区一ツ橋2-1-2", "東京都|千代田区|一ツ橋二丁目|1-2"},
    // Variant kanji by the program's table (濱 for 浜); a 郡 left out.
    {"神奈川県横濱市中区山下町２７９－２５　○○ハイツ１０１号室", 4,
     "神奈川県横浜市中区山下町279-25 ○○ハイツ１０１号室",
     "神奈川県横浜市中区山下町279-25 ○○ハイツ１０１号室",
     "神奈川県|横浜市中区|山下町|279-25 ○○ハイツ１０１号室"},
    // 髙 as the IBM extension code 0xFBFC, which the variant table cannot name, folds as 高.
    {"埼玉県さいたま市浦和区髙砂3-15-8", 4, "埼玉県さいたま市浦和区高砂三丁目15-8",
     "埼玉県さいたま市浦和区高砂3-15-8", "埼玉県|さいたま市浦和区|高砂三丁目|15-8"},
    {"当別町太美町1155", 4, "北海道石狩郡当別町太美町1155", "北海道石狩郡当別町太美町1155",
     "北海道|石狩郡当別町|太美町|1155"},
    // 大字 before the town; a 字 after it is not in the postal data and stays as written.
    {"岩手県盛岡市大字上太田字細工１２３", 3, "岩手県盛岡市上太田字細工１２３",
     "岩手県盛岡市上太田字細工１２３", "岩手県|盛岡市|上太田|字細工１２３"},
    // 地割 inside a town's name.
    {"岩手県和賀郡西和賀町杉名畑44地割12番地", 4, "岩手県和賀郡西和賀町杉名畑４４地割12",
     "岩手県和賀郡西和賀町杉名畑４４地割12", "岩手県|和賀郡西和賀町|杉名畑４４地割|12"},
    // A Kyoto street-style address: the street part stays before the town.
    {"京都市中京区烏丸通御池下る虎屋町５６６－１", 4, "京都府京都市中京区烏丸通御池下る虎屋町566-1",
     "京都府京都市中京区烏丸通御池下る虎屋町566-1",
     "京都府|京都市中京区|烏丸通御池下る虎屋町|566-1"},
    // A chōme written 丁, as some cities do.
    {"堺市南区三原台1丁3-4", 4, "大阪府堺市南区三原台一丁目3-4", "大阪府堺市南区三原台1-3-4",
     "大阪府|堺市南区|三原台一丁目|3-4"},
    // 郡山市 begins with 郡 and is no 郡.
    {"福島県郡山市朝日1-2-3", 4, "福島県郡山市朝日一丁目2-3", "福島県郡山市朝日1-2-3",
     "福島県|郡山市|朝日一丁目|2-3"},
    // A city whose name begins with its prefecture's short name (福岡), and one with 郡 inside.
    {"福岡市博多区博多駅前四丁目16-21", 4, "福岡県福岡市博多区博多駅前四丁目16-21",
     "福岡県福岡市博多区博多駅前4-16-21", "福岡県|福岡市博多区|博多駅前四丁目|16-21"},
    {"小郡市小郡1-2", 4, "福岡県小郡市小郡1-2", "福岡県小郡市小郡1-2", "福岡県|小郡市|小郡|1-2"},
    // A city alone, a prefecture alone, nothing.
    {"東京都府中市", 2, "東京都府中市", "東京都府中市", "東京都|府中市||"},
    {"東京都ＡＢＣ", 1, "東京都ＡＢＣ", "東京都ＡＢＣ", "東京都|||ＡＢＣ"},
    {"ﾄｳｷｮｳ", 0, "ﾄｳｷｮｳ", "ﾄｳｷｮｳ", "|||"},
};

TEST(AddressMatch, RealAddressesInEveryForm) {
    QUILLON_NEED_POSTAL_TABLE(path);
    DoubleByteTable variants;
    ASSERT_TRUE(LoadItaiji(QUILLON_SOURCE_DIR "/data/Itaiji.txt", variants));
    std::shared_ptr<const AddressTable> table;
    ASSERT_EQ(AddressTable::Load(path, &variants, table), ReadStatus::Ok);
    // The whole national data, well within the memory the step may take.
    EXPECT_GT(table->entryCount(), 140000u);
    EXPECT_LT(table->memoryBytes(), std::size_t{64} << 20);
    ASSERT_EQ(Sjis("髙"), "\xFB\xFC");
    for (const Case& c : kRealCases) {
        SCOPED_TRACE(c.input);
        const Matched m = match(*table, c.input);
        EXPECT_EQ(m.level, c.level);
        EXPECT_EQ(m.canonical, c.canonical);
        EXPECT_EQ(m.compact, c.compact);
        EXPECT_EQ(m.split, c.split);
    }
}

TEST(AddressMatch, PostalCodesOfRealAddresses) {
    QUILLON_NEED_POSTAL_TABLE(path);
    std::shared_ptr<const AddressTable> table;
    ASSERT_EQ(AddressTable::Load(path, nullptr, table), ReadStatus::Ok);
    FoldedText scratch;
    const std::string text = Sjis("東京都千代田区丸の内1-9-2");
    const AddressMatch m = MatchAddress(*table, text, 0, scratch);
    EXPECT_EQ(OnlyCode(*table, m), 1000005u);
    EXPECT_TRUE(CodeAgrees(*table, m, 1000005));
    EXPECT_FALSE(CodeAgrees(*table, m, 1500001));
    // A business code (a ministry's own) agrees with the town of its address.
    const std::string ministry = Sjis("千代田区霞が関1-3-1");
    const AddressMatch k = MatchAddress(*table, ministry, 1008901, scratch);
    EXPECT_EQ(k.level, kLevelBlock);
    EXPECT_TRUE(CodeAgrees(*table, k, 1008901));
    // The code gives what the address leaves out, when the town agrees with it.
    EXPECT_EQ(match(*table, "丸の内1-9-2", "100-0005").canonical, "東京都千代田区丸の内一丁目9-2");
    EXPECT_TRUE(match(*table, "丸の内1-9-2", "100-0005").fromCode);
}

class SmallTable : public ::testing::Test {
protected:
    std::shared_ptr<const AddressTable> table =
        AddressTable::FromBytes(testing::SmallPostalTable(), nullptr);
};

TEST_F(SmallTable, CitiesOfOneNameNeedTheirPrefectureOrCode) {
    // 府中市府中町 is in 東京都 and in 広島県: without more, nothing is rewritten.
    EXPECT_EQ(match(*table, "府中市府中町1-1").level, 0);
    EXPECT_EQ(match(*table, "府中市府中町1-1").canonical, "府中市府中町1-1");
    EXPECT_EQ(match(*table, "広島県府中市府中町1-1").canonical, "広島県府中市府中町1-1");
    EXPECT_EQ(match(*table, "府中市府中町1-1", "726-0005").canonical, "広島県府中市府中町1-1");
    EXPECT_EQ(match(*table, "府中市府中町1-1", "183-0055").canonical, "東京都府中市府中町1-1");
}

TEST_F(SmallTable, ACodeFillsOnlyWhenOneFits) {
    FoldedText scratch;
    const std::string one = Sjis("千代田区丸の内1-9-2");
    EXPECT_EQ(OnlyCode(*table, MatchAddress(*table, one, 0, scratch)), 1000005u);
    // 北十条西 has two codes, and the data does not say which chōme takes which.
    const std::string two = Sjis("札幌市北区北十条西2丁目");
    EXPECT_EQ(OnlyCode(*table, MatchAddress(*table, two, 0, scratch)), 0u);
    // The business code of 霞が関 never fills an address.
    const std::string kasumi = Sjis("千代田区霞が関1-3-1");
    EXPECT_EQ(OnlyCode(*table, MatchAddress(*table, kasumi, 0, scratch)), 1000013u);
    // A city without its town gets no code.
    const std::string city = Sjis("東京都千代田区");
    EXPECT_EQ(OnlyCode(*table, MatchAddress(*table, city, 0, scratch)), 0u);
}

TEST_F(SmallTable, ContradictingCodes) {
    FoldedText scratch;
    const std::string text = Sjis("千代田区丸の内1-9-2");
    const AddressMatch m = MatchAddress(*table, text, 1000013, scratch);
    EXPECT_EQ(m.level, kLevelBlock);
    EXPECT_FALSE(CodeAgrees(*table, m, 1000013)); // 霞が関's code
    EXPECT_FALSE(CodeAgrees(*table, m, 1000000)); // the code of the city's other towns
    EXPECT_FALSE(CodeAgrees(*table, m, 9999999)); // no such code
    // A business named by its street agrees with any town of its city.
    const std::string kyoto = Sjis("京都市中京区虎屋町566");
    EXPECT_TRUE(CodeAgrees(*table, MatchAddress(*table, kyoto, 0, scratch), 6048501));
    // A wrong code gives nothing that the address lacks.
    EXPECT_EQ(match(*table, "丸の内1-9-2", "100-0013").level, 0);
}

TEST_F(SmallTable, TextsThatAreNoAddress) {
    for (const std::string& text :
         {std::string(), std::string("A"), std::string("\x82"), std::string("\x81\x40"),
          std::string(300, '-'), Sjis("千代田区丸の内") + std::string(5000, '9')}) {
        SCOPED_TRACE(testing::Utf8(text));
        FoldedText scratch;
        const AddressMatch m = MatchAddress(*table, text, 0, scratch);
        if (m.level == kLevelNone)
            EXPECT_EQ(FormatAddress(*table, m, text, AddressForm::Canonical), text);
        else
            EXPECT_EQ(m.level, kLevelTown); // the long number is no block number
    }
}

TEST(PostalCode, Forms) {
    const struct {
        const char* text;
        long code;
    } kCases[] = {{"100-0005", 1000005},
                  {"1000005", 1000005},
                  {"〒１００－０００５", 1000005},
                  {" 100 0005 ", 1000005},
                  {"", 0},
                  {"  ", 0},
                  {"100", -1},
                  {"100-00055", -1},
                  {"abc", -1}};
    for (const auto& c : kCases)
        EXPECT_EQ(ParsePostalCode(Sjis(c.text)), c.code) << c.text;
    EXPECT_EQ(PostalCodeText(613776), "061-3776");
}

TEST(KanjiNumbers, ReadAndWritten) {
    const struct {
        const char* kanji;
        long value;
    } kCases[] = {{"一", 1},     {"十", 10},      {"十一", 11},     {"二十", 20}, {"三十六", 36},
                  {"百五", 105}, {"二〇三", 203}, {"千二百", 1200}, {"九九", 99}};
    FoldedText folded;
    for (const auto& c : kCases) {
        FoldAddress(Sjis(c.kanji), nullptr, folded);
        EXPECT_EQ(KanjiNumberValue(folded.units, 0, folded.units.size()), c.value) << c.kanji;
        if (std::string(c.kanji).find("〇") != std::string::npos || std::string(c.kanji) == "九九")
            continue;
        std::string written;
        AppendKanjiNumber(written, c.value);
        EXPECT_EQ(Utf8(written), c.kanji);
    }
}

} // namespace
} // namespace quillon
