// Where the windows come up: on the screen whatever the settings or a window's own place say,
// framed as the program's small windows are, and the main tool bar's height.
#include "fake_messages.h"
#include "support/temp_dir.h"
#include "ui/about_window.h"
#include "ui/app_setup.h"
#include "ui/definition_editor.h"
#include "ui/hint_window.h"
#include "ui/main_window.h"
#include "ui/table_editor.h"

#include <QApplication>
#include <QDialog>
#include <QScreen>
#include <QTest>
#include <QToolBar>

#include <memory>

namespace quillon {

namespace {

QRect primaryArea() {
    // The available geometry leaves out space reserved by the desktop, such as a task bar. It is
    // asked for anew on each call, so expectations follow the screen the test runs on instead of a
    // fixed size.
    return QGuiApplication::primaryScreen()->availableGeometry();
}

bool lies(const QRect& inside, const QRect& area) {
    // A rectangle touching the area's edges still counts as inside, since contains() is called
    // without its strict flag.
    return area.contains(inside);
}

} // namespace

// QTest runs the private slots as tests, with initTestCase first. The pure geometry is checked
// through FitInto and ScreenAreaFor, then the same rule through restored settings and windows
// really shown.
class WindowPlaceTest : public QObject {
    Q_OBJECT

private slots:
    // The tests show and destroy windows of their own; by default, closing the last visible one
    // may make the application quit while later tests still need it.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    // QTest calls this before the test of the same name and runs that test once per row. Column
    // names and types must match its QFETCH lines.
    void fitIntoMovesAndShrinksAFrameOntoTheArea_data() {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QRect>("area");
        QTest::addColumn<QRect>("expected");
        const QRect screen(0, 0, 1024, 768);
        const QRect scaled(0, 0, 683, 512); // 1024 × 768 at a scale of 1.5
        const QRect second(1024, 0, 1280, 900);
        QTest::newRow("inside stays")
            << QRect(10, 10, 300, 200) << screen << QRect(10, 10, 300, 200);
        QTest::newRow("exactly the area") << screen << screen << screen;
        // Settings of older builds kept the editor's frame above the screen.
        QTest::newRow("title bar above the top")
            << QRect(488, -20, 312, 440) << screen << QRect(488, 0, 312, 440);
        // The right edge would be 488 + 312 = 800, past 683, so the left becomes 683 - 312 = 371.
        // The size stays.
        QTest::newRow("editor beside the main window at 1.5")
            << QRect(488, 0, 312, 440) << scaled << QRect(371, 0, 312, 440);
        // Only the height is cut, 515 to 512, and a frame as tall as the area has to start at its
        // top.
        QTest::newRow("taller than the area")
            << QRect(40, 30, 560, 515) << scaled << QRect(40, 0, 560, 512);
        QTest::newRow("wider and far left")
            << QRect(-5000, 100, 2000, 300) << scaled << QRect(0, 100, 683, 300);
        // The area starts at x = 1024, so its right edge is 1024 + 1280 = 2304: left 2304 - 300 =
        // 2004, top 900 - 200 = 700.
        QTest::newRow("below and right of a second screen")
            << QRect(3000, 1000, 300, 200) << second << QRect(2004, 700, 300, 200);
        QTest::newRow("no area leaves it")
            << QRect(-50, -50, 10, 10) << QRect() << QRect(-50, -50, 10, 10);
    }
    void fitIntoMovesAndShrinksAFrameOntoTheArea() {
        QFETCH(QRect, frame);
        QFETCH(QRect, area);
        QFETCH(QRect, expected);
        QCOMPARE(FitInto(frame, area), expected);
    }

    void aFrameOffEveryScreenGoesToThePrimaryOne() {
        QCOMPARE(ScreenAreaFor(QRect(100000, 100000, 10, 10)), primaryArea());
        QCOMPARE(ScreenAreaFor(QRect(10, 10, 10, 10)), primaryArea());
    }

