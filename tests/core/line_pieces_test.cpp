// The detecting way of reading: the input's bytes in pieces (nextPiece), for a pass that only
// looks at them, and whether an 0x1A byte stopped the input short.
#include "core/line_reader.h"
#include "line_inputs.h"
#include "support/memory_file.h"

#include <gtest/gtest.h>

#include <string>

namespace quillon {
namespace {

using testing::MemoryFile;

TEST(LineReader, PiecesJoinToTheInputAndNeverSplitACrLfPair) {
    for (const testing::ReadCase& c : testing::ReadCases()) {
        SCOPED_TRACE(c.trace());
        MemoryFile file(c.input);
        LineReader reader(file.fd(), c.rule, c.readBytes);
        std::string joined;
        for (std::string_view piece; reader.nextPiece(piece);) {
            if (!joined.empty() && joined.back() == '\r') {
                EXPECT_NE(piece.front(), '\n') << "a CR LF pair split in two";
            }
            joined += piece;
        }
        EXPECT_EQ(joined, testing::KeptInput(c.input, c.rule));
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
        EXPECT_EQ(StopsBeforeEnd(c.input), c.stopped) << ::testing::PrintToString(c.input);
        for (std::size_t readBytes : {1u, 2u, 1u << 16}) {
            MemoryFile file(c.input);
            LineReader reader(file.fd(), LineEnds::Input, readBytes);
            for (std::string_view piece; reader.nextPiece(piece);) {
            }
            EXPECT_EQ(reader.stoppedAtEofByte(), c.stopped)
                << ::testing::PrintToString(c.input) << " reads of " << readBytes;
        }
        LineReader memory(c.input, LineEnds::Input);
        EXPECT_EQ(memory.stoppedAtEofByte(), c.stopped) << ::testing::PrintToString(c.input);
    }
}

} // namespace
} // namespace quillon
