/*
 * Turns a seed into a series of person records in code page 932, in which earlier people come back
 * written differently or copied whole. Construction converts the built-in texts once; after that,
 * nextRecord picks a new or an earlier person, sets `person`, notes the appearance in `history`
 * and lets render fill `fields`. A person's facts are not kept but drawn again from their own
 * seed, so `person` must be set before render runs. Each draw moves its sequence on, so adding or
 * removing a draw, or a table entry, changes the records a seed gives.
 */
#include "record_generator.h"

#include "core/csv_list.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iconv.h>
#include <initializer_list>
#include <stdexcept>
#include <string_view>

namespace quillon {

namespace {

// splitmix64: small, fast, and fixed by its definition, unlike the standard library's
// distributions, so a seed gives the same file with every compiler and library.
class Rng {
public:
    explicit Rng(std::uint64_t seed) noexcept : m_state(seed) {}

    // The state moves by a fixed odd step and the shifts and multiplications only mix the copy
    // that is returned. The arithmetic relies on unsigned wrap-around at 64 bits.
    std::uint64_t next() noexcept {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // The small modulo bias does not matter for test data.
    std::size_t below(std::size_t n) noexcept { return static_cast<std::size_t>(next() % n); }
    // The argument's type picks the overload: a container's size() gives a std::size_t, a literal
    // such as 5u an unsigned. Either way one draw is used, and `n` must not be 0.
    unsigned below(unsigned n) noexcept { return static_cast<unsigned>(next() % n); }
    // True for rolls 0 to p - 1: with 35, the rolls 0 to 34 out of 0 to 99.
    bool percent(unsigned p) noexcept { return below(100u) < p; }
    // Returns the index of a weight, chosen in proportion to its size. For {60, 25, 15} a roll of
    // 70 passes the first weight, leaves 10, and 10 is below 25, so the result is 1. The weights
    // need not add up to 100, but their sum must not be 0.
    std::uint8_t weighted(std::initializer_list<unsigned> weights) noexcept {
        unsigned total = 0;
        for (unsigned w : weights)
            total += w;
        unsigned roll = below(total);
        std::uint8_t index = 0;
        for (unsigned w : weights) {
            if (roll < w)
                return index;
            roll -= w;
            ++index;
        }
        // The roll is below the sum, so one of the weights has already taken it.
        return 0;
    }

private:
    std::uint64_t m_state;
};

// Converts the generator's built-in UTF-8 texts once, at start-up; a text the code page cannot
// hold stops the generator rather than writing a byte that is not code page 932.
class Cp932Converter {
public:
    // If this throws, the destructor does not run, so iconv_close is not called on the failed
    // descriptor.
    Cp932Converter() : m_cd(::iconv_open("CP932", "UTF-8")) {
        if (m_cd == invalid())
            throw std::runtime_error("the system's iconv has no CP932 converter");
    }
    ~Cp932Converter() { ::iconv_close(m_cd); }
    // A copy would hold the same descriptor and close it a second time.
    Cp932Converter(const Cp932Converter&) = delete;
    Cp932Converter& operator=(const Cp932Converter&) = delete;

