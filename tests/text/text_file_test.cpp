// Data files in UTF-8 and code page 932 with their own line ends: detection, byte-for-byte round
// trips through reading, a conversion and writing, and the characters the code page lacks.
#include "core/messages.h"
#include "support/temp_dir.h"
#include "text/char_convert.h"
#include "text/text_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillon {
namespace {

using namespace std::string_literals;

const ReadChoice kAuto{TextEncoding::Auto, std::nullopt};

// Every field of every record through `kind`, as a width step does it.
void convertAll(TCsvList& table, CharConversion kind) {
    for (Record& record : table.records()) {
        std::vector<std::string> fields = record.fields();
        for (std::string& field : fields)
            field = ConvertedChars(kind, field);
        std::vector<std::string_view> views(fields.begin(), fields.end());
        record = Record(views);
    }
}

std::string roundTrip(std::string_view bytes, TextRead& read, CharConversion kind,
                      int openOption = 0) {
    TCsvList table;
    read = ReadTextBytes(bytes, openOption, kAuto, table);
    EXPECT_FALSE(read.problem) << read.problem.argument;
    convertAll(table, kind);
    return EncodeTextTable(table, openOption, read.format);
}

TEST(TextEncoding, DetectsUtf8OnlyWhenItHasBytesAboveAscii) {
    const struct {
        std::string bytes;
        TextEncoding expected;
    } cases[] = {
        {"", TextEncoding::Cp932},
        {"name,zip\r\nabc,123\r\n", TextEncoding::Cp932},
        {"\x88\x9F,\x83\x41\x83\x43\r\n", TextEncoding::Cp932}, // 亜,アイ
        {"\xB1\xB2\xB3\r\n", TextEncoding::Cp932},              // ｱｲｳ
        {"\x8C\x9F\x8D\xB8\r\n", TextEncoding::Cp932},          // 検査, invalid as UTF-8
        {"\xE4\xBA\x9C,\xE3\x82\xA2\n", TextEncoding::Utf8},    // 亜,ア
        {"\xEF\xBB\xBF"
         "abc\n",
         TextEncoding::Utf8Bom},
        {"abc\xE4\xBA", TextEncoding::Cp932},  // cut sequence
        {"\xC0\xAF", TextEncoding::Cp932},     // overlong '/'
        {"\xED\xA0\x80", TextEncoding::Cp932}, // a surrogate
    };
    for (const auto& c : cases)
        EXPECT_EQ(DetectEncoding(c.bytes), c.expected) << c.bytes;
}

// The detection cases, for the readers that see a file in pieces.
std::vector<std::string> detectionSamples() {
    return {"",
            "name,zip\r\nabc,123\r\n",
            "\x88\x9F,\x83\x41\x83\x43\r\n",
            "\xB1\xB2\xB3\r\n",
            "\x8C\x9F\x8D\xB8\r\n",
            "\xE4\xBA\x9C,\xE3\x82\xA2\n",
            "\xF0\xA0\xAE\xB7\xE4\xBA\x9C\n",
            "\xEF\xBB\xBF"
            "abc\n",
            "abc\xE4\xBA",
            "\xC0\xAF",
            "\xED\xA0\x80",
            "\xE4\xBA\x9C\xE4",
            "\xE4\xBA\x41"};
}

TEST(TextEncoding, DetectionInPiecesAgreesWithTheWhole) {
    for (const std::string& bytes : detectionSamples()) {
        for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
            EncodingDetector detector;
            detector.feed(std::string_view(bytes).substr(0, cut));
            detector.feed(std::string_view(bytes).substr(cut));
            EXPECT_EQ(detector.result(), DetectEncoding(bytes)) << bytes << " cut at " << cut;
        }
        EncodingDetector byBytes;
        for (char c : bytes)
            byBytes.feed(std::string_view(&c, 1));
        EXPECT_EQ(byBytes.result(), DetectEncoding(bytes)) << bytes << " byte by byte";
    }
}

