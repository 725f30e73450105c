// The table editor: rows shown, destination cells edited, the table file written on OK only
// after an edit, and kept open when the file cannot be written.
#include "core/system_error.h"
#include "fake_messages.h"
#include "support/temp_dir.h"
#include "ui/cp932_text.h"
#include "ui/table_editor.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>

#include <csignal>
#include <filesystem>
#include <memory>

#include <sys/resource.h>

using quillon::testing::FakeMessages;

namespace quillon {

namespace {

// Row 1 cell 1 (the full-width blank) to a blank, row 16 cell 2 (唖) to 亜, and a line too short
// to be a pair, which a rewrite of the file would drop.
const char kTable[] = "\x81\x40\x20\r\n"
                      "\x88\xA0\x88\x9F\r\n"
                      "ab\r\n";

// Makes writes past `bytes` bytes of any file fail for as long as it lives.
class FileSizeLimit {
public:
    // Lowers only the soft limit. The limit holds for the whole process, so any other file written
    // meanwhile, such as a test log, is cut off as well; keep the object's scope short.
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        // By default SIGXFSZ ends the process. Once it is ignored, the write call itself fails
        // with EFBIG, which the code under test can report.
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        // The copy keeps the hard limit, so the destructor can raise the soft one again without
        // special rights.
        rlimit limit = m_old;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    // A copy would restore the old limit and handler a second time, possibly while the first
    // object still needs its own.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_old{};
    void (*m_oldHandler)(int);
};

} // namespace

// Each test writes kTable to a new folder, opens the editor on it at a chosen row, works the real
// controls and compares the file's bytes or the working table. Row r, cell c (both from 1) is
// entry (r - 1) * 94 + c - 1, shown in a grid ten cells wide: row 16, cell 2 is entry 15 * 94 + 1
// and grid cell (0, 1). An entry holds the target's first byte in its low half, so 唖, bytes 88 A0,
// is 0xA088; 0 means no pair.
class TableEditorTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::TempDir> m_dir;
    // Handed to the window by open(). Declared before m_window, so it is destroyed after it.
    FakeMessages m_messages;
    std::unique_ptr<TFTable> m_window;
    std::string m_path;

