// The address step over tables: its five choices with the postal-code and level fields, the
// layout the split choices leave, undo, its definition line, a missing table, and the streamed
// conversion against the whole-table path.
#include "address_fixture.h"
#include "core/csv_io.h"
#include "core/messages.h"
#include "processing/address_step.h"
#include "processing/def_file.h"
#include "processing/field_list.h"
#include "processing/history.h"
#include "processing/pipeline.h"
#include "processing/runner.h"
#include "support/table_builder.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

namespace quillon {
namespace {

using testing::Rows;
using testing::Sjis;

// Rows spelled in UTF-8, as code page 932 rows.
Rows sjisRows(const Rows& rows) {
    Rows out;
    for (const auto& row : rows) {
        // The row is added empty and filled in place, so short rows such as {"g"} keep their
        // length and the tests can see whether a step lengthens them.
        out.emplace_back();
        for (const std::string& field : row)
            out.back().push_back(Sjis(field));
    }
    return out;
}

// The arguments fill a definition as a line of a .def file would: `fields` lists the address
// fields, `code` names the postal-code field and `level` the field for the match level. An empty
// `code` or `level` runs the step without that field. The choice is narrowed to eight bits.
TProcDef addressStep(int choice, std::string fields, std::string code = {},
                     std::string level = {}) {
    TProcDef def;
    def.ProcKind = kProcAddress;
    def.CnvKind = static_cast<std::uint8_t>(choice);
    def.Fields = std::move(fields);
    def.Param1 = std::move(code);
    def.Param2 = std::move(level);
    return def;
}

// Gives each test its own folder with a small postal table, so a test may delete or replace the
// table without touching the others. The error text is kept in `argument`, a member, because `env`
// holds only a pointer to it.
class AddressStep : public ::testing::Test {
protected:
    testing::TempDir dir;
    StepEnv env;
    std::string argument;

    void SetUp() override {
        dir.write("Postal.txt", testing::SmallPostalTable());
        env.tableFolder = dir.path().string();
        env.errorArgument = &argument;
    }

