// The hint window: its file, its entries, the test on the sample and the copy into the
// definition editor's pattern page.
#include "core/csv_io.h"
#include "fake_messages.h"
#include "support/temp_dir.h"
#include "ui/cp932_text.h"
#include "ui/hint_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <cmath>
#include <filesystem>
#include <memory>

using quillon::testing::FakeMessages;

namespace quillon {

namespace {

// Turns a literal of this UTF-8 source into the bytes a hint file holds.
std::string cp932(const char* utf8) {
    return EncodeText(QString::fromUtf8(utf8));
}

// The editor's pattern page as the hint window sees it; adding a step empties the page, as the
// editor shows a new step.
struct EditorPage {
    // Has to stay the first member: the controls below are created with it as their parent, and it
    // deletes them, so nothing here deletes them by hand.
    QWidget widget;
    QLineEdit* pattern = new QLineEdit(&widget);
    QLineEdit* replacement = new QLineEdit(&widget);
    QCheckBox* repeat = new QCheckBox(&widget);
    QLineEdit* comment = new QLineEdit(&widget);
    QLineEdit* fields = new QLineEdit(&widget);
    // Tells a page that was filled as it stood from one that was emptied for a new step.
    int stepsAdded = 0;

    // The window gets bare pointers and a callback that captures `this`, so the page must outlive
    // the window and must not move.
    PatternPageControls controls() {
        return {pattern,
                replacement,
                repeat,
                comment,
                [this] {
                    ++stepsAdded;
                    pattern->clear();
                    replacement->clear();
                    repeat->setChecked(false);
                    comment->clear();
                    // A new step starts with "All". If a test finds other fields after a copy, the
                    // window has put them there after this call.
                    fields->setText(QStringLiteral("All"));
                },
                fields};
    }
};

// The six items of an entry: title, pattern, replacement, repeat mark, sample, explanation. The
// replacement is empty here, so a match is deleted, and #13#10 stands for a line break in the
// explanation.
const char kPhoneLine[] = "電話番号,-,,1,03-1234-5678,ﾊｲﾌﾝを#13#10削除します";

} // namespace

// Each test writes its own hint file into a temporary folder and opens the window on it through
// openWith(), or builds the window itself where the path matters. Choosing a list row fills the
// edits, and pressing a button runs the code behind it. Results are read from three places: the
// window's own controls, the errors gathered in m_messages, and an EditorPage that stands for the
// definition editor. The window refers to the page and to m_messages, so both have to live longer
// than it does.
class HintWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::TempDir> m_dir;
    // Emptied by assigning a new value, never replaced by another object, so a window that refers
    // to it keeps working. It is declared before m_window and is therefore destroyed after it.
    FakeMessages m_messages;
    EditorPage* m_page = nullptr;
    std::unique_ptr<TFHint> m_window;

    // Gives the window the full path, so the working folder plays no part. The repeat limit is
    // fixed when the window is built; a test of another limit has to open another window.
    void openWith(const std::string& fileBytes, int repeatLimit = 256) {
        const std::string path = m_dir->write("Hint.txt", fileBytes);
        m_window = std::make_unique<TFHint>(nullptr, m_page->controls(), repeatLimit, m_messages,
                                            QString::fromStdString(path));
    }
    // Ends the run if there is no control of this name and class, so callers use the result
    // unchecked.
    template <class T> T* child(const char* name) const {
        T* widget = m_window->findChild<T*>(QString::fromLatin1(name));
        if (!widget)
            qFatal("no control %s", name);
        return widget;
    }
    QLineEdit* edit(const char* name) const { return child<QLineEdit>(name); }
    QListWidget* list() const { return child<QListWidget>("HintLB"); }
    // Goes through the list's change of current row, as a click would, and so fills the edits.
    // Choosing the row that is already current changes nothing.
    void choose(int row) { list()->setCurrentRow(row); }
    // click() does nothing on a disabled button, so a test that presses one also needs it to be
    // enabled.
    void press(const char* button) { child<QPushButton>(button)->click(); }

private slots:
    void init() {
        m_dir = std::make_unique<testing::TempDir>();
        m_messages = FakeMessages();
        m_page = new EditorPage;
    }
    void cleanup() {
        // The window goes before the page, as it holds pointers to the page's controls.
        m_window.reset();
        delete m_page;
        m_page = nullptr;
        m_dir.reset();
    }

