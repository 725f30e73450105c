// The data files that ship with the program: the conversion table, the kanji list, the
// hint file and the default definition, each checked by the rules that read it and through the
// operations that use it.
#include "core/csv_io.h"
#include "core/sjis.h"
#include "processing/conversion_table.h"
#include "processing/def_file.h"
#include "processing/runner.h"
#include "processing/steps.h"
#include "regex/reg.h"
#include "support/run_recorder.h"
#include "support/temp_dir.h"
#include "text/char_convert.h"
#include "text/cp932_codec.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace quillon {
namespace {

const std::string kDataDir = QUILLON_SOURCE_DIR "/data";

std::string dataFile(const char* name) {
    return kDataDir + "/" + name;
}

std::string hex(std::string_view bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (char c : bytes) {
        auto b = static_cast<unsigned char>(c);
        out += digits[b >> 4];
        out += digits[b & 15];
        out += ' ';
    }
    return out;
}

// The lines of a file written by the program's rules: every line, the last one included, ends
// with CR LF, and no lone CR or LF or 0x1A byte hides a line inside another.
std::vector<std::string> crlfLines(const std::string& path) {
    const std::string bytes = testing::ReadBytes(path);
    EXPECT_FALSE(bytes.empty()) << path;
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t end = bytes.find("\r\n", pos);
        if (end == std::string::npos) {
            ADD_FAILURE() << path << ": last line without CR LF";
            break;
        }
        std::string line = bytes.substr(pos, end - pos);
        EXPECT_EQ(line.find_first_of(std::string("\r\n\x1A", 3)), std::string::npos)
            << path << " line " << lines.size() + 1;
        lines.push_back(std::move(line));
        pos = end + 2;
    }
    return lines;
}

bool isTrailByte(unsigned char b) {
    return b >= 0x40 && b <= 0xFC && b != 0x7F;
}

// True when `text` splits into whole code page 932 characters: no lead byte without its trail.
bool wholeCharacters(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto b = static_cast<unsigned char>(text[i]);
        if (!sjis::isLeadByte(b))
            continue;
        if (i + 1 >= text.size() || !isTrailByte(static_cast<unsigned char>(text[i + 1])))
            return false;
        ++i;
    }
    return true;
}

// A one-record, one-field table.
TCsvList oneField(std::string_view text) {
    TCsvList table;
    table.append(Record{text});
    return table;
}

StepEnv dataEnv(NullProgress& quiet) {
    StepEnv env;
    env.progress = &quiet;
    env.tableFolder = kDataDir;
    return env;
}

// --- Itaiji.txt ------------------------------------------------------------------------------

struct TablePair {
    std::string source; // two bytes
    std::string target; // one or two bytes
    int index;          // table index of the source
};

std::vector<TablePair> tablePairs() {
    std::vector<TablePair> pairs;
    for (const std::string& line : crlfLines(dataFile("Itaiji.txt"))) {
        SCOPED_TRACE(hex(line));
        EXPECT_TRUE(line.size() == 3 || line.size() == 4);
        if (line.size() < 3)
            continue;
        auto lead = static_cast<unsigned char>(line[0]);
        auto trail = static_cast<unsigned char>(line[1]);
        // Only step lead bytes are ever converted; a line with another lead byte would be dead.
        EXPECT_TRUE(sjis::isStepLeadByte(lead));
        EXPECT_TRUE(isTrailByte(trail));
        TablePair pair{line.substr(0, 2), line.substr(2), SjisToIndex(lead, trail)};
        EXPECT_GE(pair.index, 0);
        if (pair.target.size() == 1) {
            auto b = static_cast<unsigned char>(pair.target[0]);
            EXPECT_GE(b, 0x20);
            EXPECT_FALSE(sjis::isLeadByte(b));
        } else {
            EXPECT_TRUE(sjis::isStepLeadByte(static_cast<unsigned char>(pair.target[0])));
            EXPECT_TRUE(isTrailByte(static_cast<unsigned char>(pair.target[1])));
        }
        pairs.push_back(std::move(pair));
    }
    return pairs;
}

