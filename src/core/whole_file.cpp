/*
 * Opens a file, reads it to its end into a string, and reports failures through a status and
 * errno. The two whole-file readers differ only in how they open: one takes whatever open()
 * accepts, the other only a regular file. Both then hand the descriptor to readAndClose, which
 * owns it from there and closes it on every path. Because close() can change errno, the failure
 * paths set it again after closing.
 */
#include "core/whole_file.h"

#include "core/system_error.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <new>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace quillon {

int OpenForReading(const std::string& path) noexcept {
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

int OpenRegularForReading(const std::string& path) noexcept {
    int fd;
    do {
        // O_NONBLOCK lets the open of a pipe without a writer return at once, so its type can be
        // tested; O_NOCTTY keeps a terminal from becoming the controlling one.
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // A failed fstat leaves the zeroed st_mode at 0, which selects its errno; a pipe has a
        // nonzero mode that is neither folder nor regular file, and gets kNotRegularFile.
        const int reason = S_ISDIR(st.st_mode)                      ? EISDIR
                           : S_ISREG(st.st_mode) || st.st_mode == 0 ? errno
                                                                    : kNotRegularFile;
        ::close(fd);
        errno = reason;
        return -1;
    }
    // Reads of a regular file never wait anyway; the flag only kept the open from waiting.
    if (const int flags = ::fcntl(fd, F_GETFL); flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

ssize_t ReadSome(int fd, char* buffer, std::size_t size) noexcept {
    ssize_t got;
    do {
        got = ::read(fd, buffer, size);
    } while (got < 0 && errno == EINTR);
    return got;
}

namespace {

// Reads the open descriptor `fd` to its end into `bytes` and closes it.
ReadStatus readAndClose(int fd, std::string& bytes) {
    constexpr std::size_t kPiece = 1 << 16;
    ssize_t got = 0;
    try {
        // Room for the whole file at once where its size is known, so a large file is never
        // held twice while the text grows.
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0)
            bytes.reserve(static_cast<std::size_t>(st.st_size) + kPiece);
        for (;;) {
            const std::size_t have = bytes.size();
            // For a 100000-byte file 165536 bytes are reserved, so after the first full read 65536
            // remain, just enough to meet the read that returns 0 without growing again.
            if (bytes.capacity() - have < kPiece)
                bytes.reserve(std::max(bytes.capacity() * 2, have + kPiece));
            bytes.resize(bytes.capacity());
            got = ReadSome(fd, bytes.data() + have, bytes.size() - have);
            // Cuts off the unused tail; a failed read counts as 0 bytes, so the earlier pieces
            // stay.
            bytes.resize(have + static_cast<std::size_t>(got > 0 ? got : 0));
            if (got <= 0)
                break;
        }
    } catch (const std::bad_alloc&) {
        ::close(fd);
        // Swapping with an empty string gives the memory back, which clear() need not do.
        std::string().swap(bytes);
        errno = ENOMEM;
        return ReadStatus::OutOfMemory;
    } catch (const std::length_error&) {
        ::close(fd);
        std::string().swap(bytes);
        errno = ENOMEM;
        return ReadStatus::OutOfMemory;
    }
    if (got < 0) {
        const int reason = errno; // the read's, not the close's
        ::close(fd);
        errno = reason;
        return ReadStatus::ReadFailed;
    }
    return ::close(fd) == 0 ? ReadStatus::Ok : ReadStatus::ReadFailed;
}

} // namespace

ReadStatus ReadWholeFile(const std::string& path, std::string& bytes) {
    bytes.clear();
    const int fd = OpenForReading(path);
    if (fd < 0)
        return ReadStatus::OpenFailed;
    return readAndClose(fd, bytes);
}

ReadStatus ReadRegularFile(const std::string& path, std::string& bytes) {
    bytes.clear();
    const int fd = OpenRegularForReading(path);
    if (fd < 0)
        return ReadStatus::OpenFailed;
    return readAndClose(fd, bytes);
}

} // namespace quillon