    void layoutAndCaptions() {
        openWith("");
        QCOMPARE(m_window->objectName(), QStringLiteral("FHint"));
        QCOMPARE(m_window->windowTitle(), QStringLiteral("ﾋﾝﾄ"));
        QCOMPARE(m_window->size(), QSize(302, 408));
        struct Control {
            const char* name;
            QRect geometry;
            const char* caption; // nullptr: no caption to check
        };
        const Control controls[] = {
            {"HintLB", {4, 4, 293, 133}, nullptr},
            {"HintMemo", {4, 140, 293, 85}, nullptr},
            {"Label1", {4, 236, 54, 12}, "検索ﾊﾟﾀｰﾝ"},
            {"PatEdit", {80, 234, 217, 20}, nullptr},
            {"Label2", {4, 264, 54, 12}, "置換ﾊﾟﾀｰﾝ"},
            {"RepEdit", {80, 262, 217, 20}, nullptr},
            {"RepCB", {8, 288, 185, 17}, "ﾏｯﾁしなくなるまで繰り返す"},
            {"Label3", {4, 318, 66, 12}, "ｻﾝﾌﾟﾙ文字列"},
            {"InEdit", {80, 314, 217, 20}, nullptr},
            {"Label4", {4, 344, 48, 12}, "変換結果"},
            {"OutEdit", {80, 342, 217, 20}, nullptr},
            {"CopyBtn", {22, 376, 75, 25}, "ｺﾋﾟｰ"},
            {"CloseBtn", {110, 376, 75, 25}, "閉じる"},
            {"TestBtn", {200, 376, 75, 25}, "ﾃｽﾄ"},
        };
        for (const Control& c : controls) {
            // Asked for as QWidget, so one table can hold labels, edits, lists and buttons alike.
            QWidget* widget = child<QWidget>(c.name);
            // geometry() is relative to the parent, so the numbers hold only while the controls
            // sit directly on the window or on a parent at its origin.
            QVERIFY2(widget->geometry() == c.geometry, c.name);
            if (!c.caption)
                continue;
            QString caption;
            // Labels and buttons share no base class with a text(), so each is tried in turn. A
            // control that is neither leaves the caption empty and fails the comparison.
            if (auto* label = qobject_cast<QLabel*>(widget))
                caption = label->text();
            else if (auto* button = qobject_cast<QAbstractButton*>(widget))
                caption = button->text();
            QCOMPARE(caption, QString::fromUtf8(c.caption));
        }
        // Until an entry is chosen: the introduction, empty edits, a clear box.
        auto* memo = child<QPlainTextEdit>("HintMemo");
        // Read, not edited: in the colours of text, wrapped at words.
        QVERIFY(memo->isEnabled());
        QVERIFY(memo->isReadOnly());
        QCOMPARE(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        QVERIFY(memo->toPlainText().startsWith(QStringLiteral("いくつかの典型的な")));
        QVERIFY(edit("PatEdit")->text().isEmpty());
        QVERIFY(!child<QCheckBox>("RepCB")->isChecked());
    }

    // The introduction flows at the memo's width: no more lines than its width needs, where
    // lines broken by hand left a character or two alone on a line.
    void theIntroductionWrapsAtTheMemosWidth() {
        openWith("");
        m_window->show();
        // The memo's text is laid out for its real width only once the window is shown; before
        // that there may be no lines to count.
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        auto* memo = child<QPlainTextEdit>("HintMemo");
        QTRY_VERIFY(memo->document()->firstBlock().layout()->lineCount() > 0);
        // The width a line may fill, not the length of the text in it.
        const qreal width = memo->document()->firstBlock().layout()->lineAt(0).width();
        int lines = 0;
        // A block is one paragraph, so the lines of all blocks are added up.
        for (QTextBlock block = memo->document()->firstBlock(); block.isValid();
             block = block.next())
            lines += block.layout()->lineCount();
        // The length of the whole text as if written on one line. Line breaks are taken out, as
        // they have no width of their own to count.
        const int advance =
            memo->fontMetrics().horizontalAdvance(memo->toPlainText().remove(QLatin1Char('\n')));
        // With 1000 pixels of text and lines of 280, 3.57 is rounded up to 4. One line more is
        // allowed, so 5 would pass, since wrapping leaves some space at line ends.
        const int needed = static_cast<int>(std::ceil(advance / width));
        QVERIFY2(lines <= needed + 1, qPrintable(QStringLiteral("%1 lines in %2 pixels, %3 needed")
                                                     .arg(lines)
                                                     .arg(width)
                                                     .arg(needed)));
    }

    void entryFillsTheEditsAndTestRuns_data() {
        QTest::addColumn<QString>("repeatMark");
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<QString>("result");
        // One pass replaces the first match only: 03-1234-5678 becomes 031234-5678, and a second
        // pass gives 0312345678. The rows without repetition stop after the first pass.
        QTest::newRow("1 repeats") << "1" << true << "0312345678";
        QTest::newRow("0 does not") << "0" << false << "031234-5678";
        // The mark is compared as text, not read as a number, so "01" leaves the box clear.
        QTest::newRow("01 is not exactly 1") << "01" << false << "031234-5678";
        QTest::newRow("empty") << "" << false << "031234-5678";
    }
    void entryFillsTheEditsAndTestRuns() {
        QFETCH(QString, repeatMark);
        QFETCH(bool, ticked);
        QFETCH(QString, result);
        QString line = QString::fromUtf8(kPhoneLine);
        // ",1," occurs once in the line, at the repeat mark, so nothing else changes. An empty
        // mark leaves two commas there and the items after it keep their places.
        line.replace(QStringLiteral(",1,"), QLatin1Char(',') + repeatMark + QLatin1Char(','));
        // The second entry stops after its third item, for the check of absent items further down.
        openWith(EncodeText(line) + "\r\nother,x,y\r\n");
        QVERIFY(m_messages.errors.isEmpty());
        QCOMPARE(list()->count(), 2);
        QCOMPARE(list()->item(0)->text(), QStringLiteral("電話番号"));

        choose(0);
        QCOMPARE(edit("PatEdit")->text(), QStringLiteral("-"));
        QCOMPARE(edit("RepEdit")->text(), QString());
        QCOMPARE(child<QCheckBox>("RepCB")->isChecked(), ticked);
        QCOMPARE(edit("InEdit")->text(), QStringLiteral("03-1234-5678"));
        // The #13#10 of the file has become a single line break in the memo.
        QCOMPARE(child<QPlainTextEdit>("HintMemo")->toPlainText(),
                 QStringLiteral("ﾊｲﾌﾝを\n削除します"));
        press("TestBtn");
        QCOMPARE(edit("OutEdit")->text(), result);

        // Another entry: missing items are empty, and the last result goes.
        choose(1);
        // Every edit is filled anew, also with nothing: a sample or result left from the first
        // entry would look like part of this one.
        QCOMPARE(edit("PatEdit")->text(), QStringLiteral("x"));
        QCOMPARE(edit("InEdit")->text(), QString());
        QCOMPARE(child<QPlainTextEdit>("HintMemo")->toPlainText(), QString());
        QCOMPARE(edit("OutEdit")->text(), QString());
    }

    void unreadableHintFile() {
        // The file is looked for in the working folder by its bare name.
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(QString::fromStdString(m_dir->path().string())));
        // No path is given here, so the constructor uses its default name in the current folder,
        // which is the empty temporary one.
        m_window = std::make_unique<TFHint>(nullptr, m_page->controls(), 256, m_messages);
        // Set back right after the constructor and before the checks on the messages: a failed
        // check leaves the function at once and would keep the later tests in a folder that is
        // about to be deleted.
        QVERIFY(QDir::setCurrent(previous));
        QCOMPARE(m_messages.errors.size(), 1);
        QCOMPARE(m_messages.errors[0].first, -13);
        // The argument carries the whole text with the reason, and the name appears as it was
        // asked for, without a folder.
        QCOMPARE(m_messages.errors[0].second, QStringLiteral("ファイルが見つかりません: Hint.txt"));
        QCOMPARE(list()->count(), 0);
        // Typed patterns still work.
        edit("PatEdit")->setText(QStringLiteral("b"));
        edit("RepEdit")->setText(QStringLiteral("c"));
        // The first "b" of "abc" becomes "c", so the result is "acc". The test button needs no
        // hint file.
        edit("InEdit")->setText(QStringLiteral("abc"));
        press("TestBtn");
        QCOMPARE(edit("OutEdit")->text(), QStringLiteral("acc"));

        // Clears the first error, so the size check below counts only what the second window
        // reports.
        m_messages = FakeMessages();
        // A path that exists but is a folder must get its own message, not the one for a file that
        // was not found.
        std::filesystem::create_directory(m_dir->path() / "folder");
        const QString folder = QString::fromStdString(m_dir->file("folder"));
        m_window = std::make_unique<TFHint>(nullptr, m_page->controls(), 256, m_messages, folder);
        QCOMPARE(m_messages.errors.size(), 1);
        QCOMPARE(m_messages.errors[0].second,
                 QStringLiteral("指定された名前はフォルダーです: ") + folder);
    }

