// quillon-batch run as a separate program on small files: statuses, messages and file bytes.
#include "core/file_replace.h"
#include "core/messages.h"
#include "core/system_error.h"
#include "quillon_version.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <pty.h>
#include <set>
#include <sstream>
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
using ::testing::HasSubstr;

// What one run left behind. `status` stays -1 when the fork or the wait failed or a signal ended
// the program, so a crash cannot pass for an exit status, which is never negative.
struct Outcome {
    int status = -1;
    std::string out;
    std::string err;
};

// Whom the program runs as: this process's user, or one that file permissions bind (see
// CheckWithoutRootRights).
enum class Rights { inherited, withoutRoot };

// Limits the program runs under. fileSize: most bytes a file it writes may hold, as on a disk
// that is nearly full (a write beyond fails with EFBIG instead of ending the program).
// openFiles: the soft limit of its descriptors, the hard one left as it is.
struct Limits {
    // RLIM_INFINITY means that runBatch does not touch the limit: the program then inherits that
    // of the test process, which need not be unlimited.
    rlim_t fileSize = RLIM_INFINITY;
    rlim_t openFiles = RLIM_INFINITY;
};

// Runs the program in `folder` with `args`, standard input from `input`, and collects its
// status and both output streams.
Outcome runBatch(const TempDir& folder, std::vector<std::string> args, std::string input = {},
                 Rights rights = Rights::inherited, Limits limits = {}) {
    // The three streams are files in the test's own folder. They are removed again before runBatch
    // returns, so a test that lists the folder sees only what it or the program put there.
    const std::string inPath = folder.write(".stdin", input);
    const std::string outPath = folder.file(".stdout");
    const std::string errPath = folder.file(".stderr");
    // `argv` holds pointers into `program` and `args`, so neither may change or go out of scope
    // before execv. `args` is taken by value to give the writable characters that execv's
    // parameter type asks for.
    std::vector<char*> argv;
    std::string program = QUILLON_BATCH_PROGRAM;
    argv.push_back(program.data());
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    // The child leaves with a status from 120 to 125 when its setup or execv fails, apart from the
    // 0, 1, 2 and 64 the tests expect of the program. It uses _exit, which neither runs the exit
    // handlers copied from the test process nor flushes its buffered output a second time.
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(folder.path().c_str()) != 0)
            ::_exit(120);
        const int in = ::open(inPath.c_str(), O_RDONLY);
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 ||
            ::dup2(err, 2) < 0)
            ::_exit(121);
        // This comes after the streams are opened, since open descriptors outlast a change of
        // user, while the new user might not be allowed to create files in the folder.
        if (rights == Rights::withoutRoot && !quillon::testing::DropRootRights())
            ::_exit(123);
        if (limits.fileSize != RLIM_INFINITY) {
            const struct rlimit size = {limits.fileSize, limits.fileSize};
            // An ignored signal stays ignored across execv, whereas a handler would be reset; so
            // the setting made here reaches the program. The limit also holds for its output
            // streams, which are files too.
            std::signal(SIGXFSZ, SIG_IGN);
            if (::setrlimit(RLIMIT_FSIZE, &size) != 0)
                ::_exit(124);
        }
        if (limits.openFiles != RLIM_INFINITY) {
            struct rlimit files {};
            if (::getrlimit(RLIMIT_NOFILE, &files) != 0)
                ::_exit(125);
            // The hard limit keeps the value just read, so the program can still raise its own
            // soft limit up to it.
            files.rlim_cur = limits.openFiles;
            if (::setrlimit(RLIMIT_NOFILE, &files) != 0)
                ::_exit(125);
        }
        ::execv(argv[0], argv.data());
        ::_exit(122);
    }
    Outcome outcome;
    int wstatus = 0;
    // A run ended by a signal has no exit status and keeps the -1.
    if (pid > 0 && ::waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus))
        outcome.status = WEXITSTATUS(wstatus);
    outcome.out = ReadBytes(outPath);
    outcome.err = ReadBytes(errPath);
    std::filesystem::remove(inPath);
    std::filesystem::remove(outPath);
    std::filesystem::remove(errPath);
    return outcome;
}

