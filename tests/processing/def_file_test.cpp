/*
 * Checks that steps turn into definition lines and back without loss. Each step becomes one line
 * of seven comma-separated values, ended by CR LF. The line and byte tests compare exact output,
 * the parsing tests feed bytes straight from memory, and the file tests go through a temporary
 * folder of their own, so no test depends on another. Reading reports its outcome in one result:
 * the steps before the first bad line, an error code, an argument for the message and the number
 * of the bad line.
 */
#include "core/csv_io.h"
#include "core/messages.h"
#include "processing/def_file.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace quillon {
namespace {

using quillon::testing::TempDir;

// The parameters follow the order of the values on a line, so an expected step reads like its
// text. The strings default to empty, which is also what a line that stops after its third value
// must yield.
TProcDef makeStep(std::uint8_t kind, std::uint8_t choice, std::uint16_t flags, std::string fields,
                  std::string param1 = {}, std::string param2 = {}, std::string comment = {}) {
    TProcDef step;
    step.ProcKind = kind;
    step.CnvKind = choice;
    step.Flags = flags;
    step.Fields = std::move(fields);
    step.Param1 = std::move(param1);
    step.Param2 = std::move(param2);
    step.Comment = std::move(comment);
    return step;
}

// "英数字を半角に統一" in code page 932.
const std::string kCaption0 = "\x89\x70\x90\x94\x8E\x9A\x82\xF0\x94\xBC\x8A\x70\x82\xC9\x93\x9D"
                              "\x88\xEA";

TEST(DefinitionLine, NewStepsAsTheEditorWritesThem) {
    EXPECT_EQ(DefinitionLine(makeStep(1, 0, 0, "All", "", "", kCaption0)),
              "1,0,0,All,,," + kCaption0);
    EXPECT_EQ(DefinitionLine(makeStep(2, 0, 0, "All")), "2,0,0,All,,,");
    EXPECT_EQ(DefinitionLine(makeStep(3, 0, 0, "All", "SpKanji.txt")), "3,0,0,All,SpKanji.txt,,");
    // Empty values keep their commas: even a step with no text at all is written with six of them.
    EXPECT_EQ(DefinitionLine(makeStep(5, 0, 0, "")), "5,0,0,,,,");
    EXPECT_EQ(DefinitionLine(makeStep(5, 0, 16, "0")), "5,0,16,0,,,");
    // Flags are written as an unsigned decimal number, so all sixteen bits set gives 65535 and not
    // -1.
    EXPECT_EQ(DefinitionLine(makeStep(6, 0, 0xFFFF, "1")), "6,0,65535,1,,,");
}

TEST(DefinitionLine, QuotesValuesWithBlanksCommasAndQuotes) {
    // A blank, comma, quote or tab puts the value in quotes, and each quote inside is doubled: say
    // "hi" becomes "say ""hi""".
    EXPECT_EQ(DefinitionLine(makeStep(4, 0, 3, "1 2", "a,b", "say \"hi\"", "x\ty")),
              "4,0,3,\"1 2\",\"a,b\",\"say \"\"hi\"\"\",\"x\ty\"");
}

TEST(DefinitionFile, WriteThenReadGivesTheSameSteps) {
    const ProcDefinition steps = {
        makeStep(1, 0, 0, "All", "", "", kCaption0),
        makeStep(1, 9, 0, "1,-3"),
        makeStep(3, 0, 0, "All", "SpKanji.txt"),
        makeStep(4, 0, 3, "2 4", "^ +| +$", "", "blanks, \"trimmed\""),
        makeStep(4, 0, 0, "All", "\x81\x40", "\x81\x40,\"", ""),
        makeStep(5, 0, 16, "2,5,-7"),
        makeStep(6, 0, 12, "1", "a\x01z", "kept though unused", ""),
        makeStep(6, 200, 0x8001, "x"), // unknown choice and bits come back as they were
    };
    TempDir dir;
    const std::string path = dir.file("round.def");
    ASSERT_TRUE(SaveDefinitionFile(path, steps));
    // Comparing the bytes as well as the steps read back catches a writing error that a matching
    // reading error would hide.
    EXPECT_EQ(dir.read("round.def"), DefinitionBytes(steps));
    const DefinitionRead read = ReadDefinitionFile(path);
    EXPECT_EQ(read.error, kOk);
    EXPECT_EQ(read.argument, "");
    EXPECT_EQ(read.steps, steps);
}

TEST(DefinitionFile, EveryLineEndsWithCrLf) {
    EXPECT_EQ(DefinitionBytes({makeStep(2, 0, 0, "All"), makeStep(5, 0, 0, "")}),
              "2,0,0,All,,,\r\n5,0,0,,,,\r\n");
    EXPECT_EQ(DefinitionBytes({}), "");
}

struct ParseCase {
    const char* name;
    // A std::string and not a char pointer, because one case holds a zero byte and passes its
    // length, 13, explicitly.
    std::string bytes;
    std::size_t steps; // steps read before the end or the bad line
    int error;
};

// Line ends depend on the whole input. If it holds a CR, lines end at CR with an optional LF, and
// a lone LF counts as a blank, so "2,0,0,All\n5,0,0\r\n" is one step. Without any CR, LF ends the
// lines. Byte 0x1A ends the input wherever these cases place it. A kind is cut to eight bits
// before it is checked, so 257 passes as 1, yet 4294967297 is refused because it does not fit 32
// bits.
const ParseCase kParseCases[] = {
    {"empty_file", "", 0, kOk},
    {"eof_byte_first",
     "\x1A"
     "2,0,0,All\r\n",
     0, kOk},
    {"eof_byte_ends_input",
     "2,0,0,All\r\n\x1A"
     "junk\r\n",
     1, kOk},
    {"last_line_crlf_adds_no_step", "2,0,0,All\r\n5,0,0\r\n", 2, kOk},
    {"last_line_without_end", "2,0,0,All\r\n5,0,0", 2, kOk},
    {"cr_only_ends", "2,0,0\r5,0,0\r", 2, kOk},
    {"lone_lf_is_data", "2,0,0,All\n5,0,0\r\n", 1,
     kOk}, // one line: the LF is a blank of the comma rules
    {"empty_line_inside", "2,0,0\r\n\r\n5,0,0\r\n", 1, kErrDefinitionFormat},
    {"blank_line_inside", "2,0,0\r\n   \r\n5,0,0\r\n", 1, kErrDefinitionFormat},
    {"only_an_empty_line", "\r\n", 0, kErrDefinitionFormat},
    {"three_values", "4,0,3\r\n", 1, kOk},
    {"two_values", "4,0\r\n", 0, kErrDefinitionFormat},
    {"kind_zero", "0,0,0,All,,,\r\n", 0, kErrDefinitionFormat},
    {"kind_unknown", "10,0,0,All,,,\r\n", 0, kErrDefinitionFormat},
    {"kind_six", "6,0,0,All,,,\r\n", 1, kOk},
    {"kind_eight_phone", "8,3,0,\"5,6\",US,9,\r\n", 1, kOk},
    {"kind_ten", "10,0,0,All,,,\r\n", 0, kErrDefinitionFormat},
    {"kind_nine", "9,0,0,All,Values.txt,,\r\n", 1, kOk},
    {"kind_not_a_number", "a,0,0\r\n", 0, kErrDefinitionFormat},
    {"choice_not_a_number", "1,zero,0\r\n", 0, kErrDefinitionFormat},
    {"flags_empty_quoted", "4,0,\"\"\r\n", 0, kErrDefinitionFormat},
    {"bad_third_line_keeps_two", "2,0,0\r\n5,0,0\r\n10,0,0\r\n1,0,0\r\n", 2, kErrDefinitionFormat},
    {"kind_257_keeps_low_bits", "257,0,0\r\n", 1, kOk},
    {"kind_hex", "$4,0x0,x10\r\n", 1, kOk},
    {"kind_beyond_32_bits", "4294967297,0,0\r\n", 0, kErrDefinitionFormat},
    {"values_beyond_seven_ignored", "4,0,0,1,a,b,c,d,e\r\n", 1, kOk},
    {"zero_byte_is_data", std::string("4,0,0,1,a\0b\r\n", 13), 1, kOk},
    // Without any CR, the lines of this platform's editors end at LF.
    {"lf_only_lines", "2,0,0,All,,,\n5,0,0,,,,\n4,0,0\n", 3, kOk},
    {"lf_only_last_line_without_end", "2,0,0\n5,0,0", 2, kOk},
    {"lf_only_bad_second_line", "2,0,0\n5,0\n6,0,0\n", 1, kErrDefinitionFormat},
    {"lf_only_eof_byte", "2,0,0\n\x1A\n9\n", 1, kOk},
};

class ParseDefinitionTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseDefinitionTest, StepsAndError) {
    const ParseCase& c = GetParam();
    const DefinitionRead read = ParseDefinition(c.bytes, "my file.def");
    EXPECT_EQ(read.steps.size(), c.steps);
    EXPECT_EQ(read.error, c.error);
    // The name passed in is only a label for the message: it comes back unchanged on an error, and
    // the argument stays empty on success.
    EXPECT_EQ(read.argument, c.error == kOk ? "" : "my file.def");
}

