// quillon-bench-run-headless FILE DEFINITION: reads FILE, runs every step of DEFINITION over it
// through the runner without a window, and prints the run's time; the window's Run is measured
// against it.
#include "bench_clock.h"
#include "core/csv_io.h"
#include "processing/def_file.h"
#include "processing/runner.h"

#include <cstdio>

namespace {

// A run without a window: no progress shown, the failures counted.
class Quiet final : public quillon::RunObserver {
public:
    int errors = 0;

    quillon::ProgressSink& progress() override { return m_quiet; }
    void failed(int, const std::string&) override { ++errors; }

private:
    quillon::NullProgress m_quiet;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: quillon-bench-run-headless FILE DEFINITION\n", stderr);
        return 2;
    }
    quillon::TCsvList table;
    if (quillon::ReadTableFile(argv[1], 0, table) != quillon::ReadStatus::Ok) {
        std::fprintf(stderr, "quillon-bench-run-headless: cannot read %s\n", argv[1]);
        return 1;
    }
    const quillon::ProcDefinition steps = quillon::ReadDefinitionFile(argv[2]).steps;
    quillon::Runner runner;
    Quiet observer;
    const auto start = quillon::bench::Clock::now();
    runner.run(steps, table, observer);
    std::printf("records=%zu run_s=%.4f errors=%d\n", table.count(),
                quillon::bench::secondsSince(start), observer.errors);
    return 0;
}