TEST(ShippedItaiji, LinesAreWellFormedAscendingAndNeverChain) {
    const std::vector<TablePair> pairs = tablePairs();
    std::set<std::string> sources;
    int previous = -1;
    int kanjiPairs = 0;
    for (const TablePair& pair : pairs) {
        SCOPED_TRACE(hex(pair.source + pair.target));
        // As the table editor writes it: one line per source, in ascending table index.
        EXPECT_GT(pair.index, previous);
        previous = pair.index;
        EXPECT_NE(pair.source, pair.target);
        sources.insert(pair.source);
        if (static_cast<std::size_t>(pair.index) >= kKanjiRowsBegin) {
            ++kanjiPairs;
            ASSERT_EQ(pair.target.size(), 2u);
            // A kanji becomes a JIS X 0208 kanji (rows 16 to 84), never an extension character.
            const int target = SjisToIndex(static_cast<unsigned char>(pair.target[0]),
                                           static_cast<unsigned char>(pair.target[1]));
            EXPECT_GE(target, static_cast<int>(kKanjiRowsBegin));
            EXPECT_LT(target, 84 * 94);
        } else {
            // The symbol rows hold full-width to half-width pairs only (rows 1 to 3).
            EXPECT_EQ(pair.target.size(), 1u);
            EXPECT_LT(pair.index, 3 * 94);
        }
    }
    for (const TablePair& pair : pairs)
        EXPECT_FALSE(sources.count(pair.target)) << "chain through " << hex(pair.target);
    EXPECT_GE(kanjiPairs, 300);
}

TEST(ShippedItaiji, SymbolChoicesAreInversesOnEverySymbolPair) {
    std::string fullWidth;
    std::string halfWidth;
    for (const TablePair& pair : tablePairs()) {
        if (static_cast<std::size_t>(pair.index) >= kKanjiRowsBegin)
            continue;
        fullWidth += pair.source;
        halfWidth += pair.target;
    }
    ASSERT_FALSE(fullWidth.empty());
    // Every half-width target once only, so the single-byte table holds each pair's own source.
    EXPECT_EQ(std::set<char>(halfWidth.begin(), halfWidth.end()).size(), halfWidth.size());

    NullProgress quiet;
    const StepEnv env = dataEnv(quiet);
    const FieldMarks marks{1};
    TProcDef def;
    TCsvList table = oneField(fullWidth);
    ASSERT_EQ(DoKanji(table, def, marks, KanjiMode::Symbol, env), 0);
    EXPECT_EQ(hex(table.records()[0].field(0)), hex(halfWidth));
    ASSERT_EQ(DoKigouToZen(table, def, marks, env), 0);
    EXPECT_EQ(hex(table.records()[0].field(0)), hex(fullWidth));
}

TEST(ShippedItaiji, VariantModeConvertsEveryKanjiPairOnce) {
    std::string oldForms;
    std::string newForms;
    for (const TablePair& pair : tablePairs()) {
        if (static_cast<std::size_t>(pair.index) < kKanjiRowsBegin)
            continue;
        oldForms += pair.source;
        newForms += pair.target;
    }
    NullProgress quiet;
    const StepEnv env = dataEnv(quiet);
    const FieldMarks marks{1};
    TProcDef def;
    TCsvList table = oneField(oldForms);
    ASSERT_EQ(DoKanji(table, def, marks, KanjiMode::Variant, env), 0);
    EXPECT_EQ(hex(table.records()[0].field(0)), hex(newForms));
    ASSERT_EQ(DoKanji(table, def, marks, KanjiMode::Variant, env), 0);
    EXPECT_EQ(hex(table.records()[0].field(0)), hex(newForms)) << "a second run changed more";
}

// --- SpKanji.txt -----------------------------------------------------------------------------

TEST(ShippedSpKanji, EveryLineReplacesAnExtensionCharacterByPlainText) {
    std::map<std::string, std::string> entries;
    std::string keys;
    std::string expected;
    for (const std::string& line : crlfLines(dataFile("SpKanji.txt"))) {
        SCOPED_TRACE(hex(line));
        ASSERT_GE(line.size(), 4u);
        auto lead = static_cast<unsigned char>(line[0]);
        auto trail = static_cast<unsigned char>(line[1]);
        EXPECT_TRUE(sjis::isStepLeadByte(lead));
        EXPECT_TRUE(isTrailByte(trail));
        // Characters the code page adds outside JIS X 0208: NEC row 13 and the NEC-selected rows.
        const int index = SjisToIndex(lead, trail);
        EXPECT_TRUE(index / 94 == 12 || index / 94 >= 88) << "row " << index / 94 + 1;
        EXPECT_EQ(line[2], '\t');
        const std::string replacement = line.substr(3);
        EXPECT_TRUE(wholeCharacters(replacement));
        EXPECT_TRUE(entries.emplace(line.substr(0, 2), replacement).second) << "listed twice";
        keys += line.substr(0, 2);
        expected += replacement;
    }
    for (const auto& [key, replacement] : entries)
        for (std::size_t i = 0; i + 1 < replacement.size(); ++i)
            EXPECT_FALSE(entries.count(replacement.substr(i, 2)) &&
                         sjis::isLeadByte(static_cast<unsigned char>(replacement[i])))
                << hex(key) << " becomes a listed character";

    NullProgress quiet;
    TProcDef def;
    def.Param1 = "SpKanji.txt";
    TCsvList table = oneField(keys);
    ASSERT_EQ(DoSpKanji(table, def, FieldMarks{1}, dataEnv(quiet)), 0);
    EXPECT_EQ(hex(table.records()[0].field(0)), hex(expected));
}

