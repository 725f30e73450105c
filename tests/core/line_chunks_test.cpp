// The chunked way of reading: whole lines in chunks (nextLines) for a stream, the records of a
// chunk and the lines written for them.
#include "core/clean_lines.h"
#include "core/comma_rules.h"
#include "core/csv_io.h"
#include "core/line_chunks.h"
#include "core/line_reader.h"
#include "core/line_walker.h"
#include "line_inputs.h"
#include "support/memory_file.h"
#include "support/table_builder.h"

#include <gtest/gtest.h>

#include <random>

namespace quillon {
namespace {

using testing::MemoryFile;

// Chunks of whole lines, at least as long as asked where the input has them, put together are
// the input, whatever the reads' and the chunks' sizes.
TEST(LineReader, ChunksAreWholeLinesThatJoinToTheInput) {
    for (const testing::ReadCase& c : testing::ReadCases()) {
        for (std::size_t atLeast : {1u, 4u, 1u << 20}) {
            SCOPED_TRACE(c.trace() + " chunks of " + std::to_string(atLeast));
            MemoryFile file(c.input);
            LineReader reader(file.fd(), c.rule, c.readBytes);
            std::vector<std::string> chunks;
            for (std::string chunk; reader.nextLines(atLeast, chunk);)
                chunks.push_back(chunk);
            std::string joined;
            for (std::size_t i = 0; i < chunks.size(); ++i) {
                if (i + 1 < chunks.size()) {
                    EXPECT_EQ(EndedLines(chunks[i], c.rule), chunks[i])
                        << "a chunk ends inside a line";
                }
                joined += chunks[i];
            }
            EXPECT_EQ(joined, testing::KeptInput(c.input, c.rule));
            EXPECT_EQ(testing::WalkedLines(joined, c.rule), testing::WalkedLines(c.input, c.rule));
        }
    }
}

// The chunks, split and put together, are the records, column count and names that the whole
// reader gives, wherever the chunk boundaries fall.
TEST(SplitRecordLines, GivesTheRecordsOfTheWholeReaderForEveryChunkSize) {
    const std::string inputs[] = {
        "",
        "\x1A"
        "a,b\r\n",
        "a,b\r\nc\r\n",
        "a,b\r\nc",
        "h1,h2\r\n",
        "h1,h2",
        "id,no\tname \"x\"\r\na\tb\r\n",
        "a b\tc\r\nd\te\tf\tg\r\n\r\nx\ny\r\rlast",
        "one\r\n\r\n",
        "\r\n\r\n\r\n",
        "q,\"x\r\ny\"\r\nz\x1Arest\r\n",
        "a\r",
        "a\r\n",
        // Lines whose worst-case quoting is beyond what the writer reserves at once.
        std::string(2'000'000, ',') + "\"a,b\",\"\",x\r\nq",
        "a\t\"b\"\t" + std::string(3'000'000, 'x') + "\r\n",
    };
    for (const std::string& input : inputs) {
        for (int option : {0, 1, 2, 4, 5, 6}) {
            TCsvList whole;
            ASSERT_TRUE(ReadBuffer(input, option, whole));
            for (std::size_t chunkBytes : {1u, 2u, 3u, 5u, 8u, 64u, 1u << 20}) {
                // A line of megabytes read a byte at a time only takes long.
                if (input.size() > 100'000 && chunkBytes < 64)
                    continue;
                SCOPED_TRACE(testing::Escaped(input) + " option " + std::to_string(option) +
                             " chunk " + std::to_string(chunkBytes));
                MemoryFile file(input);
                LineReader reader(file.fd(), LineEnds::Input, chunkBytes);
                std::vector<std::string> chunks;
                for (std::string chunk; reader.nextLines(chunkBytes, chunk);)
                    chunks.push_back(chunk);
                // The first line is a header or the first record; an input without a record
                // line still gives one empty record.
                const std::string firstChunk = chunks.empty() ? "" : chunks.front();
                const LineEnd firstEnd = FindLineEnd(firstChunk, 0, LineEnds::Input);
                const std::string first = firstChunk.substr(0, firstEnd.end);
                if (HasHeader(option) && !chunks.empty())
                    chunks.front().erase(0, firstEnd.next);
                std::erase(chunks, "");
                if (chunks.empty())
                    chunks.push_back("\r");
                std::vector<Record> records;
                std::size_t most = 0;
                for (const std::string& chunk : chunks)
                    most = std::max(most, SplitRecordLines(chunk, SeparatorOf(option), records));
                EXPECT_FALSE(reader.failed());
                EXPECT_EQ(records, whole.records());
                const std::vector<std::string> items = SplitFirstLine(first, SeparatorOf(option));
                const std::size_t columns = std::max({std::size_t{1}, most, items.size()});
                EXPECT_EQ(static_cast<int>(columns), whole.columnCount());
                EXPECT_EQ(ColumnNamesOf(items, columns, HasHeader(option)), whole.columnNames());
                std::string written;
                if (HasHeader(option))
                    written = HeaderLine(whole.columnNames(), SeparatorOf(option));
                AppendRecordLines(written, records, SeparatorOf(option));
                EXPECT_EQ(written, SaveToBuffer(whole, option));
            }
        }
    }
}

std::string repeated(const std::string& piece, int times) {
    std::string all;
    for (int i = 0; i < times; ++i)
        all += piece;
    return all;
}

// What TranscribeRecordLines gives for `input` must be what splitting it into records and
// writing those gives.
void expectTranscribedAsRecords(const std::string& input, int code) {
    std::vector<Record> records;
    const std::size_t most = SplitRecordLines(input, code, records);
    std::string expected;
    AppendRecordLines(expected, records, code);
    std::string lines = input;
    std::string out = "left over";
    const LineCounts counts = TranscribeRecordLines(lines, code, out);
    EXPECT_EQ(testing::Escaped(out), testing::Escaped(expected));
    EXPECT_EQ(counts.records, records.size());
    EXPECT_EQ(counts.most, most);
}

// Lines that no step touches go from input to output without records; what they become must be
// what splitting them into records and writing those gives, for lines the writer keeps as they
// are and for every way a line can differ from its written form.
TEST(TranscribeRecordLines, WritesWhatTheRecordsOfTheLinesWouldWrite) {
    const std::string inputs[] = {
        "",
        "a,b\r\nc\r\n",
        "\r\n\r\n",
        "a,b",                                                 // no line end at the end
        "a,b\rc\r\n",                                          // a lone CR ends a line too
        "a\nb,c\r\n",                                          // a lone LF is data
        "a,\r\n,b\r\n,,\r\n,\r\n",                             // trailing and leading commas
        "\"\"\r\n\"\",a\r\n\"a\"\r\n",                         // quotes the writer leaves out
        "\"a b\",\"c,d\",\"e\"\"f\",\"\"\"\"\r\n",             // quotes it keeps
        " a,b \r\na , b\r\n\"a b\" ,c\r\n",                    // blanks around fields
        "\"open,\r\nx\r\n",                                    // a quote left open
        "a\"b,c\r\n\"a\"b,c\r\n",                              // a quote inside or after a field
        std::string("z\0y,\0\r\n", 8),                         // zero bytes are data
        "\x93\x63,\x81\x40\x82\xa0,\"\x82\xa0 \x82\xa2\"\r\n", // double-byte characters
        "a\tb\r\na\t\r\n\t\r\n\t\tb\r\n\"a\"\tb c\r\n",        // the tab rule's own cases
        "x\x1A"
        "after\r\n", // 0x1A ends the input
        "abcdefghij,klmnopqrstuvwxyz0123,\"456 789\"\r\n" + std::string(70'000, 'w') + ",x\r\n",
        // Many lines rewritten in a row, then lines kept as they are, then 0x1A far on.
        repeated("\"a\",b\r\n", 100) + repeated("a,\"b c\"\r\n", 100) + "\" x\"\x1A,y\r\nz\r\n",
    };
    for (const std::string& input : inputs) {
        for (const int code : {0, 1, 2, 3, kStandardCsvFlag}) {
            SCOPED_TRACE(testing::Escaped(input) + " code " + std::to_string(code));
            expectTranscribedAsRecords(input, code);
        }
    }
}

// Runs of lines are checked 64 bytes at a time, with what a block leaves open (a quote, a CR
// before its LF, a quoted field that has not yet shown why it keeps its quotes) carried into the
// next: random lines, most of them written back as read, put every byte that decides at every
// place of a block; the scan with narrower instructions finds the same runs.
TEST(TranscribeRecordLines, RandomLinesAcrossBlockEnds) {
    const std::vector<std::string> fields = {
        "abc", "\x82\xa0\x82\xa2",     "0123456789", "\"a b\"", "\"x,y\"", "\"q\"\"r\"", "\"\"\"\"",
        "",    "\"\x82\xa0\x81\x40\"", "\"\t\"",     "\"\r\""};
    const std::vector<std::string> strays = {"\"",   " ", "\r",   "\n",   "\t",
                                             "\x1A", ",", "\"\"", "\"z\""};
    std::mt19937 random(20270102);
    for (int round = 0; round < 3000; ++round) {
        std::string input;
        const int lines = 1 + static_cast<int>(random() % 12);
        for (int line = 0; line < lines; ++line) {
            const int count = static_cast<int>(random() % 9);
            for (int f = 0; f < count; ++f) {
                if (f > 0)
                    input += ',';
                input += fields[random() % fields.size()];
                if (random() % 40 == 0)
                    input += strays[random() % strays.size()];
            }
            if (random() % 30 != 0)
                input += "\r\n";
        }
        SCOPED_TRACE(testing::Escaped(input));
        expectTranscribedAsRecords(input, 0);
        expectTranscribedAsRecords(input, 1);
        const detail::CleanRun wide = detail::CleanCommaLines(input, 0);
        const detail::CleanRun narrow = detail::CleanCommaLinesNarrow(input, 0);
        EXPECT_EQ(wide.end, narrow.end);
        EXPECT_EQ(wide.records, narrow.records);
        EXPECT_EQ(wide.most, narrow.most);
    }
}

// Every line the scan takes must be one the reader splits and the writer writes back byte for
// byte: lines of single bytes drawn from those that decide (quotes, commas, blanks, CR, LF,
// 0x1A, a zero, a lead byte), runs of them long enough to cross 64-byte blocks, scanned from
// every line start.
TEST(CleanCommaLines, TakesOnlyLinesWrittenBackAsRead) {
    const std::string bytes("\",, \t\r\n\x1A\x81\x82\x40"
                            "aa\"\"",
                            15);
    std::mt19937 random(1202);
    for (int round = 0; round < 20000; ++round) {
        std::string input;
        const int length = 1 + static_cast<int>(random() % 200);
        for (int i = 0; i < length; ++i) {
            if (random() % 8 == 0)
                input += "\r\n";
            else if (random() % 50 == 0)
                input += std::string(random() % 70, 'w');
            else
                input += bytes[random() % bytes.size()];
        }
        if (input.find('\0') == std::string::npos && random() % 4 == 0)
            input += std::string(1, '\0');
        std::vector<std::size_t> starts = {0};
        for (std::size_t pos = 0; pos < input.size();) {
            pos = FindLineEnd(input, pos, LineEnds::Input).next;
            starts.push_back(pos);
        }
        for (const std::size_t from : starts) {
            const detail::CleanRun wide = detail::CleanCommaLines(input, from);
            const detail::CleanRun narrow = detail::CleanCommaLinesNarrow(input, from);
            ASSERT_EQ(wide.end, narrow.end) << testing::Escaped(input) << " from " << from;
            ASSERT_EQ(wide.records, narrow.records) << testing::Escaped(input);
            ASSERT_EQ(wide.most, narrow.most) << testing::Escaped(input);
            std::size_t records = 0;
            std::size_t most = 0;
            for (std::size_t pos = from; pos < wide.end; ++records) {
                const LineEnd end = FindLineEnd(input, pos, LineEnds::Input);
                const std::string_view line(input.data() + pos, end.end - pos);
                const Record record = SplitLine(line, 0);
                std::string written;
                AppendRecordLine(written, record, 0);
                written += "\r\n";
                ASSERT_EQ(testing::Escaped(written),
                          testing::Escaped(std::string(input, pos, end.next - pos)))
                    << testing::Escaped(input) << " from " << from;
                most = std::max(most, record.fieldCount());
                pos = end.next;
            }
            ASSERT_EQ(wide.records, records) << testing::Escaped(input) << " from " << from;
            ASSERT_EQ(wide.most, most) << testing::Escaped(input) << " from " << from;
        }
    }
}

// The reader hands a chunk its storage and takes the chunk's old storage for the next reads:
// whatever buffer comes in (the last chunk as it was, a spare from the writer holding old
// bytes, an empty string), with lines longer than the store and shrink() between chunks, the
// chunks joined are the input, each ends at a line end, and none is cut before a CR's LF.
TEST(LineReader, ChunksWithRecycledBuffersJoinToTheInput) {
    std::mt19937 random(2027);
    for (int round = 0; round < 200; ++round) {
        std::string input;
        const int lines = 1 + static_cast<int>(random() % 40);
        for (int i = 0; i < lines; ++i) {
            const std::size_t length =
                random() % 8 == 0 ? 60'000 + random() % 80'000 : random() % 300;
            for (std::size_t k = 0; k < length; ++k)
                input += static_cast<char>('a' + (k + static_cast<std::size_t>(i)) % 26);
            input += random() % 6 == 0 ? "\r" : "\r\n";
        }
        if (random() % 3 == 0)
            input += "tail";
        SCOPED_TRACE("round " + std::to_string(round));
        MemoryFile file(input);
        const std::size_t readBytes = std::size_t{1} << (4 + random() % 14);
        LineReader reader(file.fd(), LineEnds::Input, readBytes);
        std::string joined;
        std::string chunk;
        std::vector<std::string> spares;
        for (;;) {
            switch (random() % 3) {
            case 0: // the last chunk handed back as it was left
                break;
            case 1: // a spare buffer that held another block's output
                if (!spares.empty()) {
                    chunk = std::move(spares.back());
                    spares.pop_back();
                } else {
                    chunk.assign(1000 + random() % 100'000, '#');
                }
                break;
            default:
                chunk = std::string();
            }
            const std::size_t atLeast = 1 + random() % 200'000;
            if (!reader.nextLines(atLeast, chunk))
                break;
            ASSERT_FALSE(chunk.empty());
            const bool last = reader.atEnd();
            if (!last) {
                ASSERT_TRUE(chunk.back() == '\n' || chunk.back() == '\r');
                ASSERT_FALSE(chunk.back() == '\r' && input[joined.size() + chunk.size()] == '\n')
                    << "an LF cut from its CR";
            }
            joined += chunk;
            ASSERT_EQ(joined, input.substr(0, joined.size()));
            if (random() % 2 == 0)
                reader.shrink();
            if (random() % 2 == 0)
                spares.push_back(std::string(chunk.size(), '%'));
        }
        EXPECT_FALSE(reader.failed());
        EXPECT_EQ(joined, input);
    }
}

} // namespace
} // namespace quillon
