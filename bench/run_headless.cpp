// quillon-bench-run-headless FILE DEFINITION: reads FILE, runs every step of DEFINITION over it
// through the runner without a window, and prints the run's time; the window's Run is measured
// against it.
#include "bench_clock.h"
#include "core/csv_io.h"
#include "processing/def_file.h"
#include "processing/runner.h"

#include <cstdio>

namespace {

// The runner's host without a window: the definition and the document, no listener.
class Host final : public quillon::RunnerHost {
public:
    quillon::ProcDefinition steps;
    quillon::TCsvList table;
    int errors = 0;

    int stepCount() const override { return static_cast<int>(steps.size()); }
    const quillon::TProcDef& step(int index) const override {
        return steps[static_cast<std::size_t>(index)];
    }
    quillon::TCsvList* document() override { return &table; }
    void reportError(int, const std::string&) override { ++errors; }
    quillon::ProgressSink& progress() override { return m_quiet; }

private:
    quillon::NullProgress m_quiet;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: quillon-bench-run-headless FILE DEFINITION\n", stderr);
        return 2;
    }
    Host host;
    if (quillon::ReadTableFile(argv[1], 0, host.table) != quillon::ReadStatus::Ok) {
        std::fprintf(stderr, "quillon-bench-run-headless: cannot read %s\n", argv[1]);
        return 1;
    }
    host.steps = quillon::ReadDefinitionFile(argv[2]).steps;
    quillon::Runner runner(host);
    const auto start = quillon::bench::Clock::now();
    runner.run();
    std::printf("records=%zu run_s=%.4f errors=%d\n", host.table.count(),
                quillon::bench::secondsSince(start), host.errors);
    return 0;
}
