// The hint file below the window: its lines, their items and the decoding of the explanation.
#include "document/hint_file.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

namespace quillon {
namespace {

// 表 in code page 932: its trail byte is 0x5C, the backslash's value.
constexpr char kHyo[] = "\x95\x5C";

TEST(DecodeHintText, CodesEscapesAndWholeCharacters) {
    struct Case {
        std::string input;
        std::string expected;
    };
    const Case cases[] = {
        {"\\#1", "#1"},
        {"#65#66", "AB"},
        {"#1a", "\x01"
                "a"},
        {"#x", "x"},
        {"ab#", "ab"},
        {"#0x", "x"},
        {"a#13#10b", "a\r\nb"},
        {"#0655", "A5"}, // three digits at most
        {"#255", "\xFF"},
        {"x#300y", "xy"}, // above 255 names no byte
        {"\\\\", "\\"},
        {"ab\\", "ab"},
        {std::string("\\") + kHyo + "#65", std::string(kHyo) + "A"},
        {std::string(kHyo) + "#", kHyo}, // the trail byte escapes nothing
        {"a\x82", "a\x82"},              // a lead byte at the end stays
    };
    for (const Case& c : cases)
        EXPECT_EQ(DecodeHintText(c.input), c.expected) << c.input;
}

TEST(ReadHintFile, KeepsTheLinesWithAnItemUpToTheEofByte) {
    testing::TempDir dir;
    // Blank and empty lines add nothing; a lone LF is a blank inside a line; 0x1A ends the file;
    // a lone CR ends a line.
    const HintLines read = ReadHintFile(dir.write("Hint.txt", "a b,c\r\n\r\n \t \r\nt1,p1\nr1\r"
                                                              "last,x,y,,,e1,e2\r\x1A"
                                                              "after,z\r\n"));
    EXPECT_TRUE(read.outcome.ok());
    EXPECT_EQ(read.lines, (std::vector<std::string>{"a b,c", "t1,p1\nr1", "last,x,y,,,e1,e2"}));
}

TEST(ReadHintFile, AFileThatCannotBeReadIsMinusThirteenWithTheReason) {
    testing::TempDir dir;
    std::filesystem::create_directory(dir.path() / "folder");
    const struct {
        std::string path;
        int errorNumber;
    } cases[] = {{dir.file("none.txt"), ENOENT}, {dir.file("folder"), EISDIR}};
    for (const auto& c : cases) {
        const HintLines read = ReadHintFile(c.path);
        EXPECT_TRUE(read.lines.empty()) << c.path;
        EXPECT_EQ(read.outcome.status, -13) << c.path;
        EXPECT_EQ(read.outcome.errorNumber, c.errorNumber) << c.path;
        EXPECT_EQ(read.outcome.path, c.path);
    }
}

TEST(HintEntryOf, SixItemsByTheCommaRulesTheRestIgnored) {
    const HintEntry full = HintEntryOf("title,pat,rep,1,sample,a#13#10b,extra");
    EXPECT_EQ(full.title, "title");
    EXPECT_EQ(full.pattern, "pat");
    EXPECT_EQ(full.replacement, "rep");
    EXPECT_TRUE(full.repeat);
    EXPECT_EQ(full.sample, "sample");
    EXPECT_EQ(full.explanation, "a\r\nb");
    // Only exactly "1" repeats; missing items are empty.
    for (const char* line : {"t,p,r,01", "t,p,r,0", "t,p,r,", "t"}) {
        const HintEntry entry = HintEntryOf(line);
        EXPECT_FALSE(entry.repeat) << line;
        EXPECT_EQ(entry.title, "t") << line;
        EXPECT_EQ(entry.sample, "") << line;
    }
    EXPECT_EQ(HintEntryOf("\"a b\",\"x\"\"y\"").pattern, "x\"y");
}

} // namespace
} // namespace quillon