    void placesSavedOffTheScreenComeBackOntoIt() {
        const testing::TempDir dir;
        const std::string ini = dir.write("q.ini", "[MainWindow]\nLeft=5000\nTop=40\nWidth=488\n"
                                                   "Height=420\n[DefWindow]\nLeft=100\nTop=-20\n"
                                                   "Width=312\nHeight=420\n");
        TFVReg window;
        auto* editor = new TFProp(&window);
        // The editor is attached before the settings are read, so that the [DefWindow] place can
        // reach it.
        window.setDefinitionEditor(editor);
        window.ReadIni(QString::fromStdString(ini));
        QCOMPARE(editor->geometry(), QRect(100, 0, 312, 420));
        QVERIFY2(lies(window.geometry(), primaryArea()),
                 qPrintable(QStringLiteral("%1,%2").arg(window.x()).arg(window.y())));
        QCOMPARE(window.size(), QSize(488, 420));
        // Only the left edge was off the screen. The saved top survives, provided the area reaches
        // down to at least 40 + 420 = 460.
        QCOMPARE(window.y(), 40);
    }

    void everyWindowThatShowsIsKeptOnTheScreen() {
        KeepWindowsOnScreen(*qApp);
        const QRect area = primaryArea();
        QDialog far;
        far.resize(200, 100);
        // An explicit move before showing stops QDialog from centring itself, so the dialog really
        // starts off the screen.
        far.move(5000, -300);
        far.show();
        QVERIFY(QTest::qWaitForWindowExposed(&far));
        // Too far right and too high, it ends in the top right corner. The comparison is retried
        // because the window may be moved only once events are handled.
        QTRY_COMPARE(far.frameGeometry().topRight(), area.topRight());
        QCOMPARE(far.size(), QSize(200, 100));

        // Larger than the screen: shrunk to it.
        QWidget huge(nullptr, Qt::Window);
        huge.resize(area.width() + 300, area.height() + 300);
        huge.move(-40, -40);
        huge.show();
        QVERIFY(QTest::qWaitForWindowExposed(&huge));
        QTRY_COMPARE(huge.frameGeometry(), area);

        // A dialog that fits still centres itself over its owner.
        QWidget owner(nullptr, Qt::Window);
        owner.setGeometry(100, 100, 400, 300);
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        QDialog centred(&owner);
        centred.resize(200, 100);
        centred.show();
        QVERIFY(QTest::qWaitForWindowExposed(&centred));
        // The few pixels of tolerance leave room for rounding and for the window frame.
        QTRY_VERIFY2((centred.geometry().center() - owner.geometry().center()).manhattanLength() <
                         8,
                     qPrintable(QStringLiteral("%1,%2").arg(centred.x()).arg(centred.y())));

        // A second showing of a window moved away meanwhile.
        far.hide();
        far.move(-900, 20);
        far.show();
        // Only x is corrected, from -900 to the left edge; y = 20 is already on the screen.
        QTRY_COMPARE(far.frameGeometry().topLeft(), QPoint(area.left(), 20));
    }

    void smallWindowsHaveNoMinimiseOrMaximiseBox() {
        // Declared before the windows, the messages and the directory are destroyed after them.
        testing::FakeMessages messages;
        const testing::TempDir dir;
        TFProp editor;
        TFHint hint(nullptr, PatternPageControls{}, 256, messages,
                    QString::fromStdString(dir.file("Hint.txt")));
        TFTable table(nullptr, 1, dir.file("Itaiji.txt"), messages);
        TFAbout about;
        for (QWidget* window : std::initializer_list<QWidget*>{&editor, &hint, &table, &about}) {
            const Qt::WindowFlags flags = window->windowFlags();
            const QByteArray name = window->objectName().toLatin1();
            // With CustomizeWindowHint Qt drops its default title bar buttons, so the close button
            // has to be asked for explicitly.
            QVERIFY2(flags.testFlag(Qt::CustomizeWindowHint), name.constData());
            QVERIFY2(flags.testFlag(Qt::WindowCloseButtonHint), name.constData());
            QVERIFY2(!flags.testFlag(Qt::WindowMinimizeButtonHint), name.constData());
            QVERIFY2(!flags.testFlag(Qt::WindowMaximizeButtonHint), name.constData());
        }
    }

    void theMainToolBarIs24PixelsHigh() {
        TFVReg window;
        // The bar gets its final height from the layout, which is settled once the window is
        // shown.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* bar = window.findChild<QToolBar*>(QStringLiteral("ToolBar1"));
        QVERIFY(bar);
        QCOMPARE(bar->height(), 24);
    }
};

} // namespace quillon

QTEST_MAIN(quillon::WindowPlaceTest)
#include "window_place_test.moc"
