// Where the undo history keeps what does not fit in memory: pieces written one on top of another
// in an unnamed file of a folder, read back from the top.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quillon {

/// Writes `size` bytes of `data` at `offset` of the descriptor `fd` as pwrite does: the count
/// written, or -1 with errno set. The journal writes through one, so that a test can make the
/// disk run out.
using JournalWrite =
    std::function<long(int fd, const void* data, std::size_t size, std::uint64_t offset)>;

/// A stack of pieces of bytes in a file that no name reaches, made in its folder when the first
/// piece comes and gone with its bytes once the journal is closed (or the program ends, however
/// it ends). Only the top piece is read, and taking it off gives its bytes back to the disk, so
/// the file is never larger than the pieces it holds. A piece that cannot be written whole
/// leaves the file as it was.
class HistoryJournal {
public:
    HistoryJournal() = default;
    ~HistoryJournal() { close(); }
    HistoryJournal(const HistoryJournal&) = delete;
    HistoryJournal& operator=(const HistoryJournal&) = delete;

    /// The folder the file is made in; takes effect when the file is next made.
    void setFolder(std::string folder) { m_folder = std::move(folder); }
    const std::string& folder() const noexcept { return m_folder; }
    /// How bytes are written (pwrite unless set).
    void setWrite(JournalWrite write) { m_write = std::move(write); }

    /// Starts a piece on top; 0, or the system's error number when the file cannot be made
    /// (ENOMEM when memory for its buffer is lacking). Never throws.
    int begin();
    /// Adds `size` bytes to the piece begun; 0, or the error number of a write that failed (the
    /// piece must then be abandoned).
    int append(const void* data, std::size_t size);
    /// Ends the piece begun: it is the top one now. 0, or the error number of the last write,
    /// and the piece is then abandoned.
    int commit();
    /// Drops the piece begun and whatever of it was written.
    void abandon() noexcept;

    /// Reads `size` bytes at `offset` within the top piece into `out`; 0, or the error number
    /// (EIO when the piece is shorter).
    int readTop(std::uint64_t offset, void* out, std::size_t size) const;
    /// Bytes of the top piece, 0 without one.
    std::uint64_t topSize() const noexcept;
    /// Takes the top piece off.
    void pop() noexcept;

    std::size_t pieceCount() const noexcept { return m_pieces.size(); }
    /// Bytes the file holds.
    std::uint64_t size() const noexcept { return m_pieces.empty() ? 0 : m_pieces.back(); }
    /// Lets every piece go, and the file with them.
    void close() noexcept;

private:
    std::string m_folder;
    JournalWrite m_write;
    int m_fd = -1;
    std::vector<std::uint64_t>
        m_pieces; // the end of each piece; a piece starts where the last ended
    bool m_writing = false;
    std::uint64_t m_end = 0; // where the next bytes of the piece begun go
    std::vector<char> m_buffer;
    int m_error = 0; // the first failed write of the piece begun

    int flush();
    void shrinkTo(std::uint64_t size) noexcept;
};

} // namespace quillon