    void testButton_data() {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<bool>("repeat");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("sample");
        QTest::addColumn<QString>("result");
        // Each pass turns the first "a" into "aa" and so adds one character: 1 + 256 passes = 257.
        QTest::newRow("repeat to the limit")
            << "a"
            << "aa" << true << 256 << "a" << QString(257, QLatin1Char('a'));
        // Three passes give 1 + 3 = 4 characters. Replacing every match in a pass would give 8, so
        // this row also shows that a pass replaces one.
        QTest::newRow("a smaller limit") << "a"
                                         << "aa" << true << 3 << "a"
                                         << "aaaa";
        QTest::newRow("one pass unticked") << "a"
                                           << "aa" << false << 256 << "a"
                                           << "aa";
        // With repetition ticked and a limit of 0, no pass runs and the result is empty, not a
        // copy of the sample.
        QTest::newRow("no pass allowed") << "a"
                                         << "aa" << true << 0 << "a"
                                         << "";
        QTest::newRow("case distinguished") << "abc"
                                            << "X" << true << 256 << "ABC"
                                            << "ABC";
        QTest::newRow("no match keeps the sample") << "x"
                                                   << "y" << true << 256 << "abc"
                                                   << "abc";
        // The replacement gives back the same text, so the passes end there without using up the
        // limit.
        QTest::newRow("stops when nothing changes") << "a"
                                                    << "a" << true << 256 << "aaa"
                                                    << "aaa";
        // Each of these characters takes two bytes in code page 932; the match has to remove both
        // bytes of 様 and leave 山田 whole.
        QTest::newRow("double-byte text") << "様$"
                                          << "" << false << 256 << "山田様"
                                          << "山田";
        QTest::newRow("groups") << "^(\\d\\d\\d)(\\d\\d\\d\\d)$"
                                << "$1-$2" << false << 256 << "1234567"
                                << "123-4567";
    }
    void testButton() {
        QFETCH(QString, pattern);
        QFETCH(QString, replacement);
        QFETCH(bool, repeat);
        QFETCH(int, limit);
        QFETCH(QString, sample);
        QFETCH(QString, result);
        openWith("", limit);
        edit("PatEdit")->setText(pattern);
        edit("RepEdit")->setText(replacement);
        child<QCheckBox>("RepCB")->setChecked(repeat);
        edit("InEdit")->setText(sample);
        // A text that no row expects. It shows that the button wrote the result, which matters for
        // the row whose result is empty.
        edit("OutEdit")->setText(QStringLiteral("old"));
        press("TestBtn");
        QVERIFY(m_messages.errors.isEmpty());
        QCOMPARE(edit("OutEdit")->text(), result);
    }

