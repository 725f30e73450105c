// Characters that code page 932 lacks, read from UTF-8 as codes of the user-defined area, through
// the steps that walk double-byte characters by the shipped tables: every code stays whole.
#include "core/csv_io.h"
#include "core/messages.h"
#include "processing/batch.h"
#include "processing/field_list.h"
#include "processing/runner.h"
#include "support/table_builder.h"
#include "support/temp_dir.h"
#include "text/text_file.h"

#include <gtest/gtest.h>

#include <string>

namespace quillon {
namespace {

// Enough distinct characters from U+20000 on that their codes take every trail byte of the
// first lead bytes, the step lead bytes among them.
constexpr int kLacking = 600;
const std::string kName = "\xE6\xB0\x8F\xE5\x90\x8D";    // 氏名
const std::string kYukichi = "\xE8\xAB\xAD\xE5\x90\x89"; // 諭吉

TEST(MappedChars, TheTableAndListStepsKeepEveryMappedCodeWhole) {
    std::string utf8;
    for (int i = 0; i < kLacking; ++i)
        utf8 += kName + "," + Utf8Of(static_cast<char32_t>(0x20000 + i)) + kYukichi + "\r\n";
    TCsvList read;
    const TextRead how =
        ReadTextBytes(utf8, kSeparatorComma, {TextEncoding::Utf8, Newline::CrLf}, read);
    ASSERT_FALSE(how.problem) << how.problem.argument;
    ASSERT_EQ(how.format.foreign.size(), std::size_t{kLacking});

    struct Case {
        std::uint8_t kind;
        std::uint8_t choice;
        const char* list;
    };
    const Case cases[] = {{1, 1, ""}, {1, 6, ""}, {2, 0, ""}, {3, 0, "SpKanji.txt"}};
    StepEnv env;
    env.tableFolder = QUILLON_SOURCE_DIR "/data";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.kind) + "/" + std::to_string(c.choice));
        TProcDef def;
        def.ProcKind = c.kind;
        def.CnvKind = c.choice;
        def.Param1 = c.list;
        FieldMarks marks;
        ASSERT_EQ(ParseFieldList("All", 2, marks), kOk);
        // What the step makes of the text beside the mapped character, on its own.
        TCsvList plain = read;
        for (Record& record : plain.records())
            record.setField(1, std::string(record.field(1).substr(2)));
        ASSERT_EQ(DispatchStep(plain, def, marks, env), kOk);
        TCsvList table = read;
        ASSERT_EQ(DispatchStep(table, def, marks, env), kOk);
        for (std::size_t r = 0; r < table.count(); ++r) {
            ASSERT_EQ(table[r].field(1),
                      std::string(read[r].field(1).substr(0, 2)) + std::string(plain[r].field(1)))
                << "line " << r + 1;
        }
        EXPECT_FALSE(CheckEncodable(table, kSeparatorComma, how.format));
    }
}

// In a sort, characters read from UTF-8 that the code page lacks order by their code points,
// after every character of the code page (髙 0xFBFC is its last), whatever order they came in.
TEST(MappedChars, SortByTheirCodePointsAfterTheCodePagesOwn) {
    const std::string a0 = Utf8Of(0x20000), a1 = Utf8Of(0x2000B), a2 = Utf8Of(0x2A6D6);
    const std::string taka = "\xE9\xAB\x99"; // 髙
    const std::string input = a2 + "\n" + a1 + "x\n" + taka + "\n" + a1 + "\n" + a0 + "\n" + "a\n" +
                              a1 + "\n" + a1 + "\xEF\xBD\xB1\n"; // ｱ, one byte 0xB1
    const struct {
        const char* name;
        std::uint16_t flags;
        const char* fields;
        std::string expected;
    } cases[] = {
        {"ascending", 0, "1",
         "a\n" + taka + "\n" + a0 + "\n" + a1 + "\n" + a1 + "\n" + a1 + "x\n" + a1 +
             "\xEF\xBD\xB1\n" + a2 + "\n"},
        {"descending, duplicates removed", kFlagUnique, "-1",
         a2 + "\n" + a1 + "\xEF\xBD\xB1\n" + a1 + "x\n" + a1 + "\n" + a0 + "\n" + taka + "\na\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TProcDef sort;
        sort.ProcKind = kProcSort;
        sort.Flags = c.flags;
        sort.Fields = c.fields;
        // The step over a table, and the batch over a file read whole.
        TCsvList table;
        const TextRead read =
            ReadTextBytes(input, kSeparatorComma, {TextEncoding::Utf8, Newline::Lf}, table);
        ASSERT_FALSE(read.problem);
        FieldMarks marks;
        ASSERT_EQ(ParseFieldList(c.fields, 1, marks), kOk);
        StepEnv env;
        env.foreign = &read.format.foreign;
        ASSERT_EQ(DispatchStep(table, sort, marks, env), kOk);
        EXPECT_EQ(EncodeTextTable(table, kSeparatorComma, read.format), c.expected);

        testing::TempDir dir;
        BatchRequest request;
        request.steps = {sort};
        request.files = {{dir.write("in.csv", input), dir.file("out.csv")}};
        request.fileOptions.input = {TextEncoding::Utf8, Newline::Lf};
        struct : BatchReporter {
            void message(int code, const std::string& argument) override {
                ADD_FAILURE() << code << " " << argument;
            }
        } reporter;
        EXPECT_EQ(RunBatch(request, reporter).filesWritten, 1);
        EXPECT_EQ(dir.read("out.csv"), c.expected);
    }
}

} // namespace
} // namespace quillon
