#include "core/file_replace.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quillon {

IoError::IoError(std::string path, int errorNumber)
    : std::runtime_error(std::strerror(errorNumber)), m_path(std::move(path)),
      m_errorNumber(errorNumber) {}

namespace {

mode_t defaultFileMode() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// The file a save must replace: a symbolic link is followed, so the link itself survives.
std::string resolveTarget(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            std::string resolved(real);
            std::free(real);
            return resolved;
        }
    }
    return path;
}

} // namespace

bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t put = ::write(fd, data, size);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

bool ReplaceFile(const std::string& path, const std::function<bool(int fd)>& write) {
    const std::string target = resolveTarget(path);
    struct stat st {};
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        // A device or pipe cannot be replaced by a rename; write into it directly.
        int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd < 0)
            throw IoError(path, errno);
        bool ok = write(fd);
        return ::close(fd) == 0 && ok;
    }
    if (exists && ::access(target.c_str(), W_OK) != 0)
        throw IoError(path, errno); // a read-only file stays read-only: no rename over it

    std::string folder = ".";
    std::string name = target;
    if (auto slash = target.rfind('/'); slash != std::string::npos) {
        folder = slash == 0 ? "/" : target.substr(0, slash);
        name = target.substr(slash + 1);
    }
    std::string temp = (folder == "/" ? "" : folder) + "/." + name + ".XXXXXX";
    std::vector<char> templ(temp.begin(), temp.end());
    templ.push_back('\0');
    int fd = ::mkstemp(templ.data());
    if (fd < 0)
        throw IoError(path, errno);
    const char* tempPath = templ.data();
    mode_t mode = exists ? (st.st_mode & 07777) : defaultFileMode();
    bool ok = ::fchmod(fd, mode) == 0;
    if (ok && exists && (st.st_uid != ::geteuid() || st.st_gid != ::getegid())) {
        // Keep the owner where we may (running as the owner's administrator); ignore refusal.
        [[maybe_unused]] int ignored = ::fchown(fd, st.st_uid, st.st_gid);
    }
    try {
        ok = ok && write(fd);
    } catch (...) {
        ::close(fd);
        ::unlink(tempPath);
        throw;
    }
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(tempPath, target.c_str()) == 0;
    if (!ok) {
        ::unlink(tempPath);
        return false;
    }
    return true;
}

} // namespace quillon
