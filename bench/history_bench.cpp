// quillon-bench-history [N]: on N generated records (default 1,000,000), for each kind of step,
// the step's own time against the same step recording its effect (what a preview or a step in
// the window costs), the undo and the redo of that effect, the effect's memory against the bytes
// of the records it keeps, and how soon a cancel takes effect.
#include "bench_clock.h"
#include "core/messages.h"
#include "processing/field_list.h"
#include "processing/history.h"
#include "processing/runner.h"
#include "record_generator.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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
    long cancelAt = -1;
    long reports = 0;
    double longestGap = 0;
    Clock::time_point cancelledAt;

    void progress(int) override {
        const auto now = Clock::now();
        if (reports > 0)
            longestGap = std::max(longestGap, std::chrono::duration<double>(now - m_last).count());
        m_last = now;
        ++reports;
        if (reports == cancelAt)
            cancelledAt = now;
    }
    bool cancelled() const override { return cancelAt >= 0 && reports >= cancelAt; }

private:
    Clock::time_point m_last;
};

int runStep(TCsvList& table, const TProcDef& def, StepEffect* effect, ProgressSink& sink) {
    FieldMarks marks;
    if (ParseFieldList(def.Fields, table.columnCount(), marks) != kOk)
        return -1;
    StepEnv env;
    env.progress = &sink;
    env.tableFolder = QUILLON_DATA_DIR;
    env.effect = effect;
    return DispatchStep(table, def, marks, env);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    const std::size_t count = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
    RecordGenerator generator(1);
    TCsvList original;
    original.records().reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::vector<std::string>& fields = generator.nextRecord();
        std::vector<std::string_view> views(fields.begin(), fields.end());
        original.append(Record(views));
    }
    original.setColumnCount(static_cast<int>(kGeneratedFieldCount));

    struct Case {
        const char* name;
        TProcDef step;
    };
    const std::string hyphens = "[-\x81\x7C\x81\x5B\x81\x5D]";
    const std::vector<Case> cases = {
        {"width (alnum to half, All)", stepOf(kProcCode, 0, "All")},
        {"pattern (hyphens of field 6)", stepOf(kProcPattern, 0, "6", hyphens, kFlagRepeat)},
        {"variant kanji (All)", stepOf(kProcVariant, 0, "All")},
        {"sort (8,-2, duplicates removed)", stepOf(kProcSort, 0, "8,-2", {}, kFlagUnique)},
        {"selection (Tokyo removed)",
         stepOf(kProcSelect, 0, "5", "\x93\x8C\x8B\x9E", kFlagKeepUnmatched)},
    };
    std::printf("%zu records, medians of 3 runs\n\n", count);
    std::printf("%-34s %8s %8s %6s %8s %6s %8s %9s %9s %6s %9s %9s\n", "step", "step s", "record s",
                "ratio", "undo s", "ratio", "redo s", "k", "kept MB", "mem MB", "mem/kept",
                "cancel ms");
    for (const Case& c : cases) {
        std::vector<double> plain, recorded, undo, redo;
        std::size_t memory = 0, kept = 0, keptBytes = 0;
        double longestGap = 0;
        long reports = 0;
        for (int round = 0; round < 3; ++round) {
            {
                TCsvList table = original;
                TimingSink sink;
                const auto start = Clock::now();
                runStep(table, c.step, nullptr, sink);
                plain.push_back(secondsSince(start));
                longestGap = std::max(longestGap, sink.longestGap);
                reports = sink.reports;
            }
            TCsvList table = original;
            TimingSink sink;
            StepEffect effect;
            auto start = Clock::now();
            runStep(table, c.step, &effect, sink);
            recorded.push_back(secondsSince(start));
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
        std::printf("%-34s %8.3f %8.3f %6.2f %8.3f %6.2f %8.3f %9zu %9.1f %6.1f %9.2f %9.1f\n",
                    c.name, step, median(recorded), median(recorded) / step, median(undo),
                    median(undo) / step, median(redo), kept, double(keptBytes) / 1e6,
                    double(memory) / 1e6, keptBytes ? double(memory) / double(keptBytes) : 0.0,
                    cancelWorst * 1e3);
        std::printf("%-34s longest time between two progress reports: %.1f ms\n", "",
                    longestGap * 1e3);
    }
    return 0;
}
