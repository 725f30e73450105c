// The file writer: the old file whole or the new one, no temporary file left, the target's
// permissions, owner and links kept, and the system's reason when it fails.
#include "core/file_replace.h"
#include "core/system_error.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quillon {
namespace {

using quillon::testing::ReadBytes;
using quillon::testing::TempDir;

// Sorted because a directory iterator gives its entries in no fixed order. A file without a name
// does not appear here.
std::vector<std::string> namesIn(const TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The callback's result tells ReplaceFile whether the contents were fully written; a false comes
// back to the caller.
bool writeText(const std::string& path, const std::string& text) {
    return ReplaceFile(path, [&](int fd) { return WriteAll(fd, text.data(), text.size()); });
}

TEST(ReplaceFile, TemporaryFileHasNoNameWhileItIsWritten) {
    TempDir dir;
    const std::string path = dir.write("t.csv", "old\r\n");
    std::vector<std::string> during;
    EXPECT_TRUE(ReplaceFile(path, [&](int fd) {
        // Listed inside the callback, while the new file is open for writing: a temporary file
        // with a name would be a second entry.
        during = namesIn(dir);
        return WriteAll(fd, "new\r\n", 5);
    }));
    EXPECT_EQ(during, std::vector<std::string>{"t.csv"});
    EXPECT_EQ(namesIn(dir), std::vector<std::string>{"t.csv"});
    EXPECT_EQ(ReadBytes(path), "new\r\n");
}

// The temporary name is short whatever the target's, so the longest names a folder allows are
// written back too.
TEST(ReplaceFile, NamesOfUpTo255BytesAreWrittenBack) {
    TempDir dir;
    // At 248 bytes, a temporary name made by adding eight bytes to the target's would already pass
    // the limit of 255.
    for (std::size_t length : {248u, 254u, 255u}) {
        const std::string name(length, 'n');
        const std::string path = dir.write(name, "old");
        ASSERT_TRUE(writeText(path, "new")) << length;
        EXPECT_EQ(ReadBytes(path), "new") << length;
        // Removed each time, so the empty listing at the end shows that the refused 256-byte name
        // left nothing behind either.
        std::filesystem::remove(path);
    }
    EXPECT_THROW(writeText(dir.file(std::string(256, 'n')), "x"), IoError);
    EXPECT_TRUE(namesIn(dir).empty());
}

TEST(ReplaceFile, DanglingLinkGetsItsTargetMade) {
    TempDir dir;
    const std::string link = dir.file("link.csv");
    // The link's text is relative, so it counts from the link's own folder and not from the
    // working directory. The new file must appear beside the link.
    ASSERT_EQ(::symlink("made.csv", link.c_str()), 0);
    EXPECT_TRUE(writeText(link, "x"));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(dir.read("made.csv"), "x");
}

TEST(ReplaceFile, OwnerAndPermissionBitsAreKept) {
    TempDir dir;
    const std::string path = dir.write("t.csv", "old");
    // Only root can give a file to another user, so the owner is checked only then; the mode is
    // checked either way.
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    }
    // Set after chown, which may clear the set-group-ID bit. That bit is the leading 2 in 02751,
    // and the mask 07777 below keeps it in the comparison.
    ASSERT_EQ(::chmod(path.c_str(), 02751), 0);
    ASSERT_TRUE(writeText(path, "new"));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 02751u);
    if (root) {
        EXPECT_EQ(st.st_uid, 65534u);
        EXPECT_EQ(st.st_gid, 65534u);
    }
}

TEST(ReplaceFile, FailedWriteGivesTheReasonAndLeavesNoTrace) {
    TempDir dir;
    const std::string path = dir.write("t.csv", "precious");
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // Cleared first so that an error left by an earlier call cannot pass for the reason of this
    // failure.
    errno = 0;
    const bool ok = writeText(path, std::string(10000, 'x'));
    // Copied at once, since the calls that restore the limit and the signal may change errno.
    const int error = errno;
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, EFBIG);
    EXPECT_EQ(ReadBytes(path), "precious");
    EXPECT_EQ(namesIn(dir), std::vector<std::string>{"t.csv"});
}

// The exception must reach the caller with its type unchanged, and the four bytes already written
// must end up neither in the target nor in a leftover file.
TEST(ReplaceFile, WriterThatThrowsLeavesTheOldFile) {
    TempDir dir;
    const std::string path = dir.write("t.csv", "old");
    EXPECT_THROW(ReplaceFile(path,
                             [](int fd) -> bool {
                                 WriteAll(fd, "half", 4);
                                 throw std::bad_alloc();
                             }),
                 std::bad_alloc);
    EXPECT_EQ(ReadBytes(path), "old");
    EXPECT_EQ(namesIn(dir), std::vector<std::string>{"t.csv"});
}

TEST(IoError, WhatGivesThePathAndTheReason) {
    TempDir dir;
    try {
        writeText(dir.file("none/t.csv"), "x");
        FAIL() << "no IoError";
    } catch (const IoError& e) {
        EXPECT_EQ(e.errorNumber(), ENOENT);
        // The message names the path the caller gave, not the missing folder or a temporary name.
        EXPECT_EQ(std::string(e.what()), PathWithReason(dir.file("none/t.csv"), ENOENT));
    }
}

} // namespace
} // namespace quillon