// --- Hint.txt --------------------------------------------------------------------------------

// The character codes that the hint window's explanation decoding produces with ‹#› and digits.
std::vector<int> explanationCodes(std::string_view text) {
    std::vector<int> codes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto b = static_cast<unsigned char>(text[i]);
        if (sjis::isLeadByte(b)) {
            ++i;
        } else if (b == '\\') {
            ++i;
        } else if (b == '#') {
            int code = 0;
            std::size_t digits = 0;
            while (digits < 3 && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9') {
                code = code * 10 + (text[i + 1] - '0');
                ++i;
                ++digits;
            }
            codes.push_back(digits ? code : -1);
        }
    }
    return codes;
}

TEST(ShippedHints, EveryEntryCompilesAndChangesItsSample) {
    const std::vector<std::string> lines = crlfLines(dataFile("Hint.txt"));
    TCsvList hints;
    ASSERT_EQ(ReadTableFile(dataFile("Hint.txt"), kSeparatorComma, hints), ReadStatus::Ok);
    int entries = 0;
    std::string scratch;
    for (std::size_t n = 0; n < hints.count(); ++n) {
        const Record& hint = hints.records()[n];
        if (hint.fieldCount() == 0)
            continue;
        ++entries;
        SCOPED_TRACE(hex(lines[n]));
        ASSERT_EQ(hint.fieldCount(), 6u);
        const std::string_view pattern = hint.field(1);
        const std::string_view replacement = hint.field(2);
        const std::string_view repeat = hint.field(3);
        EXPECT_TRUE(repeat == "1" || repeat == "0");
        EXPECT_FALSE(hint.field(0).empty());
        TRegNodeList list;
        ASSERT_EQ(RegCompile(pattern, false, list), 0);
        std::string text(hint.field(4));
        const bool changed = RegReplacePasses(list, text, replacement, repeat == "1", 256, scratch);
        EXPECT_TRUE(changed) << "the sample stays " << hex(text);
        // The explanation breaks lines with #13#10 and holds no other character code.
        for (int code : explanationCodes(hint.field(5)))
            EXPECT_TRUE(code == 13 || code == 10) << "code " << code;
    }
    EXPECT_GE(entries, 20);
}

// --- Default.def -----------------------------------------------------------------------------

TEST(ShippedDefaultDefinition, ReadsAndRunsOnTheSampleWithTheShippedTables) {
    const DefinitionRead read = ReadDefinitionFile(dataFile("Default.def"));
    ASSERT_EQ(read.error, 0) << read.argument;
    ASSERT_FALSE(read.steps.empty());
    crlfLines(dataFile("Default.def"));

    TCsvList sample;
    ASSERT_EQ(ReadTableFile(dataFile("sample.csv"), kSeparatorComma | kHeaderFlag, sample),
              ReadStatus::Ok);
    testing::RunRecorder recorder;
    Runner runner;
    runner.setTableFolder(kDataDir);
    EXPECT_EQ(runner.run(read.steps, sample, recorder), 0);
    EXPECT_TRUE(recorder.failures.empty()) << recorder.failures.front();

    // What the definition promises, on records of the sample (0-based index, 0-based field).
    struct Case {
        std::size_t record;
        std::size_t field;
        std::u16string_view expected;
    };
    const Case cases[] = {
        {1, 1, u"真田ゆかり"}, // 真田　ゆかり
        {1, 3, u"920-1588"},   // ９２０－１５８８
        {1, 4, u"石川県金沢市広坂3-18-9 メゾン桜709"},
        {2, 5, u"08020550392"}, // +81-80-2055-0392
        {3, 6, u"saori.kinoshita78@mail.example.org"},
        {3, 7, u"株式会社浜松楽器"},  // （株）濱松楽器
        {16, 3, u"125-9692"},         // 〒125-9692
        {36, 1, u"高橋一郎"},         // 髙橋　一郎, with 髙 as an NEC-selected extension
        {36, 7, u"株式会社山田商事"}, // ㈱山田商事
        {37, 4, u"東京都千代田区丸の内一丁目9-1 丸の内センタービル12階"},
        {37, 6, u"ichiro.takahashi@example.co.jp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "record " << c.record << " field " << c.field);
        ASSERT_LT(c.record, sample.count());
        const Record& record = sample.records()[c.record];
        ASSERT_LT(c.field, record.fieldCount());
        EXPECT_EQ(hex(record.field(c.field)), hex(EncodeCp932(c.expected)));
    }
}

} // namespace
} // namespace quillon
