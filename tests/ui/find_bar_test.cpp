// The find bar over the grid: the program's own patterns on the records' bytes, counts, moving
// from match to match, marked text, and compile errors shown in the bar.
#include "core/messages.h"
#include "fake_prompts.h"
#include "regex/reg.h"
#include "support/temp_dir.h"
#include "ui/cp932_text.h"
#include "ui/find_bar.h"
#include "ui/main_window.h"
#include "ui/my_list_view.h"
#include "ui/record_cell_delegate.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QToolButton>

#include <memory>

using quillon::testing::FakePrompts;

namespace quillon {

namespace {

// Names, places and codes with the dirt of real lists; the empty line is a record without fields.
const char kRecords[] = "山田太郎,東京都港区,ABC-001\r\n"
                        "田中花子,大阪府大阪市,abc-002\r\n"
                        "鈴木一郎,,XYZ\r\n"
                        "\r\n"
                        "佐藤,東京都新宿区,abc\r\n"
                        "ｻﾄｳ,ソウル,ﾃｽﾄ123\r\n"
                        "高橋,福岡県,\r\n";

} // namespace

// Each test starts in init() with a new window that has opened the same seven records through its
// own open command, and then drives the bar by key presses, clicks and texts set in widgets looked
// up by object name. What should be found is worked out beside the window, by RegCompile and
// RegMatch on the same table, or written out for the sample. Drawing is checked by counting pixels
// of the marker colour. Record numbers count from 0, and column 0 of the grid holds the row
// number, so field f stands in column f + 1.
class FindBarTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::TempDir> m_dir;
    std::unique_ptr<TFVReg> m_window;
    FakePrompts* m_prompts = nullptr;

    // Never returns null: a name that is not found, or belongs to another widget class, ends the
    // whole run through qFatal, so callers use the result unchecked.
    template <class T> T* child(const char* name) const {
        T* found = m_window->findChild<T*>(QString::fromLatin1(name));
        if (!found)
            qFatal("no %s", name);
        return found;
    }
    QLineEdit* edit() const { return child<QLineEdit>("FindEdit"); }
    QLabel* info() const { return child<QLabel>("FindInfoLbl"); }
    TMyListView* view() const { return m_window->listView(); }
    int currentRow() const { return view()->currentIndex().row(); }

    // Puts `pattern` into the bar, as typing it would (the test keyboard knows only ASCII), and
    // asks for the next match.
    void find(const QString& pattern) {
        // setText reports a text change just as typing does, so the bar has the new pattern before
        // Return asks for a match. With the same text again, Return moves on to the next match.
        edit()->setText(pattern);
        QTest::keyClick(edit(), Qt::Key_Return);
    }
    // Records of the open table in which RegMatch finds `pattern` in some field.
    int expectedCount(const QString& pattern, bool ignoreCase) const {
        // Counts records, not matches: the inner loop stops at the first field that matches. A
        // record without fields is not counted even for x*, which matches empty text, because
        // there is no field to try. A pattern that does not compile gives -1, so it cannot pass
        // for "nothing found".
        TRegNodeList list;
        if (RegCompile(EncodeText(pattern), ignoreCase, list) != 0)
            return -1;
        int count = 0;
        for (const Record& record : m_window->table()->records()) {
            for (std::size_t f = 0; f < record.fieldCount(); ++f) {
                if (RegMatch(list, record.field(f))) {
                    ++count;
                    break;
                }
            }
        }
        return count;
    }
    // The short form, shown when no match is the current one. After a move the bar shows the
    // position as well, as in "1 / 2 件".
    static QString countText(int count) { return QStringLiteral("%1 件").arg(count); }
    // Pixels of the marker colour inside the cell at `row`, `column`.
    int markedPixels(int row, int column) const {
        // grab() draws the viewport anew, so the picture holds the state of this moment, not that
        // of the last paint on the screen.
        const QImage image = view()->viewport()->grab().toImage();
        const QRect cell(view()->columnViewportPosition(column), view()->rowViewportPosition(row),
                         view()->columnWidth(column), view()->rowHeight(row));
        // The colour must be equal exactly. Pixels where a glyph covers the marker or blends with
        // it are left out, so the number is somewhat below the marked area.
        const QColor marker = QColor::fromRgb(RecordCellDelegate::kMatchColor);
        int n = 0;
        // QRect::bottom() and right() are the last row and column inside the rectangle, hence <=.
        // A cell may reach beyond the viewport, so each point is tested against the image first.
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x)
                if (image.rect().contains(x, y) && image.pixelColor(x, y) == marker)
                    ++n;
        return n;
    }