    // The field list is resolved against the columns the table has at this moment, and a bad list
    // returns before the step runs. Errors about the code and level parameters therefore come from
    // DispatchStep, not from here.
    int run(TCsvList& table, const TProcDef& def) {
        FieldMarks marks;
        if (const int code = ParseFieldList(def.Fields, table.columnCount(), marks); code != kOk)
            return code;
        return DispatchStep(table, def, marks, env);
    }
};

// Fields: name, address, postal code, level.
const Rows kInput = {
    {"a", "千代田区丸の内１丁目９番２号", "", ""},
    {"b", "札幌市北区北十条西2-1-1 ビル3F", "", ""},
    {"c", "丸の内1-9-2", "100-0005", ""},
    {"d", "千代田区丸の内1-9-2", "100-0013", ""},
    {"e", "府中市府中町1-1", "", ""},
    {"f", "A", "", ""},
    {"g"},
};

// Record a has no code and gains 100-0005 from its address; c names no city and takes it from its
// code. In d the code contradicts the address, so the code stays and the level carries a note.
// Records e and f are not resolved: the address stays whole and the level is 0. Record g has no
// address field and must not grow, even when the split choices widen the table.
TEST_F(AddressStep, ChoicesWithCodeAndLevelFields) {
    const struct {
        int choice;
        Rows expected;
    } kCases[] = {
        {kAddressCanonical,
         {{"a", "東京都千代田区丸の内一丁目9-2", "100-0005", "4"},
          {"b", "北海道札幌市北区北十条西二丁目1-1 ビル3F", "", "4"},
          {"c", "東京都千代田区丸の内一丁目9-2", "100-0005", "4"},
          {"d", "東京都千代田区丸の内一丁目9-2", "100-0013", "4 郵便番号不一致"},
          {"e", "府中市府中町1-1", "", "0"},
          {"f", "A", "", "0"},
          {"g"}}},
        {kAddressCheck,
         {{"a", "千代田区丸の内１丁目９番２号", "100-0005", "4"},
          {"b", "札幌市北区北十条西2-1-1 ビル3F", "", "4"},
          {"c", "丸の内1-9-2", "100-0005", "4"},
          {"d", "千代田区丸の内1-9-2", "100-0013", "4 郵便番号不一致"},
          {"e", "府中市府中町1-1", "", "0"},
          {"f", "A", "", "0"},
          {"g"}}},
        {kAddressCompact,
         {{"a", "東京都千代田区丸の内1-9-2", "100-0005", "4"},
          {"b", "北海道札幌市北区北十条西2-1-1 ビル3F", "", "4"},
          {"c", "東京都千代田区丸の内1-9-2", "100-0005", "4"},
          {"d", "東京都千代田区丸の内1-9-2", "100-0013", "4 郵便番号不一致"},
          {"e", "府中市府中町1-1", "", "0"},
          {"f", "A", "", "0"},
          {"g"}}},
        {kAddressSplit,
         {{"a", "東京都", "千代田区", "丸の内一丁目", "9-2", "100-0005", "4"},
          {"b", "北海道", "札幌市北区", "北十条西二丁目", "1-1 ビル3F", "", "4"},
          {"c", "東京都", "千代田区", "丸の内一丁目", "9-2", "100-0005", "4"},
          {"d", "東京都", "千代田区", "丸の内一丁目", "9-2", "100-0013", "4 郵便番号不一致"},
          {"e", "府中市府中町1-1", "", "", "", "", "0"},
          {"f", "A", "", "", "", "", "0"},
          {"g"}}},
        {kAddressCompactSplit,
         {{"a", "東京都", "千代田区", "丸の内", "1-9-2", "100-0005", "4"},
          {"b", "北海道", "札幌市北区", "北十条西", "2-1-1 ビル3F", "", "4"},
          {"c", "東京都", "千代田区", "丸の内", "1-9-2", "100-0005", "4"},
          {"d", "東京都", "千代田区", "丸の内", "1-9-2", "100-0013", "4 郵便番号不一致"},
          {"e", "府中市府中町1-1", "", "", "", "", "0"},
          {"f", "A", "", "", "", "", "0"},
          {"g"}}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.choice);
        // The step changes the table in place, so each choice starts from a new copy of the input.
        TCsvList table = testing::MakeTable(sjisRows(kInput));
        ASSERT_EQ(run(table, addressStep(c.choice, "2", "3", "4")), kOk);
        EXPECT_EQ(testing::RowsOf(table), sjisRows(c.expected));
        const bool split = c.choice == kAddressSplit || c.choice == kAddressCompactSplit;
        // A split puts four fields where one was: 4 + 3 = 7 columns. The code and level fields are
        // given by their numbers before the split, 3 and 4, and their results end up in columns 6
        // and 7.
        EXPECT_EQ(table.columnCount(), split ? 7 : 4);
    }
}

// The marked fields are read as one address and the result is spread over the same fields, so no
// column is added. In the second record the empty first field receives the prefecture, and the
// town moves from field 2 to field 3. The third record is not resolved and keeps its own division
// into fields.
TEST_F(AddressStep, SeveralFieldsReadAsOneAddress) {
    TCsvList table = testing::MakeTable(sjisRows({{"東京都", "千代田区", "丸の内1-9-2"},
                                                  {"", "千代田区丸の内", "1-9-2"},
                                                  {"大阪", "どこか", ""}}));
    ASSERT_EQ(run(table, addressStep(kAddressCanonical, "1,2,3")), kOk);
    EXPECT_EQ(testing::RowsOf(table), sjisRows({{"東京都", "千代田区", "丸の内一丁目9-2"},
                                                {"東京都", "千代田区", "丸の内一丁目9-2"},
                                                {"大阪", "どこか", ""}}));
}

TEST_F(AddressStep, SplitLayoutIsUndoneWithItsRecords) {
    TCsvList table = testing::MakeTable(sjisRows({{"1", "千代田区丸の内1-9-2", "x"}}));
    table.setFirstLine(Sjis("番号,住所,備考"), true);
    const Rows before = testing::RowsOf(table);
    StepEffect effect;
    // With an effect set, the step records what undo and redo need. The table is passed to both
    // again, so it must be the one the step ran on.
    env.effect = &effect;
    ASSERT_EQ(run(table, addressStep(kAddressSplit, "2")), kOk);
    EXPECT_EQ(table.columnCount(), 6);
    EXPECT_EQ(testing::RowsOf(table),
              sjisRows({{"1", "東京都", "千代田区", "丸の内一丁目", "9-2", "x"}}));
    // The first part stays in the address column under its old name, and the three inserted
    // columns bring fixed names. The remark column moves from 3 to 6 and keeps its name.
    EXPECT_EQ(table.columnNames(),
              sjisRows({{"番号", "住所", "市区町村", "町域", "番地以降", "備考"}})[0]);
    effect.undo(table);
    EXPECT_EQ(table.columnCount(), 3);
    EXPECT_EQ(testing::RowsOf(table), before);
    EXPECT_EQ(table.columnNames(), sjisRows({{"番号", "住所", "備考"}})[0]);
    effect.redo(table);
    EXPECT_EQ(table.columnCount(), 6);
    // Columns named by their numbers are numbered again after the inserted ones.
    TCsvList plain = testing::MakeTable(sjisRows({{"千代田区丸の内1-9-2", "x"}}));
    ASSERT_EQ(run(plain, addressStep(kAddressSplit, "1")), kOk);
    // The second column was named "2" by its position; three columns inserted before it make it
    // the fifth, so its name becomes "5".
    EXPECT_EQ(plain.columnNames(), sjisRows({{"1", "市区町村", "町域", "番地以降", "5"}})[0]);
}

TEST_F(AddressStep, FailsWithoutItsTableAndTouchesNothing) {
    TCsvList table = testing::MakeTable(sjisRows(kInput));
    const Rows before = testing::RowsOf(table);
    // SetUp has already written the table, so it has to be removed here, before the step first
    // looks for it.
    std::filesystem::remove(dir.file("Postal.txt"));
    EXPECT_EQ(run(table, addressStep(kAddressCanonical, "2", "3", "4")), kErrAddressTable);
    EXPECT_EQ(argument, dir.file("Postal.txt"));
    EXPECT_EQ(FormatMessage(kErrAddressTable, argument),
              "住所ﾃｰﾌﾞﾙを読めません, " + dir.file("Postal.txt"));
    EXPECT_EQ(testing::RowsOf(table), before);
    // A folder in its place is no table either.
    std::filesystem::create_directory(dir.file("Postal.txt"));
    EXPECT_EQ(run(table, addressStep(kAddressCanonical, "2")), kErrAddressTable);
}

TEST_F(AddressStep, ParametersThatNameNoField) {
    TCsvList table = testing::MakeTable(sjisRows(kInput));
    EXPECT_EQ(run(table, addressStep(kAddressCanonical, "2", "x")), kErrFieldListInvalid);
    // Zero is an error because fields count from 1, while the run below accepts numbers past the
    // last column.
    EXPECT_EQ(run(table, addressStep(kAddressCanonical, "2", "", "0")), kErrFieldOutOfRange);
    // A field beyond a record's own is left alone.
    EXPECT_EQ(run(table, addressStep(kAddressCanonical, "2", "9", "12")), kOk);
}

// In order, the line holds the step kind (7), the choice (1, the first split), a value that
// addressStep leaves at its default, the address field, the code field, the level field and the
// comment. Writing the parsed definition must give back the same bytes.
TEST(AddressDefinition, LineReadsAndWritesBack) {
    const std::string line = Sjis("7,1,0,2,3,4,住所正規化");
    TProcDef def;
    ASSERT_TRUE(ParseDefinitionLine(line, def));
    TProcDef expected = addressStep(kAddressSplit, "2", "3", "4");
    expected.Comment = Sjis("住所正規化");
    EXPECT_EQ(def, expected);
    EXPECT_EQ(DefinitionLine(def), line);
}

// Input from a buffer, read again from its start for every start; output into a string.
class MemoryEnds final : public StreamEnds {
public:
    // Only a reference is kept, so the input string must outlive this object; a temporary would
    // leave it dangling.
    explicit MemoryEnds(const std::string& input) : m_input(input) {}
    // Each call builds a new descriptor holding the whole input, which the caller gives back
    // through closeInput. Writing leaves the offset at the end, so it is set back to 0; otherwise
    // the first read would report end of file.
    int openInput() override {
        const int fd = ::memfd_create("input", 0);
        if (::write(fd, m_input.data(), m_input.size()) != static_cast<ssize_t>(m_input.size()))
            ADD_FAILURE() << "memfd write";
        ::lseek(fd, 0, SEEK_SET);
        return fd;
    }
    void closeInput(int fd) override { ::close(fd); }
    bool write(std::string_view bytes) override {
        output.append(bytes);
        return true;
    }
    // Drops what an abandoned start has written, so that output from the new start is not appended
    // to it.
    bool restart() override {
        output.clear();
        return true;
    }
    std::string output;

private:
    const std::string& m_input;
};

// Addresses of many forms, with and without their codes, as lines of a file.
std::string addressFile(std::size_t records, bool header) {
    static const char* const kAddresses[] = {"東京都千代田区丸の内１丁目９番２号",
                                             "千代田区霞ヶ関3-2-5 霞が関ビル1階",
                                             "札幌市北区北10条西2丁目",
                                             "京都市中京区烏丸通御池下る虎屋町566",
                                             "大阪市淀川区十三東2-3-3",
                                             "府中市府中町1-1",
                                             "神奈川県横浜市中区山下町279",
                                             "どこでもない",
                                             "",
                                             "岩手県盛岡市大字上太田字細工123"};
    static const char* const kCodes[] = {"", "100-0005", "1000013", "", "999-9999"};
    std::string out = header ? Sjis("名前,住所,郵便番号,水準\r\n") : std::string();
    // Five codes against ten addresses means an address meets the same code each time, and the
    // missing level field follows a cycle of seven, so the combinations repeat after 70 records.
    for (std::size_t i = 0; i < records; ++i) {
        out += "n" + std::to_string(i) + ",";
        out += Sjis(kAddresses[i % std::size(kAddresses)]);
        out += ",";
        out += kCodes[i % std::size(kCodes)];
        out += i % 7 == 3 ? "\r\n" : ",\r\n"; // some records end before the level field
    }
    return out;
}

TEST(AddressPipeline, StreamedAsTheWholeTableWith1And8Threads) {
    QUILLON_NEED_POSTAL_TABLE(path);
    StepEnv env;
    env.tableFolder = std::filesystem::path(path).parent_path().string();
    const char* const kDefinitions[] = {
        "7,0,0,2,3,4,\r\n",
        "7,3,0,2,3,,\r\n1,5,0,All,,,\r\n",
        // The split's new columns are there for the steps after it, in the header line too.
        "7,1,0,2,6,7,\r\n1,5,0,4,,,\r\n",
        "7,4,0,2,,,\r\n5,0,0,-3,,,\r\n1,5,0,5,,,\r\n",
        "7,2,0,2,3,4,\r\n",
    };
    for (const bool header : {false, true}) {
        const std::string input = addressFile(3000, header);
        const int openOption = kSeparatorComma | (header ? kHeaderFlag : 0);
        for (const char* lines : kDefinitions) {
            const DefinitionRead read = ParseDefinition(lines, "test.def");
            ASSERT_EQ(read.error, kOk) << lines;
            TCsvList table;
            ASSERT_TRUE(ReadBuffer(input, openOption, table));
            int expectedCode = kOk;
            for (const TProcDef& def : read.steps) {
                // The marks are made anew for every step because a split changes the layout: after
                // "7,1" the four columns are seven, and marks made beforehand would describe the
                // old table.
                FieldMarks marks;
                int code = ParseFieldList(def.Fields, table.columnCount(), marks);
                if (code == kOk)
                    code = DispatchStep(table, def, marks, env);
                if (code != kOk) {
                    expectedCode = code;
                    break;
                }
            }
            // A definition that failed here would leave nothing useful to compare, so the
            // whole-table path must succeed first.
            ASSERT_EQ(expectedCode, kOk) << lines;
            const std::string expected = SaveToBuffer(table, openOption);
            for (const int jobs : {1, 8}) {
                SCOPED_TRACE(std::string(lines) + " jobs " + std::to_string(jobs) +
                             (header ? " header" : ""));
                PipelineOptions options;
                options.openOption = openOption;
                options.jobs = jobs;
                // The 3000 records come to roughly 110,000 bytes, so chunks of this size give the
                // run many borders at which records must join up correctly.
                options.chunkBytes = 4096;
                options.env = env;
                MemoryEnds ends(input);
                const PipelineResult result = RunPipeline(read.steps, ends, options);
                EXPECT_EQ(result.code, kOk);
                ASSERT_EQ(ends.output.size(), expected.size());
                // Comparing inside EXPECT_TRUE keeps a mismatch from printing both long outputs.
                EXPECT_TRUE(ends.output == expected);
            }
        }
    }
}

} // namespace
} // namespace quillon
