// quillon-bench-history [N] [KINDS]: on N generated records (default 1,000,000), for each kind of
// step (or those whose digits KINDS lists), the step's own time against the same step recording
// its effect (what a preview or a step in the window costs), the undo and the redo of that
// effect, the effect's memory against the bytes of the records it keeps, and how soon a cancel
// takes effect.
// quillon-bench-history run DEFINITION [N] [LIMIT_MB]: the whole definition run on N generated
// records with its history kept as the window keeps it (memory LIMIT_MB, default 512, the rest
// in the journal in $TMPDIR or /tmp), then every step undone: the times, the journal's largest
// size, the peak memory, and whether the records came back byte for byte.
#include "bench_clock.h"
#include "core/messages.h"
#include "processing/def_file.h"
#include "processing/field_list.h"
#include "processing/history.h"
#include "processing/runner.h"
#include "record_generator.h"

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

using namespace quillon;
using quillon::bench::Clock;
using quillon::bench::secondsSince;

namespace {

TProcDef stepOf(int kind, int choice, std::string fields, std::string param1 = {}, int flags = 0) {
    TProcDef def;
    def.ProcKind = static_cast<std::uint8_t>(kind);
    def.CnvKind = static_cast<std::uint8_t>(choice);
    def.Fields = std::move(fields);
    def.Param1 = std::move(param1);
    def.Flags = static_cast<std::uint16_t>(flags);
    return def;
}

// Notes the longest time between two reports, and cancels at a chosen report.
class TimingSink final : public ProgressSink {
public:
    // -1 means the step is left to finish; otherwise the number of the report, counted from 1, at
    // which the cancel is requested.
    long cancelAt = -1;
    long reports = 0;
    double longestGap = 0;
    Clock::time_point cancelledAt;

    // The first report has no predecessor, so gaps count from the second on. The time before the
    // first report and after the last is in no gap.
    void progress(int) override {
        const auto now = Clock::now();
        if (reports > 0)
            longestGap = std::max(longestGap, std::chrono::duration<double>(now - m_last).count());
        m_last = now;
        ++reports;
        // Equality, so that only the report that makes the request sets the time; cancelled()
        // stays true for later reports too.
        if (reports == cancelAt)
            cancelledAt = now;
    }
    bool cancelled() const override { return cancelAt >= 0 && reports >= cancelAt; }

private:
    Clock::time_point m_last;
};

// The shipped data files, the postal table built beside the build, and the bench's own list.
std::vector<std::string> dataFolders() {
    const char* scratch = std::getenv("TMPDIR");
    return {QUILLON_DATA_DIR, QUILLON_BUILD_DATA_DIR, scratch && *scratch ? scratch : "/tmp"};
}

int runStep(TCsvList& table, const TProcDef& def, StepEffect* effect, ProgressSink& sink) {
    FieldMarks marks;
    if (ParseFieldList(def.Fields, table.columnCount(), marks) != kOk)
        return -1;
    StepEnv env;
    env.progress = &sink;
    env.dataFolders = dataFolders();
    env.effect = effect;
    return DispatchStep(table, def, marks, env);
}

// The list of the value-replacement case: every fourth distinct name of the first 10,000
// records, spelled with a trailing 様, so about a quarter of the table is rewritten.
std::string writeValueList(const TCsvList& table) {
    std::vector<std::string> names;
    for (std::size_t i = 0; i < std::min<std::size_t>(table.count(), 10000); i += 4)
        names.emplace_back(table[i].field(1));
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    const std::string path = dataFolders().back() + "/quillon-bench-history-values.txt";
    std::ofstream out(path, std::ios::binary);
    for (const std::string& name : names)
        out << '"' << name << "\",\"" << name << "\x97\x6C\"\r\n"; // names hold blanks
    return path;
}

long peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// A hash of every record's fields and boundaries, so that the table before and after can be
// compared without a second copy of it in memory.
std::uint64_t tableHash(const TCsvList& table) {
    std::uint64_t hash = 1469598103934665603ull;
    auto mix = [&hash](std::string_view bytes) {
        for (const char c : bytes)
            hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        hash = (hash ^ 0xFF) * 1099511628211ull;
    };
    for (const Record& record : table.records()) {
        record.forEachField(mix);
        mix("\n");
    }
    return hash;
}

TCsvList generated(std::size_t count) {
    RecordGenerator generator(1);
    TCsvList table;
    table.records().reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::vector<std::string>& fields = generator.nextRecord();
        std::vector<std::string_view> views(fields.begin(), fields.end());
        table.append(Record(views));
    }
    table.setColumnCount(static_cast<int>(kGeneratedFieldCount));
    return table;
}

