#include "core/line_reader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace quillon {
namespace {

// A descriptor holding `bytes`, read from its start.
class MemoryFile {
public:
    explicit MemoryFile(std::string_view bytes) : m_fd(::memfd_create("lines", 0)) {
        EXPECT_EQ(::write(m_fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        ::lseek(m_fd, 0, SEEK_SET);
    }
    ~MemoryFile() { ::close(m_fd); }
    int fd() const { return m_fd; }

private:
    int m_fd;
};

using Lines = std::vector<std::string>;

Lines walkedLines(std::string_view text, LineEnds rule) {
    Lines lines;
    LineWalker walker(text, rule);
    for (std::string_view line; walker.next(line);)
        lines.emplace_back(line);
    return lines;
}

const std::string kInputs[] = {
    "",
    "\x1A",
    "\x1A"
    "a,b\r\n",
    "a,b\r\nc\r\n",
    "a,b\r\nc",
    "a\r",
    "a\r\n",
    "a\n\rb\r\r\nc\n",
    "\r\n\r\n\r\n",
    "q,\"x\r\ny\"\r\nz\x1Arest\r\n",
    "long line without any end at all, longer than the reads",
    "a\rb\x1A",
};

// Read in pieces as small as one byte, so every line end, CR LF pair and 0x1A falls on a read's
// edge somewhere, each way of reading gives the input that the walker over the whole text sees.
TEST(LineReader, EveryWayOfReadingGivesTheWholeTextsLines) {
    for (const std::string& input : kInputs) {
        for (LineEnds rule : {LineEnds::Input, LineEnds::Lf}) {
            const std::string_view kept =
                std::string_view(input).substr(0, InputEnd(input, 0, rule));
            const Lines expected = walkedLines(input, rule);
            for (std::size_t readBytes : {1u, 2u, 3u, 7u, 1u << 16}) {
                SCOPED_TRACE(testing::PrintToString(input) + " rule " +
                             std::to_string(static_cast<int>(rule)) + " reads of " +
                             std::to_string(readBytes));
                {
                    MemoryFile file(input);
                    LineReader reader(file.fd(), rule, readBytes);
                    Lines lines;
                    for (std::string_view line; reader.nextLine(line);)
                        lines.emplace_back(line);
                    EXPECT_EQ(lines, expected);
                    EXPECT_TRUE(reader.atEnd());
                }
                for (std::size_t atLeast : {1u, 4u, 1u << 20}) {
                    MemoryFile file(input);
                    LineReader reader(file.fd(), rule, readBytes);
                    std::vector<std::string> chunks;
                    for (std::string chunk; reader.nextLines(atLeast, chunk);)
                        chunks.push_back(chunk);
                    std::string joined;
                    for (std::size_t i = 0; i < chunks.size(); ++i) {
                        if (i + 1 < chunks.size()) {
                            EXPECT_EQ(EndedLines(chunks[i], rule), chunks[i])
                                << "a chunk ends inside a line";
                        }
                        joined += chunks[i];
                    }
                    EXPECT_EQ(joined, kept);
                    EXPECT_EQ(walkedLines(joined, rule), expected);
                }
                {
                    MemoryFile file(input);
                    LineReader reader(file.fd(), rule, readBytes);
                    std::string joined;
                    for (std::string_view piece; reader.nextPiece(piece);) {
                        if (!joined.empty() && joined.back() == '\r') {
                            EXPECT_NE(piece.front(), '\n') << "a CR LF pair split in two";
                        }
                        joined += piece;
                    }
                    EXPECT_EQ(joined, kept);
                }
            }
            LineReader memory(input, rule);
            Lines lines;
            for (std::string_view line; memory.nextLine(line);)
                lines.emplace_back(line);
            EXPECT_EQ(lines, expected) << testing::PrintToString(input);
        }
    }
}

// The old end-of-file mark as the last byte loses nothing; only bytes after it are worth a
// warning, also when the mark is the last byte of a read and the next read has to tell.
TEST(LineReader, CountsAnEofByteOnlyWhenBytesFollowIt) {
    const struct {
        std::string input;
        bool stopped;
    } cases[] = {
        {"a,b\r\n", false},
        {"a,b\r\n\x1A", false},
        {"\x1A", false},
        {"a\x1A\r\n", true},
        {"a\x1A\x1A", true},
        {std::string("a\x1A") + "b", true},
        {"\x1A\x1A\x1A\x1A", true},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StopsBeforeEnd(c.input), c.stopped) << testing::PrintToString(c.input);
        for (std::size_t readBytes : {1u, 2u, 1u << 16}) {
            MemoryFile file(c.input);
            LineReader reader(file.fd(), LineEnds::Input, readBytes);
            for (std::string_view piece; reader.nextPiece(piece);) {
            }
            EXPECT_EQ(reader.stoppedAtEofByte(), c.stopped)
                << testing::PrintToString(c.input) << " reads of " << readBytes;
        }
        LineReader memory(c.input, LineEnds::Input);
        EXPECT_EQ(memory.stoppedAtEofByte(), c.stopped) << testing::PrintToString(c.input);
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
