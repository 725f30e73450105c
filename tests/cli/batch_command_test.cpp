// quillon-batch run as a separate program on small files: statuses, messages and file bytes.
#include "core/messages.h"
#include "core/system_error.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <pty.h>
#include <set>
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
    rlim_t fileSize = RLIM_INFINITY;
    rlim_t openFiles = RLIM_INFINITY;
};

// Runs the program in `folder` with `args`, standard input from `input`, and collects its
// status and both output streams.
Outcome runBatch(const TempDir& folder, std::vector<std::string> args, std::string input = {},
                 Rights rights = Rights::inherited, Limits limits = {}) {
    const std::string inPath = folder.write(".stdin", input);
    const std::string outPath = folder.file(".stdout");
    const std::string errPath = folder.file(".stderr");
    std::vector<char*> argv;
    std::string program = QUILLON_BATCH_PROGRAM;
    argv.push_back(program.data());
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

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
        if (rights == Rights::withoutRoot && !quillon::testing::DropRootRights())
            ::_exit(123);
        if (limits.fileSize != RLIM_INFINITY) {
            const struct rlimit size = {limits.fileSize, limits.fileSize};
            std::signal(SIGXFSZ, SIG_IGN);
            if (::setrlimit(RLIMIT_FSIZE, &size) != 0)
                ::_exit(124);
        }
        if (limits.openFiles != RLIM_INFINITY) {
            struct rlimit files {};
            if (::getrlimit(RLIMIT_NOFILE, &files) != 0)
                ::_exit(125);
            files.rlim_cur = limits.openFiles;
            if (::setrlimit(RLIMIT_NOFILE, &files) != 0)
                ::_exit(125);
        }
        ::execv(argv[0], argv.data());
        ::_exit(122);
    }
    Outcome outcome;
    int wstatus = 0;
    if (pid > 0 && ::waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus))
        outcome.status = WEXITSTATUS(wstatus);
    outcome.out = ReadBytes(outPath);
    outcome.err = ReadBytes(errPath);
    std::filesystem::remove(inPath);
    std::filesystem::remove(outPath);
    std::filesystem::remove(errPath);
    return outcome;
}

std::string line(int code, const std::string& argument = {}) {
    return FormatMessage(code, argument) + "\n";
}

