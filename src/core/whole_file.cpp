#include "core/whole_file.h"

#include <cerrno>
#include <fcntl.h>
#include <new>
#include <stdexcept>
#include <unistd.h>

namespace quillon {

int OpenForReading(const std::string& path) noexcept {
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

ssize_t ReadSome(int fd, char* buffer, std::size_t size) noexcept {
    ssize_t got;
    do {
        got = ::read(fd, buffer, size);
    } while (got < 0 && errno == EINTR);
    return got;
}

ReadStatus ReadWholeFile(const std::string& path, std::string& bytes) {
    bytes.clear();
    const int fd = OpenForReading(path);
    if (fd < 0)
        return ReadStatus::OpenFailed;
    char buffer[1 << 16];
    ssize_t got;
    try {
        while ((got = ReadSome(fd, buffer, sizeof buffer)) > 0)
            bytes.append(buffer, static_cast<std::size_t>(got));
    } catch (const std::bad_alloc&) {
        ::close(fd);
        errno = ENOMEM;
        return ReadStatus::ReadFailed;
    } catch (const std::length_error&) {
        ::close(fd);
        errno = ENOMEM;
        return ReadStatus::ReadFailed;
    }
    if (got < 0) {
        const int reason = errno; // the read's, not the close's
        ::close(fd);
        errno = reason;
        return ReadStatus::ReadFailed;
    }
    return ::close(fd) == 0 ? ReadStatus::Ok : ReadStatus::ReadFailed;
}

} // namespace quillon
