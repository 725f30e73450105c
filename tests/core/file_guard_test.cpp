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

// Each row gives a batch of files and a backup suffix, then the reason and path CheckBatchFiles
// must answer with: 0 and an empty path when the batch may run.
TEST(CheckBatchFiles, RefusesOneFileTwiceAndABackupThatIsAnInput) {
    TempDir dir;
    dir.write("a.csv", "a");
    dir.write("a.csv.bak", "older");
    dir.write("b.csv", "b");
    // A hard link has its own path and is no link to resolve, so only comparing the files
    // themselves shows that it is a.csv.
    ASSERT_EQ(::link(dir.file("a.csv").c_str(), dir.file("hard.csv").c_str()), 0);
    ASSERT_EQ(::symlink("b.csv", dir.file("soft.csv").c_str()), 0);
    const std::string a = dir.file("a.csv"), b = dir.file("b.csv");
    const std::string dotted = dir.path().string() + "/./a.csv";
    const std::string bak = dir.file("a.csv.bak"), hard = dir.file("hard.csv");
    using Files = std::vector<SourceAndTarget>;
    struct Case {
        const char* label;
        Files files;
        std::optional<std::string> suffix;
        std::string path; // refused, empty for none
        int reason;
    };
    // Each pair is source, then target. With ".bak", {bak, a} is refused because the backup of
    // a.csv would land on the input a.csv.bak, while {a, b} passes since only the target b.csv is
    // backed up. Of two entries for one file, the later path is reported.
    const Case cases[] = {
        {"two files", {{a, a}, {b, b}}, {}, "", 0},
        {"two files with backups", {{a, a}, {b, b}}, ".bak", "", 0},
        {"one file twice", {{a, a}, {dotted, dotted}}, {}, dotted, kSameFile},
        {"a hard link", {{a, a}, {hard, hard}}, {}, hard, kSameFile},
        {"a symbolic link",
         {{dir.file("soft.csv"), dir.file("soft.csv")}, {b, b}},
         {},
         b,
         kSameFile},
        {"a backup among the files", {{a, a}, {bak, bak}}, ".bak", bak, kBackupIsInput},
        {"an output whose backup is the input", {{bak, a}}, ".bak", bak, kBackupIsInput},
        {"an output that is another input", {{a, b}, {b, b}}, {}, b, kSameFile},
        {"an output over its own input", {{a, hard}}, ".bak", "", 0},
        {"an input's backup is not made with an output", {{a, b}}, ".bak", "", 0},
        {"a backup that is an output not made yet",
         {{a, a}, {b, a + ".old"}},
         ".old",
         a + ".old",
         kBackupIsInput},
        {"standard input twice", {{"-", "-"}, {"-", "-"}}, ".bak", "", 0},
        {"files not made yet",
         {{dir.file("x"), dir.file("x")}, {dir.file("x"), dir.file("x")}},
         {},
         "",
         0},
    };
    for (const Case& c : cases) {
        const FileRefusal refusal = CheckBatchFiles(c.files, c.suffix);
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
    // Both locks live in one process, so the refusal must work between two FileLock objects and
    // not just between processes.
    EXPECT_EQ(LockFile(path, second), kFileInUse);
    EXPECT_FALSE(second.identity());
    // Assigning an empty lock over the held one releases it; without this the next call would
    // still be refused.
    first = FileLock();
    EXPECT_EQ(LockFile(path, second), 0);
}

// A result of 0 does not prove that a lock is held: a missing file, "-" and a device give 0 too,
// and only identity() tells them apart from a locked file.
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
