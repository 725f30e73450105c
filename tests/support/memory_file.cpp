/*
 * Serves test bytes from an anonymous memfd, without a file on disk.
 */
#include "support/memory_file.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

namespace quillon::testing {

MemoryFile::MemoryFile(std::string_view bytes) : m_fd(::memfd_create("test-input", 0)) {
    EXPECT_GE(m_fd, 0);
    // Writing moves the offset to the end, so readers need the rewind that follows.
    EXPECT_EQ(::write(m_fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::lseek(m_fd, 0, SEEK_SET);
}

MemoryFile::~MemoryFile() {
    ::close(m_fd);
}

} // namespace quillon::testing