// The expected text comes from FormatMessage, so the tests pin the code, the argument and the
// order of messages but not their wording. Calls joined with + stand for messages in the order
// they are printed.
std::string line(int code, const std::string& argument = {}) {
    return FormatMessage(code, argument) + "\n";
}

// --- Cases as folders ------------------------------------------------------------------------
// Each folder of tests/cli/data is one run: `args` (one argument a line), its definitions
// (*.def), the files it starts with (in/) and ends with (expected/, every file of the folder but
// the definitions), its exit `status`, and, when not empty, its `stderr`, `stdout` and `stdin`.

namespace fs = std::filesystem;

std::vector<std::string> caseNames() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(QUILLON_CLI_CASES))
        if (entry.is_directory())
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The regular files of `folder` by name, with their bytes; none when it does not exist.
std::map<std::string, std::string> filesIn(const fs::path& folder) {
    std::map<std::string, std::string> files;
    if (!fs::is_directory(folder))
        return files;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.is_regular_file())
            files[entry.path().filename().string()] = ReadBytes(entry.path().string());
    return files;
}

class CaseFolder : public ::testing::TestWithParam<std::string> {};

TEST_P(CaseFolder, EndsWithItsExpectedFilesAndMessages) {
    const fs::path folder = fs::path(QUILLON_CLI_CASES) / GetParam();
    TempDir dir;
    std::set<std::string> definitions;
    for (const auto& [name, bytes] : filesIn(folder))
        if (name.ends_with(".def")) {
            dir.write(name, bytes);
            definitions.insert(name);
        }
    for (const auto& [name, bytes] : filesIn(folder / "in"))
        dir.write(name, bytes);
    std::vector<std::string> args;
    std::istringstream lines(ReadBytes((folder / "args").string()));
    for (std::string arg; std::getline(lines, arg);)
        args.push_back(arg);

    const Outcome run = runBatch(dir, args, ReadBytes((folder / "stdin").string()));
    EXPECT_EQ(std::to_string(run.status) + "\n", ReadBytes((folder / "status").string()));
    EXPECT_EQ(run.err, ReadBytes((folder / "stderr").string()));
    EXPECT_EQ(run.out, ReadBytes((folder / "stdout").string()));
    std::map<std::string, std::string> left = filesIn(dir.path());
    for (const std::string& name : definitions)
        left.erase(name);
    EXPECT_EQ(left, filesIn(folder / "expected"));
}

