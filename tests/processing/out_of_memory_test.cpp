// Steps that run out of memory, in a child process whose address space is limited: the step
// fails with a code, every record is as it was (the runner records effects, as the window's does),
// and the runner goes on serving.
#include "core/messages.h"
#include "processing/runner.h"
#include "support/run_recorder.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quillon {
namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true; // the sanitizer's shadow memory needs more than any limit
#else
constexpr bool kSanitized = false;
#endif

// A runner as the window has it: what a step changed is kept, so a failed step can be put back.
Runner windowRunner() {
    Runner runner;
    runner.setRecordsEffects(true);
    return runner;
}

// Lets the address space of this process grow by `room` bytes beyond what it maps now.
void limitAddressSpace(rlim_t room) {
    std::FILE* status = std::fopen("/proc/self/statm", "r");
    unsigned long pages = 0;
    if (!status || std::fscanf(status, "%lu", &pages) != 1)
        ::_exit(90);
    std::fclose(status);
    rlimit limit{};
    ::getrlimit(RLIMIT_AS, &limit);
    limit.rlim_cur = pages * static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) + room;
    if (::setrlimit(RLIMIT_AS, &limit) != 0)
        ::_exit(91);
}

// Runs `body` in a child process and returns its exit status; the child's failed expectations
// show in it.
int inChild(void (*body)()) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        body();
        ::_exit(::testing::Test::HasFailure() ? 1 : 0);
    }
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

TProcDef doubling() {
    TProcDef def;
    def.ProcKind = kProcPattern;
    def.Flags = kFlagRepeat;
    def.Fields = "1";
    def.Param1 = "(.*)*";
    def.Param2 = "$1$1";
    return def;
}

// The replacement that doubles its field on every pass grows it until memory runs out.
void doublingFieldRunsOutOfMemory() {
    TCsvList table;
    for (int i = 0; i < 1000; ++i)
        table.append(Record{"0123456789", "x"});
    table.setColumnCount(2);
    const TCsvList before = table;
    testing::RunRecorder recorder;
    Runner runner = windowRunner();
    runner.setRepeatLimit(1000);
    limitAddressSpace(256u << 20);
    const int result = runner.run({doubling()}, table, recorder);
    EXPECT_LT(result, 0);
    EXPECT_EQ(recorder.failures, std::vector<int>{result});
    ASSERT_EQ(table.count(), before.count());
    for (std::size_t r = 0; r < table.count(); ++r)
        EXPECT_EQ(table[r], before[r]) << "record " << r;

    // The runner serves the next command.
    TProcDef upper;
    upper.ProcKind = kProcCode;
    upper.CnvKind = 8;
    upper.Fields = "2";
    EXPECT_EQ(runner.run({upper}, table, recorder), kOk);
    EXPECT_EQ(table[0], (Record{"0123456789", "X"}));
}

TEST(OutOfMemory, DoublingReplacementFailsAndChangesNoRecord) {
    if (kSanitized)
        GTEST_SKIP() << "an address-space limit cannot be combined with the address sanitizer";
    EXPECT_EQ(inChild(doublingFieldRunsOutOfMemory), 0);
}

// A conversion that rebuilds every record, with too little room for the new records beside the
// old ones: the records made before memory ran out are put back.
void wideningRunsOutOfMemory() {
    TCsvList table;
    for (int i = 0; i < 200000; ++i)
        table.append(Record{"abcdefghijklmnopqrstuvwxyz0123456789abcdefghijklmnopqrstuvwxyz"});
    table.setColumnCount(1);
    const TCsvList before = table;
    testing::RunRecorder recorder;
    TProcDef widen;
    widen.ProcKind = kProcCode;
    widen.CnvKind = 5; // letters and digits to full width: every record twice as long
    widen.Fields = "All";
    Runner runner = windowRunner();
    limitAddressSpace(16u << 20);
    EXPECT_EQ(runner.run({widen}, table, recorder), kErrOutOfMemory);
    EXPECT_EQ(recorder.failures, std::vector<int>{kErrOutOfMemory});
    ASSERT_EQ(table.count(), before.count());
    for (std::size_t r = 0; r < table.count(); r += 997)
        EXPECT_EQ(table[r], before[r]) << "record " << r;
    EXPECT_EQ(table[table.count() - 1], before[before.count() - 1]);
}

TEST(OutOfMemory, ConversionThatRunsOutPutsEveryRecordBack) {
    if (kSanitized)
        GTEST_SKIP() << "an address-space limit cannot be combined with the address sanitizer";
    EXPECT_EQ(inChild(wideningRunsOutOfMemory), 0);
}

} // namespace
} // namespace quillon
