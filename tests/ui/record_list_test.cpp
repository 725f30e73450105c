// The record list view and its model: rows on demand, column widths, grid lines, scrolling.
#include "core/csv_io.h"
#include "document/clipboard.h"
#include "fake_prompts.h"
#include "ui/cp932_text.h"
#include "ui/main_window.h"
#include "ui/my_list_view.h"
#include "ui/record_table_model.h"
#include "ui/text_fit.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QScrollBar>
#include <QTest>

#include <algorithm>
#include <cstdio>

namespace quillon {

namespace {

// Parses raw bytes the way a file would be read. Option 4 makes the first line the captions, as in
// the "ID,name" test; with the default 0 the first line is an ordinary record.
TCsvList tableOf(const std::string& bytes, int option = 0) {
    TCsvList table;
    ReadBuffer(bytes, option, table);
    return table;
}

// Counts the repaint requests a view posts to itself.
class RepaintCounter : public QObject {
public:
    // Grows by one for each matching event seen since the filter was installed; it is not reset,
    // so the checks compare running totals.
    int count = 0;
    // Returning false lets the event go on to the view, so counting does not change how the view
    // behaves.
    bool eventFilter(QObject*, QEvent* event) override {
        // The number must equal the event type the view posts to itself. Nothing ties the two
        // together at compile time, so a change on either side has to be made on both.
        if (event->type() == static_cast<QEvent::Type>(QEvent::User + 10))
            ++count;
        return false;
    }
};

// Compared for exact equality with grabbed pixels, so a grid line drawn in any other shade would
// not count as one.
const QColor kGrey(192, 192, 192);

} // namespace

class RecordListTest : public QObject {
    Q_OBJECT
private slots:
    // Tests open and close windows one after another. Without this, closing the last visible one
    // would ask the application to quit in the middle of the run.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

    void modelServesRowsOnDemand() {
        // Three records of three, one and two fields, so the same model has full and short rows to
        // serve.
        TCsvList table = tableOf("a,b,c\r\nd\r\n\x80\x81,e\r\n");
        RecordTableModel model;
        // Stays attached for the whole function and checks each later change of the model, so a
        // missing or badly ordered begin/end signal fails the test even where no line here looks
        // for it.
        QAbstractItemModelTester tester(&model,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model.columnCount(), 1); // one empty column before the first read
        model.rebuild(&table, {"1", "2", "3"});
        QCOMPARE(model.rowCount(), 3);
        // Three captions plus the record-number column in front of them.
        QCOMPARE(model.columnCount(), 4);
        // Column 0 is the record number counted from one, so row 1 reads "2"; the fields of a
        // record start at column 1.
        QCOMPARE(model.index(1, 0).data().toString(), QStringLiteral("2"));
        QCOMPARE(model.index(1, 1).data().toString(), QStringLiteral("d"));
        QVERIFY(!model.index(1, 2).data().isValid()); // a short record leaves empty cells
        // Undecodable bytes are shown as escapes that encode back to the same bytes.
        QCOMPARE(EncodeText(model.index(2, 1).data().toString()), std::string("\x80\x81"));
        QCOMPARE(model.headerData(3, Qt::Horizontal).toString(), QStringLiteral("3"));

        // Fewer records than rows (records removed, count not yet set): the rest are empty.
        table.remove(2);
        // The record was removed without telling the model, which still reports three rows. Index
        // (2, 0) is therefore a valid index with no record behind it, and data() has to check the
        // table's present size, even for the number column.
        QVERIFY(!model.index(2, 0).data().isValid());
        // Brings the row count back in line with the table; until this call the two may differ.
        model.setItemCount(table.count());
        QCOMPARE(model.rowCount(), 2);
        model.removeAllRows();
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(model.columnCount(), 4); // columns stay until the next rebuild
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("1"));
    }