    void badPatternShowsItsCode_data() {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<int>("code");
        // An empty pattern is an error like the others here, not a pattern that matches nothing.
        QTest::newRow("empty") << "" << -1;
        QTest::newRow("nothing to repeat") << "*a" << -2;
        QTest::newRow("open parenthesis") << "(abc" << -3;
        QTest::newRow("open set") << "[ab" << -4;
        QTest::newRow("bad range") << "a{x}" << -5;
    }
    void badPatternShowsItsCode() {
        QFETCH(QString, pattern);
        QFETCH(int, code);
        openWith("");
        edit("PatEdit")->setText(pattern);
        edit("InEdit")->setText(QStringLiteral("abc"));
        edit("OutEdit")->setText(QStringLiteral("kept"));
        press("TestBtn");
        QCOMPARE(m_messages.errors.size(), 1);
        QCOMPARE(m_messages.errors[0].first, code);
        // The code says everything, so the argument stays empty; compare the tests that stop
        // short, which name the sample.
        QCOMPARE(m_messages.errors[0].second, QString());
        // After an error the last result stays as it was, so the edit is written only when a test
        // has succeeded.
        QCOMPARE(edit("OutEdit")->text(), QStringLiteral("kept"));
    }

    // A test stops where a step would: too many steps, or a result grown past 16 MiB.
    void testThatStopsShortShowsItsCode_data() {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<QString>("sample");
        QTest::addColumn<int>("code");
        // The sample has no x, so no attempt can succeed. From the first character alone there are
        // about 4.6 million ways to divide 300 letters among the three groups, and the matcher
        // gives up with -19 before trying them all.
        QTest::newRow("too many steps") << "(.*)(.*)(.*)x"
                                        << "" << QString(300, QLatin1Char('a')) << -19;
        // Doubled in each pass, ten characters come to 10,485,760 after 20 passes and to
        // 20,971,520 after 21, which is past 16 MiB. That is far below the 256 passes allowed, so
        // the length ends the test, not the limit.
        QTest::newRow("too long a result") << "(.*)*"
                                           << "$1$1"
                                           << "abcdefghij" << -20;
    }
    void testThatStopsShortShowsItsCode() {
        QFETCH(QString, pattern);
        QFETCH(QString, replacement);
        QFETCH(QString, sample);
        QFETCH(int, code);
        openWith("");
        edit("PatEdit")->setText(pattern);
        edit("RepEdit")->setText(replacement);
        // The row for too long a result needs repeated passes to grow.
        child<QCheckBox>("RepCB")->setChecked(true);
        edit("InEdit")->setText(sample);
        edit("OutEdit")->setText(QStringLiteral("kept"));
        press("TestBtn");
        QCOMPARE(m_messages.errors.size(), 1);
        QCOMPARE(m_messages.errors[0].first, code);
        // The argument is the caption of the sample's edit, which tells the user where the trouble
        // arose.
        QCOMPARE(m_messages.errors[0].second, QStringLiteral("ｻﾝﾌﾟﾙ文字列"));
        QCOMPARE(edit("OutEdit")->text(), QStringLiteral("kept"));
    }

