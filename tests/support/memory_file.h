// A file descriptor over bytes in memory, for the readers that take a descriptor.
#pragma once

#include <string_view>

namespace quillon::testing {

/// A descriptor holding `bytes`, positioned at their start; closed when the object goes.
class MemoryFile {
public:
    explicit MemoryFile(std::string_view bytes);
    ~MemoryFile();
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    int fd() const noexcept { return m_fd; }

private:
    int m_fd;
};

} // namespace quillon::testing
