// The standard reading of commas beside the comma rules: what it splits, records that go on over
// line ends inside quotes, and tables written and read back by it.
#include "core/csv_io.h"
#include "core/line_chunks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillon {
namespace {

using Fields = std::vector<std::string>;
using Rows = std::vector<Fields>;

// The standard reading is asked for by a flag on top of the comma separator. The same calls given
// kSeparatorComma alone follow the comma rules, which is how the tests below compare the two.
constexpr int kStandard = kSeparatorComma | kStandardCsvFlag;

Rows rowsOf(const TCsvList& table) {
    Rows rows;
    for (const Record& r : table.records())
        rows.push_back(r.fields());
    return rows;
}

// A failed read is recorded without stopping the test, so the caller still goes on to compare
// whatever rows the table holds. `newline` is the line end taken to close a record outside quotes.
Rows read(const std::string& bytes, int option, Newline newline = Newline::CrLf) {
    TCsvList table;
    EXPECT_TRUE(ReadBuffer(bytes, option, table, {}, newline));
    return rowsOf(table);
}

struct SplitCase {
    const char* name;
    std::string line;
    // What SplitStandardCsv must give. An empty line is one empty field here and no field at all
    // by the comma rules, and the empty field after a trailing comma is kept here and dropped
    // there.
    Fields standard;
    Fields blankSeparated;
};

// One line read both ways: the blanks and quotes where the two readings part.
const SplitCase kSplitCases[] = {
    {"blank inside a name",
     "\xd3\xd8 \xb5\xb3\xb6\xde\xb2,b",
     {"\xd3\xd8 \xb5\xb3\xb6\xde\xb2", "b"},
     {"\xd3\xd8", "\xb5\xb3\xb6\xde\xb2", "b"}},
    {"blanks around fields", " a , b ", {" a ", " b "}, {"a", "b"}},
    {"quoted comma", "\"a,b\",c", {"a,b", "c"}, {"a,b", "c"}},
    {"doubled quote", "\"a\"\"b\"", {"a\"b"}, {"a\"b"}},
    {"trailing comma", "a,", {"a", ""}, {"a"}},
    {"empty line", "", {""}, {}},
    {"bytes after the closing quote", "\"x\"y,z", {"xy", "z"}, {"x", "y", "z"}},
    {"quote inside an unquoted field", "a\"b,c", {"a\"b", "c"}, {"a\"b", "c"}},
    {"open quote runs to the end", "\"a,b", {"a,b"}, {"a,b"}},
    {"tab is data", "a\tb,c", {"a\tb", "c"}, {"a", "b", "c"}},
};

TEST(StandardCsv, SplitsOnlyAtCommasWhereTheCommaRulesAlsoSplitAtBlanks) {
    for (const SplitCase& c : kSplitCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SplitStandardCsv(c.line), c.standard);
        EXPECT_EQ(SplitCommaRules(c.line), c.blankSeparated);
        // SplitLine has to choose its splitter from the option, so it is held to the same fields
        // as the direct call.
        EXPECT_EQ(SplitLine(c.line, kStandard).fields(), c.standard);
    }
}