    // Shows the window and waits until it is exposed, since the tests click on cells and type into
    // editors. A failed wait returns from this helper only.
    void open(int startRow, const std::string& path) {
        m_window = std::make_unique<TFTable>(nullptr, startRow, path, m_messages);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    template <class T> T* child(const char* name) const {
        T* found = m_window->findChild<T*>(QString::fromLatin1(name));
        // QVERIFY's bare return does not compile in a function that returns a value, so a missing
        // control ends the whole run with its name.
        if (!found)
            qFatal("no control %s", name);
        return found;
    }
    QTableWidget* source() const { return child<QTableWidget>("StringGrid1"); }
    QTableWidget* target() const { return child<QTableWidget>("StringGrid2"); }
    QString text(const char* name) const {
        // The caller need not know the kind of control: anything that is not a label is looked up
        // again as a line edit, as KuEdit is.
        if (auto* label = qobject_cast<QLabel*>(child<QWidget>(name)))
            return label->text();
        return child<QLineEdit>(name)->text();
    }
    // Types `typed` into the destination cell at `row`, `column` as a user does: the editor opens,
    // its old text is selected and replaced key by key, and Enter ends the edit.
    void type(int row, int column, const QString& typed, bool commit = true) {
        // Only the right-hand grid can be edited, so the target is fixed here.
        QTableWidget* grid = target();
        grid->setCurrentCell(row, column);
        grid->editItem(grid->item(row, column));
        // indexWidget() also returns the editor the delegate has opened for a cell, and null when
        // there is none; the wait at the end relies on that.
        auto* editor =
            qobject_cast<QLineEdit*>(grid->indexWidget(grid->model()->index(row, column)));
        QVERIFY(editor);
        editor->selectAll();
        // With nothing to type, the loop below sends no key, so the selected old text has to be
        // deleted explicitly.
        if (typed.isEmpty())
            QTest::keyClick(editor, Qt::Key_Backspace);
        for (QChar c : typed) {
            // Kanji and kana have no key code of their own. The event carries key 0 and the
            // character as its text, which is what the line edit inserts.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(editor, &press);
        }
        QTest::keyClick(editor, commit ? Qt::Key_Return : Qt::Key_Escape);
        // The view ends the edit from its event loop.
        QTRY_VERIFY(!grid->indexWidget(grid->model()->index(row, column)));
    }
    void press(const char* button) { child<QPushButton>(button)->click(); }
    // Opens the pop-up menu on `grid` as a right click does.
    QMenu* popUp(QTableWidget* grid) {
        // The signal is emitted directly and the slot runs inside this call. The menu must
        // therefore open without waiting for a choice, or the test would hang here.
        emit grid->customContextMenuRequested(QPoint(5, 5));
        auto* menu = child<QMenu>("PopupMenu");
        return menu;
    }
    // Needs the menu opened by popUp() first. Triggering an action from code does not close its
    // menu, so it is hidden by hand.
    void trigger(const char* action) {
        auto* menu = child<QMenu>("PopupMenu");
        child<QAction>(action)->trigger();
        menu->hide();
    }

private slots:
    void init() {
        m_dir = std::make_unique<testing::TempDir>();
        m_messages = FakeMessages();
        // The explicit length leaves out the literal's closing zero byte, which would otherwise
        // end up in the file.
        m_path = m_dir->write("Itaiji.txt", std::string(kTable, sizeof kTable - 1));
    }
    void cleanup() {
        // The window goes first, while the folder with its file still exists.
        m_window.reset();
        m_dir.reset();
    }

    void layout() {
        open(16, m_path);
        QCOMPARE(m_window->windowTitle(), QStringLiteral("字体変換ﾃｰﾌﾞﾙ"));
        QCOMPARE(m_window->size(), QSize(555, 329));
        struct Control {
            const char* name;
            QRect geometry;
        };
        // Image1 and Image2 share one place; startRows() checks that just one of them is visible.
        const Control controls[] = {
            {"StringGrid1", {4, 28, 253, 253}}, {"StringGrid2", {297, 28, 253, 253}},
            {"Image1", {262, 6, 32, 16}},       {"Image2", {262, 6, 32, 16}},
            {"KuEdit", {261, 28, 33, 20}},      {"ScrollBar", {270, 56, 16, 225}},
            {"OKBtn", {184, 296, 75, 25}},      {"CancelBtn", {296, 296, 75, 25}},
        };
        for (const Control& c : controls)
            QVERIFY2(child<QWidget>(c.name)->geometry() == c.geometry, c.name);
        QCOMPARE(child<QLabel>("Label1")->pos(), QPoint(216, 8));
        QCOMPARE(child<QLabel>("Label2")->pos(), QPoint(304, 8));
        for (QTableWidget* grid : {source(), target()}) {
            // 10 x 10 gives 100 cells for the 94 characters of a row, which leaves six spare cells
            // at the end.
            QCOMPARE(grid->rowCount(), 10);
            QCOMPARE(grid->columnCount(), 10);
            QVERIFY(grid->horizontalHeader()->isHidden());
            QVERIFY(grid->verticalHeader()->isHidden());
            QCOMPARE(grid->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
            QCOMPARE(grid->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        }
        QCOMPARE(source()->editTriggers(), QAbstractItemView::NoEditTriggers);
        auto* bar = child<QScrollBar>("ScrollBar");
        // The bar's value is the row number itself, 1 to 94, with no offset.
        QCOMPARE(bar->minimum(), 1);
        QCOMPARE(bar->maximum(), 94);
        QCOMPARE(bar->pageStep(), 10);
        // Without focus of its own, the bar can be clicked without taking the focus from a cell
        // being edited.
        QCOMPARE(bar->focusPolicy(), Qt::NoFocus);
        QCOMPARE(child<QPushButton>("OKBtn")->text(), QStringLiteral("OK"));
        QCOMPARE(child<QPushButton>("CancelBtn")->text(), QStringLiteral("ｷｬﾝｾﾙ"));
        QCOMPARE(child<QAction>("MenuCopy")->text(), QStringLiteral("ｺﾋﾟｰ(&C)"));
        QCOMPARE(child<QAction>("MenuPaste")->text(), QStringLiteral("貼り付け(&P)"));
    }

    void startRows_data() {
        QTest::addColumn<int>("startRow");
        QTest::addColumn<QString>("rowText");
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("right");
        QTest::addColumn<bool>("bothWays");
        QTest::addColumn<QString>("firstSource");
        QTest::addColumn<QString>("secondTarget");
        // Row 1 has its only pair in cell 1, so the second destination cell is empty.
        QTest::newRow("symbols") << 1 << "01区"
                                 << "　全角"
                                 << "半角" << true << "　"
                                 << "";
        // In row 16 the second character, 唖, is paired with 亜, while the first source character is
        // 亜 itself.
        QTest::newRow("kanji") << 16 << "16区"
                               << "旧字体"
                               << "新字体" << false << "亜"
                               << "亜";
    }
    void startRows() {
        QFETCH(int, startRow);
        QFETCH(QString, rowText);
        QFETCH(QString, left);
        QFETCH(QString, right);
        QFETCH(bool, bothWays);
        QFETCH(QString, firstSource);
        QFETCH(QString, secondTarget);
        open(startRow, m_path);
        QCOMPARE(child<QScrollBar>("ScrollBar")->value(), startRow);
        QCOMPARE(text("KuEdit"), rowText);
        QCOMPARE(text("Label1"), left);
        QCOMPARE(text("Label2"), right);
        // The two arrow images are exclusive: one stands for both directions, the other for one.
        QCOMPARE(child<QLabel>("Image2")->isVisible(), bothWays);
        QCOMPARE(child<QLabel>("Image1")->isVisible(), !bothWays);
        QCOMPARE(source()->item(0, 0)->text(), firstSource);
        QCOMPARE(target()->item(0, 1)->text(), secondTarget);
        // The last six cells belong to no character.
        QCOMPARE(source()->item(9, 4)->text(), QString());
        // Entry 93 is 9 * 10 + 3, so the 94th and last character sits at column 3 of the last grid
        // row.
        QCOMPARE(source()->item(9, 3)->text().size(), 1);
    }

    void scrollingSwapsLabelsAndArrows() {
        open(1, m_path);
        auto* bar = child<QScrollBar>("ScrollBar");
        // Row 15 still has the symbol labels; the single step to 16 below crosses the boundary.
        bar->setValue(15);
        QCOMPARE(text("KuEdit"), QStringLiteral("15区"));
        QCOMPARE(text("Label1"), QStringLiteral("　全角"));
        QVERIFY(child<QLabel>("Image2")->isVisible());
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        QCOMPARE(text("KuEdit"), QStringLiteral("16区"));
        QCOMPARE(text("Label1"), QStringLiteral("旧字体"));
        QCOMPARE(text("Label2"), QStringLiteral("新字体"));
        QVERIFY(child<QLabel>("Image1")->isVisible());
        QVERIFY(!child<QLabel>("Image2")->isVisible());
        // A page is ten rows, so 16 becomes 26.
        bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
        QCOMPARE(text("KuEdit"), QStringLiteral("26区"));
        QCOMPARE(source()->item(0, 0)->text(), DecodeText(JisToSjis(26, 1)));

        // Edits stay when their row is left and shown again.
        type(0, 2, QStringLiteral("亜"));
        bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
        // The same grid items are refilled for row 25, so the text typed for row 26 must not be
        // left behind.
        QCOMPARE(target()->item(0, 2)->text(), QString());
        bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        QCOMPARE(target()->item(0, 2)->text(), QStringLiteral("亜"));
    }

    void okWritesTheEditedTable_data() {
        QTest::addColumn<int>("startRow");
        QTest::addColumn<int>("row");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("file");
        // Lines in order of row and cell; the short line is gone with the rewrite.
        QTest::newRow("double-byte target, four bytes")
            << 16 << 0 << 0 << "唖"
            << QByteArray("\x81\x40\x20\r\n\x88\x9F\x88\xA0\r\n\x88\xA0\x88\x9F\r\n");
        // Only the first character typed counts, so the file is the same as in the case before.
        QTest::newRow("further characters ignored")
            << 16 << 0 << 0 << "唖亜"
            << QByteArray("\x81\x40\x20\r\n\x88\x9F\x88\xA0\r\n\x88\xA0\x88\x9F\r\n");
        // Grid column 9 of row 1 is cell 10, whose bytes are 81 and 40 + 9 = 49 in hex. With a
        // one-byte target the line has three bytes before its end.
        QTest::newRow("single-byte target, three bytes")
            << 1 << 0 << 9 << "!"
            << QByteArray("\x81\x40\x20\r\n\x81\x49!\r\n\x88\xA0\x88\x9F\r\n");
        // Half-width katakana is a single byte, B1 here, so it is written like "!" and not as a
        // pair of bytes.
        QTest::newRow("half-width katakana")
            << 1 << 0 << 9 << "ｱ"
            << QByteArray("\x81\x40\x20\r\n\x81\x49\xB1\r\n\x88\xA0\x88\x9F\r\n");
        // Clearing the cell of row 1's only pair leaves just the line of row 16.
        QTest::newRow("cleared cell removes its line")
            << 1 << 0 << 0 << "" << QByteArray("\x88\xA0\x88\x9F\r\n");
    }
    void okWritesTheEditedTable() {
        QFETCH(int, startRow);
        QFETCH(int, row);
        QFETCH(int, column);
        QFETCH(QString, typed);
        QFETCH(QByteArray, file);
        open(startRow, m_path);
        type(row, column, typed);
        // This flag decides whether OK writes the file, so it is checked before the button is
        // pressed.
        QVERIFY(m_window->tableChanged());
        press("OKBtn");
        QCOMPARE(m_window->result(), int(QDialog::Accepted));
        QVERIFY(m_messages.errors.isEmpty() && m_messages.systemErrors.isEmpty());
        QCOMPARE(QByteArray::fromStdString(m_dir->read("Itaiji.txt")), file);
    }

    void okWithoutEditLeavesTheFile() {
        // A day-old time shows even a rewrite with identical bytes, as that would set the time to
        // now.
        const auto old = std::filesystem::file_time_type::clock::now() - std::chrono::hours(24);
        std::filesystem::last_write_time(m_path, old);
        open(16, m_path);
        auto* bar = child<QScrollBar>("ScrollBar");
        // Going to another row and back refills the grid, which must not count as an edit.
        bar->setValue(40);
        bar->setValue(16);
        // Text for one of the spare cells changes nothing.
        m_window->StringGrid2SetEditText(4, 9, QStringLiteral("亜"));
        // The call above gives the column before the row: its (4, 9) is item (9, 4), entry 94, one
        // past the last character. Such a cell cannot be opened by a user, so the handler is
        // called directly.
        QVERIFY(!(target()->item(9, 4)->flags() & Qt::ItemIsEditable));
        QVERIFY(!m_window->tableChanged());
        press("OKBtn");
        QCOMPARE(m_window->result(), int(QDialog::Accepted));
        // The short line "ab" is still there, which a rewrite would have dropped.
        QCOMPARE(m_dir->read("Itaiji.txt"), std::string(kTable, sizeof kTable - 1));
        QVERIFY(std::filesystem::last_write_time(m_path) == old);
    }

    void cancelDropsTheEdits() {
        open(16, m_path);
        type(0, 0, QStringLiteral("唖"));
        press("CancelBtn");
        // Rejected is also what a dialog reports before it has finished, so the file is compared
        // as well.
        QCOMPARE(m_window->result(), int(QDialog::Rejected));
        QCOMPARE(m_dir->read("Itaiji.txt"), std::string(kTable, sizeof kTable - 1));
    }

    void escapeGivesUpAnEdit() {
        open(16, m_path);
        // Row 16, cell 2, which has a pair from the file; a value other than 0 makes a lost entry
        // visible too.
        const std::uint16_t before = m_window->workingTable()[15 * 94 + 1];
        // The false makes type() end with Escape instead of Enter.
        type(0, 1, QStringLiteral("唖"), false);
        QCOMPARE(m_window->workingTable()[15 * 94 + 1], before);
        QCOMPARE(target()->item(0, 1)->text(), QStringLiteral("亜"));
        // Nothing was edited, so OK leaves the file as it is.
        QVERIFY(!m_window->tableChanged());
        press("OKBtn");
        QCOMPARE(m_dir->read("Itaiji.txt"), std::string(kTable, sizeof kTable - 1));
    }

    void scrollingEndsAnOpenEdit() {
        open(16, m_path);
        QTableWidget* grid = target();
        grid->setCurrentCell(0, 0);
        grid->editItem(grid->item(0, 0));
        auto* editor = qobject_cast<QLineEdit*>(grid->indexWidget(grid->currentIndex()));
        QVERIFY(editor);
        // One character is typed and Enter is left out, so only the scrolling can end the edit.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("唖"));
        QApplication::sendEvent(editor, &press);
        // The open edit has to be stored under row 16 before the grid turns to row 17. In the
        // other order the text would land in the wrong row, which the two entries below would
        // show.
        child<QScrollBar>("ScrollBar")->setValue(17);
        QTRY_VERIFY(!grid->indexWidget(grid->model()->index(0, 0)));
        QCOMPARE(grid->item(0, 0)->text(), QString()); // row 17 has no pair there
        QCOMPARE(m_window->workingTable()[16 * 94], std::uint16_t(0));
        QCOMPARE(m_window->workingTable()[15 * 94], std::uint16_t(0xA088));
        // Going back shows that the text was kept for its own row.
        child<QScrollBar>("ScrollBar")->setValue(16);
        QCOMPARE(grid->item(0, 0)->text(), QStringLiteral("唖"));
    }

    void missingFileStartsEmptyAndOkCreatesIt() {
        const std::string path = m_dir->file("new/Itaiji.txt");
        // Only the folder is made; the table file in it is still missing when the window opens.
        std::filesystem::create_directory(m_dir->path() / "new");
        open(16, path);
        QVERIFY(m_messages.errors.isEmpty());
        // Entry 93, the last one, is at (9, 3); the spare cells are left out.
        for (int cell = 0; cell < 94; ++cell)
            QCOMPARE(target()->item(cell / 10, cell % 10)->text(), QString());
        type(0, 0, QStringLiteral("唖"));
        press("OKBtn");
        // The table began empty, so the one typed pair is the whole file.
        QCOMPARE(testing::ReadBytes(path), std::string("\x88\x9F\x88\xA0\r\n"));
    }

    void okThatCannotWriteKeepsTheWindow() {
        // A folder that is a plain file: not even the superuser can create a file in it.
        m_dir->write("plain", "x");
        const std::string path = m_dir->file("plain/Itaiji.txt");
        // Opening succeeds even on this impossible path; the failure comes only when OK writes.
        open(16, path);
        type(0, 0, QStringLiteral("唖"));
        press("OKBtn");
        QCOMPARE(m_messages.systemErrors,
                 QStringList{QStringLiteral(
                                 "ファイル %1 を作成できません。\n指定されたパスが見つかりません")
                                 .arg(QString::fromStdString(path))});
        QVERIFY(m_window->isVisible());
        QCOMPARE(m_window->result(), int(QDialog::Rejected)); // not accepted
        QVERIFY(m_window->tableChanged());
        QCOMPARE(target()->item(0, 0)->text(), QStringLiteral("唖"));
        // The edit is still in the working table, so the user loses nothing and can try again or
        // cancel.
        QCOMPARE(m_window->workingTable()[15 * 94], std::uint16_t(0xA088));
        press("CancelBtn");
        QVERIFY(!m_window->isVisible());
        // With an error code, exists() reports trouble on this odd path without throwing out of
        // the test.
        std::error_code error;
        QVERIFY(!std::filesystem::exists(path, error));
    }

    void okWithAFailedWriteKeepsTheWindow() {
        open(16, m_path);
        type(0, 0, QStringLiteral("唖"));
        {
            // Writes beyond a few bytes fail, as on a full disk.
            FileSizeLimit limit(8);
            // The inner block lifts the limit before the checks. The new table needs 5 + 6 + 6 =
            // 17 bytes, well over the 8 allowed.
            press("OKBtn");
        }
        QCOMPARE(m_messages.errors.size(), 1);
        QCOMPARE(m_messages.errors[0].first, -7);
        // The message names the table's path and gives the system's text for EFBIG, the error a
        // write past the limit returns.
        QCOMPARE(m_messages.errors[0].second,
                 QString::fromStdString(m_path + "\n" + SystemErrorText(EFBIG)));
        QVERIFY(m_window->isVisible());
        QVERIFY(m_window->tableChanged());
        // The old file survives a write that failed part way, including its short line.
        QCOMPARE(m_dir->read("Itaiji.txt"), std::string(kTable, sizeof kTable - 1));
        // Room again: the same OK now writes.
        press("OKBtn");
        QCOMPARE(m_window->result(), int(QDialog::Accepted));
        QCOMPARE(m_dir->read("Itaiji.txt"),
                 std::string("\x81\x40\x20\r\n\x88\x9F\x88\xA0\r\n\x88\xA0\x88\x9F\r\n"));
    }

    void clickMovesTheOtherGrid() {
        open(16, m_path);
        QTableWidget* grid = source();
        // visualItemRect() gives viewport coordinates, so the click goes to the viewport and not
        // to the grid itself.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualItemRect(grid->item(3, 7)).center());
        QCOMPARE(target()->currentRow(), 3);
        QCOMPARE(target()->currentColumn(), 7);
        // The same in the other direction: a click on the right moves the left grid's current
        // cell.
        grid = target();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualItemRect(grid->item(5, 2)).center());
        QCOMPARE(source()->currentRow(), 5);
        QCOMPARE(source()->currentColumn(), 2);
    }

    void popupMenuCopyAndPaste() {
        open(16, m_path);
        QClipboard* clipboard = QApplication::clipboard();

        source()->setCurrentCell(0, 0);
        popUp(source());
        // The source grid is read-only, so its menu offers copying only.
        QVERIFY(!child<QAction>("MenuPaste")->isEnabled());
        trigger("MenuCopy");
        QCOMPARE(clipboard->text(), QStringLiteral("亜"));

        target()->setCurrentCell(0, 1);
        popUp(target());
        QVERIFY(child<QAction>("MenuPaste")->isEnabled());
        trigger("MenuCopy");
        QCOMPARE(clipboard->text(), QStringLiteral("亜"));

        // A double-byte first character is pasted alone.
        target()->setCurrentCell(0, 3);
        clipboard->setText(QStringLiteral("唖abc"));
        popUp(target());
        trigger("MenuPaste");
        QCOMPARE(target()->item(0, 3)->text(), QStringLiteral("唖"));
        // Column 3 is entry 3 of row 16, the fourth character.
        QCOMPARE(m_window->workingTable()[15 * 94 + 3], std::uint16_t(0xA088));
        QVERIFY(m_window->tableChanged());

        // A single-byte first character empties the cell and its entry.
        target()->setCurrentCell(0, 1);
        clipboard->setText(QStringLiteral("a亜"));
        popUp(target());
        trigger("MenuPaste");
        QCOMPARE(target()->item(0, 1)->text(), QString());
        // 0 marks a character without a pair, so no line is written for it.
        QCOMPARE(m_window->workingTable()[15 * 94 + 1], std::uint16_t(0));

        press("OKBtn");
        // The first byte pair is cell 4, 88 and 9F + 3 = A2 in hex, now paired with 唖. The line of
        // cell 2 is gone because its entry was emptied, and the short line is gone with the
        // rewrite.
        QCOMPARE(QByteArray::fromStdString(m_dir->read("Itaiji.txt")),
                 QByteArray("\x81\x40\x20\r\n\x88\xA2\x88\xA0\r\n"));
    }
};

} // namespace quillon

QTEST_MAIN(quillon::TableEditorTest)
#include "table_editor_test.moc"
