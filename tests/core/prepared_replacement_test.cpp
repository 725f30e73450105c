// Replacing several files together: everything is written first, and only then put in place.
#include "core/file_replace.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quillon {
namespace {

using quillon::testing::TempDir;

std::set<std::string> listing(const TempDir& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.insert(entry.path().filename().string());
    return names;
}

// A writer of `bytes` that fails, as a full disk does, when `fails` is set.
std::function<bool(int)> writer(const std::string& bytes, bool fails = false) {
    return [bytes, fails](int fd) {
        if (fails) {
            errno = ENOSPC;
            return false;
        }
        return WriteAll(fd, bytes.data(), bytes.size());
    };
}

TEST(PreparedReplacement, NothingIsReplacedUntilAllAreWritten) {
    TempDir dir;
    std::vector<std::string> paths;
    for (int i = 1; i <= 5; ++i)
        paths.push_back(dir.write("f" + std::to_string(i) + ".csv", "old" + std::to_string(i)));
    const std::set<std::string> before = listing(dir);

    std::vector<PreparedReplacement> files;
    for (int i = 1; i <= 5; ++i) {
        files.push_back(PrepareReplacement(paths[static_cast<std::size_t>(i - 1)],
                                           writer("new" + std::to_string(i), i == 3)));
        EXPECT_EQ(files.back().ready(), i != 3) << i;
        // Prepared files are written beside their targets, which stay as they were.
        EXPECT_EQ(dir.read("f" + std::to_string(i) + ".csv"), "old" + std::to_string(i));
    }
    EXPECT_EQ(files[2].errorNumber(), ENOSPC);
    EXPECT_EQ(files[2].path(), paths[2]);
    // The third left nothing behind (the others may show beside their targets, or not at all
    // where the system has unnamed files).
    EXPECT_LE(listing(dir).size(), before.size() + 4);
    EXPECT_EQ(CommitReplacements(files), 2u);
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(dir.read("f" + std::to_string(i) + ".csv"), "old" + std::to_string(i)) << i;
    EXPECT_EQ(listing(dir), before);

    files.clear();
    for (std::size_t i = 0; i < paths.size(); ++i)
        files.push_back(PrepareReplacement(paths[i], writer("new" + std::to_string(i + 1))));
    EXPECT_EQ(CommitReplacements(files), files.size());
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(dir.read("f" + std::to_string(i) + ".csv"), "new" + std::to_string(i)) << i;
    EXPECT_EQ(listing(dir), before);
}

// A rename that fails after others were done: those are put back from the second names kept
// of their originals, so the batch stays all or nothing, and nothing is left beside them.
TEST(PreparedReplacement, RenameFailingPartWayPutsBackTheFilesReplaced) {
    TempDir dir;
    const std::string first = dir.write("1.csv", "old1");
    const std::string second = dir.write("2.csv", "old2");
    const std::string third = dir.write("3.csv", "old3");
    std::vector<PreparedReplacement> files;
    ReplaceOptions backup;
    backup.backup = first + ".bak";
    files.push_back(PrepareReplacement(first, writer("new1"), backup));
    files.push_back(PrepareReplacement(second, writer("new2")));
    files.push_back(PrepareReplacement(third, writer("new3")));
    // The third target turns into a folder with something in it: no rename can go over it.
    std::filesystem::remove(third);
    std::filesystem::create_directory(third);
    dir.write("3.csv/inside", "x");
    EXPECT_EQ(CommitReplacements(files), 2u);
    EXPECT_FALSE(files[2].backupFailed());
    for (const PreparedReplacement& file : files)
        EXPECT_FALSE(file.replaced()) << file.path();
    EXPECT_EQ(dir.read("1.csv"), "old1");
    EXPECT_EQ(dir.read("2.csv"), "old2");
    EXPECT_EQ(listing(dir), (std::set<std::string>{"1.csv", "2.csv", "3.csv"}));
}

TEST(PreparedReplacement, DroppedWhenNotCommitted) {
    TempDir dir;
    const std::string path = dir.write("a.csv", "old");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    const std::set<std::string> before = listing(dir);
    {
        PreparedReplacement prepared = PrepareReplacement(path, writer("new"));
        ASSERT_TRUE(prepared.ready());
        PreparedReplacement moved = std::move(prepared);
        EXPECT_FALSE(prepared.ready());
        EXPECT_FALSE(prepared.commit());
    }
    EXPECT_EQ(dir.read("a.csv"), "old");
    EXPECT_EQ(listing(dir), before);

    // A writer that throws leaves nothing either.
    EXPECT_THROW(PrepareReplacement(path, [](int) -> bool { throw std::runtime_error("x"); }),
                 std::runtime_error);
    EXPECT_EQ(listing(dir), before);

    // A new file, and one that keeps its permissions and its symbolic link.
    std::filesystem::create_symlink("a.csv", dir.path() / "link.csv");
    std::vector<PreparedReplacement> files;
    files.push_back(PrepareReplacement(dir.file("link.csv"), writer("linked")));
    files.push_back(PrepareReplacement(dir.file("b.csv"), writer("fresh")));
    EXPECT_EQ(CommitReplacements(files), 2u);
    EXPECT_TRUE(std::filesystem::is_symlink(dir.path() / "link.csv"));
    EXPECT_EQ(dir.read("a.csv"), "linked");
    EXPECT_EQ(dir.read("b.csv"), "fresh");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(PreparedReplacement, PipeIsWrittenOnlyAtCommit) {
    TempDir dir;
    const std::string fifo = dir.file("pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Holding the reading end open lets the writer open the pipe without waiting.
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    PreparedReplacement prepared = PrepareReplacement(fifo, writer("through"));
    ASSERT_TRUE(prepared.ready());
    char buffer[16] = {};
    EXPECT_LE(::read(reader, buffer, sizeof buffer), 0); // nothing yet
    EXPECT_TRUE(prepared.commit());
    EXPECT_EQ(::read(reader, buffer, sizeof buffer), 7);
    EXPECT_EQ(std::string(buffer, 7), "through");
    ::close(reader);
}

} // namespace
} // namespace quillon