    void copyIntoAnEmptyPatternPage() {
        openWith(cp932(kPhoneLine) + "\r\n");
        m_window->show();
        choose(0);
        edit("RepEdit")->setText(QStringLiteral("X")); // the current texts count, not the entry's
        press("CopyBtn");
        // The page had no pattern yet, so the copy fills the step that is there and does not add
        // another.
        QCOMPARE(m_page->stepsAdded, 0);
        QCOMPARE(m_page->pattern->text(), QStringLiteral("-"));
        QCOMPARE(m_page->replacement->text(), QStringLiteral("X"));
        QVERIFY(m_page->repeat->isChecked());
        // The entry's title goes into the step's comment.
        QCOMPARE(m_page->comment->text(), QStringLiteral("電話番号"));
        QVERIFY(m_window->isVisible()); // the window stays open
    }

    void copyIntoAPageWithAPatternAddsAStep() {
        openWith(cp932(kPhoneLine) + "\r\n");
        // The text in the pattern edit is what makes the page count as used. The comment and the
        // fields are there to show what becomes of them.
        m_page->pattern->setText(QStringLiteral("old"));
        m_page->comment->setText(QStringLiteral("kept step"));
        m_page->fields->setText(QStringLiteral("2,4"));
        choose(0);
        press("CopyBtn");
        QCOMPARE(m_page->stepsAdded, 1);
        // The callback has set "All" by now, so the window must have noted "2,4" before adding the
        // step and written it back afterwards.
        QCOMPARE(m_page->fields->text(), QStringLiteral("2,4")); // the new step's fields
        QCOMPARE(m_page->pattern->text(), QStringLiteral("-"));
        QVERIFY(m_page->repeat->isChecked());
        QCOMPARE(m_page->comment->text(), QStringLiteral("電話番号"));
    }

