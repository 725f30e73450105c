/*
 * Reads files whole and checks the status, the bytes and, on failure, errno. The buffer starts
 * with old content, or keeps that of the previous read, to show that each call replaces it, even
 * when it fails.
 */
#include "core/whole_file.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace quillon {
namespace {

using testing::TempDir;

TEST(ReadWholeFile, ReadsEveryByte) {
    TempDir dir;
    std::string bytes = "stale";
    std::string content(200000, '\0');
    // Multiplying by 7 runs through all 256 byte values, so any translated or dropped byte would
    // show.
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 7);
    EXPECT_EQ(ReadWholeFile(dir.write("f", content), bytes), ReadStatus::Ok);
    EXPECT_EQ(bytes, content);
    EXPECT_EQ(ReadWholeFile(dir.write("empty", ""), bytes), ReadStatus::Ok);
    EXPECT_EQ(bytes, "");
}

TEST(ReadWholeFile, FailuresSayWhyInErrno) {
    TempDir dir;
    std::string bytes = "stale";
    errno = 0;
    EXPECT_EQ(ReadWholeFile(dir.file("missing"), bytes), ReadStatus::OpenFailed);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(bytes, "");
    bytes = "stale";
    errno = 0;
    // A directory can be opened for reading but not read, so the failure comes at the second step.
    EXPECT_EQ(ReadWholeFile(dir.path().string(), bytes), ReadStatus::ReadFailed);
    EXPECT_EQ(errno, EISDIR);
    EXPECT_EQ(bytes, "");
}

} // namespace
} // namespace quillon