    void widthsComeFromTheFirstLineAndTheFirstHundredRecords() {
        // The header names are wider than their data; the third column has no first-line item.
        TCsvList table = tableOf(EncodeText(QStringLiteral("とても長い見出し,x\r\n1,2,3\r\n")), 4);
        TMyListView view;
        view.Rebuild(table);
        const QFontMetrics metrics(view.font());
        const QHeaderView* header = view.horizontalHeader();
        QCOMPARE(header->count(), 4);
        // The record-number column keeps its usual 50 pixels when the numbers are short.
        QCOMPARE(header->sectionSize(0), 50);
        // Each measured column is its widest text plus 18 pixels of room. Here the caption beats
        // the "1" below it.
        QCOMPARE(header->sectionSize(1),
                 metrics.horizontalAdvance(QStringLiteral("とても長い見出し")) + 18);
        QCOMPARE(header->sectionSize(2), std::max(metrics.horizontalAdvance(QStringLiteral("x")),
                                                  metrics.horizontalAdvance(QStringLiteral("2"))) +
                                             18);
        // The first line has two items, so the third column falls back to its number as caption,
        // and both that and the data are "3".
        QCOMPARE(header->sectionSize(3), metrics.horizontalAdvance(QStringLiteral("3")) + 18);
        QCOMPARE(view.model()->headerData(1, Qt::Horizontal).toString(),
                 QStringLiteral("とても長い見出し"));
        QCOMPARE(view.model()->headerData(3, Qt::Horizontal).toString(), QStringLiteral("3"));
        QCOMPARE(view.verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
    }

    void idColumnFitsItsDataNotItsHeader() {
        // "ID" over seven-digit numbers once gave a column that showed "0…". Record 120 is
        // beyond the records measured: its longer number and its third field change nothing.
        std::string bytes = "ID,name\r\n";
        for (int i = 1; i <= 150; ++i) {
            // Seven digits and the closing zero take 8 of the 16 bytes.
            char id[16];
            std::snprintf(id, sizeof id, "%07d", i);
            bytes += id;
            // Record 5 is among the hundred measured, and 400 letters are far wider than half of
            // the 600-pixel view, so this field drives column 2 into its cap.
            bytes += i == 5 ? "," + std::string(400, 'w') : std::string(",n");
            // Record 120 alone has more than two fields, which is why column 3 exists at all.
            // Being past the first hundred it is not measured, so that column gets the default
            // width.
            bytes += i == 120 ? ",00000000000000000001,extra\r\n" : "\r\n";
        }
        TCsvList table = tableOf(bytes, 4);
        TMyListView view;
        view.resize(600, 300);
        view.Rebuild(table);
        const QFontMetrics metrics(view.font());
        QHeaderView* header = view.horizontalHeader();
        QCOMPARE(header->sectionSize(1), metrics.horizontalAdvance(QStringLiteral("0000001")) + 18);
        QCOMPARE(header->sectionSize(2), 300); // capped at half the window's width
        QCOMPARE(header->sectionSize(3), 50);  // nothing measured: the default width

        // Double-clicking the right border of a column still fits it to what it shows.
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Made too narrow on purpose, so the double-click has something to widen.
        header->resizeSection(1, 12);
        // The last pixel inside the section, where the header takes hold of the border: with a
        // width of 12 it is the section's start plus 11.
        const int border = header->sectionViewportPosition(1) + header->sectionSize(1) - 1;
        QTest::mouseDClick(header->viewport(), Qt::LeftButton, {},
                           QPoint(border, header->height() / 2));
        QTRY_VERIFY(header->sectionSize(1) > 12);
        // The cast reaches the public declaration of sizeHintForColumn in the base class. The call
        // is virtual, so the view's own version still answers.
        QCOMPARE(header->sectionSize(1),
                 std::max(static_cast<QAbstractItemView&>(view).sizeHintForColumn(1),
                          header->sectionSizeHint(1)));
        QVERIFY(header->sectionSize(1) >= metrics.horizontalAdvance(QStringLiteral("0000001")));
    }

    void recordNumbersAboveFiveDigitsStayReadable() {
        std::string bytes;
        // Enough records for the largest number to have six digits, which do not have to fit in
        // the usual 50 pixels.
        for (int i = 0; i < 123456; ++i)
            bytes += "x\r\n";
        TCsvList table = tableOf(bytes);
        TMyListView view;
        view.Rebuild(table);
        const QFontMetrics metrics(view.font());
        // A lower bound rather than an exact width; on failure the message shows the width that
        // was found.
        QVERIFY2(view.columnWidth(0) >= metrics.horizontalAdvance(QStringLiteral("123456")) + 18,
                 qPrintable(QString::number(view.columnWidth(0))));
        // Fewer records again (a selection step): a small table keeps the usual 50 pixels.
        table.records().resize(12);
        // The records were cut behind the view's back. This call passes on the new count and also
        // makes the number column shrink again.
        view.setItemCount(table.count());
        QCOMPARE(view.columnWidth(0), 50);
    }

    void aVeryLongFieldIsShownCutWithAnEllipsis() {
        // One line of 3.3 MB read with no separator: only what can be seen is decoded.
        std::string line = "a";
        for (int i = 0; i < 1650000; ++i)
            line += "\x8A\xBF"; // 漢
        TCsvList table = tableOf(line + "\r\n", 2);
        TMyListView view;
        view.resize(600, 300);
        view.Rebuild(table);
        const QString shown = view.model()->index(0, 1).data().toString();
        // 1 + 2,047 × 2 = 4,095 bytes. One more character would end at 4,097, past the 4,096
        // limit, so the cut falls one byte short of it.
        QCOMPARE(shown.size(), 1 + 2047 + 1); // 4,095 bytes at a character boundary, then "…"
        QCOMPARE(shown, QStringLiteral("a") + QString(2047, QChar(0x6F22)) + QChar(0x2026));
        QCOMPARE(view.columnWidth(1), 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Lands 20 pixels inside the long field, halfway down the first row, so selecting must
        // also work on a cell of this size.
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {},
                          QPoint(view.columnViewportPosition(1) + 20, view.rowHeight(0) / 2));
        QCOMPARE(view.currentIndex().row(), 0);
        // Grabbing makes the view paint, which takes the long field through the drawing code as
        // well.
        QVERIFY(!view.viewport()->grab().isNull());
        // The whole field has 1,650,001 characters and would be far wider than this; the bound
        // holds only if the cut text is what gets measured.
        QVERIFY(static_cast<QAbstractItemView&>(view).sizeHintForColumn(1) < 100000);

        // A field of exactly the shown length is shown whole.
        TCsvList exact = tableOf(std::string(4096, 'b') + "\r\n", 2);
        view.Rebuild(exact);
        QCOMPARE(view.model()->index(0, 1).data().toString(), QString(4096, QLatin1Char('b')));
    }

    void textIsCutAndSlicedByWhatFits() {
        const QFontMetrics metrics(QApplication::font());
        const QString ellipsis(QChar(0x2026));
        for (const QString& text : {QString(1000, QLatin1Char('x')), QString(40, QChar(0x6F22))}) {
            // The result must be the longest cut that fits: with the ellipsis it stays within 100
            // pixels, and one more character would go over. Both a narrow Latin letter and a wide
            // kanji are tried.
            const FittedText fitted = FitToWidth(metrics, text, 100);
            QVERIFY(fitted.shownChars < text.size());
            QCOMPARE(fitted.text, text.left(fitted.shownChars) + ellipsis);
            QVERIFY(metrics.horizontalAdvance(fitted.text) <= 100);
            QVERIFY(metrics.horizontalAdvance(text.left(fitted.shownChars + 1) + ellipsis) > 100);
        }
        const QString shortText = QStringLiteral("山田");
        QCOMPARE(FitToWidth(metrics, shortText, 1000).text, shortText);
        // One pixel has no room even for the ellipsis, so the result is empty rather than a lone
        // mark that overflows.
        QCOMPARE(FitToWidth(metrics, shortText, 1).text, QString());

        // Only the characters that reach into the band are laid out.
        const QString wide(3000, QLatin1Char('m'));
        const int m = metrics.horizontalAdvance(QLatin1Char('m'));
        // The band starts one pixel into character 10 and ends where character 19 ends, so
        // characters 10 to 19 are returned, ten in all. The slice's x is the left edge of
        // character 10, which lies one pixel before the band.
        const TextSlice slice = SliceBetween(metrics, wide, 10 * m + 1, 20 * m);
        QCOMPARE(slice.first, qsizetype{10});
        QCOMPARE(slice.x, 10 * m);
        QCOMPARE(slice.count, qsizetype{10});
        // A short text comes back whole, although the band is a single pixel wide.
        QCOMPARE(SliceBetween(metrics, shortText, 5, 6).count, shortText.size());
        // Measuring stops once the limit is passed, and the answer is then the limit plus one,
        // meaning "wider than 50" and not a real width.
        QCOMPARE(AdvanceUpTo(metrics, wide, 50), 51);
    }

    void homeAndEndGoToTheFirstAndLastRecord() {
        std::string bytes;
        for (int r = 0; r < 300; ++r) {
            for (int c = 0; c < 30; ++c)
                bytes += "field-" + std::to_string(c) + ",";
            bytes += "\r\n";
        }
        TCsvList table = tableOf(bytes);
        TMyListView view;
        view.resize(500, 300);
        view.Rebuild(table);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // Starts away from both ends, so the first key press has to move.
        view.setCurrentIndex(view.model()->index(5, 0));
        struct Key {
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
            int row;
        };
        // End and Home alternate, so each press must cross the whole list; a key that did nothing
        // would leave the row of the previous step.
        for (const Key& k : {Key{Qt::Key_End, {}, 299}, Key{Qt::Key_Home, {}, 0},
                             Key{Qt::Key_End, Qt::ControlModifier, 299},
                             Key{Qt::Key_Home, Qt::ControlModifier, 0}}) {
            QTest::keyClick(&view, k.key, k.modifiers);
            QCOMPARE(view.currentIndex().row(), k.row);
            // A plain table view takes Home and End as moves within the row, which would scroll
            // sideways here because thirty columns do not fit in 500 pixels.
            QCOMPARE(view.horizontalScrollBar()->value(), 0); // the record numbers stay in view
            QCOMPARE(view.selectionModel()->selectedRows().size(), 1);
        }
    }

    void aLargerFontRefitsTheColumns() {
        std::string bytes = EncodeText(QStringLiteral("氏名,ID\r\n山田太郎,12\r\n"));
        // With the two records above this makes 1,000, so the record numbers reach four digits.
        for (int i = 0; i < 998; ++i)
            bytes += "x,y\r\n";
        TCsvList table = tableOf(bytes);
        TMyListView view;
        view.resize(900, 300);
        view.Rebuild(table);
        QFont bigger = view.font();
        bigger.setPixelSize(40);
        // There is no second Rebuild: the font change alone has to measure the columns again and
        // raise the rows.
        view.setFont(bigger);
        const QFontMetrics metrics(bigger);
        QCOMPARE(view.columnWidth(1), metrics.horizontalAdvance(QStringLiteral("山田太郎")) + 18);
        QCOMPARE(view.columnWidth(2), metrics.horizontalAdvance(QStringLiteral("12")) + 18);
        QVERIFY(view.rowHeight(0) >= metrics.height());
        // The record numbers are measured in the new font too.
        QVERIFY2(view.columnWidth(0) >= metrics.horizontalAdvance(QStringLiteral("1000")) + 18,
                 qPrintable(QString::number(view.columnWidth(0))));
    }

    void clipboardFormIsTheWrittenTabFileSplitIntoLines() {
        TCsvList table;
        // The fields hold quotes and each kind of line break, inside and at the end, besides an
        // empty record and an empty last field: the cases where quoting and splitting into lines
        // can disagree.
        const std::vector<Record> records{
            Record{"a", "b c", "\"q\""}, Record{"cr\rinside", "lf\ninside"},
            Record{"crlf\r\ninside", "end\r"}, Record{}, Record{"\x8A\xBF", ""}};
        for (const Record& r : records)
            table.append(r);
        QCOMPARE(ClipboardTable(table), ClipboardLines(SaveToBuffer(table, kSeparatorTab)));
        // Both ends of a range are included and counted from zero, so these pick records 1, 2 and
        // 4 and leave out the empty record 3.
        const RecordRange ranges[] = {{1, 2}, {4, 4}};
        TCsvList chosen;
        for (std::size_t r : {std::size_t{1}, std::size_t{2}, std::size_t{4}})
            chosen.append(records[r]);
        QCOMPARE(ClipboardRecords(table, ranges),
                 ClipboardLines(SaveToBuffer(chosen, kSeparatorTab)));
        // A bare line feed becomes CR LF, and the last line gets an ending it did not have.
        QCOMPARE(ClipboardLines("x\ny"), std::string("x\r\ny\r\n"));
    }

    void gridLinesEndAtTheLastRow() {
        TCsvList table = tableOf("a,b\r\nc,d\r\ne,f\r\n");
        TMyListView view;
        view.resize(300, 400);
        view.Rebuild(table);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const int h = view.rowHeight(0);
        // The first x past the last column, so right - 1 is that column's own border line.
        const int right = view.columnViewportPosition(2) + view.columnWidth(2);
        // The coordinates below are pixels of this image, which match the view's own at a device
        // pixel ratio of 1.
        QImage image = view.viewport()->grab().toImage();
        // A row's line is its bottom pixel, so row 0 has it at h - 1 and the third and last row at
        // 3h - 1.
        QCOMPARE(image.pixelColor(20, h - 1), kGrey);
        QCOMPARE(image.pixelColor(20, 3 * h - 1), kGrey);
        QCOMPARE(image.pixelColor(49, h + 3), kGrey); // the record-number column's right edge
        QCOMPARE(image.pixelColor(right - 1, 2 * h + 3), kGrey);
        QCOMPARE_NE(image.pixelColor(right + 5, h - 1), kGrey); // lines end at the last column
        // 4h lies below the three rows, in the blank part of the view, and is scanned over the
        // full width.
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
        // Twenty long items in the first line make the columns together much wider than the view,
        // so there is room to scroll sideways.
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
        // A page across is 300 pixels, half of the view's width, so part of what was visible stays
        // in sight.
        QCOMPARE(across->value(), 300);
        across->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        QCOMPARE(across->value(), 300 + across->singleStep());
        across->triggerAction(QAbstractSlider::SliderPageStepSub);
        QCOMPARE(across->value(), across->singleStep());
        // The header must move along with the rows, or captions would stand over the wrong
        // columns.
        QCOMPARE(view.horizontalHeader()->offset(), across->singleStep());

        RepaintCounter counter;
        view.installEventFilter(&counter);
        view.verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        // Delivers whatever the line step may have posted; without it the count would be zero for
        // lack of delivery.
        QCoreApplication::processEvents();
        QCOMPARE(counter.count, 0);
        view.verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
        // A page step posts exactly one request, and it arrives later through the event loop,
        // hence the waiting check.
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
        // Sent straight to the viewport, so the test does not depend on the platform turning a
        // right mouse press into a menu request.
        QApplication::sendEvent(viewport, &event);
        auto* popup = window.findChild<QMenu*>("PopupMenu");
        QTRY_VERIFY(popup->isVisible());
        QCOMPARE(popup->actions().size(), 2);
        QCOMPARE(popup->actions()[0]->text(), QStringLiteral("ｺﾋﾟｰ(&C)"));
        // No document has been opened in this window, so there is nothing to copy, while pasting
        // is offered.
        QVERIFY(!popup->actions()[0]->isEnabled());
        QCOMPARE(popup->actions()[1]->text(), QStringLiteral("貼り付け(&P)"));
        QVERIFY(popup->actions()[1]->isEnabled());
        popup->close();
    }
};

} // namespace quillon

// Supplies main() with an application object. The .moc include after it is needed because the
// Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(quillon::RecordListTest)
#include "record_list_test.moc"
