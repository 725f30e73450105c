// The whole-table way of reading: line by line (nextLine), from a descriptor or from bytes in
// memory; and what every way of reading shares: a failed read, a buffer that grows.
#include "core/line_reader.h"
#include "line_inputs.h"
#include "support/memory_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace quillon {
namespace {

using testing::Lines;
using testing::MemoryFile;

TEST(LineReader, LineByLineGivesTheWholeTextsLines) {
    for (const testing::ReadCase& c : testing::ReadCases()) {
        SCOPED_TRACE(c.trace());
        MemoryFile file(c.input);
        LineReader reader(file.fd(), c.rule, c.readBytes);
        Lines lines;
        for (std::string_view line; reader.nextLine(line);)
            lines.emplace_back(line);
        EXPECT_EQ(lines, testing::WalkedLines(c.input, c.rule));
        EXPECT_TRUE(reader.atEnd());
    }
}

TEST(LineReader, BytesInMemoryGiveTheWholeTextsLines) {
    for (const std::string& input : testing::kLineInputs) {
        for (LineEnds rule : {LineEnds::Input, LineEnds::Lf}) {
            LineReader memory(input, rule);
            Lines lines;
            for (std::string_view line; memory.nextLine(line);)
                lines.emplace_back(line);
            EXPECT_EQ(lines, testing::WalkedLines(input, rule)) << ::testing::PrintToString(input);
        }
    }
}

// A descriptor that cannot be read (a folder) fails every way of reading with the system's
// reason, and never as an empty input.
TEST(LineReader, AFailedReadIsNoEndOfInput) {
    const int folder = ::open("/", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(folder, 0);
    std::string_view line;
    std::string chunk;
    LineReader byLine(folder, LineEnds::Input);
    EXPECT_FALSE(byLine.nextLine(line));
    EXPECT_FALSE(byLine.atEnd());
    LineReader byChunk(folder, LineEnds::Input);
    EXPECT_FALSE(byChunk.nextLines(1, chunk));
    LineReader byPiece(folder, LineEnds::Input);
    EXPECT_FALSE(byPiece.nextPiece(line));
    for (const LineReader* reader : {&byLine, &byChunk, &byPiece}) {
        EXPECT_TRUE(reader->failed());
        EXPECT_EQ(reader->error(), EISDIR);
    }
    ::close(folder);
}

// A line far longer than the buffer grows it, and shrink() gives the room back with the unread
// bytes kept.
TEST(LineReader, ALongLineGrowsTheBufferAndShrinkKeepsWhatIsUnread) {
    const std::string longLine(3u << 20, 'x');
    MemoryFile file(longLine + "\r\nnext\r\n");
    LineReader reader(file.fd(), LineEnds::Input, 1 << 16);
    std::string_view line;
    ASSERT_TRUE(reader.nextLine(line));
    EXPECT_EQ(line.size(), longLine.size());
    reader.shrink();
    ASSERT_TRUE(reader.nextLine(line));
    EXPECT_EQ(line, "next");
    EXPECT_FALSE(reader.nextLine(line));
    EXPECT_FALSE(reader.failed());
}

} // namespace
} // namespace quillon