INSTANTIATE_TEST_SUITE_P(Data, CaseFolder, ::testing::ValuesIn(caseNames()),
                         [](const ::testing::TestParamInfo<std::string>& folder) {
                             std::string name = folder.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

TEST(BatchCommand, UnwritableTargetIsMinusSeven) {
    TempDir dir;
    dir.write("empty.def", "");
    dir.write("a.csv", "a b\r\n");
    // The steps run before the target is opened for writing, which is why kErrNoSteps comes ahead
    // of the write error.
    Outcome run = runBatch(dir, {"--def", "empty.def", "--output", "no/dir/out.csv", "a.csv"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err,
              line(kErrNoSteps) + line(kErrFileWrite, "no/dir/out.csv (ファイルが見つかりません)"));

    ASSERT_EQ(::chmod(dir.file("a.csv").c_str(), 0444), 0);
    // Only the file refuses: the folder would let anyone replace it.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    // Root may write to a file whatever its mode, so the refusal can only be seen once those
    // rights are given up.
    run = runBatch(dir, {"--def", "empty.def", "a.csv"}, {}, Rights::withoutRoot);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, line(kErrNoSteps) + line(kErrFileWrite, "a.csv (アクセスが拒否されました)"));
    EXPECT_EQ(dir.read("a.csv"), "a b\r\n");
}

TEST(BatchCommand, UsageErrorsExitWithSixtyFour) {
    TempDir dir;
    dir.write("d.def", "");
    dir.write("a.csv", "a b\r\n");
    // Each case breaks one rule of the command line, such as a missing definition, a missing file,
    // a value out of range or one output for two inputs. The definition is empty but valid, so a
    // case wrongly accepted would rewrite `a.csv` and fail the last check of the loop.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"a.csv"},
        {"--def", "d.def"},
        {"--def"},
        {"--def", "d.def", "--sep", "semicolon", "a.csv"},
        {"--def", "d.def", "--sep", "a.csv"},
        {"--def", "d.def", "--repeat", "many", "a.csv"},
        {"--def", "d.def", "--output", "o.csv", "a.csv", "a.csv"},
        {"--def", "d.def", "--verbose", "a.csv"},
        {"--def", "d.def", "-x", "a.csv"},
        {"--def", "d.def", "--jobs", "0", "a.csv"},
        {"--def", "d.def", "--steps", "2:1", "a.csv"},
        {"--def", "d.def", "--emit-sort-key", "0", "a.csv"},
    };
    for (const auto& args : cases) {
        const Outcome run = runBatch(dir, args);
        // Names the failing case in the test's output, as the cases carry no names.
        std::string joined;
        for (const auto& arg : args)
            joined += arg + " ";
        EXPECT_EQ(run.status, 64) << joined;
        EXPECT_THAT(run.err, HasSubstr("usage: quillon-batch --def DEFINITION")) << joined;
        EXPECT_EQ(dir.read("a.csv"), "a b\r\n") << joined;
    }
}

TEST(BatchCommand, HelpPrintsTheUsage) {
    TempDir dir;
    const Outcome run = runBatch(dir, {"--help"});
    EXPECT_EQ(run.status, 0);
    // rfind with position 0 can match only at the start, so this checks what the text begins with.
    // Help that was asked for goes to standard output, while a usage error prints it to standard
    // error.
    EXPECT_EQ(run.out.rfind("usage: quillon-batch --def DEFINITION", 0), 0u);
    EXPECT_EQ(run.err, "");
}

TEST(BatchCommand, ProgressBarOnlyOnATerminal) {
    TempDir dir;
    dir.write("bad.def", "5,0,0,9,,,\r\n");
    dir.write("data.csv", "a\r\n");
    int master = -1;
    int slave = -1;
    ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    std::string program = QUILLON_BATCH_PROGRAM;
    std::vector<std::string> args = {program, "--def", "bad.def", "data.csv"};
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(dir.path().c_str()) != 0 || ::dup2(slave, 2) < 0)
            ::_exit(121);
        ::close(master);
        ::execv(argv[0], argv.data());
        ::_exit(122);
    }
    ::close(slave);
    std::string screen;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(master, buffer, sizeof buffer);
        if (got <= 0)
            break; // EIO once the program has exited and closed the terminal
        screen.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(master);
    int wstatus = 0;
    ASSERT_EQ(::waitpid(pid, &wstatus, 0), pid);
    EXPECT_EQ(WEXITSTATUS(wstatus), 1);
    EXPECT_THAT(screen, HasSubstr("\x1b[Kdata.csv"));
    // The bar is cleared before the message, which stands alone on its line.
    EXPECT_THAT(screen, HasSubstr("\x1b[K" + FormatMessage(kErrFieldOutOfRange)));

    // The same run without a terminal shows the message only, unless asked for the line.
    const Outcome plain = runBatch(dir, {"--def", "bad.def", "data.csv"});
    EXPECT_EQ(plain.err, line(kErrFieldOutOfRange));
    const Outcome asked =
        runBatch(dir, {"--def", "bad.def", "--progress", "--encoding", "utf-8", "data.csv"});
    EXPECT_EQ(asked.err,
              "\r\x1b[Kdata.csv\r\x1b[Kdata.csv  step 1/1\r\x1b[K" + line(kErrFieldOutOfRange));
}

// Full-width letters and digits to ASCII over every field: the width step of the tests below.
constexpr const char* kWidthStep = "1,0,0,All,,,\r\n";

