// The file writer: the old file whole or the new one, no temporary file left, the target's
// permissions, owner and links kept, and the system's reason when it fails.
#include "core/file_replace.h"
#include "core/system_error.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace quillon {
namespace {

using quillon::testing::ReadBytes;
using quillon::testing::TempDir;

// The order of a directory iteration is unspecified, so the names are sorted to be compared with
// fixed lists.
std::vector<std::string> namesIn(const TempDir& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Replaces the file with default options. A write that fails gives false with the reason in errno,
// while a path that cannot be used, such as one in a missing folder, throws IoError.
bool writeText(const std::string& path, const std::string& text) {
    return ReplaceFile(path, [&](int fd) { return WriteAll(fd, text.data(), text.size()); });
}

// The folder is listed from inside the writer, when the new content is not yet in place, so a
// temporary file with a name would show up beside t.csv.
TEST(ReplaceFile, TemporaryFileHasNoNameWhileItIsWritten) {
    TempDir dir;
    const std::string path = dir.write("t.csv", "old\r\n");
    std::vector<std::string> during;
    EXPECT_TRUE(ReplaceFile(path, [&](int fd) {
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
    // A temporary name made by adding eight characters to the target's would already be too long
    // at the first length: 248 + 8 = 256.
    for (std::size_t length : {248u, 254u, 255u}) {
        const std::string name(length, 'n');
        const std::string path = dir.write(name, "old");
        ASSERT_TRUE(writeText(path, "new")) << length;
        EXPECT_EQ(ReadBytes(path), "new") << length;
        // Each round needs the folder empty again, and so does the last check, which expects the
        // refused name to leave nothing.
        std::filesystem::remove(path);
    }
    EXPECT_THROW(writeText(dir.file(std::string(256, 'n')), "x"), IoError);
    EXPECT_TRUE(namesIn(dir).empty());
}

// The link must still be a link afterwards: a rename onto the link's own path would put a regular
// file in its place and never make made.csv.
TEST(ReplaceFile, DanglingLinkGetsItsTargetMade) {
    TempDir dir;
    const std::string link = dir.file("link.csv");
    ASSERT_EQ(::symlink("made.csv", link.c_str()), 0);
    EXPECT_TRUE(writeText(link, "x"));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(dir.read("made.csv"), "x");
}

TEST(ReplaceFile, OwnerAndPermissionBitsAreKept) {
    TempDir dir;
    const std::string path = dir.write("t.csv", "old");
    // Only the administrator can give a file to another user, so the owner is checked in such a
    // run and the permission bits in every run.
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    }
    // The mode is set after the owner because a change of owner clears the set-group-ID bit of an
    // executable file, and 02751 holds that bit.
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
    // A write past the size limit raises SIGXFSZ, which ends the process by default; with the
    // signal ignored, the write fails with EFBIG instead.
    auto* previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    ::getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    // Only the soft limit is lowered, so the old value can be restored without privileges. The
    // 10000 bytes pass 4096 partway, which leaves a half-written temporary file to be dropped.
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    errno = 0;
    const bool ok = writeText(path, std::string(10000, 'x'));
    // errno is saved at once, before the calls that restore the limit and the signal can overwrite
    // it.
    const int error = errno;
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, EFBIG);
    EXPECT_EQ(ReadBytes(path), "precious");
    EXPECT_EQ(namesIn(dir), std::vector<std::string>{"t.csv"});
}

// An exception from the writer must come out of ReplaceFile unchanged, with the four bytes already
// written discarded.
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

// The text is captured by value because the returned function outlives the argument, often a
// temporary made from a literal.
std::function<bool(int)> writes(const std::string& text) {
    return [text](int fd) { return WriteAll(fd, text.data(), text.size()); };
}

std::optional<FileIdentity> identityOfFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    std::optional<FileIdentity> identity = IdentityOf(fd);
    ::close(fd);
    return identity;
}

// Another writer between the read and the rename: the run refuses and what the other one put
// there stays, with no temporary file left.
TEST(ReplaceFile, TargetChangedSinceItWasReadIsLeftAlone) {
    struct Case {
        const char* label;
        std::function<void(const TempDir&)> change;
        std::string after;
    };
    // The first change alters the size, from 4 bytes to 14. The second puts another file of 4
    // bytes in place, so the size alone cannot give it away.
    const Case cases[] = {
        {"written to", [](const TempDir& d) { d.write("t.csv", "theirs, longer"); },
         "theirs, longer"},
        {"renamed into place",
         [](const TempDir& d) {
             d.write("other", "same");
             std::filesystem::rename(d.file("other"), d.file("t.csv"));
         },
         "same"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string path = dir.write("t.csv", "read");
        ReplaceOptions options;
        options.expected = identityOfFile(path);
        ASSERT_TRUE(options.expected);
        // Cleared so that the reason checked below cannot be left over from an earlier call.
        errno = 0;
        EXPECT_FALSE(ReplaceFile(
            path,
            [&](int fd) {
                // The change falls after the identity was taken and before the rename. The writer
                // itself then succeeds, so the false result can only come from the comparison with
                // options.expected.
                c.change(dir);
                return WriteAll(fd, "converted", 9);
            },
            options))
            << c.label;
        EXPECT_EQ(errno, kChangedWhileRead) << c.label;
        EXPECT_EQ(ReadBytes(path), c.after) << c.label;
        EXPECT_EQ(namesIn(dir), std::vector<std::string>{"t.csv"}) << c.label;
    }
}

TEST(ReplaceFile, BackupIsMadeOnlyWhenTheFileIsReplaced) {
    TempDir dir;
    const std::string path = dir.write("t.csv", "original");
    dir.write("t.csv.bak", "older");
    ReplaceOptions options;
    options.backup = path + ".bak";

    // A writer that gives up must not cost the user the older backup, so the backup may be
    // replaced only once the new content is complete.
    EXPECT_FALSE(ReplaceFile(
        path, [](int) { return false; }, options));
    EXPECT_EQ(dir.read("t.csv.bak"), "older");
    EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"t.csv", "t.csv.bak"}));