// Keeps every step's effect as the window does, and notes the journal's largest size.
class HistoryKeeper final : public RunObserver {
public:
    TableHistory history;
    std::uint64_t largestJournal = 0;
    NullProgress quiet;

    ProgressSink& progress() override { return quiet; }
    int stepFinished(int index, const TProcDef& def, int, StepEffect* effect,
                     std::string&) override {
        if (!effect)
            return 0;
        const int error = history.push(def, std::move(*effect), {index, 1});
        largestJournal = std::max(largestJournal, history.journalBytes());
        return error ? kErrHistoryWrite : 0;
    }
};

int runDefinition(const std::string& definitionPath, std::size_t count, std::size_t limitMb) {
    const DefinitionRead definition = ReadDefinitionFile(definitionPath);
    if (definition.error) {
        std::fprintf(stderr, "%s: cannot read the definition (%d)\n", definitionPath.c_str(),
                     definition.error);
        return 2;
    }
    // First the same run with no history at all, on a table of its own, so that neither run
    // finds the heap as the other left it.
    double plainSeconds = 0;
    {
        TCsvList plain = generated(count);
        Runner bare;
        bare.setDataFolders(dataFolders());
        HistoryKeeper nobody;
        const auto plainStart = Clock::now();
        bare.run(definition.steps, plain, nobody);
        plainSeconds = secondsSince(plainStart);
    }
    TCsvList table = generated(count);
    const std::uint64_t before = tableHash(table);
    const long tableMb = peakMegabytes();
    Runner runner;
    runner.setDataFolders(dataFolders());
    runner.setRecordsEffects(true);
    HistoryKeeper keeper;
    keeper.history.setLimit(limitMb << 20);
    keeper.history.setJournalFolder(dataFolders().back());
    auto start = Clock::now();
    const int result = runner.run(definition.steps, table, keeper);
    const double runSeconds = secondsSince(start);
    const long runMb = peakMegabytes();
    const std::uint64_t afterRun = tableHash(table);
    const std::size_t kept = keeper.history.undoCount();
    const std::size_t journaled = keeper.history.journaledCount();
    const std::size_t memory = keeper.history.memoryBytes();
    start = Clock::now();
    std::size_t undone = 0;
    while (keeper.history.undo(table))
        ++undone;
    const double undoSeconds = secondsSince(start);
    const long undoMb = peakMegabytes();
    const bool identical = tableHash(table) == before;
    start = Clock::now();
    while (keeper.history.redo(table)) {
    }
    const double redoSeconds = secondsSince(start);
    const bool redoneAsRun = tableHash(table) == afterRun;
    keeper.history.clear();

    std::printf("%zu records, %zu steps of %s, history limit %zu MB (run result %d)\n", count,
                definition.steps.size(), definitionPath.c_str(), limitMb, result);
    std::printf("run without history   %8.3f s\n", plainSeconds);
    std::printf("run with history      %8.3f s  (%.2f x)\n", runSeconds, runSeconds / plainSeconds);
    std::printf("undo of every step    %8.3f s  (%zu undone; records as generated: %s)\n",
                undoSeconds, undone, identical ? "yes" : "NO");
    std::printf("redo of every step    %8.3f s  (records as the run left them: %s)\n", redoSeconds,
                redoneAsRun ? "yes" : "NO");
    std::printf("steps kept %zu, in the journal after the run %zu, memory after the run %.1f MB\n",
                kept, journaled, double(memory) / 1e6);
    std::printf("journal at its largest %.1f MB\n", double(keeper.largestJournal) / 1e6);
    std::printf("peak memory: table %ld MB, after the run %ld MB, after the undo %ld MB\n", tableMb,
                runMb, undoMb);
    return identical && redoneAsRun ? 0 : 1;
}