    std::string operator()(std::string_view utf8) {
        // iconv takes a pointer to non-const input, so it works on a copy of the text.
        std::string in(utf8);
        std::string out(utf8.size() + 8, '\0'); // code page 932 never needs more bytes than UTF-8
        char* inPtr = in.data();
        std::size_t inLeft = in.size();
        char* outPtr = out.data();
        // iconv counts this down to the bytes left unused. The call with null buffers that follows
        // puts the descriptor back in its initial state, so each text is converted independently
        // of the one before.
        std::size_t outLeft = out.size();
        ::iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        if (::iconv(m_cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1))
            throw std::runtime_error("not convertible to CP932: " + std::string(utf8));
        // Cuts the unused tail. "ー" is 3 bytes in UTF-8, so `out` starts with 11; 2 are written, 9
        // are left, and the size becomes 2.
        out.resize(out.size() - outLeft);
        return out;
    }

private:
    iconv_t m_cd;
    // iconv_open reports failure as -1 cast to its handle type, not as null.
    static iconv_t invalid() noexcept {
        return reinterpret_cast<iconv_t>(static_cast<std::intptr_t>(-1));
    }
};

// Expects well-formed UTF-8, as the built-in texts are: it checks no continuation bytes and only
// keeps from reading past the end. For "ア", E3 82 A2, the first byte gives 3, the second makes it
// 0xC2 and the third 0x30A2.
std::u32string decodeUtf8(std::string_view s) {
    std::u32string out;
    for (std::size_t i = 0; i < s.size();) {
        auto b = static_cast<unsigned char>(s[i]);
        // The lead byte tells how many bytes follow, and the masks below strip its length bits.
        int extra = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
        char32_t c = extra == 0   ? b
                     : extra == 1 ? (b & 0x1Fu)
                     : extra == 2 ? (b & 0x0Fu)
                                  : (b & 0x07u);
        ++i;
        for (int k = 0; k < extra && i < s.size(); ++k, ++i)
            c = (c << 6) | (static_cast<unsigned char>(s[i]) & 0x3Fu);
        out += c;
    }
    return out;
}

// The reverse of decodeUtf8, choosing the length by the size of the code point. U+FF21 takes the
// three-byte branch and becomes EF BC A1. Surrogates and values past U+10FFFF are not checked.
std::string encodeUtf8(std::u32string_view s) {
    std::string out;
    for (char32_t c : s) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The character at one position here and the character at the same position in kHalfKana are the
// same sound, so the two strings must keep equal length and order.
constexpr std::u32string_view kFullKana =
    U"アイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワヲン"
    U"ァィゥェォャュョッー";
constexpr std::u32string_view kHalfKana =
    U"ｱｲｳｴｵｶｷｸｹｺｻｼｽｾｿﾀﾁﾂﾃﾄﾅﾆﾇﾈﾉﾊﾋﾌﾍﾎﾏﾐﾑﾒﾓﾔﾕﾖﾗﾘﾙﾚﾛﾜｦﾝｧｨｩｪｫｬｭｮｯｰ";
// These two lists hold only kana whose plain form is in kFullKana; toHalfKana steps back to that
// form and looks it up without checking the result.
constexpr std::u32string_view kVoicedKana = U"ガギグゲゴザジズゼゾダヂヅデドバビブベボ";
constexpr std::u32string_view kSemiVoicedKana = U"パピプペポ";

// Half-width katakana as typed on old terminals: a voiced sound becomes two characters.
std::u32string toHalfKana(std::u32string_view kana) {
    std::u32string out;
    for (char32_t c : kana) {
        // A character found in none of the three lists is passed on unchanged.
        if (auto at = kFullKana.find(c); at != std::u32string_view::npos) {
            out += kHalfKana[at];
        } else if (kVoicedKana.find(c) != std::u32string_view::npos) {
            // In Unicode a voiced kana directly follows its plain one: ガ is U+30AC and カ U+30AB,
            // so ガ becomes ｶ followed by ﾞ.
            out += kHalfKana[kFullKana.find(static_cast<char32_t>(c - 1))];
            out += U'ﾞ';
        } else if (kSemiVoicedKana.find(c) != std::u32string_view::npos) {
            // The semi-voiced kana lies two past the plain one: パ is U+30D1 and ハ U+30CF.
            out += kHalfKana[kFullKana.find(static_cast<char32_t>(c - 2))];
            out += U'ﾟ';
        } else {
            out += c;
        }
    }
    return out;
}

// Hiragana for ァ to ン; the long vowel mark stays, as people write it.
std::u32string toHiragana(std::u32string_view kana) {
    std::u32string out(kana);
    // The two blocks lie 0x60 apart: ア U+30A2 becomes あ U+3042. The long vowel mark, U+30FC, lies
    // beyond ン, U+30F3, and so outside the range.
    for (char32_t& c : out)
        if (c >= U'ァ' && c <= U'ン')
            c -= 0x60;
    return out;
}

// Built-in texts, UTF-8. A '|' separates the standard form from old or variant forms; the
// readings are full-width katakana and the romaji feed the e-mail addresses.
constexpr std::string_view kSurnames[] = {
    "高橋|髙橋:タカハシ:takahashi",
    "山崎|山﨑:ヤマザキ:yamazaki",
    "渡辺|渡邊|渡邉:ワタナベ:watanabe",
    "斎藤|齋藤|齊藤|斉藤:サイトウ:saito",
    "佐藤:サトウ:sato",
    "鈴木:スズキ:suzuki",
    "田中:タナカ:tanaka",
    "伊藤:イトウ:ito",
    "中村:ナカムラ:nakamura",
    "小林:コバヤシ:kobayashi",
    "加藤:カトウ:kato",
    "吉田:ヨシダ:yoshida",
    "山田:ヤマダ:yamada",
    "松本:マツモト:matsumoto",
    "井上:イノウエ:inoue",
    "木村:キムラ:kimura",
    "林:ハヤシ:hayashi",
    "清水:シミズ:shimizu",
    "山口:ヤマグチ:yamaguchi",
    "森:モリ:mori",
    "池田:イケダ:ikeda",
    "橋本:ハシモト:hashimoto",
    "石川:イシカワ:ishikawa",
    "前田:マエダ:maeda",
    "藤田:フジタ:fujita",
    "小川:オガワ:ogawa",
    "岡田:オカダ:okada",
    "長谷川:ハセガワ:hasegawa",
    "村上:ムラカミ:murakami",
    "近藤:コンドウ:kondo",
    "石井:イシイ:ishii",
    "坂本:サカモト:sakamoto",
    "遠藤:エンドウ:endo",
    "青木:アオキ:aoki",
    "藤井:フジイ:fujii",
    "西村:ニシムラ:nishimura",
    "福田:フクダ:fukuda",
    "太田:オオタ:ota",
    "三浦:ミウラ:miura",
    "藤原:フジワラ:fujiwara",
    "岡本:オカモト:okamoto",
    "松田:マツダ:matsuda",
    "中川:ナカガワ:nakagawa",
    "中野:ナカノ:nakano",
    "原田:ハラダ:harada",
    "小野:オノ:ono",
    "田村:タムラ:tamura",
    "竹内:タケウチ:takeuchi",
    "金子:カネコ:kaneko",
    "和田:ワダ:wada",
    "中山:ナカヤマ:nakayama",
    "石田:イシダ:ishida",
    "上田:ウエダ:ueda",
    "森田:モリタ:morita",
    "柴田:シバタ:shibata",
    "酒井:サカイ:sakai",
    "工藤:クドウ:kudo",
    "横山:ヨコヤマ:yokoyama",
    "宮崎|宮﨑:ミヤザキ:miyazaki",
    "宮本:ミヤモト:miyamoto",
    "内田:ウチダ:uchida",
    "高木|髙木:タカギ:takagi",
    "安藤:アンドウ:ando",
    "島田|嶋田:シマダ:shimada",
    "谷口:タニグチ:taniguchi",
    "大野:オオノ:ono",
    "高田|髙田:タカダ:takada",
    "丸山:マルヤマ:maruyama",
    "今井:イマイ:imai",
    "河野:コウノ:kono",
    "村田:ムラタ:murata",
    "武田:タケダ:takeda",
    "上野:ウエノ:ueno",
    "杉山:スギヤマ:sugiyama",
    "増田:マスダ:masuda",
    "平野:ヒラノ:hirano",
    "千葉:チバ:chiba",
    "久保:クボ:kubo",
    "松井:マツイ:matsui",
    "小島|小嶋:コジマ:kojima",
    "岩崎|岩﨑:イワサキ:iwasaki",
    "桜井|櫻井:サクライ:sakurai",
    "野口:ノグチ:noguchi",
    "菊地:キクチ:kikuchi",
    "木下:キノシタ:kinoshita",
    "野村:ノムラ:nomura",
    "新井:アライ:arai",
    "沢田|澤田:サワダ:sawada",
    "浜田|濱田|濵田:ハマダ:hamada",
    "広田|廣田:ヒロタ:hirota",
    "国分|國分:コクブン:kokubun",
    "長島|長嶋:ナガシマ:nagashima",
    "真田|眞田:サナダ:sanada",
    "富田|冨田:トミタ:tomita",
    "吉沢|吉澤:ヨシザワ:yoshizawa",
    "徳田|德田:トクダ:tokuda",
    "瀬戸|瀨戸:セト:seto",
    "槙野|槇野:マキノ:makino",
    "曽根|曾根:ソネ:sone",
    "広瀬|廣瀬|廣瀨:ヒロセ:hirose",
    "渡部:ワタベ:watabe",
    "辺見|邊見:ヘンミ:henmi",
    "斉木|齊木:サイキ:saiki",
    "黒沢|黑澤|黒澤:クロサワ:kurosawa",
};

// Laid out as the surnames are, since makeName reads both tables: forms, reading, romaji. The
// reading may only use kana the lists above cover if its half-width form is to be complete.
constexpr std::string_view kGivenNames[] = {
    "太郎:タロウ:taro",
    "花子:ハナコ:hanako",
    "一郎:イチロウ:ichiro",
    "健太:ケンタ:kenta",
    "翔太:ショウタ:shota",
    "大輔:ダイスケ:daisuke",
    "誠:マコト:makoto",
    "浩:ヒロシ:hiroshi",
    "恵子|惠子:ケイコ:keiko",
    "美咲:ミサキ:misaki",
    "陽子:ヨウコ:yoko",
    "由美子:ユミコ:yumiko",
    "直樹:ナオキ:naoki",
    "裕子:ユウコ:yuko",
    "拓也:タクヤ:takuya",
    "真一|眞一:シンイチ:shinichi",
    "栄一|榮一:エイイチ:eiichi",
    "和也:カズヤ:kazuya",
    "智子:トモコ:tomoko",
    "久美子:クミコ:kumiko",
    "修:オサム:osamu",
    "学:マナブ:manabu",
    "優子:ユウコ:yuko",
    "勇気:ユウキ:yuki",
    "純一:ジュンイチ:junichi",
    "麻衣:マイ:mai",
    "彩:アヤ:aya",
    "千尋:チヒロ:chihiro",
    "健二:ケンジ:kenji",
    "隆:タカシ:takashi",
    "博之:ヒロユキ:hiroyuki",
    "明美:アケミ:akemi",
    "洋平:ヨウヘイ:yohei",
    "亮:リョウ:ryo",
    "美穂:ミホ:miho",
    "達也:タツヤ:tatsuya",
    "桜子|櫻子:サクラコ:sakurako",
    "秀樹:ヒデキ:hideki",
    "さくら:サクラ:sakura",
    "ひとみ:ヒトミ:hitomi",
    "徳子|德子:ノリコ:noriko",
    "国男|國男:クニオ:kunio",
    "広志|廣志:ヒロシ:hiroshi",
    "澄江:スミエ:sumie",
    "ゆかり:ユカリ:yukari",
    "正:タダシ:tadashi",
    "実:ミノル:minoru",
    "清:キヨシ:kiyoshi",
    "恵美|惠美:エミ:emi",
    "弘:ヒロシ:hiroshi",
    "茂:シゲル:shigeru",
    "美和子:ミワコ:miwako",
    "大樹:ダイキ:daiki",
    "陽菜:ヒナ:hina",
    "蓮:レン:ren",
    "沙織:サオリ:saori",
    "剛:ツヨシ:tsuyoshi",
    "敏夫:トシオ:toshio",
    "幸子:サチコ:sachiko",
    "豊:ユタカ:yutaka",
    "龍之介:リュウノスケ:ryunosuke",
};

// Prefecture, city, town (with its variant forms), first three digits of the postal code,
// telephone area code.
constexpr std::string_view kPlaces[] = {
    "東京都:千代田区:丸の内:100:03",
    "東京都:新宿区:西新宿:160:03",
    "東京都:世田谷区:三軒茶屋:154:03",
    "東京都:八王子市:旭町:192:042",
    "東京都:葛飾区:柴又:125:03",
    "神奈川県:横浜市中区:山下町:231:045",
    "神奈川県:川崎市川崎区:駅前本町:210:044",
    "埼玉県:さいたま市浦和区:高砂|髙砂:330:048",
    "千葉県:千葉市中央区:富士見|冨士見:260:043",
    "大阪府:大阪市北区:梅田:530:06",
    "大阪府:堺市堺区:南瓦町:590:072",
    "京都府:京都市中京区:烏丸通御池下る虎屋町:604:075",
    "兵庫県:神戸市中央区:三宮町:650:078",
    "愛知県:名古屋市中区:栄:460:052",
    "北海道:札幌市中央区:北一条西:060:011",
    "宮城県:仙台市青葉区:国分町|國分町:980:022",
    "福岡県:福岡市博多区:博多駅前:812:092",
    "広島県:広島市中区:紙屋町:730:082",
    "静岡県:浜松市中区:板屋町:430:053",
    "新潟県:新潟市中央区:万代|萬代:950:025",
    "長崎県:長崎市:大黒町:850:095",
    "茨城県:水戸市:宮町:310:029",
    "沖縄県:那覇市:久茂地:900:098",
    "石川県:金沢市:広坂|廣坂:920:076",
    "熊本県:熊本市中央区:手取本町:860:096",
    "岡山県:岡山市北区:駅元町:700:086",
    "宮崎県:宮崎市:橘通東:880:0985",
    "長野県:松本市:深志:390:0263",
};

// Forms only, the standard one first; formOf picks among them with the same code as for the town.
constexpr std::string_view kBuildings[] = {
    "ｻﾝﾊｲﾂ",
    "メゾン桜|メゾン櫻",
    "コーポ山田",
    "グランドタワー",
    "第一澤田ビル|第一沢田ビル",
    "パークハイム",
    "シティコート",
    "ハイツ緑ヶ丘",
    "ﾚｼﾞﾃﾞﾝｽ栄",
    "丸の内センタービル",
    "ロイヤル廣瀬|ロイヤル広瀬",
};

// Kind of company (K kabushiki, Y yugen, G godo, N no mark, E English name) and its names.
constexpr std::string_view kCompanies[] = {
    "K:山田商事",
    "K:さくら物産",
    "K:東洋システム",
    "K:ミドリ電機|ﾐﾄﾞﾘ電機",
    "K:日本データサービス",
    "K:富士見建設|冨士見建設",
    "K:北斗運輸",
    "K:青葉フーズ",
    "K:丸の内ホールディングス",
    "K:アオイ技研",
    "K:大和精工",
    "Y:みなと不動産",
    "K:東都印刷",
    "K:光和産業",
    "Y:澤田工務店|沢田工務店",
    "K:廣田工業|広田工業",
    "K:髙橋製作所|高橋製作所",
    "K:濱松楽器|浜松楽器",
    "G:ネクストリンク",
    "N:中央会計事務所",
    "N:さくら歯科クリニック",
    "E:Sakura Trading Co., Ltd.",
    "E:Blue Ocean Inc.",
    "N:喫茶\"ひまわり\"",
    "K:サンライズ・ジャパン",
    "K:関東電設",
    "K:日進物流",
    "K:國光商会|国光商会",
    "K:德山化学|徳山化学",
    "K:ＡＢＣ商事|ABC商事",
    "K:エヌ・ティ・システム",
    "Y:ﾊﾔｼ商店|林商店",
};

// Plain ASCII, so these are used without conversion; makePerson takes the range of its draw from
// the size of this array.
constexpr std::string_view kDomains[] = {
    "example.co.jp", "example.ne.jp",    "example.com",
    "example.jp",    "mail.example.org", "example.or.jp",
};

// makePerson draws the index with a fixed 3, so a change in the number of entries must be made
// there too.
constexpr std::string_view kMobilePrefixes[] = {"090", "080", "070"};

// The parts are views into `s` and live only as long as its text does. Empty parts are kept, and a
// text without the separator comes back as a single part.
std::vector<std::string_view> splitOn(std::string_view s, char separator) {
    std::vector<std::string_view> parts;
    std::size_t from = 0;
    for (;;) {
        std::size_t at = s.find(separator, from);
        parts.push_back(s.substr(from, at == std::string_view::npos ? at : at - from));
        if (at == std::string_view::npos)
            return parts;
        from = at + 1;
    }
}

// One surname or given name in every spelling render can ask for, converted in advance so that a
// record only needs appending.
struct Name {
    std::vector<std::string> forms; // [0] the standard form
    std::string kata;               // full-width katakana
    std::string halfKata;           // half-width katakana
    std::string hira;               // hiragana
    std::string romaji;             // plain ASCII
};

struct Place {
    std::string prefecture;
    std::string city;
    std::vector<std::string> town;
    // Kept as a number, so "060" is stored as 60 and gets its zero back from the width of 3 when
    // it is written.
    unsigned postal;  // first three digits of the postal code
    std::string area; // telephone area code, ASCII digits
};

struct Company {
    char kind;
    std::vector<std::string> forms;
};

// Facts of one person, fixed by the person's seed.
struct Person {
    // Indexes into the tables of Impl, and into kDomains for the last one. `building` is drawn for
    // everyone but read only when hasBuilding is set.
    std::size_t surname, given, place, building, company, domain;
    bool hasBuilding, mobile;
    // A `chome` or `emailNumber` of 0 means the address or the mail name has none. `room` holds
    // the floor in its hundreds: 305 is on floor 3.
    unsigned chome, banchi, go, room, postal4, emailPattern, emailNumber;
    // phoneMid is a raw draw from 0 to 9999; render folds it into the range the area code leaves.
    unsigned phoneMid, phoneLast, mobilePrefix;
};

// How one appearance of a person is written; a repeated person changes a few of these.
struct Style {
    // Small codes, not text. Most select a row or a case in render, so the weights in freshStyle
    // and the tables there must keep the same number of choices.
    std::uint8_t surnameForm, givenForm, placeForm, nameSep, readingStyle, readingSep, postal,
        omitPrefecture, address, buildingSep, room, phone, email, companyForm, companyMark, blanks;
};

// Bits that combine in Style::blanks; a set bit leaves that field of the record empty.
enum Blank : std::uint8_t { kNoPostal = 1, kNoPhone = 2, kNoEmail = 4 };

// Form `code` of a word: 0 the standard form, any other code one of its variants, if it has any.
const std::string& formOf(const std::vector<std::string>& forms, unsigned code) {
    // Any code is allowed, since it wraps round the variants: with three forms, codes 1, 2 and 3
    // give forms 1, 2 and 1. One placeForm can therefore serve words with different numbers of
    // forms.
    if (code == 0 || forms.size() == 1)
        return forms[0];
    return forms[1 + (code - 1) % (forms.size() - 1)];
}

// All that is needed to write a row again. Holding the person's seed in place of the facts keeps
// the history small and still gives the same person back.
struct Appearance {
    std::uint64_t personSeed;
    std::uint32_t id;
    Style style;
};

} // namespace

// Everything up to the brand words is filled by the constructor and only read afterwards; `rng`,
// `history`, `nextId`, `person` and `fields` change with each record.
struct RecordGenerator::Impl {
    Rng rng;
    std::vector<Name> surnames, givens;
    std::vector<Place> places;
    std::vector<std::vector<std::string>> buildings;
    std::vector<Company> companies;
    // Indexed by digit style first and digit second, in the order number() uses for its `style`.
    std::array<std::array<std::string, 10>, 3> digits; // ASCII, full-width, kanji
    // Indexed by ASCII code. Only 0x21 to 0x7E are filled, so a blank or a control character would
    // add nothing to a full-width text.
    std::array<std::string, 128> fullAscii;
    std::string header;
    std::string fullSpace, hyphenFull, hyphenShort, longVowel, horizontalBar, postMark, chomeWord,
        banWord, goWord, banchiWord, roomWord, floorWord, fullF, kanjiTen, openParen, closeParen;
    std::string kabu, kabuParen, kabuHalfParen, kabuWord, yuu, yuuParen, yuuWord, douWord,
        douHalfParen;