    EXPECT_TRUE(ReplaceFile(path, writes("new"), options));
    EXPECT_EQ(dir.read("t.csv"), "new");
    EXPECT_EQ(dir.read("t.csv.bak"), "original");
    EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"t.csv", "t.csv.bak"}));

    // A file made by the run has no original to keep.
    EXPECT_TRUE(ReplaceFile(dir.file("fresh.csv"), writes("x"), options));
    // The options still name t.csv.bak, so making fresh.csv with them must leave that backup as it
    // was.
    EXPECT_EQ(dir.read("t.csv.bak"), "original");
}

TEST(ReplaceFile, FailedBackupReplacesNothingAndLeavesNothing) {
    TempDir dir;
    const std::string path = dir.write("t.csv", "original");
    // A folder with something in it stands at the backup's name, so no file can be renamed over it
    // and the backup fails with EISDIR.
    std::filesystem::create_directory(dir.file("t.csv.bak"));
    dir.write("t.csv.bak/inside", "x");
    PreparedReplacement prepared =
        PrepareReplacement(path, writes("new"), ReplaceOptions{path + ".bak", {}, false});
    // Preparing succeeds, as the new content is written without trouble; the backup is tried in
    // commit(), and its failure must stop the replacement of t.csv.
    ASSERT_TRUE(prepared.ready());
    EXPECT_FALSE(prepared.commit());
    EXPECT_TRUE(prepared.backupFailed());
    EXPECT_EQ(prepared.errorNumber(), EISDIR);
    EXPECT_FALSE(prepared.replaced());
    EXPECT_EQ(dir.read("t.csv"), "original");
    EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"t.csv", "t.csv.bak"}));
}

// In a folder like /tmp a link may be someone else's trap: an output file is never written
// through a final link there, while a folder of one's own follows it as before.
TEST(ReplaceFile, OutputLinkInStickyFolderOpenToAllIsNotFollowed) {
    TempDir dir;
    const std::string shared = dir.file("shared");
    std::filesystem::create_directory(shared);
    // Creating the folder applies the umask and sets no sticky bit, so the mode of a folder like
    // /tmp is set explicitly.
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const std::string victim = dir.write("victim", "keep me");
    const std::string link = shared + "/out.csv";
    ASSERT_EQ(::symlink(victim.c_str(), link.c_str()), 0);
    ReplaceOptions output;
    output.output = true;
    try {
        ReplaceFile(link, writes("overwritten"), output);
        FAIL() << "the link was followed";
    } catch (const IoError& e) {
        // The refusal arrives as an exception with its own reason, not as a false result.
        EXPECT_EQ(e.errorNumber(), kUntrustedLink);
    }
    EXPECT_EQ(ReadBytes(victim), "keep me");
    // One's own link, in place, is followed there as the system would.
    EXPECT_TRUE(ReplaceFile(link, writes("mine")));
    EXPECT_EQ(ReadBytes(victim), "mine");

    if (::geteuid() != 0)
        GTEST_SKIP() << "a link of another user needs the administrator to make";
    // lchown changes the link itself and not the victim behind it. The link then belongs to
    // neither the caller nor the folder's owner, and is refused even without the output option.
    ASSERT_EQ(::lchown(link.c_str(), 65534, 65534), 0);
    EXPECT_THROW(ReplaceFile(link, writes("theirs")), IoError);
    EXPECT_EQ(ReadBytes(victim), "mine");
}

// Named temporary files of a process that was killed go at the next replacement in their
// folder; those of a process still running, and names not of this form, stay.
TEST(ReplaceFile, StaleTemporaryFilesOfDeadProcessesAreRemoved) {
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ASSERT_GT(child, 0);
    // Until it is waited for, an ended child keeps its process number and could still pass for a
    // running process.
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    TempDir dir;
    const std::string dead = ".qln-" + std::to_string(child) + "-abcdefgh";
    // The parent is certain to be another process than this one, and it is taken to be running
    // while the test does.
    const std::string alive = ".qln-" + std::to_string(::getppid()) + "-abcdefgh";
    dir.write(dead, "left by a killed run");
    dir.write(alive, "being written");
    dir.write(".qlnother", "not ours");
    // Replacing any file in the folder sets off the removal; t.csv has no connection with the
    // leftover names.
    EXPECT_TRUE(writeText(dir.file("t.csv"), "x"));
    EXPECT_EQ(namesIn(dir), (std::vector<std::string>{alive, ".qlnother", "t.csv"}));
}

// A missing folder cannot be made good by creating the file, so the call throws, and the message
// must name the target path and not a temporary one.
TEST(IoError, WhatGivesThePathAndTheReason) {
    TempDir dir;
    try {
        writeText(dir.file("none/t.csv"), "x");
        FAIL() << "no IoError";
    } catch (const IoError& e) {
        EXPECT_EQ(e.errorNumber(), ENOENT);
        EXPECT_EQ(std::string(e.what()),
                  PathWithReasonInParentheses(dir.file("none/t.csv"), ENOENT));
    }
}

} // namespace
} // namespace quillon