// The case names become test names, so each must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Lines, ParseDefinitionTest, ::testing::ValuesIn(kParseCases),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(ParseDefinition, MalformedLineIsNumberedFromOne) {
    EXPECT_EQ(ParseDefinition("2,0,0\r\n5,0,0\r\n10,0,0\r\n", "d").line, 3);
    EXPECT_EQ(ParseDefinition("x\n2,0,0\n", "d").line, 1);
    EXPECT_EQ(ParseDefinition("2,0,0\r\n", "d").line, 0);
}

TEST(ParseDefinition, ValuesLandInTheirFields) {
    DefinitionRead read = ParseDefinition("4,0,3\r\n"
                                          "257,-1,65537,\"a b\",p,q,c\r\n"
                                          "1,2,3,ab cd,e\r\n"
                                          "4,0,0,1,a,b,c,d\r\n",
                                          "x.def");
    // An assertion, since the checks below index the steps and would run past the end if one were
    // absent.
    ASSERT_EQ(read.steps.size(), 4u);
    EXPECT_EQ(read.steps[0], makeStep(4, 0, 3, ""));
    // Numbers keep their low bits: 257 - 256 = 1 for the kind, -1 becomes 255 in eight bits, and
    // 65537 - 65536 = 1 in the sixteen bits of the flags.
    EXPECT_EQ(read.steps[1], makeStep(1, 255, 1, "a b", "p", "q", "c"));
    // An unquoted blank, as a hand-edited file may hold, splits a value and moves the rest on.
    EXPECT_EQ(read.steps[2], makeStep(1, 2, 3, "ab", "cd", "e"));
    // The eighth value, d, is dropped without an error.
    EXPECT_EQ(read.steps[3], makeStep(4, 0, 0, "1", "a", "b", "c"));
}