TEST(BatchCommand, SortsInPlace) {
    TempDir dir;
    dir.write("sort.def", "5,0,16,\"2,-1\",,,\r\n");
    dir.write("a.csv", "1,b\r\n2,a\r\n3,b\r\n1,b\r\n");
    dir.write("b.csv", "x,z\r\ny,y\r\n");
    const Outcome run = runBatch(dir, {"--def", "sort.def", "a.csv", "b.csv"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "");
    // Keys are compared in field order, whatever their order in the list: field 1 decides.
    EXPECT_EQ(dir.read("a.csv"), "3,b\r\n2,a\r\n1,b\r\n");
    EXPECT_EQ(dir.read("b.csv"), "y,y\r\nx,z\r\n");
}

TEST(BatchCommand, OutputLeavesTheInputAlone) {
    TempDir dir;
    dir.write("keep.def", "5,0,0,9,,,\r\n");
    dir.write("in.csv", "a, b\r\n");
    Outcome run = runBatch(dir, {"--def", "keep.def", "--output", "out.csv", "in.csv"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, line(kErrFieldOutOfRange));
    EXPECT_EQ(dir.read("in.csv"), "a, b\r\n");
    EXPECT_EQ(dir.read("out.csv"), "a,b\r\n");

    run = runBatch(dir, {"--def=keep.def", "--output=-", "in.csv"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "a,b\r\n");
    EXPECT_EQ(dir.read("in.csv"), "a, b\r\n");
}

TEST(BatchCommand, StandardInputAndOutput) {
    TempDir dir;
    dir.write("empty.def", "");
    Outcome run = runBatch(dir, {"--def", "empty.def", "--sep", "tab", "-"}, "a\tb c\r\nd\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, line(kErrNoSteps));
    EXPECT_EQ(run.out, "a\tb c\r\nd\n\r\n");

    run = runBatch(dir, {"--def", "empty.def", "--output", "x.csv", "-"}, "p q\r\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(dir.read("x.csv"), "p,q\r\n");
}

TEST(BatchCommand, FailingStepIsReportedForEachFileWhichIsWrittenAllTheSame) {
    TempDir dir;
    // A sort, then a selection whose pattern does not compile, then a sort that never runs.
    dir.write("steps.def", "5,0,0,1,,,\r\n6,0,0,All,(a,,\r\n5,0,0,-1,,,\r\n");
    dir.write("a.csv", "c\r\na\r\nb\r\n");
    dir.write("b.csv", "z\r\ny\r\n");
    const Outcome run = runBatch(dir, {"--def", "steps.def", "a.csv", "b.csv"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, line(kErrStepPattern) + line(kErrStepPattern));
    EXPECT_EQ(dir.read("a.csv"), "a\r\nb\r\nc\r\n");
    EXPECT_EQ(dir.read("b.csv"), "y\r\nz\r\n");
}

TEST(BatchCommand, MissingFileEndsTheBatch) {
    TempDir dir;
    dir.write("empty.def", "");
    dir.write("a.csv", "a b\r\n");
    dir.write("c.csv", "c d\r\n");
    const Outcome run = runBatch(dir, {"--def", "empty.def", "a.csv", "./missing.csv", "c.csv"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err,
              line(kErrNoSteps) + line(kErrFileOpen, "./missing.csv (ファイルが見つかりません)"));
    EXPECT_EQ(dir.read("a.csv"), "a,b\r\n");
    EXPECT_EQ(dir.read("c.csv"), "c d\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing.csv")));
}

TEST(BatchCommand, TableFileIsLookedForInTheWorkingDirectory) {
    TempDir dir;
    dir.write("symbols.def", "1,1,0,All,,,\r\n");
    const std::string parenthesised = "\x81\x69x\x81\x6A\r\n"; // full-width ( x )
    dir.write("a.csv", parenthesised);
    Outcome run = runBatch(dir, {"--def", "symbols.def", "a.csv"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, line(kErrVariantTable));
    EXPECT_EQ(dir.read("a.csv"), parenthesised);

    dir.write("Itaiji.txt", "\x81\x69(\r\n\x81\x6A)\r\n");
    run = runBatch(dir, {"--def", "symbols.def", "a.csv"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(dir.read("a.csv"), "(x)\r\n");
}

TEST(BatchCommand, MissingSpecialKanjiListIsMinusEighteen) {
    TempDir dir;
    dir.write("special.def", "3,0,0,All,SpKanji.txt,,\r\n");
    dir.write("a.csv", "a\r\n");
    const Outcome run = runBatch(dir, {"--def", "special.def", "a.csv"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, line(kErrSpecialKanjiList));
    EXPECT_EQ(dir.read("a.csv"), "a\r\n");
}

TEST(BatchCommand, EmptyDefinitionRewritesEachFileByTheWriterRules) {
    TempDir dir;
    dir.write("empty.def", "\x1A");
    dir.write("a.csv", "name, age\r\nx,\r\n");
    dir.write("b.csv", "");
    const Outcome run = runBatch(dir, {"a.csv", "--header", "b.csv", "--def", "empty.def"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, line(kErrNoSteps) + line(kErrNoSteps));
    EXPECT_EQ(dir.read("a.csv"), "name,age\r\nx\r\n");
    EXPECT_EQ(dir.read("b.csv"), "1\r\n\r\n");
}

TEST(BatchCommand, UnreadableDefinitionTouchesNoFile) {
    TempDir dir;
    dir.write("a.csv", "a b\r\n");
    Outcome run = runBatch(dir, {"--def", "absent.def", "a.csv"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, line(kErrFileOpen, "absent.def (ファイルが見つかりません)"));
    EXPECT_EQ(dir.read("a.csv"), "a b\r\n");

    // A definition that would never end is refused, not read until memory runs out.
    run = runBatch(dir, {"--def", "/dev/zero", "a.csv"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, line(kErrFileOpen, "/dev/zero (通常のファイルではありません)"));
    EXPECT_EQ(dir.read("a.csv"), "a b\r\n");
}

// A definition that failed to read runs no step at all and touches no file: not the steps
// before the bad line, not the writer's rewriting of a file without steps.
TEST(BatchCommand, MalformedDefinitionTouchesNoFile) {
    TempDir dir;
    dir.write("a.csv", "b\r\na\r\n");
    dir.write("b.csv", "x  y\r\n");
    dir.write("bad.def", "5,0,0,1,,,\r\n5,0\r\n5,0,0,1,,,\r\n");
    Outcome run = runBatch(dir, {"--def", "bad.def", "a.csv", "b.csv"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, line(kErrDefinitionFormat, "bad.def (2行目)"));
    EXPECT_EQ(dir.read("a.csv"), "b\r\na\r\n");
    EXPECT_EQ(dir.read("b.csv"), "x  y\r\n");

    dir.write("kind.def", "10,0,0,All,,,\r\n5,0,0,1,,,\r\n");
    run = runBatch(dir, {"--def", "kind.def", "a.csv"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, line(kErrDefinitionFormat, "kind.def (1行目)"));
    EXPECT_EQ(dir.read("a.csv"), "b\r\na\r\n");

    // The arguments swapped: a data file given as the definition must not rewrite the
    // definition as a table.
    const std::string definition = "5,0,0,1,,,\r\n";
    dir.write("sort.def", definition);
    run = runBatch(dir, {"--def", "a.csv", "sort.def"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, line(kErrDefinitionFormat, "a.csv (1行目)"));
    EXPECT_EQ(dir.read("sort.def"), definition);
}

TEST(BatchCommand, DefinitionWithLineFeedsOnlyRunsEveryStep) {
    TempDir dir;
    dir.write("lf.def", "5,0,0,1,,,\n4,0,0,1,a,x,\n");
    dir.write("a.csv", "b\r\na\r\n");
    const Outcome run = runBatch(dir, {"--def", "lf.def", "a.csv"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(dir.read("a.csv"), "x\r\nb\r\n");
}

TEST(BatchCommand, UnwritableTargetIsMinusSeven) {
    TempDir dir;
    dir.write("empty.def", "");
    dir.write("a.csv", "a b\r\n");
    Outcome run = runBatch(dir, {"--def", "empty.def", "--output", "no/dir/out.csv", "a.csv"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err,
              line(kErrNoSteps) + line(kErrFileWrite, "no/dir/out.csv (ファイルが見つかりません)"));

    ASSERT_EQ(::chmod(dir.file("a.csv").c_str(), 0444), 0);
    // Only the file refuses: the folder would let anyone replace it.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    run = runBatch(dir, {"--def", "empty.def", "a.csv"}, {}, Rights::withoutRoot);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, line(kErrNoSteps) + line(kErrFileWrite, "a.csv (アクセスが拒否されました)"));
    EXPECT_EQ(dir.read("a.csv"), "a b\r\n");
}

TEST(BatchCommand, RepeatSetsTheRepetitionLimit) {
    TempDir dir;
    dir.write("grow.def", "4,0,2,1,a,aa,\r\n");
    dir.write("a.csv", "a\r\n");
    Outcome run = runBatch(dir, {"--def", "grow.def", "--repeat", "3", "a.csv"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(dir.read("a.csv"), "aaaa\r\n");
    dir.write("a.csv", "a\r\n");
    run = runBatch(dir, {"--def", "grow.def", "a.csv"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(dir.read("a.csv"), std::string(257, 'a') + "\r\n");
}

TEST(BatchCommand, UsageErrorsExitWithSixtyFour) {
    TempDir dir;
    dir.write("d.def", "");
    dir.write("a.csv", "a b\r\n");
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
    EXPECT_EQ(run.out.rfind("usage: quillon-batch --def DEFINITION", 0), 0u);
    EXPECT_EQ(run.err, "");
}

TEST(BatchCommand, DoubleDashEndsTheOptions) {
    TempDir dir;
    dir.write("empty.def", "");
    dir.write("--header", "a b\r\n");
    const Outcome run = runBatch(dir, {"--def", "empty.def", "--", "--header"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(dir.read("--header"), "a,b\r\n");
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

TEST(BatchCommand, Utf8FilesKeepTheirEncodingAndLineEnds) {
    TempDir dir;
    dir.write("width.def", kWidthStep);
    const struct {
        std::vector<std::string> options;
        std::string in;
        std::string out;
    } cases[] = {
        {{"--encoding", "auto", "--newline", "auto"},
         "\xEF\xBC\xA1,\xE9\xB7\x97\n\xF0\xA0\xAE\xB7,\xEF\xBC\x91\n", // ＡＢ,鷗 𠮷,１
         "A,\xE9\xB7\x97\n\xF0\xA0\xAE\xB7,1\n"},
        {{"--encoding=utf-8", "--newline=auto"},
         "\xEF\xBB\xBF\xEF\xBC\xA1\r\n",
         "\xEF\xBB\xBF"
         "A\r\n"},
        {{"--encoding", "auto", "--output-encoding", "cp932"},
         "\xEF\xBC\xA1,\xE4\xBA\x9C\r\n",
         "A,\x88\x9F\r\n"},
        {{"--output-encoding", "utf-8-bom", "--newline", "lf"},
         "\x82\x60,\x88\x9F\n",
         "\xEF\xBB\xBF"
         "A,\xE4\xBA\x9C\n"},
        {{"--encoding", "auto", "--output-encoding", "cp932", "--replace-lacking"},
         "\xE9\xB7\x97\xEF\xBC\xA1\r\n",
         "\x81\xAC"
         "A\r\n"},
        {{}, "\x82\x60\n\x82\x61\n", "A,B\r\n"}, // today's rule: a lone LF is a blank
    };
    for (const auto& c : cases) {
        dir.write("data.csv", c.in);
        std::vector<std::string> args = {"--def", "width.def"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back("data.csv");
        const Outcome run = runBatch(dir, args);
        EXPECT_EQ(run.status, 0) << c.in << run.err;
        EXPECT_EQ(dir.read("data.csv"), c.out) << c.in;
    }
}

TEST(BatchCommand, LackingCharactersAreRefusedForACodePageOutput) {
    TempDir dir;
    dir.write("width.def", kWidthStep);
    const std::string in = "\xE4\xBA\x9C,\xE9\xB7\x97\n\xF0\xA0\xAE\xB7\n"; // 亜,鷗 𠮷
    dir.write("data.csv", in);
    const Outcome run = runBatch(dir, {"--def", "width.def", "--encoding", "auto", "--newline",
                                       "auto", "--output-encoding", "cp932", "data.csv"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, line(kErrSaveCp932, "data.csv: 「鷗」 (ﾚｺｰﾄﾞ 1 ﾌｨｰﾙﾄﾞ 2), "
                                           "「𠮷」 (ﾚｺｰﾄﾞ 2 ﾌｨｰﾙﾄﾞ 1)") +
                           line(kErrFileWrite, "data.csv"));
    EXPECT_EQ(dir.read("data.csv"), in);
}

TEST(BatchCommand, CheckReplacesNoFileWhenOneFails) {
    TempDir dir;
    dir.write("width.def", kWidthStep);
    std::vector<std::string> names;
    for (int i = 1; i <= 5; ++i) {
        names.push_back("f" + std::to_string(i) + ".csv");
        // The third is no UTF-8 (亜 in code page 932); the others are.
        dir.write(names.back(), i == 3 ? "\x88\x9F\xEF\xBC\xA1\n" : "\xEF\xBC\xA1\n");
    }
    std::vector<std::string> args = {"--def", "width.def", "--encoding", "utf-8", "--check"};
    args.insert(args.end(), names.begin(), names.end());
    Outcome run = runBatch(dir, args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, line(kErrNotUtf8, "f3.csv: 1行目") + line(kErrFileOpen, "f3.csv") +
                           line(kErrNothingReplaced, "f3.csv"));
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(dir.read(names[static_cast<std::size_t>(i - 1)]),
                  i == 3 ? "\x88\x9F\xEF\xBC\xA1\n" : "\xEF\xBC\xA1\n")
            << i;

    // A failing step fails the check too; without a failure every file is replaced.
    dir.write("bad.def", "5,0,0,9,,,\r\n");
    run = runBatch(dir, {"--def", "bad.def", "--check", "f1.csv", "f2.csv"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, line(kErrFieldOutOfRange) + line(kErrFieldOutOfRange) +
                           line(kErrNothingReplaced, "f1.csv"));
    EXPECT_EQ(dir.read("f1.csv"), "\xEF\xBC\xA1\n");

    dir.write("f3.csv", "\xEF\xBC\xA1\n");
    args[4] = "--encoding=utf-8";
    run = runBatch(dir, args);
    EXPECT_EQ(run.status, 0) << run.err;
    for (const std::string& name : names)
        EXPECT_EQ(dir.read(name), "A\r\n") << name;
}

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
        EXPECT_EQ(run.err, line(kErrFileWrite, PathWithReason("f3.csv", EFBIG)) +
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
    EXPECT_EQ(run.err, line(kErrFileWrite, PathWithReason("f3.csv", EFBIG)));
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
    EXPECT_EQ(backup.st_ino, before.st_ino);

    // A second run keeps the file as it was before that run, in one step.
    dir.write("a.csv", "\x82\x62\r\n");
    run = runBatch(dir, {"--def", "width.def", "--backup=.orig", "--check", "a.csv"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(dir.read("a.csv"), "C\r\n");
    EXPECT_EQ(dir.read("a.csv.orig"), "\x82\x62\r\n");
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos);
}

TEST(BatchCommand, EofByteBeforeTheEndIsReported) {
    TempDir dir;
    dir.write("width.def", kWidthStep);
    dir.write("bin.csv", std::string("a\r\nb\x1A\x00\x01\x02", 7));
    const Outcome run = runBatch(dir, {"--def", "width.def", "--output", "-", "bin.csv"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, line(kWarnEofByte, "bin.csv"));
    EXPECT_EQ(run.out, "a\r\nb\r\n");
}

TEST(BatchCommand, VersionAndEncodingUsage) {
    TempDir dir;
    Outcome run = runBatch(dir, {"--version"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.rfind("quillon-batch ", 0), 0u);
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
    auto options = [](const std::string& text, const std::string& dash) {
        std::set<std::string> found;
        for (std::size_t at = text.find(dash); at != std::string::npos;
             at = text.find(dash, at + 1)) {
            std::size_t end = at + dash.size();
            std::string name = "--";
            while (end < text.size()) {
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
            if (name.size() > 2)
                found.insert(name);
        }
        return found;
    };
    EXPECT_EQ(options(run.out, "--"), options(manual, "\\-\\-"));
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
                                    " - | cat > piped.csv";
        ASSERT_EQ(std::system(("cd '" + dir.path().string() + "' && " + command).c_str()), 0)
            << jobs;
        EXPECT_EQ(dir.read("piped.csv"), expected) << jobs;
    }
}

} // namespace
} // namespace quillon