// A code page 932 file is read as it streams; the table and what it was read as must be what
// reading it whole gives.
TEST(TextFile, AFileReadsAsItsBytesDo) {
    testing::TempDir dir;
    std::vector<std::string> samples = detectionSamples();
    for (std::string extra :
         {"a\nb\n"s, "a\rb\nc\r"s, "a\r\nb\x1A\x00\x01zz"s, "a\x1A\r\n"s, "\x1A\xE4\xBA\x9C\n"s})
        samples.push_back(extra);
    // A CR at the end of the scanner's first piece, an LF just after it.
    samples.push_back(std::string(65535, 'x') + "\r\ny\r\n");
    samples.push_back(std::string(65535, 'x') + "\ry\r");
    // The old end-of-file mark as the last byte of the scanner's first piece, alone and followed.
    samples.push_back(std::string(65535, 'x') + "\x1A");
    samples.push_back(std::string(65535, 'x') + "\x1A\r\n");
    const ReadChoice choices[] = {
        kAuto, {TextEncoding::Auto, Newline::CrLf}, {TextEncoding::Cp932, std::nullopt}};
    for (const std::string& bytes : samples) {
        const std::string path = dir.write("data.csv", bytes);
        for (const ReadChoice& choice : choices) {
            TCsvList fromFile;
            TCsvList fromBytes;
            const TextRead file = ReadTextFile(path, 0, choice, fromFile);
            const TextRead whole = ReadTextBytes(bytes, 0, choice, fromBytes);
            const std::string shown = bytes.substr(0, 40);
            EXPECT_EQ(file.status, whole.status) << shown;
            EXPECT_EQ(file.format.encoding, whole.format.encoding) << shown;
            EXPECT_EQ(file.format.newline, whole.format.newline) << shown;
            EXPECT_EQ(file.stoppedAtEofByte, whole.stoppedAtEofByte) << shown;
            EXPECT_EQ(SaveToBuffer(fromFile, 0), SaveToBuffer(fromBytes, 0)) << shown;
        }
    }
}

TEST(TextFile, RoundTripsByteForByteThroughAWidthConversion) {
    const struct {
        std::string in;
        std::string out; // after full-width letters and digits become ASCII
        TextEncoding encoding;
        Newline newline;
    } cases[] = {
        {"\xEF\xBC\xA1\xEF\xBC\xA2,\xE9\xB7\x97\n\xF0\xA0\xAE\xB7,\xEF\xBC\x91\n", // ＡＢ,鷗 𠮷,１
         "AB,\xE9\xB7\x97\n\xF0\xA0\xAE\xB7,1\n", TextEncoding::Utf8, Newline::Lf},
        {"\xEF\xBB\xBF\xEF\xBC\xA1,\xE4\xBA\x9C\r\n",
         "\xEF\xBB\xBF"
         "A,\xE4\xBA\x9C\r\n",
         TextEncoding::Utf8Bom, Newline::CrLf},
        {"\xF0\x9F\x98\x80\xEF\xBC\xA1\r",
         "\xF0\x9F\x98\x80"
         "A\r",
         TextEncoding::Utf8, Newline::Cr}, // an emoji before a full-width letter, CR line ends
        {"\x82\x60,\x88\x9F\r\n", "A,\x88\x9F\r\n", TextEncoding::Cp932, Newline::CrLf},
        {"\x82\x60\n\x82\x61\n", "A\nB\n", TextEncoding::Cp932, Newline::Lf},
        {"\x82\x60\r\x82\x61\r", "A\rB\r", TextEncoding::Cp932, Newline::Cr},
    };
    for (const auto& c : cases) {
        TextRead read;
        EXPECT_EQ(roundTrip(c.in, read, CharConversion::AlnumToHan), c.out) << c.in;
        EXPECT_EQ(read.format.encoding, c.encoding) << c.in;
        EXPECT_EQ(read.format.newline, c.newline) << c.in;
    }
}

// Characters that the code page holds in two forms, or that its converter maps one way only,
// come back as they were: a code page 932 file keeps its bytes, a UTF-8 file its characters.
TEST(TextFile, UntouchedCharactersKeepTheirBytes) {
    const std::string cp932 = "\x87\x90,\x81\xE0,\xED\x40,\xFA\x40,\xFA\x5C,\xEE\xEF,\xF0\x40\r\n"s;
    const std::string utf8 = "\xC2\xAC,\xEF\xBF\xA2,\xE3\x80\x9C,\xEF\xBD\x9E,\xE2\x80\x96,"
                             "\xE2\x88\xA5,\xE2\x88\x92,\xEF\xBC\x8D,\xC2\xA2,\xE9\xAB\x99,"
                             "\xEE\x80\x80\n"s; // ¬ ￢ 〜 ～ ‖ ∥ − － ¢ 髙 U+E000
    for (const std::string& bytes : {cp932, utf8}) {
        TextRead read;
        EXPECT_EQ(roundTrip(bytes, read, CharConversion::HiraToKata), bytes) << bytes;
    }
}

