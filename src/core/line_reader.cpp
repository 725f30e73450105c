#include "core/line_reader.h"

#include "core/whole_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <sys/mman.h>

namespace quillon {

namespace {

// What a chunk reads beyond its size to find the end of its last line.
constexpr std::size_t kLineRoom = std::size_t{1} << 16;

} // namespace

LineBuffer::~LineBuffer() {
    release();
}

void LineBuffer::release() noexcept {
    if (m_data)
        ::munmap(m_data, m_capacity);
    m_data = nullptr;
    m_capacity = 0;
}

void LineBuffer::resize(std::size_t capacity) {
    const std::size_t page = 4096;
    capacity = std::max<std::size_t>((capacity + page - 1) / page * page, page);
    void* p = m_data ? ::mremap(m_data, m_capacity, capacity, MREMAP_MAYMOVE)
                     : ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE,
                              MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::bad_alloc();
    m_data = static_cast<char*>(p);
    m_capacity = capacity;
}

LineReader::LineReader(std::string_view bytes, LineEnds rule)
    : m_data(bytes.data()), m_end(bytes.size()), m_rule(rule), m_eof(true) {
    cutAtEofByte(0);
}

LineReader::LineReader(int fd, LineEnds rule, std::size_t readBytes)
    : m_rule(rule), m_fd(fd), m_readBytes(std::max<std::size_t>(readBytes, 1)) {
    // Room for a chunk of `readBytes` and the line that straddles its end: with room for one
    // read only, every chunk grew the buffer and shrank it again, and each read then faulted in
    // fresh pages.
    m_baseCapacity = m_readBytes + std::min(m_readBytes, 2 * kLineRoom);
    m_store.resize(m_baseCapacity);
    m_data = m_store.data();
}

// Ends the input at the first 0x1A byte at or after `from`. Whether bytes follow it decides the
// warning, so a mark that is the last byte read is followed by one more read of one byte.
void LineReader::cutAtEofByte(std::size_t from) {
    if (from >= m_end) // also an empty buffer, whose data may be null
        return;
    const std::size_t at = InputEnd(std::string_view(m_data, m_end), from, m_rule);
    if (at == m_end)
        return;
    bool followed = at + 1 < m_end;
    if (!followed && m_fd >= 0 && !m_eof) {
        char next;
        followed = ReadSome(m_fd, &next, 1) > 0;
    }
    m_end = at;
    m_eof = true;
    m_stoppedAtEofByte = followed;
}

// Appends what the descriptor gives next, at most `want` bytes (and at most a read's worth),
// moving the unread bytes to the front only when the room behind them is short, so that what a
// chunk leaves over is moved seldom; the buffer grows only when one line fills it, by an eighth,
// so what it holds beyond the line stays small. False when the read failed.
bool LineReader::refill(std::size_t want) {
    want = std::max<std::size_t>(std::min(want, m_readBytes), 1);
    if (m_pos > 0 && roomSize() - m_end < want) {
        const std::size_t keep = m_end - m_pos;
        std::memmove(room(), room() + m_pos, keep);
        m_pos = 0;
        m_end = keep;
    }
    if (m_end == roomSize())
        grow();
    m_data = room();
    const ssize_t got = ReadSome(m_fd, room() + m_end, std::min(roomSize() - m_end, want));
    if (got < 0) {
        m_error = errno != 0 ? errno : EIO;
        return false;
    }
    if (got == 0) {
        m_eof = true;
        return true;
    }
    const std::size_t from = m_end;
    m_end += static_cast<std::size_t>(got);
    cutAtEofByte(from);
    return true;
}

// More room for one line that fills what there is, by an eighth: in a buffer that grows in place
// or moves without a copy, so the line never needs twice its size.
void LineReader::grow() {
    const std::size_t size = roomSize();
    const std::size_t bigger = size + std::max(size / 8, m_readBytes);
    if (m_grown) {
        m_buffer.resize(bigger);
        return;
    }
    m_buffer.resize(bigger);
    std::memcpy(m_buffer.data(), m_store.data(), m_end);
    std::string().swap(m_store);
    m_grown = true;
}

// Gives `chunk` the store with the lines [0, cut) at its front, and takes the chunk's storage as
// the store, with the bytes after the cut moved to its front: only those few are copied.
void LineReader::handOver(std::size_t cut, std::string& chunk) {
    // Grown before the swap, so that running out of memory leaves the reader as it was.
    if (chunk.size() < m_baseCapacity)
        chunk.resize(m_baseCapacity);
    chunk.swap(m_store);
    const std::size_t tail = m_end - cut;
    std::memcpy(m_store.data(), chunk.data() + cut, tail);
    chunk.resize(cut);
    m_pos = 0;
    m_end = tail;
    m_data = m_store.data();
}

// Whether the line end found is final: a CR as the last byte read may have its LF still to come.
bool LineReader::lineEndKnown(const LineEnd& found) const noexcept {
    if (m_eof)
        return true;
    return m_rule == LineEnds::Input ? found.end + 1 < m_end : found.end < m_end;
}

bool LineReader::atEnd() {
    if (m_pos == m_end && !m_eof && !failed())
        refill();
    return m_eof && m_pos == m_end;
}

bool LineReader::nextLine(std::string_view& line) {
    if (failed() || atEnd())
        return false;
    std::size_t scan = m_pos;
    for (;;) {
        const LineEnd found = FindLineEnd(std::string_view(m_data, m_end), scan, m_rule);
        if (lineEndKnown(found)) {
            line = std::string_view(m_data + m_pos, found.end - m_pos);
            m_lastLineEnd = std::string_view(m_data + found.end, found.next - found.end);
            m_pos = found.next;
            return true;
        }
        const std::size_t searched = found.end - m_pos;
        if (!refill())
            return false;
        scan = m_pos + searched; // where the search stopped, now with more input behind it
    }
}

bool LineReader::nextLines(std::size_t atLeast, std::string& chunk) {
    atLeast = std::max<std::size_t>(atLeast, 1);
    const char endByte = m_rule == LineEnds::Lf ? '\n' : '\r';
    for (;;) {
        if (failed())
            return false;
        const std::size_t have = m_end - m_pos;
        if (have >= atLeast || m_eof) {
            if (have == 0)
                return false;
            // The first line end at or after `atLeast` bytes whose following byte is known.
            // Where an earlier call stopped looking is not looked at again, so a long line read
            // in small pieces costs its length, not its length squared.
            const std::size_t from = std::max(m_pos + std::min(atLeast, have) - 1, m_searched);
            const std::size_t last = m_eof || m_rule == LineEnds::Lf ? m_end : m_end - 1;
            const void* at =
                from < last ? std::memchr(m_data + from, endByte, last - from) : nullptr;
            std::size_t cut = m_eof ? m_end : m_pos;
            if (at) {
                cut = static_cast<std::size_t>(static_cast<const char*>(at) - m_data) + 1;
                if (m_rule == LineEnds::Input && cut < m_end && m_data[cut] == '\n')
                    ++cut;
            }
            if (cut > m_pos) {
                // Handing the store over pays when the chunk fills most of it and what follows
                // the cut is little to move; a small chunk is copied out of a large store.
                if (m_fd >= 0 && !m_grown && m_pos == 0 && m_end - cut <= cut / 4 &&
                    cut >= m_store.size() / 2) {
                    handOver(cut, chunk);
                } else {
                    chunk.assign(m_data + m_pos, cut - m_pos);
                    m_pos = cut;
                }
                m_searched = 0;
                return true;
            }
            m_searched = std::max(from, last);
        }
        // Enough for the chunk, or, when it is there but its line end is not, the rest of a
        // line of ordinary length: the bytes left over after the cut are then few to move.
        const std::size_t want = std::max(atLeast > have ? atLeast - have : 0, kLineRoom);
        const std::size_t before = m_pos;
        if (!refill(want))
            return false;
        const std::size_t moved = before - m_pos;
        m_searched = m_searched > moved ? m_searched - moved : 0;
    }
}

bool LineReader::nextPiece(std::string_view& piece) {
    for (;;) {
        if (failed())
            return false;
        std::size_t end = m_end;
        if (!m_eof && end > m_pos && m_data[end - 1] == '\r')
            --end;
        if (end > m_pos) {
            piece = std::string_view(m_data + m_pos, end - m_pos);
            m_pos = end;
            return true;
        }
        if (m_eof)
            return false;
        if (!refill())
            return false;
    }
}

void LineReader::shrink() {
    if (m_fd < 0 || !m_grown)
        return;
    const std::size_t keep = m_end - m_pos;
    if (keep <= m_baseCapacity) {
        m_store.resize(m_baseCapacity);
        std::memcpy(m_store.data(), m_buffer.data() + m_pos, keep);
        m_buffer.release();
        m_grown = false;
    } else {
        std::memmove(m_buffer.data(), m_buffer.data() + m_pos, keep);
        m_buffer.resize(keep);
    }
    m_pos = 0;
    m_end = keep;
    m_data = room();
}

bool StopsBeforeEnd(std::string_view bytes) noexcept {
    return InputEnd(bytes, 0, LineEnds::Input) + 1 < bytes.size();
}

} // namespace quillon