TEST(StandardCsv, AQuotedFieldKeepsItsLineEndsAndTheCommaRulesStayAsTheyWere) {
    struct Case {
        const char* name;
        std::string bytes;
        Newline newline;
        Rows rows;
    };
    // In the "lf" case the quote before p stays open over two line ends. The doubled quote after q
    // gives one quote byte and leaves the field open, so the next LF is data too, and the last
    // quote closes the field. At the end of the input an open quote keeps what was gathered.
    const Case cases[] = {
        {"crlf", "a,\"x\r\ny\",b\r\nc,d\r\n", Newline::CrLf, {{"a", "x\r\ny", "b"}, {"c", "d"}}},
        {"lf", "a,\"x\ny\"\n\"p\n\nq\"\"\n\"\n", Newline::Lf, {{"a", "x\ny"}, {"p\n\nq\"\n"}}},
        {"open at the end", "a,\"x\r\ny", Newline::CrLf, {{"a", "x\r\ny"}}},
        {"doubled quote before a line end", "\"a\"\"\r\nb\"\r\n", Newline::CrLf, {{"a\"\r\nb"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(read(c.bytes, kStandard, c.newline), c.rows);
    }
    // The comma rules still end the record at the line end, quote or not.
    EXPECT_EQ(read("a,\"x\r\ny\",b\r\n", kSeparatorComma), (Rows{{"a", "x"}, {"y\"", "b"}}));
}

TEST(StandardCsv, HeaderNamesAreSplitByTheStandardReading) {
    TCsvList table;
    // The second name has a CR LF inside its quotes, so the header takes up two lines and "1,2" is
    // the first record.
    ASSERT_TRUE(ReadBuffer("\xbc\xd2\xb2 \xb6\xc5,\"\x8f\x5a\r\n\x8f\x8a\"\r\n1,2\r\n",
                           kStandard | kHeaderFlag, table));
    EXPECT_EQ(table.columnNames(), (Fields{"\xbc\xd2\xb2 \xb6\xc5", "\x8f\x5a\r\n\x8f\x8a"}));
    EXPECT_EQ(rowsOf(table), (Rows{{"1", "2"}}));
    // Saving must give back the bytes that were read: the name with a blank stays bare, and the
    // one with a line end is quoted again.
    EXPECT_EQ(SaveToBuffer(table, kStandard | kHeaderFlag),
              "\xbc\xd2\xb2 \xb6\xc5,\"\x8f\x5a\r\n\x8f\x8a\"\r\n1,2\r\n");
}

TEST(StandardCsv, WritesQuotesOnlyWhereTheStandardReadingNeedsThem) {
    TCsvList table;
    ASSERT_TRUE(ReadBuffer("x\r\n", kStandard, table));
    // Dropping the record read leaves the appended one alone in the saved bytes.
    table.records().clear();
    table.append(
        Record(std::vector<std::string_view>{"a b", " ", "c,d", "e\"f", "g\rh", "i\nj", ""}));
    // A comma, a quote, a CR or an LF forces quotes, even a lone CR or LF while records end in CR
    // LF. Blanks do not, and the empty last field is just the comma before it. By the comma rules
    // blanks separate fields, so "a b" and " " need quotes there as well.
    EXPECT_EQ(SaveToBuffer(table, kStandard), "a b, ,\"c,d\",\"e\"\"f\",\"g\rh\",\"i\nj\",\r\n");
    EXPECT_EQ(SaveToBuffer(table, kSeparatorComma),
              "\"a b\",\" \",\"c,d\",\"e\"\"f\",\"g\rh\",\"i\nj\",\r\n");
}

// Records written by the standard reading's writer and read back, for each line end; a wide
// record goes through the writer's piece by piece path.
TEST(StandardCsv, RoundTripsEveryField) {
    // The second table tells one empty field from two, which must both survive. The third holds
    // every kind of line end inside fields, so each must come back unchanged whichever line end
    // closes the records.
    const Rows tables[] = {
        {{"\xd3\xd8 \xb5\xb3\xb6\xde\xb2", " lead", "trail "}, {"a,b", "\"", "\"\""}},
        {{""}, {"", ""}, {"x"}},
        {{"line\r\nend", "cr\ronly", "lf\nonly"}, {"\r\n", ",", " , "}},
        {{std::string(70000, 'w') + "\r\n\"", "z"}},
    };
    for (const Newline newline : {Newline::CrLf, Newline::Lf, Newline::Cr}) {
        for (const Rows& rows : tables) {
            TCsvList table;
            for (const Fields& fields : rows)
                table.append(Record(std::vector<std::string_view>(fields.begin(), fields.end())));
            const std::string bytes = SaveToBuffer(table, kStandard, newline);
            // The trace is cut to 80 bytes because the wide record alone is over 70000.
            SCOPED_TRACE(bytes.substr(0, 80));
            EXPECT_EQ(read(bytes, kStandard, newline), rows);
        }
    }
}

TEST(StandardCsv, ChunkedSplittingKeepsARecordThatGoesOnOverLineEnds) {
    // Six lines that make three records: the first goes on over one line end and the second over
    // two, one of them an empty line.
    const std::string lines = "a,\"1\r\n2\"\r\n\"3\r\n\r\n4\",b\r\nc\r\n";
    std::vector<Record> records;
    EXPECT_EQ(SplitRecordLines(lines, kStandard, records), 2u);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].fields(), (Fields{"a", "1\r\n2"}));
    EXPECT_EQ(records[1].fields(), (Fields{"3\r\n\r\n4", "b"}));
    EXPECT_EQ(records[2].fields(), (Fields{"c"}));
    // The first record is 10 bytes with its line end, since the CR LF after the 1 lies inside
    // quotes. The comma rules end it at that CR LF, after 6 bytes.
    EXPECT_EQ(FindRecordEnd(lines, kStandard).next, 10u);
    EXPECT_EQ(FindRecordEnd(lines, kSeparatorComma).next, 6u);
    EXPECT_TRUE(EndsInsideQuotes("a,\"1\r\n", kStandard));
    EXPECT_FALSE(EndsInsideQuotes("a,\"1\r\n2\"\r\n", kStandard));
    // No quote carries over a line end by the comma rules, so the same bytes leave nothing open.
    EXPECT_FALSE(EndsInsideQuotes("a,\"1\r\n", kSeparatorComma));
}

// Lines added one by one to a record left open are read from the state the lines before left.
TEST(StandardCsv, QuoteStateCarriesOverAddedLines) {
    const std::string_view cases[] = {"a,\"1\r\n2\"\r\nb\r\n", "\"x\r\n\"\"\r\n\"\r\n",
                                      "\"\r\n\r\n,\"\r\n", "p,q\r\n\"r\r\n"};
    for (const std::string_view lines : cases) {
        // The cuts at 0 and at the full size are tried as well: one part is then empty, and the
        // state passed in must come out as it went in.
        for (std::size_t cut = 0; cut <= lines.size(); ++cut) {
            if (cut > 0 && cut < lines.size() && lines[cut - 1] != '\n')
                continue; // whole lines only
            // Take the second case cut after its first line: the quote is open, so the pair on the
            // next line is a doubled quote and the last quote closes the field. Started as closed,
            // the pair would open and close, and the last quote would wrongly leave the field
            // open.
            const bool before = EndsInsideQuotes(lines.substr(0, cut), kStandard);
            EXPECT_EQ(EndsInsideQuotes(lines.substr(cut), kStandard, before),
                      EndsInsideQuotes(lines, kStandard))
                << lines << " cut at " << cut;
        }
    }
}

} // namespace
} // namespace quillon