TEST(BatchCommand, CheckReplacesNoFileWhenAWriteFails) {
    TempDir dir;
    dir.write("width.def", kWidthStep);
    std::vector<std::string> names;
    std::vector<std::string> contents;
    for (int i = 1; i <= 5; ++i) {
        names.push_back("f" + std::to_string(i) + ".csv");
        // Only the third file's output is larger than the disk still takes.
        std::string bytes;
        for (int r = 0; r < (i == 3 ? 2000 : 3); ++r)
            bytes += "\x82\x60," + std::to_string(i) + "\r\n";
        dir.write(names.back(), bytes);
        contents.push_back(bytes);
    }
    const auto listing = [&dir] {
        std::set<std::string> entries;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            entries.insert(entry.path().filename().string());
        return entries;
    };
    const std::set<std::string> before = listing();
    for (const char* backup : {"", ".orig"}) {
        std::vector<std::string> args = {"--def", "width.def", "--check"};
        if (*backup)
            args.insert(args.end(), {"--backup", backup});
        args.insert(args.end(), names.begin(), names.end());
        const Outcome run = runBatch(dir, args, {}, Rights::inherited, Limits{4096});
        EXPECT_EQ(run.status, 2) << backup;
        EXPECT_EQ(run.err, line(kErrFileWrite, PathWithReasonInParentheses("f3.csv", EFBIG)) +
                               line(kErrNothingReplaced, "f3.csv"))
            << backup;
        for (std::size_t i = 0; i < names.size(); ++i)
            EXPECT_EQ(dir.read(names[i]), contents[i]) << names[i];
        // Neither a temporary file nor a backup is left behind.
        EXPECT_EQ(listing(), before) << backup;
    }

    // Without the check the files before the failing one are replaced, as they always were.
    std::vector<std::string> args = {"--def", "width.def"};
    args.insert(args.end(), names.begin(), names.end());
    const Outcome run = runBatch(dir, args, {}, Rights::inherited, Limits{4096});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, line(kErrFileWrite, PathWithReasonInParentheses("f3.csv", EFBIG)));
    EXPECT_EQ(dir.read("f1.csv"), "A,1\r\nA,1\r\nA,1\r\n");
    EXPECT_EQ(dir.read("f3.csv"), contents[2]);
    EXPECT_EQ(dir.read("f4.csv"), contents[3]);
    EXPECT_EQ(listing(), before);
}

// More files than the program may have descriptors open at its start.
TEST(BatchCommand, CheckTakesManyFiles) {
    TempDir dir;
    dir.write("width.def", kWidthStep);
    std::vector<std::string> args = {"--def", "width.def", "--check"};
    for (int i = 0; i < 200; ++i) {
        args.push_back("f" + std::to_string(i) + ".csv");
        dir.write(args.back(), "\x82\x60\r\n");
    }
    // With a soft limit of 64, the program cannot keep a descriptor open for each of the 200
    // waiting files unless it raises that limit itself. The hard limit is left alone.
    const Outcome run = runBatch(dir, args, {}, Rights::inherited, Limits{RLIM_INFINITY, 64});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(dir.read("f0.csv"), "A\r\n");
    EXPECT_EQ(dir.read("f199.csv"), "A\r\n");
}