// Processor seconds of the calling thread, its page faults' kernel time included: on a shared
// machine the wall clock also counts the time others held the processors, which swings a
// ratio of two short runs by half.
double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Takes its own copy because it sorts. `v` must not be empty; three values give the one at index
// 1.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 2 && std::string(argv[1]) == "run")
        return runDefinition(argv[2], argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1000000,
                             argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 512);
    const std::size_t count = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
    const std::string kinds = argc > 2 ? argv[2] : "123456789"; // the kinds to measure
    const TCsvList original = generated(count);
    const std::string valueList = writeValueList(original);

    struct Case {
        const char* name;
        TProcDef step;
    };
    const std::string hyphens = "[-\x81\x7C\x81\x5B\x81\x5D]";
    const std::vector<Case> cases = {
        {"1 width (alnum to half, All)", stepOf(kProcCode, 0, "All")},
        {"2 variant kanji (All)", stepOf(kProcVariant, 0, "All")},
        {"3 kanji list (All)", stepOf(kProcKanjiList, 0, "All", "SpKanji.txt")},
        {"4 pattern (hyphens of field 6)", stepOf(kProcPattern, 0, "6", hyphens, kFlagRepeat)},
        {"5 sort (8,-2, duplicates removed)", stepOf(kProcSort, 0, "8,-2", {}, kFlagUnique)},
        {"6 selection (Tokyo removed)",
         stepOf(kProcSelect, 0, "5", "\x93\x8C\x8B\x9E", kFlagKeepUnmatched)},
        {"7 address (field 5, code 4)", stepOf(kProcAddress, 0, "5", "4")},
        {"8 phone numbers (field 6, JP)", stepOf(kProcPhone, 0, "6", "JP")},
        {"9 value replacement (field 2)", stepOf(kProcValue, 0, "2", valueList)},
    };
    std::printf("%zu records, medians of 3 runs\n\n", count);
    std::printf("%-34s %8s %8s %6s %8s %6s %8s %9s %9s %6s %9s %9s %9s\n", "step", "step s",
                "record s", "ratio", "undo s", "ratio", "redo s", "k", "kept MB", "mem MB",
                "mem/kept", "cancel ms", "cpu ratio");
    for (const Case& c : cases) {
        if (kinds.find(c.name[0]) == std::string::npos)
            continue;
        std::vector<double> plain, recorded, undo, redo, plainCpu, recordedCpu;
        std::size_t memory = 0, kept = 0, keptBytes = 0;
        double longestGap = 0;
        long reports = 0;
        for (int round = 0; round < 3; ++round) {
            {
                TCsvList table = original;
                TimingSink sink;
                const double cpu = threadSeconds();
                const auto start = Clock::now();
                runStep(table, c.step, nullptr, sink);
                plain.push_back(secondsSince(start));
                plainCpu.push_back(threadSeconds() - cpu);
                longestGap = std::max(longestGap, sink.longestGap);
                reports = sink.reports;
            }
            TCsvList table = original;
            TimingSink sink;
            StepEffect effect;
            const double cpu = threadSeconds();
            auto start = Clock::now();
            if (const int result = runStep(table, c.step, &effect, sink); result != kOk)
                std::fprintf(stderr, "%s: %s\n", c.name, FormatMessage(result).c_str());
            recorded.push_back(secondsSince(start));
            recordedCpu.push_back(threadSeconds() - cpu);
            memory = effect.memoryBytes();
            kept = effect.rewritten().size() + effect.removed().size();
            keptBytes = 0;
            for (const RewrittenRecord& r : effect.rewritten())
                keptBytes += r.record.bytes().size();
            for (const RemovedRecord& r : effect.removed())
                keptBytes += r.record.bytes().size();
            start = Clock::now();
            effect.undo(table);
            undo.push_back(secondsSince(start));
            start = Clock::now();
            effect.redo(table);
            redo.push_back(secondsSince(start));
        }
        // Cancel at a quarter, half and three quarters of the reports: from the report that
        // sees the request to the table restored.
        double cancelWorst = 0;
        for (long at : {reports / 4, reports / 2, reports * 3 / 4}) {
            if (at < 1)
                continue;
            TCsvList table = original;
            TimingSink sink;
            sink.cancelAt = at;
            StepEffect effect;
            try {
                runStep(table, c.step, &effect, sink);
            } catch (const StepCancelled&) {
                effect.undo(table);
            }
            cancelWorst =
                std::max(cancelWorst,
                         std::chrono::duration<double>(Clock::now() - sink.cancelledAt).count());
        }
        const double step = median(plain);
        std::printf(
            "%-34s %8.3f %8.3f %6.2f %8.3f %6.2f %8.3f %9zu %9.1f %6.1f %9.2f %9.1f %9.2f\n",
            c.name, step, median(recorded), median(recorded) / step, median(undo),
            median(undo) / step, median(redo), kept, double(keptBytes) / 1e6, double(memory) / 1e6,
            keptBytes ? double(memory) / double(keptBytes) : 0.0, cancelWorst * 1e3,
            median(recordedCpu) / median(plainCpu));
        std::printf("%-34s longest time between two progress reports: %.1f ms\n", "",
                    longestGap * 1e3);
    }
    std::remove(valueList.c_str());
    return 0;
}
