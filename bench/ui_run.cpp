// quillon-bench-ui-run FILE DEFINITION: opens FILE in the main window (offscreen unless a platform
// is chosen), opens DEFINITION in the definition editor, runs it with Run and prints how long the
// open, the run and the save took, the longest gap between two moments the windows handled their
// events during the run, how many times they did, and the peak resident memory.
#include "bench_clock.h"
#include "ui/definition_editor.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sys/resource.h>

using quillon::bench::Clock;
using quillon::bench::secondsSince;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: quillon-bench-ui-run FILE DEFINITION\n", stderr);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    quillon::TFVReg window;
    auto* editor = new quillon::TFProp(&window);
    window.setDefinitionEditor(editor);
    window.show();
    editor->DefOpen(QString::fromLocal8Bit(argv[2]));
    QApplication::processEvents();

    const auto openStart = Clock::now();
    window.OpenCSV(QString::fromLocal8Bit(argv[1]));
    const double openSeconds = secondsSince(openStart);
    if (!window.isDocumentOpen()) {
        std::fprintf(stderr, "quillon-bench-ui-run: cannot read %s\n", argv[1]);
        return 1;
    }

    // A timer that is due at once whenever the windows handle their events: the gaps between its
    // firings are the gaps in which the windows could not respond.
    double longestGap = 0;
    long handled = 0;
    auto last = Clock::now();
    QTimer probe;
    probe.setInterval(0);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const auto now = Clock::now();
        longestGap = std::max(longestGap, std::chrono::duration<double>(now - last).count());
        last = now;
        ++handled;
    });
    probe.start();
    const auto runStart = Clock::now();
    last = runStart;
    window.MenuRunClick();
    const double runSeconds = secondsSince(runStart);
    longestGap = std::max(longestGap, std::chrono::duration<double>(Clock::now() - last).count());
    probe.stop();

    const auto saveStart = Clock::now();
    const bool saved =
        window.SaveToFile(QString::fromLocal8Bit(argv[1]) + QStringLiteral(".out")).ok();
    const double saveSeconds = secondsSince(saveStart);

    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("records=%zu open_s=%.4f run_s=%.4f save_s=%.4f longest_gap_ms=%.2f handled=%ld "
                "saved=%d maxrss_kib=%ld\n",
                window.table()->count(), openSeconds, runSeconds, saveSeconds, longestGap * 1000,
                handled, saved ? 1 : 0, usage.ru_maxrss);
    return 0;
}