TEST(TextFile, CharactersTheCodePageLacksAreRefusedForACodePageSave) {
    const std::string utf8 = "\xE4\xBA\x9C,\xE9\xB7\x97\n\xF0\xA0\xAE\xB7,x\n"; // 亜,鷗 𠮷,x
    TCsvList table;
    TextRead read = ReadTextBytes(utf8, 0, kAuto, table);
    ASSERT_FALSE(read.problem);
    EXPECT_EQ(read.format.foreign.size(), 2u);
    EXPECT_FALSE(CheckEncodable(table, 0, read.format));

    TextFormat asCp932{TextEncoding::Cp932, Newline::CrLf, read.format.foreign};
    const EncodingProblem problem = CheckEncodable(table, 0, asCp932);
    EXPECT_EQ(problem.code, kErrSaveCp932);
    EXPECT_EQ(FormatMessage(problem.code, problem.argument),
              "Shift-JIS にない文字があるため保存できません, 「鷗」 (ﾚｺｰﾄﾞ 1 ﾌｨｰﾙﾄﾞ 2), "
              "「𠮷」 (ﾚｺｰﾄﾞ 2 ﾌｨｰﾙﾄﾞ 1)");
    EXPECT_EQ(EncodeTextTable(table, 0, asCp932, Lacking::Geta),
              "\x88\x9F,\x81\xAC\r\n\x81\xAC,x\r\n");
}

TEST(TextFile, MoreLackingCharactersThanFreeCodesAreRefused) {
    // CJK extension B characters from U+20000 on: none is in the code page.
    auto lacking = [](std::size_t count, std::string prefix) {
        for (std::size_t i = 0; i < count; ++i)
            prefix += Utf8Of(static_cast<char32_t>(0x20000 + i)) + "\n";
        return prefix;
    };
    const std::string usesOneCode = "\xEE\x80\x80\n"; // U+E000, the code 0xF040 itself
    const struct {
        std::string bytes;
        bool refused;
    } cases[] = {
        {lacking(1880, ""), false},
        {lacking(1881, ""), true},
        {lacking(1879, usesOneCode), false},
        {lacking(1880, usesOneCode), true},
    };
    for (const auto& c : cases) {
        TCsvList table;
        TextRead read = ReadTextBytes(c.bytes, 0, kAuto, table);
        EXPECT_EQ(read.problem.code, c.refused ? kErrTooManyForeign : kOk) << c.bytes.size();
        if (c.refused) {
            EXPECT_EQ(table.records().size(), 0u);
            continue;
        }
        EXPECT_EQ(EncodeTextTable(table, 0, read.format), c.bytes);
    }
    TCsvList table;
    EXPECT_EQ(ReadTextBytes(lacking(1881, ""), 0, kAuto, table).problem.argument,
              "1881字 (空き 1880)");
}

// The steps see a lacking character as a double-byte character of its own, so a conversion
// next to it never touches its trail byte.
TEST(TextFile, StepsLeaveLackingCharactersWhole) {
    std::string bytes = "\xE9\xB7\x97"
                        "A1\xF0\xA0\xAE\xB7"
                        "b\n"; // 鷗A1𠮷b
    for (CharConversion kind : {CharConversion::AlnumToZen, CharConversion::KanaToZen}) {
        TextRead read;
        const std::string out = roundTrip(bytes, read, kind);
        EXPECT_NE(out.find("\xE9\xB7\x97"), std::string::npos) << out;
        EXPECT_NE(out.find("\xF0\xA0\xAE\xB7"), std::string::npos) << out;
    }
}

TEST(TextFile, InvalidUtf8IsRefusedWithItsLine) {
    TCsvList table;
    const ReadChoice utf8{TextEncoding::Utf8, std::nullopt};
    TextRead read = ReadTextBytes("abc\r\n\xE4\xBA\x9C\r\n\x88\x9F\r\n", 0, utf8, table);
    EXPECT_EQ(read.problem.code, kErrNotUtf8);
    EXPECT_EQ(read.problem.argument, "3行目");
    EXPECT_EQ(table.records().size(), 0u);
}