    void copyWithoutPatternOrEntry() {
        openWith(cp932(kPhoneLine) + "\r\n");
        // The page holds a pattern, so it counts as used although the window has nothing to copy.
        m_page->pattern->setText(QStringLiteral("old"));
        m_page->comment->setText(QStringLiteral("old comment"));
        press("CopyBtn");
        // A new step all the same, and nothing to put into it.
        QCOMPARE(m_page->stepsAdded, 1);
        // Emptied by the callback, and not filled again, because no entry is chosen and the
        // window's own edits are empty.
        QCOMPARE(m_page->pattern->text(), QString());
        QCOMPARE(m_page->comment->text(), QString());

        // An entry chosen, its pattern erased: only the title goes.
        choose(0);
        // The page's pattern is empty since the first copy, so this second one adds no step and
        // the count stays at 1.
        edit("PatEdit")->clear();
        m_page->replacement->setText(QStringLiteral("mine"));
        press("CopyBtn");
        QCOMPARE(m_page->stepsAdded, 1);
        // With an empty pattern in the window the replacement is not copied either, so what the
        // user typed on the page stays.
        QCOMPARE(m_page->replacement->text(), QStringLiteral("mine"));
        QCOMPARE(m_page->comment->text(), QStringLiteral("電話番号"));
    }

    void shippedHintFileWorks() {
        // QUILLON_SOURCE_DIR has to be defined by the build. The test reads the file in the source
        // tree, not a copy of it.
        const std::string path = std::string(QUILLON_SOURCE_DIR) + "/data/Hint.txt";
        // A blank outside quotes would cut an item short and push the rest beyond the sixth.
        TCsvList lines;
        // Read by lines only, so field 0 is the whole line and SplitCommaRules does the division
        // into items.
        QVERIFY(ReadFile(path, kSeparatorLine, lines));
        // An entry has six items at the most. The decoded line is printed on failure, to show
        // which entry is meant.
        for (const Record& line : lines.records())
            QVERIFY2(SplitCommaRules(line.field(0)).size() <= 6,
                     DecodeText(line.field(0)).toUtf8().constData());
        m_window = std::make_unique<TFHint>(nullptr, m_page->controls(), 256, m_messages,
                                            QString::fromStdString(path));
        QVERIFY(m_messages.errors.isEmpty());
        QVERIFY(list()->count() >= 5);
        for (int row = 0; row < list()->count(); ++row) {
            choose(row);
            // Taken for the failure messages, so a failing entry can be found by its title.
            const QString title = list()->item(row)->text();
            const QByteArray name = title.toUtf8();
            QVERIFY2(!edit("PatEdit")->text().isEmpty(), name.constData());
            QVERIFY2(!child<QPlainTextEdit>("HintMemo")->toPlainText().isEmpty(), name.constData());
            // Choosing the row has cleared the last result, so what is compared below comes from
            // this entry's own pattern and sample.
            press("TestBtn");
            // Errors are not cleared between rows, so the first failing entry ends the test under
            // its own name.
            QVERIFY2(m_messages.errors.isEmpty(), name.constData());
            // Every example shows a change on its own sample.
            QVERIFY2(edit("OutEdit")->text() != edit("InEdit")->text(), name.constData());
        }
    }
};

} // namespace quillon

// Creates the QApplication that the widgets need and runs the private slots. A function with a
// _data partner runs once for each of its rows, with init() and cleanup() around each run.
QTEST_MAIN(quillon::HintWindowTest)
#include "hint_window_test.moc"
