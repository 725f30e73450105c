// The checks a batch makes before it reads anything: the same file twice, a backup that is an
// input, and a file another run holds.
#include "core/file_guard.h"
#include "core/system_error.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace quillon {
namespace {

using quillon::testing::TempDir;

TEST(CheckBatchFiles, RefusesOneFileTwiceAndABackupThatIsAnInput) {
    TempDir dir;
    dir.write("a.csv", "a");
    dir.write("a.csv.bak", "older");
    dir.write("b.csv", "b");
    ASSERT_EQ(::link(dir.file("a.csv").c_str(), dir.file("hard.csv").c_str()), 0);
    ASSERT_EQ(::symlink("b.csv", dir.file("soft.csv").c_str()), 0);
    const std::string a = dir.file("a.csv"), b = dir.file("b.csv");
    const std::string dotted = dir.path().string() + "/./a.csv";
    struct Case {
        const char* label;
        std::vector<std::string> files;
        std::optional<std::string> output, suffix;
        std::string path; // refused, empty for none
        int reason;
    };
    const Case cases[] = {
        {"two files", {a, b}, {}, {}, "", 0},
        {"two files with backups", {a, b}, {}, ".bak", "", 0},
        {"one file twice", {a, dotted}, {}, {}, dotted, kSameFile},
        {"a hard link", {a, dir.file("hard.csv")}, {}, {}, dir.file("hard.csv"), kSameFile},
        {"a symbolic link", {dir.file("soft.csv"), b}, {}, {}, b, kSameFile},
        {"a backup among the files",
         {a, dir.file("a.csv.bak")},
         {},
         ".bak",
         dir.file("a.csv.bak"),
         kBackupIsInput},
        {"the output's backup is the input",
         {dir.file("a.csv.bak")},
         a,
         ".bak",
         dir.file("a.csv.bak"),
         kBackupIsInput},
        {"the input's backup is not made with an output", {a}, b, ".bak", "", 0},
        {"standard input twice", {"-", "-"}, {}, ".bak", "", 0},
        {"files not made yet", {dir.file("x"), dir.file("x")}, {}, {}, "", 0},
    };
    for (const Case& c : cases) {
        const FileRefusal refusal = CheckBatchFiles(c.files, c.output, c.suffix);
        EXPECT_EQ(refusal.reason, c.reason) << c.label;
        EXPECT_EQ(refusal.path, c.path) << c.label;
    }
}

TEST(LockFile, SecondRunIsRefusedUntilTheFirstLetsGo) {
    TempDir dir;
    const std::string path = dir.write("a.csv", "a,b\r\n");
    FileLock first;
    ASSERT_EQ(LockFile(path, first), 0);
    ASSERT_TRUE(first.identity());
    EXPECT_EQ(first.identity()->size, 5);
    FileLock second;
    EXPECT_EQ(LockFile(path, second), kFileInUse);
    EXPECT_FALSE(second.identity());
    first = FileLock();
    EXPECT_EQ(LockFile(path, second), 0);
}

TEST(LockFile, NothingToLockIsNoFailure) {
    TempDir dir;
    FileLock lock;
    EXPECT_EQ(LockFile(dir.file("not-yet.csv"), lock), 0);
    EXPECT_FALSE(lock.identity());
    EXPECT_EQ(LockFile("-", lock), 0);
    EXPECT_EQ(LockFile("/dev/null", lock), 0);
    EXPECT_FALSE(lock.identity());
    EXPECT_EQ(LockFile(dir.file("none/a.csv"), lock), 0);
}

} // namespace
} // namespace quillon