TEST(ReadDefinitionFile, MissingFileIsMinusSixWithItsNameAndReason) {
    TempDir dir;
    const std::string path = dir.file("absent.def");
    const DefinitionRead read = ReadDefinitionFile(path);
    EXPECT_EQ(read.error, kErrFileOpen);
    // The argument carries the reason in parentheses after the path, whereas a malformed line
    // gives the path alone.
    EXPECT_EQ(read.argument, path + " (ファイルが見つかりません)");
    EXPECT_TRUE(read.steps.empty());
}

// A folder, a device that never ends and a pipe that never starts are refused at once.
TEST(ReadDefinitionFile, WhatIsNotARegularFileIsMinusSix) {
    TempDir dir;
    const std::string fifo = dir.file("pipe.def");
    // Nobody writes to this pipe, so a plain blocking open for reading would hang the test instead
    // of failing it.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string path;
        std::string reason;
    } cases[] = {
        {dir.path().string(), "指定された名前はフォルダーです"},
        {"/dev/zero", "通常のファイルではありません"},
        {fifo, "通常のファイルではありません"},
    };
    for (const auto& c : cases) {
        const DefinitionRead read = ReadDefinitionFile(c.path);
        EXPECT_EQ(read.error, kErrFileOpen) << c.path;
        EXPECT_EQ(read.argument, c.path + " (" + c.reason + ")");
        EXPECT_TRUE(read.steps.empty());
    }
}

TEST(ReadDefinitionFile, MalformedLineIsMinusFourteenWithItsName) {
    TempDir dir;
    // The third line is bad because of its kind 0. The valid fourth line must not be read, which
    // leaves two steps.
    const std::string path =
        dir.write("bad.def", "2,0,0,All,,,\r\n5,0,0,,,,\r\n0,0,0\r\n6,0,0\r\n");
    const DefinitionRead read = ReadDefinitionFile(path);
    EXPECT_EQ(read.error, kErrDefinitionFormat);
    EXPECT_EQ(read.argument, path);
    EXPECT_EQ(read.line, 3);
    ASSERT_EQ(read.steps.size(), 2u);
    EXPECT_EQ(read.steps[1].ProcKind, kProcSort);
}

TEST(SaveDefinitionFile, UncreatableFileThrowsAndLeavesNothing) {
    TempDir dir;
    // The folders in this path do not exist, and saving is expected to fail rather than create
    // them.
    const std::string path = dir.file("no/such/folder/x.def");
    EXPECT_THROW(SaveDefinitionFile(path, {makeStep(2, 0, 0, "All")}), IoError);
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(SaveDefinitionFile, ReplacesAnOlderFile) {
    TempDir dir;
    const std::string path = dir.write("x.def", "old content that is longer than the new one\r\n");
    ASSERT_TRUE(SaveDefinitionFile(path, {makeStep(5, 0, 0, "")}));
    EXPECT_EQ(dir.read("x.def"), "5,0,0,,,,\r\n");
}

} // namespace
} // namespace quillon
