// The one reader of input lines from a file descriptor or a buffer: where a line ends, where the
// 0x1A byte ends the input and when a CR must wait for the byte after it are decided here only.
#pragma once

#include "core/line_walker.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace quillon {

/// Storage for the reader's bytes, mapped from the system directly: it grows in place or moves
/// without a copy, so a line of hundreds of megabytes never needs twice its size while the
/// buffer grows, and it can shrink back once a long line is done with.
class LineBuffer {
public:
    LineBuffer() = default;
    ~LineBuffer();
    LineBuffer(const LineBuffer&) = delete;
    LineBuffer& operator=(const LineBuffer&) = delete;

    char* data() const noexcept { return m_data; }
    std::size_t capacity() const noexcept { return m_capacity; }

    /// Makes the buffer `capacity` bytes long (rounded up to whole pages), keeping the bytes that
    /// fit; throws std::bad_alloc when the system gives no memory.
    void resize(std::size_t capacity);
    /// Gives the storage back to the system; the buffer is empty afterwards.
    void release() noexcept;

private:
    char* m_data = nullptr;
    std::size_t m_capacity = 0;
};

/// The input of a file descriptor or of bytes in memory, split by one line rule (LineEnds::Input
/// or LineEnds::Lf; the first 0x1A byte ends the input), in one of three ways: line by line for a
/// whole table (nextLine), in chunks of whole lines for a stream (nextLines), or as the bytes of
/// the input in pieces for a pass that only looks at them (nextPiece). Use one way per reader.
/// Never holds more than the longest line and one read beyond it.
class LineReader {
public:
    /// Reads the lines of `bytes`, which must outlive the reader.
    LineReader(std::string_view bytes, LineEnds rule);
    /// Reads from `fd`, which stays open and owned by the caller, at most `readBytes` at a time.
    LineReader(int fd, LineEnds rule, std::size_t readBytes = std::size_t{1} << 20);

    /// True when no byte of the input is left; may read ahead to find out. A read error here
    /// surfaces as a failing next call.
    bool atEnd();

    /// Sets `line` to the next line without its line end (valid until the next call); false at
    /// the end of the input or when a read failed. The input's last line may lack its line end;
    /// an empty input has no lines.
    bool nextLine(std::string_view& line);

    /// The line end bytes of the line nextLine gave last (empty when the input ended without
    /// one); valid as long as that line.
    std::string_view lastLineEnd() const noexcept { return m_lastLineEnd; }

    /// Replaces `chunk` by the next lines with their line ends: whole lines of at least
    /// `atLeast` bytes together where the input has them, never an LF cut from its CR. False at
    /// the end of the input or when a read failed. The chunk's storage may be taken for the
    /// reads that follow and the chunk given the bytes as they were read, so that they are not
    /// copied: a chunk handed back as it was left fills what is read next without growing.
    bool nextLines(std::size_t atLeast, std::string& chunk);

    /// Sets `piece` to the next bytes of the input as they were read, up to the 0x1A that ends
    /// it; a CR LF pair is never split between two pieces, so a piece tells which line end each
    /// of its CRs starts. False at the end of the input or when a read failed.
    bool nextPiece(std::string_view& piece);

    /// Gives back what a long line made the buffer grow to; the line last returned is invalid
    /// afterwards.
    void shrink();

    /// True once a read failed; error() is the system's reason.
    bool failed() const noexcept { return m_error != 0; }
    int error() const noexcept { return m_error; }

    /// True once an 0x1A byte ended the input with bytes after it. A file that only ends with
    /// one (the old end-of-file mark) lost nothing, so it is not counted here.
    bool stoppedAtEofByte() const noexcept { return m_stoppedAtEofByte; }

private:
    const char* m_data = nullptr;
    std::size_t m_pos = 0;
    std::size_t m_end = 0;
    LineEnds m_rule;
    bool m_eof = false;
    bool m_stoppedAtEofByte = false;
    int m_error = 0;
    int m_fd = -1;
    std::string_view m_lastLineEnd;
    std::size_t m_readBytes = 0;    // most bytes one read asks for
    std::size_t m_baseCapacity = 0; // the store's size, what the room shrinks back to
    std::size_t m_searched = 0;     // nextLines found no line end before this offset
    // The bytes, while every line fits: its whole size is room to read into, and a chunk of
    // lines at its front is handed over with it (nextLines).
    std::string m_store;
    // The bytes once a line outgrew the store, until shrink().
    LineBuffer m_buffer;
    bool m_grown = false;

    char* room() noexcept { return m_grown ? m_buffer.data() : m_store.data(); }
    std::size_t roomSize() const noexcept { return m_grown ? m_buffer.capacity() : m_store.size(); }
    void cutAtEofByte(std::size_t from);
    bool refill(std::size_t want = static_cast<std::size_t>(-1));
    void grow();
    void handOver(std::size_t cut, std::string& chunk);
    bool lineEndKnown(const LineEnd& found) const noexcept;
};

/// True when the line rule of the data files stops reading `bytes` at an 0x1A byte that other
/// bytes follow: the warning's case, which a file that only ends with 0x1A is not.
bool StopsBeforeEnd(std::string_view bytes) noexcept;

} // namespace quillon
