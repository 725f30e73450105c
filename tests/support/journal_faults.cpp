/*
 * Caps real pwrite calls with a byte budget, and counts open files by resolving the links in
 * /proc/self/fd.
 */
#include "support/journal_faults.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

namespace quillon::testing {

JournalWrite DiskWithRoom(long& room) {
    // Holds room by reference, so the caller's variable must outlive the writer.
    return [&room](int fd, const void* data, std::size_t size, std::uint64_t offset) -> long {
        // With 10 left and 16 asked, 10 are written; the next call gets ENOSPC.
        const long take = std::min<long>(room, static_cast<long>(size));
        if (take <= 0) {
            errno = ENOSPC;
            return -1;
        }
        room -= take;
        return static_cast<long>(
            ::pwrite(fd, data, static_cast<std::size_t>(take), static_cast<off_t>(offset)));
    };
}

std::size_t FilesHeldIn(const std::filesystem::path& folder) {
    std::size_t held = 0;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::string target = std::filesystem::read_symlink(fd.path(), error).string();
        // The added slash keeps /tmp/ab/x from counting for /tmp/a.
        held += !error && target.rfind(folder.string() + "/", 0) == 0;
    }
    return held;
}

} // namespace quillon::testing