TEST(TextFile, UndefinedBytesAreRefusedForAUtf8Save) {
    TCsvList table;
    TextRead read = ReadTextBytes("\xE4\xBA\x9C\n", 0, kAuto, table);
    table.records()[0].setField(0, "a\x85\x41"
                                   "b\x80");
    const EncodingProblem problem = CheckEncodable(table, 0, read.format);
    EXPECT_EQ(problem.code, kErrSaveUtf8);
    EXPECT_EQ(problem.argument, "0x85 0x41 (ﾚｺｰﾄﾞ 1 ﾌｨｰﾙﾄﾞ 1), 0x80 (ﾚｺｰﾄﾞ 1 ﾌｨｰﾙﾄﾞ 1)");
    EXPECT_EQ(EncodeTextTable(table, 0, read.format, Lacking::Geta), "a\xE3\x80\x93"
                                                                     "b\xE3\x80\x93\n");
}

// A user-defined code the reader did not hand out is a character changed on the way: no save
// writes it, while the codes the reader handed out, and those the text used itself, pass.
TEST(TextFile, AUserDefinedCodeTheReaderDidNotHandOutIsRefused) {
    const std::string utf8 = "\xF0\xA0\x80\x80,\xEE\x80\x81\n"; // U+20000, U+E001 (0xF041)
    const std::string stray = "\xF5\x96";
    for (const TextEncoding encoding : {TextEncoding::Utf8, TextEncoding::Cp932}) {
        SCOPED_TRACE(encoding == TextEncoding::Utf8 ? "UTF-8" : "code page 932");
        TCsvList table;
        TextRead read = ReadTextBytes(utf8, 0, kAuto, table);
        ASSERT_FALSE(read.problem);
        TextFormat format = read.format;
        format.encoding = encoding;
        table.records()[0].setField(0, "a");
        EXPECT_FALSE(CheckEncodable(table, 0, format)) << "0xF041 is the text's own";

        table.records()[0].setField(0, "a" + stray + "b");
        const EncodingProblem problem = CheckEncodable(table, 0, format);
        EXPECT_EQ(problem.code, encoding == TextEncoding::Utf8 ? kErrSaveUtf8 : kErrSaveCp932);
        EXPECT_EQ(problem.argument, "外字 0xF5 0x96 (ﾚｺｰﾄﾞ 1 ﾌｨｰﾙﾄﾞ 1)");
        EXPECT_EQ(EncodeTextTable(table, 0, format, Lacking::Geta).substr(0, 5),
                  encoding == TextEncoding::Utf8 ? "a\xE3\x80\x93"
                                                   "b"
                                                 : "a\x81\xAC"
                                                   "b,");
    }
    // Read as code page 932 the same bytes are a character of that file: nothing to check.
    TCsvList table;
    TextRead read =
        ReadTextBytes("a" + stray + "\n", 0, {TextEncoding::Cp932, std::nullopt}, table);
    read.format.encoding = TextEncoding::Utf8;
    EXPECT_FALSE(CheckEncodable(table, 0, read.format));
}

TEST(TextFile, LineEndsAsChosen) {
    const struct {
        std::string bytes;
        std::optional<Newline> choice;
        std::size_t records;
        std::string written;
    } cases[] = {
        {"a\nb\n", std::nullopt, 2, "a\nb\n"},
        {"a\nb\n", Newline::CrLf, 1, "a,b\r\n"},  // the reader's own rule: a lone LF is a blank
        {"a\r\nb\r\n", Newline::Lf, 2, "a\nb\n"}, // and so is a CR before an LF
        {"a\rb\nc\r", std::nullopt, 2, "a\rb,c\r"},
    };
    for (const auto& c : cases) {
        TCsvList table;
        const ReadChoice choice{TextEncoding::Cp932, c.choice};
        TextRead read = ReadTextBytes(c.bytes, 0, choice, table);
        EXPECT_EQ(table.records().size(), c.records) << c.bytes;
        EXPECT_EQ(EncodeTextTable(table, 0, read.format), c.written) << c.bytes;
    }
}

TEST(TextFile, AnEofByteBeforeTheEndIsReported) {
    TCsvList table;
    EXPECT_TRUE(ReadTextBytes("a\r\nb\x1A\x00\x01zz"s, 0, kAuto, table).stoppedAtEofByte);
    EXPECT_EQ(table.records().size(), 2u);
    EXPECT_FALSE(ReadTextBytes("a\r\nb\r\n", 0, kAuto, table).stoppedAtEofByte);
    // A file that only ends with the old end-of-file mark loses nothing.
    EXPECT_FALSE(ReadTextBytes("a\r\nb\r\n\x1A", 0, kAuto, table).stoppedAtEofByte);
    EXPECT_FALSE(ReadTextBytes("a\r\nb\x1A", 0, kAuto, table).stoppedAtEofByte);
    EXPECT_EQ(table.records().size(), 2u);
}

} // namespace
} // namespace quillon
