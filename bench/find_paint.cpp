// quillon-bench-find-paint: the main window's find bar and its painting, timed in the window
// itself (offscreen unless a platform is chosen).
//
//   quillon-bench-find-paint find FILE PATTERN [OPEN-OPTION]
//       opens FILE, then times the find bar's first search for PATTERN (every record tested,
//       the first match selected and the grid drawn) and, apart, the test of every record alone
//   quillon-bench-find-paint paint [BYTES]
//       opens a file whose one line is BYTES long (default 3,300,000) with no separator and times
//       every paint of the grid as a user works with it: the first paint, a click on the row, a
//       page right, marked matches at the field's start and end, a larger font, a fitted column
#include "bench_clock.h"
#include "document/record_finder.h"
#include "ui/find_bar.h"
#include "ui/main_window.h"
#include "ui/my_list_view.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

using quillon::bench::Clock;

double millisecondsSince(Clock::time_point start) {
    return quillon::bench::secondsSince(start) * 1000;
}

int usage() {
    std::fputs("usage: quillon-bench-find-paint find FILE PATTERN [OPEN-OPTION]\n"
               "       quillon-bench-find-paint paint [BYTES]\n",
               stderr);
    return 2;
}

bool openInWindow(quillon::TFVReg& window, const QString& path, int option) {
    window.setOpenOption(option);
    window.OpenCSV(path);
    window.listView()->viewport()->repaint();
    return window.isDocumentOpen();
}

int runFind(quillon::TFVReg& window, const QString& path, const QString& pattern, int option) {
    if (!openInWindow(window, path, option)) {
        std::fprintf(stderr, "quillon-bench-find-paint: cannot read %s\n", qPrintable(path));
        return 1;
    }
    quillon::FindBar* bar = window.findBar();
    bar->openBar();
    bar->findChild<QLineEdit*>(QStringLiteral("FindEdit"))->setText(pattern);
    QApplication::processEvents();
    const auto start = Clock::now();
    bar->findNext();
    window.listView()->viewport()->repaint();
    const double findMs = millisecondsSince(start);

    // The test of every record alone, without selecting and drawing.
    bar->finder().invalidate();
    const auto scanStart = Clock::now();
    const std::size_t count = bar->finder().scan(*window.table());
    const double scanMs = millisecondsSince(scanStart);
    std::printf("records=%zu matched=%zu find_s=%.4f scan_s=%.4f\n", window.table()->count(), count,
                findMs / 1000, scanMs / 1000);
    return 0;
}

// Repaints the grid at once, before any pending paint event could draw it first, and keeps the
// longest time; what a change left for the paint (a search of the field) is in the time.
// The events handled after it (a long field searched for marking) are timed apart: they keep the
// window from answering as long as a paint would.
struct PaintClock {
    quillon::TMyListView* grid;
    double longest = 0;
    double longestAfter = 0;
    void paint(const char* what) {
        const auto start = Clock::now();
        grid->viewport()->repaint();
        const double ms = millisecondsSince(start);
        longest = std::max(longest, ms);
        const auto after = Clock::now();
        QApplication::processEvents();
        const double afterMs = millisecondsSince(after);
        longestAfter = std::max(longestAfter, afterMs);
        std::printf("paint_ms[%s]=%.2f events_after_ms=%.2f\n", what, ms, afterMs);
    }
};

int runPaint(quillon::TFVReg& window, long long bytes) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long-field.txt"));
    {
        std::ofstream out(QFile::encodeName(path).toStdString(), std::ios::binary);
        std::string line = "a";
        while (static_cast<long long>(line.size()) + 2 <= bytes - 1)
            line += "\x8A\xBF"; // 漢
        line += "z\r\nshort\r\n";
        out << line;
    }
    const auto openStart = Clock::now();
    if (!openInWindow(window, path, 2)) {
        std::fprintf(stderr, "quillon-bench-find-paint: cannot read %s\n", qPrintable(path));
        return 1;
    }
    std::printf("open_ms=%.2f\n", millisecondsSince(openStart));
    quillon::TMyListView* grid = window.listView();
    PaintClock clock{grid};
    clock.paint("first");

    const QPoint cell(grid->columnViewportPosition(1) + 10, grid->rowViewportPosition(0) + 2);
    const auto clickStart = Clock::now();
    QMouseEvent press(QEvent::MouseButtonPress, cell, grid->viewport()->mapToGlobal(cell),
                      Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(grid->viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, cell, grid->viewport()->mapToGlobal(cell),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(grid->viewport(), &release);
    grid->viewport()->repaint();
    const double clickMs = millisecondsSince(clickStart);
    std::printf("click_ms=%.2f\n", clickMs);
    clock.longest = std::max(clock.longest, clickMs);

    grid->horizontalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    clock.paint("page right");
    grid->horizontalScrollBar()->setValue(0);

    quillon::FindBar* bar = window.findBar();
    bar->openBar();
    auto* edit = bar->findChild<QLineEdit*>(QStringLiteral("FindEdit"));
    edit->setText(QString::fromUtf8("漢漢"));
    clock.paint("match at the start");
    clock.paint("match at the start, again");
    edit->setText(QString::fromUtf8("漢z$"));
    clock.paint("match at the end");
    clock.paint("match at the end, again");

    QFont bigger = window.font();
    bigger.setPixelSize(bigger.pixelSize() > 0 ? bigger.pixelSize() * 2 : 30);
    const auto fontStart = Clock::now();
    window.setFont(bigger);
    std::printf("font_change_ms=%.2f\n", millisecondsSince(fontStart));
    clock.paint("larger font");

    const auto fitStart = Clock::now();
    grid->resizeColumnToContents(1);
    std::printf("fit_column_ms=%.2f\n", millisecondsSince(fitStart));
    clock.paint("fitted column");
    std::printf("field_bytes=%lld longest_paint_ms=%.2f longest_events_after_ms=%.2f\n", bytes,
                clock.longest, clock.longestAfter);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return usage();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    quillon::TFVReg window;
    window.resize(800, 500);
    window.show();
    QApplication::processEvents();
    const std::string mode = argv[1];
    if (mode == "find" && (argc == 4 || argc == 5))
        return runFind(window, QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                       argc == 5 ? std::atoi(argv[4]) : 0);
    if (mode == "paint" && argc <= 3)
        return runPaint(window, argc == 3 ? std::atoll(argv[2]) : 3300000);
    return usage();
}