    // Grows by one entry per record, repeats included, so a person who has already come back is
    // more likely to be picked again.
    std::vector<Appearance> history;
    std::uint32_t nextId = 1;
    // The same strings are refilled for every record, which keeps their memory in use between
    // calls.
    std::vector<std::string> fields = std::vector<std::string>(kGeneratedFieldCount);
    Person person{};

    explicit Impl(std::uint64_t seed);

    Name makeName(Cp932Converter& cp, std::string_view entry);
    Style freshStyle(Rng& r, const Person& p) const;
    void varyStyle(Rng& r, const Person& p, Style& s) const;
    Person makePerson(std::uint64_t seed) const;
    void render(const Appearance& a);

    void number(std::string& out, unsigned value, int style, unsigned width = 0) const;
    void kanjiNumber(std::string& out, unsigned value) const;
    void ascii(std::string& out, std::string_view text, bool full) const;
    const std::string& hyphen(int kind) const;
};

// The converter lives only as long as this constructor: whatever render writes must be converted
// here or be plain ASCII. An exception from a text that cannot be converted leaves no generator
// behind.
RecordGenerator::Impl::Impl(std::uint64_t seed) : rng(seed) {
    Cp932Converter cp;
    for (auto entry : kSurnames)
        surnames.push_back(makeName(cp, entry));
    for (auto entry : kGivenNames)
        givens.push_back(makeName(cp, entry));
    for (auto entry : kPlaces) {
        // The parts are prefecture, city, town forms, postal digits and area code. The last two
        // are digits and need no conversion.
        auto parts = splitOn(entry, ':');
        Place place{cp(parts[0]),
                    cp(parts[1]),
                    {},
                    static_cast<unsigned>(std::stoul(std::string(parts[3]))),
                    std::string(parts[4])};
        for (auto form : splitOn(parts[2], '|'))
            place.town.push_back(cp(form));
        places.push_back(std::move(place));
    }
    for (auto entry : kBuildings) {
        std::vector<std::string> forms;
        for (auto form : splitOn(entry, '|'))
            forms.push_back(cp(form));
        buildings.push_back(std::move(forms));
    }
    for (auto entry : kCompanies) {
        // The first character is the kind and the second the colon, so the names start at index 2.
        Company company{entry[0], {}};
        for (auto form : splitOn(entry.substr(2), '|'))
            company.forms.push_back(cp(form));
        companies.push_back(std::move(company));
    }
    constexpr std::string_view kKanjiDigits[] = {"〇", "一", "二", "三", "四",
                                                 "五", "六", "七", "八", "九"};
    // The full-width digits follow one another in Unicode from U+FF10, so they can be computed;
    // the kanji digits do not, and come from the list.
    for (unsigned d = 0; d < 10; ++d) {
        digits[0][d] = std::string(1, static_cast<char>('0' + d));
        digits[1][d] = cp(encodeUtf8(std::u32string(1, static_cast<char32_t>(U'０' + d))));
        digits[2][d] = cp(kKanjiDigits[d]);
    }
    // The full-width forms run parallel to ASCII from U+FF01: 'A' is 0x41, 0x20 past 0x21, and so
    // becomes U+FF21.
    for (unsigned c = 0x21; c < 0x7F; ++c)
        fullAscii[c] = cp(encodeUtf8(std::u32string(1, static_cast<char32_t>(0xFF01 + c - 0x21))));
    header = cp("ID,氏名,フリガナ,郵便番号,住所,電話,メール,会社");
    fullSpace = cp("　");
    hyphenFull = cp("－");
    hyphenShort = cp("‐");
    longVowel = cp("ー");
    horizontalBar = cp("―");
    postMark = cp("〒");
    chomeWord = cp("丁目");
    banWord = cp("番");
    goWord = cp("号");
    banchiWord = cp("番地");
    roomWord = cp("号室");
    floorWord = cp("階");
    fullF = cp("Ｆ");
    kanjiTen = cp("十");
    openParen = cp("（");
    closeParen = cp("）");
    kabu = cp("㈱");
    kabuParen = cp("（株）");
    kabuHalfParen = cp("(株)");
    kabuWord = cp("株式会社");
    yuu = cp("㈲");
    yuuParen = cp("（有）");
    yuuWord = cp("有限会社");
    douWord = cp("合同会社");
    douHalfParen = cp("(同)");
}

Name RecordGenerator::Impl::makeName(Cp932Converter& cp, std::string_view entry) {
    auto parts = splitOn(entry, ':');
    Name name;
    for (auto form : splitOn(parts[0], '|'))
        name.forms.push_back(cp(form));
    // The kana are changed as code points and encoded only afterwards, because looking up or
    // shifting a character needs it whole, not as bytes.
    std::u32string kana = decodeUtf8(parts[1]);
    name.kata = cp(parts[1]);
    name.halfKata = cp(encodeUtf8(toHalfKana(kana)));
    name.hira = cp(encodeUtf8(toHiragana(kana)));
    name.romaji = std::string(parts[2]);
    return name;
}

// Depends on nothing but the seed and the fixed tables, which is what lets nextRecord rebuild a
// person from the history. A new draw put in the middle changes the facts drawn after it.
Person RecordGenerator::Impl::makePerson(std::uint64_t seed) const {
    Rng r(seed);
    Person p{};
    p.surname = r.below(surnames.size());
    p.given = r.below(givens.size());
    p.place = r.below(places.size());
    p.hasBuilding = r.percent(35);
    p.building = r.below(buildings.size());
    p.company = r.below(companies.size());
    p.domain = r.below(std::size(kDomains));
    p.mobile = r.percent(40);
    // 15 in 100 people have no chome; the others get 1 to 5.
    p.chome = r.percent(15) ? 0 : 1 + r.below(5u);
    p.banchi = 1 + r.below(40u);
    p.go = 1 + r.below(25u);
    // Floors 1 to 12 with units 1 to 9, so the numbers run from 101 to 1209.
    p.room = (1 + r.below(12u)) * 100 + 1 + r.below(9u);
    p.postal4 = r.below(10000u);
    p.emailPattern = r.below(6u);
    p.emailNumber = r.percent(30) ? 1 + r.below(99u) : 0;
    p.phoneMid = r.below(10000u);
    p.phoneLast = r.below(10000u);
    p.mobilePrefix = r.below(3u);
    return p;
}

// Draws a complete way of writing. It needs the person, because the codes for surname, given name
// and company are limited by how many forms those words have.
Style RecordGenerator::Impl::freshStyle(Rng& r, const Person& p) const {
    Style s{};
    const auto& surname = surnames[p.surname];
    const auto& given = givens[p.given];
    // A name with a single form keeps 0. With three forms the variant is 1 or 2, which render uses
    // directly as an index.
    s.surnameForm = surname.forms.size() > 1 && r.percent(40)
                        ? static_cast<std::uint8_t>(1 + r.below(surname.forms.size() - 1))
                        : std::uint8_t{0};
    s.givenForm = given.forms.size() > 1 && r.percent(25)
                      ? static_cast<std::uint8_t>(1 + r.below(given.forms.size() - 1))
                      : std::uint8_t{0};
    // 1 to 7 whatever the word, because formOf wraps the code round the forms there are.
    s.placeForm = r.percent(30) ? static_cast<std::uint8_t>(1 + r.below(7u)) : std::uint8_t{0};
    s.nameSep = r.weighted({60, 25, 15});
    s.readingStyle = r.weighted({45, 35, 15, 5});
    s.readingSep = r.weighted({50, 25, 25});
    // Nine weights for the nine rows of kPostal; the address has ten for kAddress and the phone
    // eleven for kPhone. A row added there needs a weight here.
    s.postal = r.weighted({40, 15, 12, 10, 6, 6, 5, 3, 3});
    s.omitPrefecture = r.percent(10) ? 1 : 0;
    s.address = r.weighted({15, 15, 25, 12, 8, 5, 5, 8, 2, 5});
    s.buildingSep = r.weighted({30, 25, 25, 10, 10});
    s.room = r.weighted({35, 15, 20, 10, 10, 10});
    s.phone = r.weighted({40, 10, 8, 6, 10, 6, 5, 5, 5, 3, 2});
    s.email = r.weighted({75, 7, 7, 5, 3, 3});
    // Every form is equally likely, unlike the names, where the standard form is preferred.
    s.companyForm = static_cast<std::uint8_t>(r.below(companies[p.company].forms.size()));
    // These add up to 95, not 100, so the first mark has a chance of 18 in 95.
    s.companyMark = r.weighted({18, 10, 14, 8, 8, 20, 10, 4, 3});
    s.blanks =
        static_cast<std::uint8_t>((r.percent(3) ? kNoPostal : 0) | (r.percent(5) ? kNoPhone : 0) |
                                  (r.percent(12) ? kNoEmail : 0));
    return s;
}

// A repeated person as another clerk typed them: one to three ways of writing change.
void RecordGenerator::Impl::varyStyle(Rng& r, const Person& p, Style& s) const {
    // A whole fresh style is drawn and parts of it are copied over. The same case can come up
    // twice, and a fresh value can equal the old one, so the row may differ in fewer ways than
    // `changes` says.
    Style other = freshStyle(r, p);
    unsigned changes = 1 + r.below(3u);
    for (unsigned k = 0; k < changes; ++k) {
        switch (r.below(12u)) {
        case 0:
            s.surnameForm = other.surnameForm;
            break;
        case 1:
            s.givenForm = other.givenForm;
            // Changed together with the given name's form, so one change can alter both the
            // spelling and the gap in the name field.
            s.nameSep = other.nameSep;
            break;
        case 2:
            s.readingStyle = other.readingStyle;
            break;
        case 3:
            s.readingSep = other.readingSep;
            break;
        case 4:
            s.postal = other.postal;
            break;
        case 5:
            s.omitPrefecture = other.omitPrefecture;
            s.placeForm = other.placeForm;
            break;
        case 6:
            s.address = other.address;
            s.buildingSep = other.buildingSep;
            break;
        case 7:
            s.room = other.room;
            break;
        case 8:
            s.phone = other.phone;
            break;
        case 9:
            s.email = other.email;
            break;
        case 10:
            s.companyForm = other.companyForm;
            s.companyMark = other.companyMark;
            break;
        // Only 11 is left for this branch, as the draw is below 12. It can fill a blank field as
        // well as empty one.
        default:
            s.blanks = other.blanks;
            break;
        }
    }
}

const std::string& RecordGenerator::Impl::hyphen(int kind) const {
    // Static, because the function returns a reference and a local string would be gone by the
    // time the caller reads it. Kind 0 ends here through the default.
    static const std::string kAscii = "-";
    switch (kind) {
    case 1:
        return hyphenFull;
    case 2:
        return hyphenShort;
    case 3:
        return longVowel;
    case 4:
        return horizontalBar;
    default:
        return kAscii;
    }
}

// `style` 0 ASCII digits, 1 full-width digits, 2 kanji digits one by one; `width` pads with 0.
void RecordGenerator::Impl::number(std::string& out, unsigned value, int style,
                                   unsigned width) const {
    // An unsigned of 32 bits has at most 10 digits, so 16 places are enough as long as `width` is
    // no more than 16; the widest request in use is 7.
    char buf[16];
    unsigned n = 0;
    // The digits are stored lowest first, as values and not characters, and written from the back.
    // The loop runs at least once, so 0 gives one digit. 60 with width 3 is stored as 0, 6, 0 and
    // written as 060.
    do {
        buf[n++] = static_cast<char>(value % 10);
        value /= 10;
    } while (value);
    while (n < width)
        buf[n++] = 0;
    const auto& table = digits[static_cast<std::size_t>(style)];
    while (n)
        out += table[static_cast<std::size_t>(buf[--n])];
}

// Kanji numerals as written in addresses: 十, 十二, 二十三.
void RecordGenerator::Impl::kanjiNumber(std::string& out, unsigned value) const {
    // From 100 on the digits are written one by one instead, since there is no word for hundred
    // here.
    if (value >= 100) {
        number(out, value, 2);
        return;
    }
    unsigned tens = value / 10;
    unsigned ones = value % 10;
    // A single ten has no 一 before it: 12 gives 十二 and 23 gives 二十三. A zero in the ones is dropped
    // after a ten, but 0 alone still gives 〇.
    if (tens > 1)
        out += digits[2][tens];
    if (tens)
        out += kanjiTen;
    if (ones || !tens)
        out += digits[2][ones];
}

void RecordGenerator::Impl::ascii(std::string& out, std::string_view text, bool full) const {
    if (!full) {
        out += text;
        return;
    }
    // The mask keeps the index inside the 128 entries whatever byte comes in.
    for (char c : text)
        out += fullAscii[static_cast<std::size_t>(static_cast<unsigned char>(c) & 0x7Fu)];
}

// Writes the person in `person` in the style of `a` into the eight fields; the caller must have
// made that person from the seed in `a`. It draws nothing at random, so the same appearance gives
// the same row again.
void RecordGenerator::Impl::render(const Appearance& a) {
    const Person& p = person;
    const Style& s = a.style;
    // The helpers only append and blank fields are skipped, so text from the last record would
    // remain without this.
    for (auto& f : fields)
        f.clear();

    // ID
    {
        std::string& out = fields[0];
        // Number 42 becomes 0000042; an ID of more than seven digits is written in full.
        number(out, a.id, 0, 7);
    }

    const Name& surname = surnames[p.surname];
    const Name& given = givens[p.given];
    {
        std::string& out = fields[1];
        out += surname.forms[s.surnameForm];
        // 0 puts a full-width space between the names, 2 an ASCII one, and 1 joins them.
        if (s.nameSep == 0)
            out += fullSpace;
        else if (s.nameSep == 2)
            out += ' ';
        out += given.forms[s.givenForm];
    }
    {
        std::string& out = fields[2];
        const std::string* family = &surname.kata;
        const std::string* own = &given.kata;
        // Style 0 is full-width katakana, the values set above. Style 3 mixes the two widths: the
        // surname half-width, the given name full-width.
        if (s.readingStyle == 1) {
            family = &surname.halfKata;
            own = &given.halfKata;
        } else if (s.readingStyle == 2) {
            family = &surname.hira;
            own = &given.hira;
        } else if (s.readingStyle == 3) {
            family = &surname.halfKata;
        }
        out += *family;
        // With code 0 the space follows the script: an ASCII one between half-width readings, a
        // full-width one for the other styles.
        if (s.readingSep == 0)
            out += s.readingStyle == 1 ? std::string(" ") : fullSpace;
        else if (s.readingSep == 2)
            out += ' ';
        out += *own;
    }

    const Place& place = places[p.place];
    if (!(s.blanks & kNoPostal)) {
        std::string& out = fields[3];
        static constexpr struct {
            bool mark;
            int digits;
            int sep; // hyphen kind, -1 none, -2 blank
        } kPostal[] = {{false, 0, 0}, {false, 0, -1}, {false, 1, 1},  {true, 0, 0}, {false, 0, 3},
                       {false, 0, 2}, {true, 1, 1},   {false, 0, -2}, {false, 1, 3}};
        // For the postal parts 60 and 12, row 3 gives 〒060-0012 and row 1 gives 0600012.
        const auto& f = kPostal[s.postal];
        if (f.mark)
            out += postMark;
        number(out, place.postal, f.digits, 3);
        if (f.sep >= 0)
            out += hyphen(f.sep);
        else if (f.sep == -2)
            out += ' ';
        number(out, p.postal4, f.digits, 4);
    }

    {
        std::string& out = fields[4];
        if (!s.omitPrefecture)
            out += place.prefecture;
        out += place.city;
        out += formOf(place.town, s.placeForm);
        static constexpr struct {
            int digits; // of banchi and go
            int chome;  // 0 as number + 丁目, 1 number + hyphen, 2 kanji + 丁目
            int chomeDigits;
            int sep1; // between banchi and go: hyphen kind, or -1 番 ... 号, -2 番地
            int sep0; // hyphen after the chome number when chome == 1
        } kAddress[] = {
            {0, 0, 0, -1, 0}, {0, 0, 0, 0, 0}, {0, 1, 0, 0, 0},  {1, 1, 1, 1, 1}, {0, 2, 0, 0, 0},
            {0, 1, 0, 2, 2},  {0, 1, 0, 3, 3}, {1, 0, 1, -1, 0}, {0, 1, 0, 0, 1}, {0, 0, 0, -2, 0},
        };
        // For chome 2, banchi 3 and go 4, row 0 gives 2丁目3番4号, row 1 2丁目3-4, row 2 2-3-4, row 4
        // 二丁目3-4 and row 9 2丁目3番地4.
        const auto& f = kAddress[s.address];
        // Without a chome its joining word or hyphen must go too, or the number would begin with a
        // bare separator.
        if (p.chome) {
            if (f.chome == 2) {
                kanjiNumber(out, p.chome);
                out += chomeWord;
            } else {
                number(out, p.chome, f.chomeDigits);
                out += f.chome == 0 ? chomeWord : hyphen(f.sep0);
            }
        }
        number(out, p.banchi, f.digits);
        if (f.sep1 >= 0)
            out += hyphen(f.sep1);
        else
            out += f.sep1 == -1 ? banWord : banchiWord;
        number(out, p.go, f.digits);
        if (f.sep1 == -1)
            out += goWord;
        if (p.hasBuilding) {
            // The entry at 2 only holds the place of the full-width space, which is converted at
            // start-up and so cannot stand in a constexpr table. Entry 0 joins the building
            // straight to the number.
            static constexpr std::string_view kSeparators[] = {"", " ", "", ", ", ","};
            out += s.buildingSep == 2 ? std::string_view(fullSpace) : kSeparators[s.buildingSep];
            const auto& forms = buildings[p.building];
            // Uses the town's code, so both words are in their standard form or both are in a
            // variant where they have one.
            out += formOf(forms, s.placeForm);
            // Cases 0 to 3 write the room number, the rest only the floor, which is the room
            // divided by 100.
            switch (s.room) {
            case 0:
                number(out, p.room, 0);
                break;
            case 1:
                number(out, p.room, 1);
                break;
            case 2:
                number(out, p.room, 0);
                out += roomWord;
                break;
            case 3:
                number(out, p.room, 1);
                out += roomWord;
                break;
            case 4:
                number(out, p.room / 100, 0);
                out += 'F';
                break;
            default:
                number(out, p.room / 100, 1);
                // The room's parity chooses the word, so it stays the same for a person: 305 gives
                // ３Ｆ and 304 gives ３階.
                out += (p.room & 1) ? fullF : floorWord;
                break;
            }
        }
    }

    if (!(s.blanks & kNoPhone)) {
        std::string& out = fields[5];
        std::string_view area = p.mobile ? kMobilePrefixes[p.mobilePrefix] : place.area;
        // Ten digits in all for a fixed line, eleven for a mobile one.
        unsigned midWidth = p.mobile ? 4u : static_cast<unsigned>(6 - area.size());
        // The local part starts with 2 to 9 (a mobile number's with 1 to 9).
        const unsigned span = midWidth == 4 ? 10000u : midWidth == 3 ? 1000u : 100u;
        // For area 03 the middle has four digits, span 10000 and lowest 2000, so a phoneMid of
        // 1234 gives 3234. For 0985 it has two, span 100 and lowest 20, and 1234 gives 20 + 34 =
        // 54. The area codes must stay two to four digits long, because span covers only these
        // widths.
        const unsigned lowest = p.mobile ? span / 10 : span / 5;
        const unsigned mid = lowest + p.phoneMid % (span - lowest);
        struct PhoneFormat {
            std::string_view prefix;
            int afterArea, afterMid; // separator: -1 none, -2 '(', -3 ')', -4 blank, else hyphen
            int digitStyle;
            bool international;
        };
        static constexpr PhoneFormat kPhone[] = {
            {"", 0, 0, 0, false},     {"", -1, -1, 0, false},  {"", -2, -3, 0, false},
            {"(", -3, 0, 0, false},   {"", 1, 1, 1, false},    {"", -4, -4, 0, false},
            {"", 2, 2, 0, false},     {"", 3, 3, 0, false},    {"", 1, 1, 0, false},
            {"TEL:", 0, 0, 0, false}, {"+81-", 0, 0, 0, true},
        };
        const PhoneFormat& f = kPhone[s.phone];
        // Kind -1 matches no branch and adds nothing, which runs the digits together.
        auto separator = [&](int kind) {
            if (kind >= 0)
                out += hyphen(kind);
            else if (kind == -2)
                out += '(';
            else if (kind == -3)
                out += ')';
            else if (kind == -4)
                out += ' ';
        };
        out += f.prefix;
        // The international form leaves out the leading 0 of the area code: 03 becomes +81-3-.
        for (std::size_t i = f.international ? 1 : 0; i < area.size(); ++i)
            out += digits[static_cast<std::size_t>(f.digitStyle)]
                         [static_cast<std::size_t>(area[i] - '0')];
        separator(f.afterArea);
        number(out, mid, f.digitStyle, midWidth);
        separator(f.afterMid);
        number(out, p.phoneLast, f.digitStyle, 4);
    }

    if (!(s.blanks & kNoEmail)) {
        std::string local;
        const std::string& g = given.romaji;
        const std::string& f = surname.romaji;
        // Romaji are never empty in the tables, so the first letter can be taken without a check.
        // For taro and sato the patterns give taro.sato, sato.taro, taro_sato, t-sato and satot.
        switch (p.emailPattern) {
        case 0:
            local = g + "." + f;
            break;
        case 1:
            local = f + "." + g;
            break;
        case 2:
            local = g + "_" + f;
            break;
        case 3:
            local = g.substr(0, 1) + "-" + f;
            break;
        case 4:
            local = f + g.substr(0, 1);
            break;
        default:
            // A number from 1950 to 1999, derived from the postal digits rather than a new draw:
            // 1234 gives 1984. It stays the same each time the person appears.
            local = f + std::to_string(1900 + 50 + p.postal4 % 50);
            break;
        }
        if (p.emailNumber)
            local += std::to_string(p.emailNumber);
        std::string domain(kDomains[p.domain]);
        // Style 3 capitalises the first letter of each part, as in Taro.Sato, and leaves the
        // domain alone; style 4 puts both in capitals.
        if (s.email == 3 || s.email == 4) {
            bool all = s.email == 4;
            bool start = true;
            for (char& c : local) {
                if ((all || start) && c >= 'a' && c <= 'z')
                    c = static_cast<char>(c - 'a' + 'A');
                // The separator itself is not changed but makes the next character a start again.
                start = c == '.' || c == '_' || c == '-';
            }
            if (all)
                for (char& c : domain)
                    if (c >= 'a' && c <= 'z')
                        c = static_cast<char>(c - 'a' + 'A');
        }
        std::string& out = fields[6];
        // Style 1 writes the whole address full-width, style 2 only the @, and style 5 only the
        // part before it.
        ascii(out, local, s.email == 1 || s.email == 5);
        ascii(out, "@", s.email == 1 || s.email == 2);
        ascii(out, domain, s.email == 1);
    }

    {
        std::string& out = fields[7];
        const Company& company = companies[p.company];
        // The remainder keeps the index inside this company's forms whatever code the style
        // carries.
        const std::string& name = company.forms[s.companyForm % company.forms.size()];
        const unsigned mark = s.companyMark;
        switch (company.kind) {
        case 'K': {
            // Read together with `marks` at the same index: 0 gives ㈱山田商事, 1 gives 山田商事㈱, and 7
            // and 8 put a space after 株式会社. Both must have an entry for each weight of
            // companyMark.
            static constexpr int kBefore[] = {1, 0, 1, 0, 1, 1, 0, 1, 1};
            const std::string* marks[] = {&kabu,      &kabu,          &kabuParen,
                                          &kabuParen, &kabuHalfParen, &kabuWord,
                                          &kabuWord,  &kabuWord,      &kabuWord};
            if (kBefore[mark]) {
                out += *marks[mark];
                if (mark == 7)
                    out += fullSpace;
                else if (mark == 8)
                    out += ' ';
                out += name;
            } else {
                out += name;
                out += *marks[mark];
            }
            break;
        }
        case 'Y': {
            const std::string* marks[] = {&yuu, &yuuParen, &yuuWord};
            // Whether the mark is even decides its place, and its remainder by 3 the wording, so
            // the nine codes reach every pairing: 4 gives （有） in front, 3 gives ㈲ behind.
            if (mark % 2 == 0) {
                out += *marks[mark % 3];
                out += name;
            } else {
                out += name;
                out += *marks[mark % 3];
            }
            break;
        }
        case 'G':
            // The nine codes fall evenly into three groups: the full word in front, the full word
            // behind, and the short form in front.
            if (mark % 3 == 0) {
                out += douWord;
                out += name;
            } else if (mark % 3 == 1) {
                out += name;
                out += douWord;
            } else {
                out += douHalfParen;
                out += name;
            }
            break;
        // Kinds N and E carry no mark, so a change of companyMark does not show for them.
        default:
            out += name;
            break;
        }
    }
}

RecordGenerator::RecordGenerator(std::uint64_t seed) : m_impl(std::make_unique<Impl>(seed)) {}

// Defined here because unique_ptr needs the complete Impl to delete it.
RecordGenerator::~RecordGenerator() = default;

// The returned reference is to strings that the next call overwrites, so a caller that keeps a
// record must copy it.
const std::vector<std::string>& RecordGenerator::nextRecord() {
    Impl& g = *m_impl;
    Appearance a{};
    const std::size_t seen = g.history.size();
    // The first four records are new people. This also keeps the draw from the history from being
    // made with a size of 0; later about one record in ten is a repeat.
    if (seen >= 4 && g.rng.percent(10)) {
        a = g.history[g.rng.below(seen)];
        // Rebuilt from the seed, because `person` still holds the facts of the previous record.
        g.person = g.makePerson(a.personSeed);
        if (!g.rng.percent(25)) {
            // The same person entered again: a new row, written a little differently.
            Rng r(g.rng.next());
            // `a` is a copy, so the earlier entry in the history keeps the style it was written
            // in.
            g.varyStyle(r, g.person, a.style);
            a.id = g.nextId++;
        } // otherwise a copy of the whole row, its ID included
    } else {
        a.personSeed = g.rng.next();
        a.id = g.nextId++;
        g.person = g.makePerson(a.personSeed);
        // The style gets its own generator, which costs the main one a single draw however many
        // freshStyle makes.
        Rng r(g.rng.next());
        a.style = g.freshStyle(r, g.person);
    }
    // Repeats and exact copies are noted too, so a varied row can itself be the start of a further
    // variation.
    g.history.push_back(a);
    g.render(a);
    return g.fields;
}

// Adds to `out` without clearing it, so a caller can collect many lines before writing. It
// advances the generator just as nextRecord does.
void RecordGenerator::appendLine(std::string& out) {
    const auto& fields = nextRecord();
    std::array<std::string_view, kGeneratedFieldCount> views;
    for (std::size_t i = 0; i < kGeneratedFieldCount; ++i)
        views[i] = fields[i];
    AppendCommaRulesLine(out, views);
    out += "\r\n";
}

// Already in code page 932 and without a line end, which the caller must add.
std::string RecordGenerator::headerLine() const {
    return m_impl->header;
}

} // namespace quillon