TEST(BatchCommand, BackupKeepsEachOriginal) {
    TempDir dir;
    dir.write("width.def", kWidthStep);
    dir.write("a.csv", "\x82\x60\r\n");
    dir.write("b.csv", "\x82\x61\r\n");
    // Taken before the run, because afterwards the name `a.csv` belongs to a new file.
    struct stat before {};
    ASSERT_EQ(::stat(dir.file("a.csv").c_str(), &before), 0);
    Outcome run = runBatch(dir, {"--def", "width.def", "--backup", ".orig", "a.csv", "b.csv"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(dir.read("a.csv"), "A\r\n");
    EXPECT_EQ(dir.read("a.csv.orig"), "\x82\x60\r\n");
    EXPECT_EQ(dir.read("b.csv.orig"), "\x82\x61\r\n");
    // The backup is the original file itself, linked under the new name.
    struct stat backup {};
    ASSERT_EQ(::stat(dir.file("a.csv.orig").c_str(), &backup), 0);
    // An equal inode number rules out a copy: the original lives on under the backup name, and the
    // converted text is in another file.
    EXPECT_EQ(backup.st_ino, before.st_ino);

    // A second run keeps the file as it was before that run, in one step.
    dir.write("a.csv", "\x82\x62\r\n");
    run = runBatch(dir, {"--def", "width.def", "--backup=.orig", "--check", "a.csv"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(dir.read("a.csv"), "C\r\n");
    // The backup of the first run, 82 60, has given way to the bytes that this run found, 82 62.
    // An existing backup is therefore replaced, not kept and not an error.
    EXPECT_EQ(dir.read("a.csv.orig"), "\x82\x62\r\n");
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos);
}

TEST(BatchCommand, VersionAndEncodingUsage) {
    TempDir dir;
    Outcome run = runBatch(dir, {"--version"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "quillon-batch " QUILLON_VERSION "\n");
    for (std::vector<std::string> args :
         {std::vector<std::string>{"--def", "x.def", "--encoding", "latin1", "a.csv"},
          {"--def", "x.def", "--output-encoding", "auto", "a.csv"},
          {"--def", "x.def", "--newline", "cr", "a.csv"},
          {"--def", "x.def", "--backup", "", "a.csv"}}) {
        run = runBatch(dir, args);
        EXPECT_EQ(run.status, 64) << args[2];
    }
}

// Every option of the usage text is in the manual page, and every option of the manual page in
// the usage text.
TEST(BatchCommand, HelpAndManualPageNameTheSameOptions) {
    TempDir dir;
    const Outcome run = runBatch(dir, {"--help"});
    const std::string manual = ReadBytes(QUILLON_MANUAL_PAGE);
    ASSERT_FALSE(manual.empty());
    // Collects the long option names in `text`, each starting where `dash` is found. The manual
    // page writes a hyphen as a backslash and a hyphen, so its `dash` has four characters; a size
    // above 2 therefore tells the page from the usage text.
    auto options = [](const std::string& text, const std::string& dash) {
        std::set<std::string> found;
        for (std::size_t at = text.find(dash); at != std::string::npos;
             at = text.find(dash, at + 1)) {
            std::size_t end = at + dash.size();
            std::string name = "--";
            while (end < text.size()) {
                // Turns the page's escaped hyphens back into plain ones, so that
                // `\-\-output\-encoding` is stored as `--output-encoding` and equals the name in
                // the usage text.
                if (text.compare(end, 2, "\\-") == 0 && dash.size() > 2) {
                    name += '-';
                    end += 2;
                } else if (std::isalnum(static_cast<unsigned char>(text[end])) ||
                           (text[end] == '-' && dash.size() == 2)) {
                    name += text[end++];
                } else {
                    break;
                }
            }
            // Two hyphens with no name behind them, such as the mark that ends the options, are
            // not an option.
            if (name.size() > 2)
                found.insert(name);
        }
        return found;
    };
    EXPECT_EQ(options(run.out, "--"), options(manual, "\\-\\-"));
    // Two empty sets would be equal as well; one known option proves that the search finds
    // something.
    EXPECT_EQ(options(run.out, "--").count("--backup"), 1u);
    for (const char* section :
         {".SH SYNOPSIS", ".SH OPTIONS", ".SH EXIT STATUS", ".SH FILES", ".SH EXAMPLES"})
        EXPECT_NE(manual.find(section), std::string::npos) << section;
}

// Through pipes at both ends the output is the file's, also when the run must start over: here a
// late record has more fields than the first chunk showed, which changes the header line and
// makes the field list of the second step valid.
TEST(BatchCommand, APipeGivesTheBytesOfAFileEvenWhenTheRunStartsOver) {
    TempDir dir;
    std::string input = "name,town\r\n";
    for (int i = 0; i < 200; ++i)
        input += "ab" + std::to_string(i) + ",cd\r\n";
    input += "late,x,ef\r\n";
    dir.write("ragged.csv", input);
    dir.write("d.def", "1,8,0,All,,,\r\n1,5,0,3,,,\r\n");
    const Outcome file = runBatch(dir, {"--def", "d.def", "--header", "--jobs", "1", "--output",
                                        "expected.csv", "ragged.csv"});
    EXPECT_EQ(file.status, 0) << file.err;
    const std::string expected = dir.read("expected.csv");
    EXPECT_THAT(expected, ::testing::StartsWith("name,town,3\r\nAB0,CD\r\n"));
    EXPECT_THAT(expected, HasSubstr("LATE,X,\x82\x64\x82\x65\r\n"));
    for (const char* jobs : {"1", "3"}) {
        const std::string command = std::string("cat ragged.csv | ") + QUILLON_BATCH_PROGRAM +
                                    " --def d.def --header --chunk-bytes 16 --jobs " + jobs +
                                    " - 2> piped.err | cat > piped.csv";
        ASSERT_EQ(std::system(("cd '" + dir.path().string() + "' && " + command).c_str()), 0)
            << jobs;
        EXPECT_EQ(dir.read("piped.csv"), expected) << jobs;
        // The header's column count may change: the input was kept, and it said so.
        EXPECT_THAT(dir.read("piped.err"), HasSubstr("standard input is kept in a temporary file"));
    }
}

// Standard input to standard output is a filter: converted lines come out while more input is
// still to come, and nothing is kept for a run that will not start over.
TEST(BatchCommand, StandardInputStreamsToStandardOutput) {
    TempDir dir;
    dir.write("width.def", kWidthStep);
    int in[2];
    int out[2];
    int err[2];
    ASSERT_EQ(::pipe(in), 0);
    ASSERT_EQ(::pipe(out), 0);
    ASSERT_EQ(::pipe(err), 0);
    std::string program = QUILLON_BATCH_PROGRAM;
    std::vector<std::string> args = {program, "--def",         "width.def", "--jobs",
                                     "1",     "--chunk-bytes", "16",        "-"};
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::chdir(dir.path().c_str()) != 0 || ::dup2(in[0], 0) < 0 || ::dup2(out[1], 1) < 0 ||
            ::dup2(err[1], 2) < 0)
            ::_exit(121);
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
            ::close(fd);
        ::execv(argv[0], argv.data());
        ::_exit(122);
    }
    for (int fd : {in[0], out[1], err[1]})
        ::close(fd);
    std::string lines;
    for (int i = 0; i < 100; ++i)
        lines += "\x82\x60" + std::to_string(i) + "\r\n"; // full-width A
    ASSERT_TRUE(WriteAll(in[1], lines.data(), lines.size()));
    // Input stays open: what comes out now came out before the input's end.
    std::string seen;
    char buffer[4096];
    while (seen.find("A50\r\n") == std::string::npos) {
        const ssize_t got = ::read(out[0], buffer, sizeof buffer);
        ASSERT_GT(got, 0) << seen;
        seen.append(buffer, static_cast<std::size_t>(got));
    }
    EXPECT_EQ(seen.rfind("A0\r\nA1\r\n", 0), 0u);
    ::close(in[1]);
    for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;)
        seen.append(buffer, static_cast<std::size_t>(got));
    std::string messages;
    for (ssize_t got; (got = ::read(err[0], buffer, sizeof buffer)) > 0;)
        messages.append(buffer, static_cast<std::size_t>(got));
    ::close(out[0]);
    ::close(err[0]);
    int wstatus = 0;
    ASSERT_EQ(::waitpid(pid, &wstatus, 0), pid);
    EXPECT_EQ(WEXITSTATUS(wstatus), 0);
    EXPECT_EQ(messages, "");
    EXPECT_THAT(seen, ::testing::EndsWith("A98\r\nA99\r\n"));
}

// A reader that goes away ends the run at once, endless input or not, with -7 and status 2; a
// pattern step, which may start over, does not hold the output back for it.
TEST(BatchCommand, ClosedReaderEndsTheRunAtOnce) {
    TempDir dir;
    dir.write("pattern.def", "4,0,0,All,a,x,\r\n");
    // The watchdog only keeps a broken build from hanging the suite.
    dir.write("run.sh", std::string("yes \"$(printf 'a,b\\r')\" | timeout 120 ") +
                            QUILLON_BATCH_PROGRAM +
                            " --def pattern.def - 2> err | head -n 2 > out\n"
                            "echo ${PIPESTATUS[1]} > status\n");
    ASSERT_EQ(std::system(("cd '" + dir.path().string() + "' && bash run.sh").c_str()), 0);
    EXPECT_EQ(dir.read("out"), "x,b\r\nx,b\r\n");
    EXPECT_EQ(dir.read("status"), "2\n");
    EXPECT_THAT(dir.read("err"), ::testing::StartsWith(FormatMessage(kErrFileWrite, "- (")));
}

} // namespace
} // namespace quillon
