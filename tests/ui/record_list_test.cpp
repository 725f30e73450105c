// The record list view and its model: rows on demand, column widths, grid lines, scrolling.
#include "core/csv_io.h"
#include "fake_prompts.h"
#include "ui/cp932_text.h"
#include "ui/main_window.h"
#include "ui/my_list_view.h"
#include "ui/record_table_model.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>
#include <QTest>

namespace quillon {

namespace {

TCsvList tableOf(const std::string& bytes, int option = 0) {
    TCsvList table;
    ReadBuffer(bytes, option, table);
    return table;
}

// Counts the repaint requests a view posts to itself.
class RepaintCounter : public QObject {
public:
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == static_cast<QEvent::Type>(QEvent::User + 10))
            ++count;
        return false;
    }
};

const QColor kGrey(192, 192, 192);

} // namespace

class RecordListTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    void modelServesRowsOnDemand() {
        TCsvList table = tableOf("a,b,c\r\nd\r\n\x80\x81,e\r\n");
        RecordTableModel model;
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.columnCount(), 1); // one empty column before the first read
        model.rebuild(&table, {"1", "2", "3"});
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.columnCount(), 4);
        QCOMPARE(model.index(1, 0).data().toString(), QStringLiteral("2"));
        QCOMPARE(model.index(1, 1).data().toString(), QStringLiteral("d"));
        QVERIFY(!model.index(1, 2).data().isValid()); // a short record leaves empty cells
        // Undecodable bytes are shown as escapes that encode back to the same bytes.
        QCOMPARE(EncodeText(model.index(2, 1).data().toString()), std::string("\x80\x81"));
        QCOMPARE(model.headerData(3, Qt::Horizontal).toString(), QStringLiteral("3"));

        // Fewer records than rows (records removed, count not yet set): the rest are empty.
        table.remove(2);
        QVERIFY(!model.index(2, 0).data().isValid());
        model.setItemCount(table.count());
        QCOMPARE(model.rowCount(), 2);
        model.removeAllRows();
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.columnCount(), 4); // columns stay until the next rebuild
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("1"));
    }

    void widthsComeFromTheFirstLine() {
        // The header names are wider than their data; the third column has no first-line item.
        TCsvList table = tableOf(EncodeText(QStringLiteral("とても長い見出し,x\r\n1,2,3\r\n")), 4);
        TMyListView view;
        view.Rebuild(table);
        const QFontMetrics metrics(view.font());
        const QHeaderView* header = view.horizontalHeader();
        QCOMPARE(header->count(), 4);
        QCOMPARE(header->sectionSize(0), 50);
        QCOMPARE(header->sectionSize(1),
                 metrics.horizontalAdvance(QStringLiteral("とても長い見出し")) + 18);
        QCOMPARE(header->sectionSize(2), metrics.horizontalAdvance(QStringLiteral("x")) + 18);
        QCOMPARE(header->sectionSize(3), 50);
        QCOMPARE(view.model()->headerData(1, Qt::Horizontal).toString(),
                 QStringLiteral("とても長い見出し"));
        QCOMPARE(view.model()->headerData(3, Qt::Horizontal).toString(), QStringLiteral("3"));
        QCOMPARE(view.verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
    }

    void gridLinesEndAtTheLastRow() {
        TCsvList table = tableOf("a,b\r\nc,d\r\ne,f\r\n");
        TMyListView view;
        view.resize(300, 400);
        view.Rebuild(table);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const int h = view.rowHeight(0);
        const int right = view.columnViewportPosition(2) + view.columnWidth(2);
        QImage image = view.viewport()->grab().toImage();
        QCOMPARE(image.pixelColor(20, h - 1), kGrey);
        QCOMPARE(image.pixelColor(20, 3 * h - 1), kGrey);
        QCOMPARE(image.pixelColor(49, h + 3), kGrey); // the record-number column's right edge
        QCOMPARE(image.pixelColor(right - 1, 2 * h + 3), kGrey);
        QCOMPARE_NE(image.pixelColor(right + 5, h - 1), kGrey); // lines end at the last column
        for (int x = 0; x < image.width(); ++x)
            QCOMPARE_NE(image.pixelColor(x, 4 * h), kGrey); // lines end at the last row

        // After the rows are removed no grid line is drawn; the captions stay.
        view.removeAllRows();
        image = view.viewport()->grab().toImage();
        for (int y = 0; y < image.height(); y += 3)
            for (int x = 0; x < image.width(); x += 3)
                QCOMPARE_NE(image.pixelColor(x, y), kGrey);
        QCOMPARE(view.horizontalHeader()->count(), 3);
    }

    void pagesScrollTheirOwnWay() {
        std::string line;
        for (int i = 0; i < 20; ++i)
            line += "a-rather-long-first-line-item-" + std::to_string(i) + ",";
        std::string bytes = line + "\r\n";
        for (int i = 0; i < 200; ++i)
            bytes += std::to_string(i) + "\r\n";
        TCsvList table = tableOf(bytes);
        TMyListView view;
        view.resize(600, 300);
        view.Rebuild(table);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        QScrollBar* across = view.horizontalScrollBar();
        QCOMPARE(across->value(), 0);
        across->triggerAction(QAbstractSlider::SliderPageStepAdd);
        QCOMPARE(across->value(), 300);
        across->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        QCOMPARE(across->value(), 300 + across->singleStep());
        across->triggerAction(QAbstractSlider::SliderPageStepSub);
        QCOMPARE(across->value(), across->singleStep());
        QCOMPARE(view.horizontalHeader()->offset(), across->singleStep());

        RepaintCounter counter;
        view.installEventFilter(&counter);
        view.verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        QCoreApplication::processEvents();
        QCOMPARE(counter.count, 0);
        view.verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
        QTRY_COMPARE(counter.count, 1);
        view.verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
        QTRY_COMPARE(counter.count, 2);
    }

    void rightClickOpensThePopupMenu() {
        TFVReg window;
        window.setPrompts(std::make_unique<testing::FakePrompts>());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QWidget* viewport = window.listView()->viewport();
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10),
                                viewport->mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(viewport, &event);
        auto* popup = window.findChild<QMenu*>("PopupMenu");
        QTRY_VERIFY(popup->isVisible());
        QCOMPARE(popup->actions().size(), 2);
        QCOMPARE(popup->actions()[0]->text(), QStringLiteral("ｺﾋﾟｰ(&C)"));
        QVERIFY(!popup->actions()[0]->isEnabled());
        QCOMPARE(popup->actions()[1]->text(), QStringLiteral("貼り付け(&P)"));
        QVERIFY(popup->actions()[1]->isEnabled());
        popup->close();
    }
};

} // namespace quillon

QTEST_MAIN(quillon::RecordListTest)
#include "record_list_test.moc"