private slots:
    // Every test destroys its window. With Qt's default, the last window closing could ask the
    // application to quit while further tests still need its event loop.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    void init() {
        m_dir = std::make_unique<testing::TempDir>();
        m_window = std::make_unique<TFVReg>();
        auto prompts = std::make_unique<FakePrompts>();
        // The pointer is taken before the move, which leaves `prompts` empty. It serves to queue
        // answers and read the record while the window holds the object.
        m_prompts = prompts.get();
        m_window->setPrompts(std::move(prompts));
        m_window->resize(900, 400);
        m_window->show();
        // Shortcuts and keyboard focus depend on the window being active; without this wait the
        // key presses of a test could go nowhere.
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        const QString file = QString::fromStdString(
            m_dir->write("people.csv", EncodeText(QString::fromUtf8(kRecords))));
        // The answer has to be queued before the click: the fake takes it from the front of the
        // queue during the call, and an empty queue counts as a cancelled dialog.
        m_prompts->choices.push_back(FileChoice{{file}, 0});
        m_window->MenuOpenClick();
        // Seven rows, so the empty line counts as a record too. If this check fails in init(), Qt
        // Test does not run the test function itself.
        QCOMPARE(view()->model()->rowCount(), 7);
    }
    void cleanup() {
        // The window goes first, while the folder with the file it opened still exists.
        m_window.reset();
        m_dir.reset();
    }

    void ctrlFOpensTheBarAndEscapeClosesIt() {
        auto* bar = child<FindBar>("FindBar");
        QVERIFY(!bar->isVisible());
        QTest::keySequence(m_window.get(), QKeySequence::Find);
        QTRY_VERIFY(bar->isVisible());
        // Showing and focusing may need a turn of the event loop, so these checks wait. After
        // Escape the bar must be gone and the list focused at once.
        QTRY_VERIFY(edit()->hasFocus());
        QTest::keyClick(edit(), Qt::Key_Escape);
        QVERIFY(!bar->isVisible());
        QVERIFY(view()->hasFocus());
    }

    // The rows give no counts; the test works them out. By hand, "東京|大阪" is in records 0, 1 and 4,
    // so 3. "abc" with case kept is in records 1 and 4, and ignoring case adds ABC-001 in record
    // 0.
    void countsWhatTheMatcherFinds_data() {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<bool>("ignoreCase");
        QTest::newRow("kanji") << "田" << false;
        QTest::newRow("at the start") << "^田" << false;
        QTest::newRow("alternatives") << "東京|大阪" << false;
        QTest::newRow("case kept") << "abc" << false;
        QTest::newRow("case ignored") << "abc" << true;
        QTest::newRow("set of half-width katakana") << "[ｱ-ﾝ]+" << false;
        QTest::newRow("digits at the end") << "\\d+$" << false;
        QTest::newRow("an empty field") << "^$" << false;
        QTest::newRow("empty match anywhere") << "x*" << false;
        // The ソ of ソウル in record 5 is the bytes 83 5C in code page 932, and 5C alone is a
        // backslash. A search going byte by byte would find one there, though the sample has none.
        QTest::newRow("no trail byte taken for a backslash") << "\\\\" << false;
        QTest::newRow("nothing") << "存在しない" << false;
    }
    void countsWhatTheMatcherFinds() {
        QFETCH(QString, pattern);
        QFETCH(bool, ignoreCase);
        QTest::keySequence(m_window.get(), QKeySequence::Find);
        // Set before the pattern, so that the search already runs with the wanted case rule.
        child<QCheckBox>("ICaseCB")->setChecked(ignoreCase);
        find(pattern);
        const int expected = expectedCount(pattern, ignoreCase);
        // Without this check a row whose pattern does not compile would fall into the branch for
        // "no match" below.
        QVERIFY(expected >= 0);
        QString text = info()->text();
        // The search starts with no current row, so the first move lands on the first matching
        // record and the position is 1.
        if (expected > 0)
            QCOMPARE(text, QStringLiteral("%1 / %2 件").arg(1).arg(expected));
        else
            QCOMPARE(text, countText(0));
        QVERIFY(m_prompts->errors.isEmpty());
    }

    void movesFromMatchToMatchAndRoundTheEnd() {
        QTest::keySequence(m_window.get(), QKeySequence::Find);
        find(QStringLiteral("東京")); // records 0 and 4
        QCOMPARE(currentRow(), 0);
        QCOMPARE(info()->text(), QStringLiteral("1 / 2 件"));
        child<QToolButton>("FindNextBtn")->click();
        QCOMPARE(currentRow(), 4);
        QCOMPARE(info()->text(), QStringLiteral("2 / 2 件"));
        // Record 4 holds the last match, so the next one is record 0 again; the previous button
        // goes round the other way.
        QTest::keyClick(edit(), Qt::Key_Return);
        QCOMPARE(currentRow(), 0); // round the end
        child<QToolButton>("FindPrevBtn")->click();
        QCOMPARE(currentRow(), 4);
        QTest::keyClick(edit(), Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(currentRow(), 0);
        // F3 goes to the window, not to the bar's edit, and steps on all the same.
        QTest::keyClick(m_window.get(), Qt::Key_F3);
        QCOMPARE(currentRow(), 4);
        // From a row the user chose, the next match is the one after it, at the field that
        // matches.
        view()->setCurrentIndex(view()->model()->index(2, 1));
        child<QToolButton>("FindNextBtn")->click();
        QCOMPARE(currentRow(), 4);
        // "東京都新宿区" is field 1 of record 4, shown in column 2. The current column was 1, whose
        // field 佐藤 does not match, so the column moves with the match.
        QCOMPARE(view()->currentIndex().column(), 2);
        // A column whose field matches is kept; from the number column the first field's.
        edit()->setText(QStringLiteral("."));
        view()->setCurrentIndex(view()->model()->index(0, 3));
        QTest::keyClick(edit(), Qt::Key_Return);
        QCOMPARE(view()->currentIndex(), view()->model()->index(1, 3));
        view()->setCurrentIndex(view()->model()->index(1, 0));
        QTest::keyClick(edit(), Qt::Key_Return);
        QCOMPARE(view()->currentIndex(), view()->model()->index(2, 1));
    }

    void aMatchFarRightIsScrolledIntoView() {
        // The sample table is closed first, so the next open command starts from an empty window.
        m_window->MenuCloseClick();
        std::string line;
        for (int i = 0; i < 40; ++i)
            line += "field" + std::to_string(i) + ",";
        line += "target\r\n";
        m_prompts->choices.push_back(
            FileChoice{{QString::fromStdString(m_dir->write("wide.csv", line + line))}, 0});
        m_window->MenuOpenClick();
        QTest::keySequence(m_window.get(), QKeySequence::Find);
        find(QStringLiteral("target"));
        const QModelIndex at = view()->currentIndex();
        // field0 to field39 take columns 1 to 40, which puts "target" in column 41. At a window
        // width of 900 pixels that is far outside the view until it scrolls.
        QCOMPARE(at.column(), 41);
        // QRect::contains with a rectangle asks for all of it, so a cell cut off at the edge
        // fails.
        QVERIFY(view()->viewport()->rect().contains(view()->visualRect(at)));
    }

    void theButtonsStayWhereTheyAreAsTheMessageChanges() {
        QTest::keySequence(m_window.get(), QKeySequence::Find);
        const auto places = [this] {
            QList<int> out;
            for (const char* name : {"FindPrevBtn", "FindNextBtn", "FindCloseBtn"})
                out << child<QWidget>(name)->x();
            out << child<QCheckBox>("ICaseCB")->x();
            return out;
        };
        // The layout has to settle before the first positions are taken, or later shifts could
        // come from opening the bar.
        QCoreApplication::processEvents();
        const QList<int> before = places();
        // These give texts of different lengths: a position with a count, messages about bad
        // patterns, "0 件" for zzz, and the message for an empty pattern.
        for (const char* pattern : {"東京", "(", "{9,1}", "zzz", ""}) {
            find(QString::fromUtf8(pattern));
            QCoreApplication::processEvents();
            QCOMPARE(places(), before);
        }
    }

    void findCommandsAreInTheEditMenu() {
        auto* menu = m_window->findChild<QMenu*>(QStringLiteral("MenuEdit"));
        QVERIFY(menu);
        const struct {
            const char* name;
            const char* caption;
            QKeySequence key;
        } commands[] = {{"MenuFind", "検索(&F)...", QKeySequence(Qt::CTRL | Qt::Key_F)},
                        {"MenuFindNext", "次を検索(&N)", QKeySequence(Qt::Key_F3)},
                        {"MenuFindPrev", "前を検索(&V)", QKeySequence(Qt::SHIFT | Qt::Key_F3)}};
        for (const auto& command : commands) {
            QAction* found = nullptr;
            // Looks only at the menu's own entries, by object name; a command moved into a submenu
            // would not be found.
            for (QAction* action : menu->actions())
                if (action->objectName() == QLatin1String(command.name))
                    found = action;
            QVERIFY2(found, command.name);
            QCOMPARE(found->text(), QString::fromUtf8(command.caption));
            QCOMPARE(found->shortcut(), command.key);
        }
        // The bar has not been opened in this test. Shift+F3 on the list must show it and use the
        // text it already holds. With no current row, the search backwards ends at the last match,
        // record 4.
        edit()->setText(QStringLiteral("東京"));
        QTest::keyClick(view(), Qt::Key_F3, Qt::ShiftModifier);
        QVERIFY(child<FindBar>("FindBar")->isVisible());
        QCOMPARE(currentRow(), 4);
    }

    void badPatternsShowTheirMessageInTheBar_data() {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<int>("code");
        QTest::newRow("empty") << QString() << -1;
        QTest::newRow("quantifier with nothing before") << "*a" << -2;
        QTest::newRow("parenthesis") << "(ab" << -3;
        QTest::newRow("bracket") << "[ab" << -4;
        QTest::newRow("brace range") << "a{x}" << -5;
    }
    void badPatternsShowTheirMessageInTheBar() {
        QFETCH(QString, pattern);
        QFETCH(int, code);
        TRegNodeList list;
        // Ties the row to the compiler's code first, so a wrong text in the bar below can only
        // come from the bar.
        QCOMPARE(RegCompile(EncodeText(pattern), false, list), code);
        QTest::keySequence(m_window.get(), QKeySequence::Find);
        find(pattern);
        QCOMPARE(info()->text(), QString::fromStdString(FormatMessage(code)));
        QVERIFY(m_prompts->errors.isEmpty());
        // The window's own errors go to the fake prompts. This loop catches a message box opened
        // past them; hidden top-level widgets are in the list too, hence the test for visibility.
        for (QWidget* w : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<QMessageBox*>(w) || !w->isVisible());
        // A bad pattern moves nothing: the list still has no current row, as after opening the
        // file.
        QCOMPARE(currentRow(), -1);
        QCOMPARE(markedPixels(0, 1), 0);
    }

    void marksTheMatchedTextInDrawnCells() {
        QTest::keySequence(m_window.get(), QKeySequence::Find);
        // Two changes in a row, as two typed characters would make; the marks must follow the
        // later one.
        edit()->setText(QStringLiteral("東"));
        edit()->setText(QStringLiteral("東京"));
        QTRY_VERIFY(markedPixels(0, 2) > 0); // marked while typing, before any search
        QCOMPARE(markedPixels(0, 1), 0);
        QCOMPARE(markedPixels(1, 2), 0);
        QVERIFY(markedPixels(4, 2) > 0);
        // In a selected row the match stays marked.
        QTest::keyClick(edit(), Qt::Key_Return);
        QCOMPARE(currentRow(), 0);
        QTRY_VERIFY(markedPixels(0, 2) > 0);
        // The marker covers the match only: "東京" is the first two of the field's characters.
        const QFontMetrics metrics(view()->font());
        // "東京都新宿区" has six characters of about equal width, so marking the whole field would give
        // about three times this area. One pixel of width is allowed for rounding.
        const int expected = metrics.horizontalAdvance(QStringLiteral("東京"));
        QVERIFY2(markedPixels(4, 2) <= (expected + 1) * view()->rowHeight(4),
                 qPrintable(QString::number(markedPixels(4, 2))));
        // Closing the bar takes the marks away, although its edit was not cleared.
        QTest::keyClick(edit(), Qt::Key_Escape);
        QTRY_COMPARE(markedPixels(4, 2), 0);
    }

    void longFieldsAreMarkedAfterThePaint() {
        // A field of 20,000 bytes: searched once after the paint that showed it, then marked.
        std::string bytes = EncodeText(QStringLiteral("前置き"));
        bytes += EncodeText(QStringLiteral("東京"));
        bytes.append(20000, 'x');
        // The record is changed directly, which the view does not notice; requestRepaint makes it
        // draw the new bytes. Field 1 is shown in column 2.
        m_window->table()->at(2).setField(1, bytes);
        view()->requestRepaint();
        QTest::keySequence(m_window.get(), QKeySequence::Find);
        edit()->setText(QStringLiteral("東京x"));
        QTRY_VERIFY(markedPixels(2, 2) > 0);
        const QFontMetrics metrics(view()->font());
        // Where the match should begin, leaving out any margin inside the cell. The samples keep
        // some distance for that: 2 pixels before must be unmarked, 8 pixels after must be marked.
        const int before =
            view()->columnViewportPosition(2) + metrics.horizontalAdvance(QStringLiteral("前置き"));
        const QImage image = view()->viewport()->grab().toImage();
        const int y = view()->rowViewportPosition(2) + 1; // above the glyphs, inside the marker
        QVERIFY(image.pixelColor(before - 2, y) !=
                QColor::fromRgb(RecordCellDelegate::kMatchColor));
        QCOMPARE(image.pixelColor(before + 8, y), QColor::fromRgb(RecordCellDelegate::kMatchColor));
        find(QStringLiteral("東京x"));
        // In the other records 東京 is followed by 都, so only the long field matches.
        QCOMPARE(info()->text(), QStringLiteral("1 / 1 件"));
        QCOMPARE(currentRow(), 2);
    }

    void countFollowsChangedRecords() {
        QTest::keySequence(m_window.get(), QKeySequence::Find);
        find(QStringLiteral("東京"));
        QCOMPARE(info()->text(), QStringLiteral("1 / 2 件"));
        // What a selection step does: records removed, the count of rows set.
        m_window->table()->remove(4);
        // Only the matching record 0 is left. The bar has to count again by itself, and it then
        // shows the count without a position.
        view()->setItemCount(m_window->table()->count());
        QTRY_COMPARE(info()->text(), countText(1));
        // Here the number of rows stays the same, so the repaint request is the only sign of the
        // change. Record 1 joins record 0, which makes 2.
        m_window->table()->at(1).setField(1, EncodeText(QStringLiteral("東京都")));
        view()->requestRepaint();
        QTRY_COMPARE(info()->text(), countText(2));
    }
};

} // namespace quillon

// Creates the QApplication and runs the private slots. The class is declared in a .cpp file, so
// its moc output has to be included below.
QTEST_MAIN(quillon::FindBarTest)
#include "find_bar_test.moc"
