#include "processing/history_journal.h"

#include "processing/input_feed.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

namespace quillon {

namespace {

// Small pieces of a serialised step are gathered into writes of this size.
constexpr std::size_t kBufferSize = std::size_t{1} << 20;

} // namespace

int HistoryJournal::begin() {
    // The buffer first: a piece that cannot be had for want of memory leaves the journal as
    // it was, and the caller keeps its effect in memory.
    try {
        m_buffer.clear();
        m_buffer.reserve(kBufferSize);
        m_pieces.reserve(m_pieces.size() + 1); // so that commit() takes no memory
        if (m_fd < 0) {
            if (m_folder.empty())
                return ENOENT;
            m_fd = OpenUnnamedTemporaryIn(m_folder);
            if (m_fd < 0)
                return errno ? errno : EIO;
        }
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    }
    m_writing = true;
    m_end = size();
    m_error = 0;
    return 0;
}

int HistoryJournal::flush() {
    const char* at = m_buffer.data();
    std::size_t left = m_buffer.size();
    while (left > 0 && m_error == 0) {
        errno = 0;
        const long written =
            m_write ? m_write(m_fd, at, left, m_end)
                    : static_cast<long>(::pwrite(m_fd, at, left, static_cast<off_t>(m_end)));
        if (written < 0) {
            if (errno != EINTR)
                m_error = errno ? errno : EIO;
            continue;
        }
        if (written == 0) {
            m_error = ENOSPC; // a write that takes nothing and says nothing: the disk is full
            continue;
        }
        at += written;
        left -= static_cast<std::size_t>(written);
        m_end += static_cast<std::uint64_t>(written);
    }
    m_buffer.clear();
    return m_error;
}

int HistoryJournal::append(const void* data, std::size_t size) {
    if (!m_writing)
        return EINVAL;
    if (m_error)
        return m_error;
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const std::size_t room = kBufferSize - m_buffer.size();
        const std::size_t part = size < room ? size : room;
        m_buffer.insert(m_buffer.end(), bytes, bytes + part);
        bytes += part;
        size -= part;
        if (m_buffer.size() == kBufferSize && flush())
            return m_error;
    }
    return 0;
}

int HistoryJournal::commit() {
    if (!m_writing)
        return EINVAL;
    if (flush()) {
        abandon();
        return m_error;
    }
    m_writing = false;
    m_pieces.push_back(m_end);
    m_buffer = {};
    return 0;
}

void HistoryJournal::abandon() noexcept {
    if (!m_writing)
        return;
    m_writing = false;
    m_buffer = {};
    shrinkTo(size());
}

void HistoryJournal::shrinkTo(std::uint64_t size) noexcept {
    if (m_fd < 0)
        return;
    // Shrinking cannot fail for want of space; a file left longer only wastes the disk until
    // the next piece is written over it.
    [[maybe_unused]] const int ignored = ::ftruncate(m_fd, static_cast<off_t>(size));
}

std::uint64_t HistoryJournal::topSize() const noexcept {
    if (m_pieces.empty())
        return 0;
    const std::uint64_t start = m_pieces.size() > 1 ? m_pieces[m_pieces.size() - 2] : 0;
    return m_pieces.back() - start;
}

int HistoryJournal::readTop(std::uint64_t offset, void* out, std::size_t size) const {
    if (m_pieces.empty() || offset + size > topSize())
        return EIO;
    std::uint64_t at = (m_pieces.size() > 1 ? m_pieces[m_pieces.size() - 2] : 0) + offset;
    char* into = static_cast<char*>(out);
    while (size > 0) {
        const ssize_t got = ::pread(m_fd, into, size, static_cast<off_t>(at));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return errno ? errno : EIO;
        }
        if (got == 0)
            return EIO;
        into += got;
        size -= static_cast<std::size_t>(got);
        at += static_cast<std::uint64_t>(got);
    }
    return 0;
}

void HistoryJournal::pop() noexcept {
    if (m_pieces.empty())
        return;
    m_pieces.pop_back();
    shrinkTo(size());
}

void HistoryJournal::close() noexcept {
    m_writing = false;
    m_pieces.clear();
    m_buffer = {};
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

} // namespace quillon
