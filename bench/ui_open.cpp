// quillon-bench-ui-open FILE [OPTION] [WIDTHxHEIGHT]: opens FILE in the main window (offscreen
// unless a platform is chosen; the first run's window size unless one is given) and prints how long
// it took until the grid had drawn its first rows, how long the grid took to draw after a jump to
// the last row and after a page down, and the peak resident memory.
#include "bench_clock.h"
#include "ui/main_window.h"
#include "ui/my_list_view.h"

#include <QApplication>
#include <QScrollBar>
#include <QStringList>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

using quillon::bench::Clock;
using quillon::bench::secondsSince;

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4) {
        std::fputs("usage: quillon-bench-ui-open FILE [OPEN-OPTION] [WIDTHxHEIGHT]\n", stderr);
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    quillon::TFVReg window;
    if (argc == 4) {
        const QStringList size = QString::fromLocal8Bit(argv[3]).split(QLatin1Char('x'));
        if (size.size() == 2)
            window.resize(size[0].toInt(), size[1].toInt());
    }
    window.show();
    QApplication::processEvents();
    quillon::TMyListView* grid = window.listView();

    window.setOpenOption(argc >= 3 ? std::atoi(argv[2]) : 0);
    const auto start = Clock::now();
    window.OpenCSV(QString::fromLocal8Bit(argv[1]));
    grid->viewport()->repaint(); // the grid is ready once its first rows are drawn
    const double readySeconds = secondsSince(start);
    if (!window.isDocumentOpen()) {
        std::fprintf(stderr, "quillon-bench-ui-open: cannot read %s\n", argv[1]);
        return 1;
    }

    const auto jump = Clock::now();
    grid->scrollToBottom();
    grid->viewport()->repaint();
    const double lastRowSeconds = secondsSince(jump);

    grid->scrollToTop();
    grid->viewport()->repaint();
    const auto page = Clock::now();
    grid->verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    QApplication::processEvents(); // the full repaint it asks for
    grid->viewport()->repaint();
    const double pageSeconds = secondsSince(page);

    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("records=%zu ready_s=%.4f last_row_ms=%.2f page_down_ms=%.2f maxrss_kib=%ld\n",
                window.table()->count(), readySeconds, lastRowSeconds * 1000, pageSeconds * 1000,
                usage.ru_maxrss);
    return 0;
}
