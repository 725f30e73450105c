// The definition editor driven through its widgets, with its dialogs answered in advance.
#include "core/system_error.h"
#include "fake_editor_prompts.h"
#include "processing/def_file.h"
#include "support/temp_dir.h"
#include "support/window_fixture.h"
#include "ui/app_setup.h"
#include "ui/cp932_text.h"
#include "ui/definition_editor.h"
#include "ui/table_editor.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <filesystem>
#include <memory>
#include <sys/stat.h>
#include <utility>

using quillon::testing::FakeEditorPrompts;

namespace quillon {

namespace {

// Works the definition editor as a user would, by finding its controls by object name and clicking
// or typing, then compares the steps it holds, the files it writes and the state of its save
// commands. Clicking a step button adds a step and shows its page. What is typed there reaches the
// step when DefUpdate runs or when another action, such as selecting, dropping, activating or
// saving, writes the page back first. Tests call ProcListInitialView to begin from an unmodified
// definition. Answers to dialogs are queued in the fake prompts before the action that asks.
std::string cp932(const char* utf8) {
    return EncodeText(QString::fromUtf8(utf8));
}

} // namespace

class DefinitionEditorTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::EditorFixture> m_fixture;
    // This and the next two point into m_fixture, which owns what they refer to; init sets them
    // anew for each test and they are not valid after cleanup.
    testing::TempDir* m_dir = nullptr;
    TFProp* m_editor = nullptr;
    FakeEditorPrompts* m_prompts = nullptr;
    // Raised by the closed handler that init installs, so closePrompt can tell a real close from a
    // refused one.
    int m_closedCalls = 0;

    template <typename T> T* widget(const char* name) const {
        return testing::NamedChild<T>(m_editor, name);
    }
    QLineEdit* edit(const char* name) const { return widget<QLineEdit>(name); }
    void click(const char* name) const {
        QTest::mouseClick(widget<QAbstractButton>(name), Qt::LeftButton);
    }
    void choose(const char* group, int item) const {
        // Group "SelRG" and item 1 give the object name "SelRGItem1"; items count from 0.
        const QByteArray name = QByteArray(group) + "Item" + QByteArray::number(item);
        auto* button = widget<QRadioButton>(name.constData());
        // On its indicator: a radio button takes clicks on its circle and its text only.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
    }
    // The menu command and the tool button must always agree. A mismatch ends the whole run
    // through qFatal, since a function returning a value cannot use QVERIFY.
    bool saveEnabled() const {
        const bool menu = widget<QAction>("MenuSave")->isEnabled();
        const bool button = widget<QToolButton>("SaveBtn")->isEnabled();
        if (menu != button)
            qFatal("MenuSave and SaveBtn disagree");
        return menu;
    }
    TProcList* list() const { return m_editor->procList(); }
    QString comment(int row) const { return list()->model()->index(row, 1).data().toString(); }
    QRect rowRect(int row) const { return list()->visualRect(list()->model()->index(row, 0)); }
    // Adds steps of the given kinds, each with its number as comment, through the tool bar.
    void addSteps(std::initializer_list<const char*> buttons) {
        int n = 0;
        for (const char* button : buttons) {
            click(button);
            // Adding a step has already turned to its page, so the current page is the one whose
            // comment box is wanted. Each kind has its own box, such as Comm1Edit or Comm6Edit,
            // hence the search by prefix.
            const QList<QLineEdit*> boxes =
                widget<QStackedWidget>("PageControl")
                    ->currentWidget()
                    ->findChildren<QLineEdit*>(QRegularExpression(QStringLiteral("^Comm")));
            // The number is raised before use, so the first step gets "1". constFirst needs a
            // non-empty list: a page without a comment box would break here.
            boxes.constFirst()->setText(QString::number(++n));
        }
        // Each click writes back the page before it; the last page has no click after it and needs
        // this call.
        m_editor->DefUpdate();
    }
    QStringList comments() const {
        QStringList out;
        for (int i = 0; i < list()->model()->rowCount(); ++i)
            out << comment(i);
        return out;
    }
    // Sends the enter and drop events straight to the viewport with data made by the model itself,
    // so no real drag loop has to run.
    void dragRow(int from, int onto) {
        list()->selectIndex(from);
        // mimeData hands over ownership and the events do not take it, hence the delete at the
        // end.
        QMimeData* mime = list()->model()->mimeData({list()->model()->index(from, 0)});
        // Aims at the middle of the target row, in the viewport's coordinates, which is also where
        // the events are sent.
        const QPoint at = rowRect(onto).center();
        QWidget* target = list()->viewport();
        QDragEnterEvent enter(at, Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(at), Qt::MoveAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        delete mime;
    }
    // Sends the activation directly, so the tests do not depend on a window manager.
    void activate() {
        QEvent event(QEvent::WindowActivate);
        QApplication::sendEvent(m_editor, &event);
    }

private slots:
    void initTestCase() { testing::PrepareWindowTests(); }
    void init() {
        m_fixture = std::make_unique<testing::EditorFixture>();
        m_dir = &m_fixture->dir;
        m_editor = m_fixture->editor.get();
        m_prompts = m_fixture->prompts;
        m_closedCalls = 0;
        // The handler captures this test object, which outlives the editor, as cleanup destroys
        // the fixture.
        m_editor->setClosedHandler([this] { ++m_closedCalls; });
        // The page of a kanji-list step reads its list file from the working directory.
        QDir::setCurrent(QString::fromStdString(m_dir->path().string()));
        ProgramDataFolders() = {}; // the working directory only, whatever the user has copied
        // Showing a kanji-list step reads this file. Without it the page does not open and a
        // system error is reported, as a later test checks.
        m_dir->write("SpKanji.txt", cp932("①\t1\r\n"));
    }
    void cleanup() {
        m_fixture.reset();
        ProgramDataFolders() = {};
    }

    // The settings' first bounds put the editor 312 pixels wide beside the main window: every
    // page is used there whole, and a larger font makes the pages scroll, never the window wider.
    void everyPageFitsTheFirstWidth() {
        // Children of a hidden window count as not visible, and the checks below would then pass
        // without looking at anything.
        m_editor->show();
        auto* scroll = widget<QScrollArea>("PageScroll");
        for (const EditorStepKind& kind : EditorStepKinds()) {
            click(kind.buttonName);
            m_editor->resize(312, 420);
            // Lets the layout settle before positions and scroll bars are read.
            QCoreApplication::processEvents();
            QWidget* page = widget<QStackedWidget>("PageControl")->currentWidget();
            QCOMPARE(page->objectName(), QString::fromLatin1(kind.pageName));
            QCOMPARE(m_editor->width(), 312);
            QVERIFY2(!scroll->horizontalScrollBar()->isVisible(), kind.pageName);
            QVERIFY2(!scroll->verticalScrollBar()->isVisible(), kind.pageName);
            for (const QWidget* control : page->findChildren<QWidget*>()) {
                // Controls may sit inside group boxes, so the position is mapped to the page
                // before it is compared with the page's area.
                const QRect placed(control->mapTo(page, QPoint(0, 0)), control->size());
                // Hidden controls are passed over, as their place does not matter.
                if (control->isVisible() && !page->rect().contains(placed))
                    QFAIL(qPrintable(QStringLiteral("%1 of %2 at %3,%4 %5x%6 outside the page")
                                         .arg(control->objectName(), kind.pageName)
                                         .arg(placed.x())
                                         .arg(placed.y())
                                         .arg(placed.width())
                                         .arg(placed.height())));
            }
        }
        // Every command of the tool bar in view, none behind its extension button.
        for (const QToolButton* button : widget<QToolBar>("ToolBar1")->findChildren<QToolButton*>())
            if (button->objectName().endsWith(QStringLiteral("Btn")))
                QVERIFY2(button->isVisible(), qPrintable(button->objectName()));
        // With the larger font the window's minimum width must still allow 312 pixels, so the page
        // has to give way by scrolling.
        m_editor->setFont(GothicFont(18));
        m_editor->resize(312, 420);
        QCoreApplication::processEvents();
        QVERIFY(m_editor->minimumSizeHint().width() <= 312);
        QCOMPARE(m_editor->width(), 312);
        QTRY_VERIFY(scroll->horizontalScrollBar()->isVisible());
    }

    void startsEmptyWithItsCommands() {
        QCOMPARE(m_editor->windowTitle(), QStringLiteral("処理定義"));
        QVERIFY(!saveEnabled());
        QCOMPARE(m_editor->stepCount(), 0);
        QCOMPARE(widget<QToolButton>("PatBtn")->toolTip(), QStringLiteral("ﾊﾟﾀｰﾝ変換"));
        QCOMPARE(widget<QAction>("MenuCode")->text(), QStringLiteral("ｺｰﾄﾞ変換(&C)"));
        QCOMPARE(list()->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("処理"));
        QCOMPARE(list()->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("ｺﾒﾝﾄ"));
        // Both buttons act on a step's page, so they stay disabled while there is no step.
        QVERIFY(!widget<QPushButton>("TblBtn")->isEnabled());
        QVERIFY(!widget<QPushButton>("WrtBtn")->isEnabled());
    }

    void newStepsTakeTheirStartingValues() {
        addSteps({"CodeBtn", "KnjBtn", "SpBtn", "PatBtn", "SortBtn", "SelBtn"});
        // A line starts with the kind and ends with the comment, here the number given by
        // addSteps. The sort step starts with field 0 instead of All, and the kanji-list step with
        // its list file.
        const char* const lines[] = {"1,0,0,All,,,1", "2,0,0,All,,,2", "3,0,0,All,SpKanji.txt,,3",
                                     "4,0,0,All,,,4", "5,0,0,0,,,5",   "6,0,0,All,,,6"};
        m_editor->DefUpdate();
        for (int i = 0; i < 6; ++i)
            QCOMPARE(QString::fromStdString(DefinitionLine(m_editor->step(i))),
                     QString::fromLatin1(lines[i]));
        QCOMPARE(list()->model()->index(3, 0).data().toString(), QStringLiteral("ﾊﾟﾀｰﾝ変換"));
        QVERIFY(saveEnabled());
    }

    void anEditedPatternIsWrittenBackBeforeTheNewStepIsShown() {
        click("PatBtn");
        QTest::keyClicks(edit("Pat3Edit"), QStringLiteral("[0-9]+"));
        edit("RepEdit")->setText(QStringLiteral("#"));
        click("RepCB");
        // Adding a second step is the only thing that writes the first one back; DefUpdate is
        // deliberately absent, so the checks below prove the order.
        click("PatBtn");
        QCOMPARE(m_editor->step(0).Param1, std::string("[0-9]+"));
        QCOMPARE(m_editor->step(0).Param2, std::string("#"));
        // The cast gives both sides one type, which QCOMPARE requires.
        QCOMPARE(m_editor->step(0).Flags, std::uint16_t(kFlagRepeat));
        // The page shows the new, empty step.
        QCOMPARE(edit("Pat3Edit")->text(), QString());
        QCOMPARE(m_editor->selectedStep(), 1);
    }

    void deletingSelectsTheStepThatTakesItsPlace() {
        addSteps({"CodeBtn", "KnjBtn", "PatBtn", "SelBtn"});
        m_editor->ProcListInitialView();
        // Deleting the last of four leaves no step to move up, so the selection falls to the new
        // last one, index 2.
        m_editor->selectStep(3);
        click("DelBtn");
        QCOMPARE(comments(), (QStringList{"1", "2", "3"}));
        QCOMPARE(m_editor->selectedStep(), 2);
        QVERIFY(saveEnabled());

        // Deleting the first lets step "2" move up into row 0, and the selection stays on that
        // row.
        m_editor->selectStep(0);
        click("DelBtn");
        QCOMPARE(m_editor->selectedStep(), 0);
        QCOMPARE(comments(), (QStringList{"2", "3"}));
    }

    void deletingTheOnlyStepLeavesNothingSelected() {
        addSteps({"PatBtn"});
        edit("Pat3Edit")->setText(QStringLiteral("abc"));
        // Resets the modified state, so that the save commands enabled later are due to the
        // deletion alone.
        m_editor->ProcListInitialView();
        QVERIFY(!saveEnabled());
        click("DelBtn");
        QCOMPARE(m_editor->stepCount(), 0);
        // No selection is given as -1.
        QCOMPARE(m_editor->selectedStep(), -1);
        QVERIFY(saveEnabled());
        // The page is left as it was.
        QCOMPARE(edit("Pat3Edit")->text(), QStringLiteral("abc"));
    }

    void dragAndDropPutsTheStepBeforeTheTarget_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("onto");
        QTest::addColumn<QStringList>("order");
        // Row 3 is dropped on row 1 and lands before it.
        QTest::newRow("4 onto 2") << 3 << 1 << QStringList{"1", "4", "2", "3"};
        // Row 0 is dropped on row 2 and goes before step "3". Its own removal moves that step up,
        // so it ends at index 1 and not 2.
        QTest::newRow("1 onto 3") << 0 << 2 << QStringList{"2", "1", "3", "4"};
        QTest::newRow("onto itself") << 2 << 2 << QStringList{"1", "2", "3", "4"};
    }
    void dragAndDropPutsTheStepBeforeTheTarget() {
        QFETCH(int, from);
        QFETCH(int, onto);
        QFETCH(QStringList, order);
        addSteps({"PatBtn", "PatBtn", "PatBtn", "PatBtn"});
        for (int i = 0; i < 4; ++i) {
            m_editor->selectStep(i);
            // Gives step i the pattern p(i + 1) to match its comment, so a row that moved without
            // its data would be noticed.
            edit("Pat3Edit")->setText(QStringLiteral("p%1").arg(i + 1));
        }
        // Selecting a step writes back the one before it; the fourth has none selected after it.
        m_editor->DefUpdate();
        m_editor->ProcListInitialView();
        // Makes sure the state is unmodified before the drag, as the check after it would
        // otherwise prove nothing.
        QVERIFY(!saveEnabled());
        dragRow(from, onto);
        QCOMPARE(comments(), order);
        QVERIFY(saveEnabled());
        // Each step moved with its row: its pattern still belongs to its comment.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(QString::fromStdString(m_editor->step(i).Param1),
                     QStringLiteral("p") + order.at(i));
        // The selection must name the same step in the list and in the definition, wherever the
        // drop put it.
        QCOMPARE(m_editor->step(m_editor->selectedStep()).Comment,
                 comments().at(m_editor->selectedStep()).toStdString());
    }

    // A drop is a change of selection like any other: what the page holds goes into its step
    // first, even when the row lands where it was.
    void droppingAStepOnItselfKeepsThePageEdits() {
        addSteps({"PatBtn", "PatBtn"});
        m_editor->selectStep(1);
        // Typed but not written back: the drop itself has to save it.
        QTest::keyClicks(edit("Pat3Edit"), QStringLiteral("[a-z]+"));
        dragRow(1, 1);
        QCOMPARE(m_editor->step(1).Param1, std::string("[a-z]+"));
        QCOMPARE(edit("Pat3Edit")->text(), QStringLiteral("[a-z]+"));
        QVERIFY(saveEnabled());
    }

    void aDragFromElsewhereIsRefused() {
        addSteps({"PatBtn", "PatBtn"});
        // Holds plain text and none of the model's own data. It lives on the stack, so nothing
        // here deletes it.
        QMimeData mime;
        mime.setText(QStringLiteral("x"));
        const QPoint at = rowRect(0).center();
        QDragEnterEvent enter(at, Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list()->viewport(), &enter);
        QVERIFY(!enter.isAccepted());
    }

    void sortKeyBoxes_data() {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QList<int>>("orders");
        QTest::addColumn<QString>("fields");
        // The empty box is skipped, "12x" is read up to the first character that is not a digit,
        // and the descending order becomes a minus sign: 3,-12.
        QTest::newRow("3, empty, 12x descending")
            << QStringList{"3", "", "12x"} << QList<int>{0, 0, 1} << "3,-12";
        // Reading stops at the minus before any digit, so the box counts as empty. Without any key
        // the field list is "0", as in a new sort step.
        QTest::newRow("minus is not a digit")
            << QStringList{"-3", "", ""} << QList<int>{0, 0, 0} << "0";
        QTest::newRow("all empty") << QStringList{"", "", ""} << QList<int>{0, 0, 0} << "0";
        QTest::newRow("three keys")
            << QStringList{"2", "5", "7"} << QList<int>{0, 0, 1} << "2,5,-7";
    }
    void sortKeyBoxes() {
        QFETCH(QStringList, keys);
        QFETCH(QList<int>, orders);
        QFETCH(QString, fields);
        click("SortBtn");
        for (int k = 0; k < 3; ++k) {
            // Builds "Asc1" to "Asc3", to which the box adds Edit and the radio group adds RG.
            const QByteArray name = "Asc" + QByteArray::number(k + 1);
            edit((name + "Edit").constData())->setText(keys.at(k));
            choose((name + "RG").constData(), orders.at(k));
        }
        m_editor->DefUpdate();
        QCOMPARE(QString::fromStdString(m_editor->step(0).Fields), fields);
    }

    void sortKeysAreShownFromTheKeyList() {
        TProcDef def = NewProcDef(kProcSort);
        // The reverse of sortKeyBoxes: -12 is split into the number 12 and the descending choice,
        // and the third box stays empty.
        def.Fields = "3,-12";
        m_editor->AddProcList(def);
        m_editor->selectStep(0);
        QCOMPARE(edit("Asc1Edit")->text(), QStringLiteral("3"));
        QCOMPARE(edit("Asc2Edit")->text(), QStringLiteral("12"));
        QCOMPARE(edit("Asc3Edit")->text(), QString());
        QVERIFY(widget<QRadioButton>("Asc1RGItem0")->isChecked());
        QVERIFY(widget<QRadioButton>("Asc2RGItem1")->isChecked());
    }

    void sortFlagsAreShownAndWrittenKeepingOtherBits() {
        TProcDef def = NewProcDef(kProcSort);
        def.Fields = "1";
        def.Flags = kFlagFoldKeys | 0x100; // a bit of a later version
        m_editor->AddProcList(def);
        m_editor->selectStep(0);
        QVERIFY(widget<QCheckBox>("FoldCB")->isChecked());
        QVERIFY(!widget<QCheckBox>("KanaOrderCB")->isChecked());
        // Each click toggles: folding was on and goes off, the other two go on. Bit 0x100 has no
        // control on the page and must come through unchanged.
        widget<QCheckBox>("FoldCB")->click();
        widget<QCheckBox>("KanaOrderCB")->click();
        widget<QCheckBox>("DupCB")->click();
        m_editor->DefUpdate();
        QCOMPARE(unsigned{m_editor->step(0).Flags},
                 unsigned{kFlagReadingOrder | kFlagUnique | 0x100});
    }

    void aValueStepStartsWithItsListAndWritesItsPage() {
        click("ValBtn");
        QCOMPARE(edit("Lst9Edit")->text(), QStringLiteral("Values.txt"));
        QCOMPARE(edit("Fld9Edit")->text(), QStringLiteral("1"));
        edit("Fld9Edit")->setText(QStringLiteral("2,4"));
        edit("Lst9Edit")->setText(QStringLiteral("names.txt"));
        m_editor->DefUpdate();
        // The two fields are quoted because they contain the separator. The comment was not typed
        // here but comes with the new step.
        QCOMPARE(DefinitionLine(m_editor->step(0)),
                 "9,0,0,\"2,4\",names.txt,," + EncodeText(QStringLiteral("値の置換")));
    }

    void theCharacterTypeChoiceSetsTheCommentAndTheTableButton() {
        click("CodeBtn");
        // The choice takes effect at once: the comment box and the list row change without
        // DefUpdate.
        choose("CnvRG", 6);
        QCOMPARE(edit("Comm1Edit")->text(), QStringLiteral("記号を全角に統一"));
        QCOMPARE(comment(0), QStringLiteral("記号を全角に統一"));
        QVERIFY(widget<QPushButton>("TblBtn")->isEnabled());
        // The table button follows the choice: disabled for type 0, enabled for types 1 and 6.
        choose("CnvRG", 0);
        QCOMPARE(comment(0), QStringLiteral("英数字を半角に統一"));
        QVERIFY(!widget<QPushButton>("TblBtn")->isEnabled());
        choose("CnvRG", 1);
        QVERIFY(widget<QPushButton>("TblBtn")->isEnabled());
        m_editor->DefUpdate();
        QCOMPARE(m_editor->step(0).CnvKind, std::uint8_t(1));
    }

    void aStoredCommentIsShownRatherThanTheCaption() {
        TProcDef def = NewProcDef(kProcCode);
        def.CnvKind = 6;
        def.Comment = cp932("郵便番号の記号");
        m_editor->AddProcList(def);
        // AddProcList selects nothing, so this call is what brings the first step onto the page.
        m_editor->ProcListInitialView();
        QCOMPARE(edit("Comm1Edit")->text(), QStringLiteral("郵便番号の記号"));
        QCOMPARE(comment(0), QStringLiteral("郵便番号の記号"));
        QVERIFY(widget<QRadioButton>("CnvRGItem6")->isChecked());
        QVERIFY(widget<QPushButton>("TblBtn")->isEnabled());
        // Showing a step whose comment differs from the caption must not count as a change.
        QVERIFY(!saveEnabled());
    }

    void selectionPageRadioGroups() {
        click("SelBtn");
        choose("SelRG", 1);
        // Item 0 of AndRG sets kFlagAllFields and item 1 clears it; the flag from SelRG stays set
        // through the second write.
        choose("AndRG", 0);
        m_editor->DefUpdate();
        QCOMPARE(m_editor->step(0).Flags, std::uint16_t(kFlagKeepUnmatched | kFlagAllFields));
        choose("AndRG", 1);
        m_editor->DefUpdate();
        QCOMPARE(m_editor->step(0).Flags, std::uint16_t(kFlagKeepUnmatched));
    }

    // Coming back to the editor must neither drop what was typed nor forget that the
    // definition changed.
    void activationKeepsPendingEditsAndTheModifiedState() {
        click("PatBtn");
        // Clears the modified state left by adding the step, so the save commands depend on the
        // typed text.
        m_editor->ProcListInitialView();
        QTest::keyClicks(edit("Pat3Edit"), QStringLiteral("-"));
        // Activation writes the page back first, so the typed text is in the step without
        // DefUpdate.
        activate();
        QCOMPARE(m_editor->step(0).Param1, std::string("-"));
        QVERIFY(saveEnabled());
    }

    void activationSelectsTheFirstStepWhenNoneIs() {
        // Added through the editor's own method rather than a button, which leaves no step
        // selected.
        m_editor->AddProcList(NewProcDef(kProcPattern));
        QCOMPARE(m_editor->selectedStep(), -1);
        activate();
        QCOMPARE(m_editor->selectedStep(), 0);
        // Selecting on activation is display only and must not mark the definition as changed.
        QVERIFY(!saveEnabled());
    }

    // Only a finished save or a No closes the editor and clears the modified state; a cancelled
    // save dialog counts as a cancelled close.
    void closePrompt_data() {
        QTest::addColumn<SaveAnswer>("answer");
        QTest::addColumn<QString>("saveAs"); // empty: the save dialog is cancelled
        QTest::addColumn<bool>("closed");
        QTest::addColumn<bool>("modified");
        QTest::newRow("yes and save") << SaveAnswer::Yes << "a.def" << true << false;
        QTest::newRow("yes, save dialog cancelled") << SaveAnswer::Yes << "" << false << true;
        QTest::newRow("no") << SaveAnswer::No << "" << true << false;
        QTest::newRow("cancel") << SaveAnswer::Cancel << "" << false << true;
    }
    void closePrompt() {
        QFETCH(SaveAnswer, answer);
        QFETCH(QString, saveAs);
        QFETCH(bool, closed);
        QFETCH(bool, modified);
        // A new step makes the definition modified, without which no question would be asked.
        click("PatBtn");
        m_prompts->saveAnswers.push_back(answer);
        const QString target = saveAs.isEmpty()
                                   ? QString()
                                   : QString::fromStdString(m_dir->file(saveAs.toStdString()));
        // Queued for the No and Cancel answers as well, where no save dialog asks for it.
        m_prompts->saveFiles.push_back(target);
        QCOMPARE(m_editor->requestClose(), closed);
        QCOMPARE(m_prompts->saveQuestions, 1);
        // The editor stays visible exactly when the close was refused.
        QCOMPARE(m_editor->isVisible(), !closed);
        QCOMPARE(saveEnabled(), modified);
        QCOMPARE(m_closedCalls, closed ? 1 : 0);
        if (!saveAs.isEmpty())
            QCOMPARE(m_dir->read(saveAs.toStdString()), std::string("4,0,0,All,,,\r\n"));
    }

    // No answer is queued here, and the count shows that none was asked for.
    void closingUnchangedAsksNothing() {
        QVERIFY(m_editor->requestClose());
        QCOMPARE(m_prompts->saveQuestions, 0);
    }

    void openingStopsAtAMalformedLine() {
        const std::string path =
            m_dir->write("bad.def", "4,0,0,All,a,b,one\r\n6,0,8,2,x,,two\r\n10,0,0,All,,,\r\n"
                                    "4,0,0,All,,,four\r\n");
        click("PatBtn");
        m_prompts->openFiles.push_back(QString::fromStdString(path));
        click("RefBtn");
        // The step added by the button is gone as well: the two steps are those of the file.
        QCOMPARE(m_editor->stepCount(), 2);
        QCOMPARE(m_editor->selectedStep(), 0);
        // The definition counts as unmodified even though reading broke off.
        QVERIFY(!saveEnabled());
        QCOMPARE(m_prompts->errors.size(), 1);
        QCOMPARE(m_prompts->errors.at(0).first, -14);
        QCOMPARE(edit("Pat3Edit")->text(), QStringLiteral("a"));
        // The save dialog now starts at the opened file.
        m_prompts->saveFiles.push_back(QString());
        m_editor->DefSave();
        QCOMPARE(m_prompts->saveStarts, QStringList{QString::fromStdString(path)});
    }

    void savingWritesEveryStepAndClearsTheModifiedState() {
        addSteps({"CodeBtn", "SortBtn"});
        // Typed after addSteps has written the pages back, so saving must write the current page
        // once more to get the 2 into the file.
        edit("Asc1Edit")->setText(QStringLiteral("2"));
        m_prompts->saveFiles.push_back(QString::fromStdString(m_dir->file("out.def")));
        click("SaveBtn");
        QCOMPARE(m_dir->read("out.def"), std::string("1,0,0,All,,,1\r\n5,0,0,2,,,2\r\n"));
        QVERIFY(!saveEnabled());
        // A bare name is the working folder's, where start-up reads it.
        QCOMPARE(m_prompts->saveStarts,
                 QStringList{QDir::current().absoluteFilePath(QStringLiteral("Default.def"))});
    }

    void aSaveThatCannotCreateTheFileKeepsTheDefinitionModified() {
        click("PatBtn");
        m_dir->write("plain", "x");
        // A folder that is a regular file: refused even to the superuser.
        m_prompts->saveFiles.push_back(QString::fromStdString(m_dir->file("plain/a.def")));
        QCOMPARE(m_editor->DefSave(), TFProp::SaveResult::Failed);
        // Worded as the main window words a file it cannot create.
        QCOMPARE(m_prompts->systemErrors,
                 QStringList{QStringLiteral("ファイル %1 を作成できません。\n%2")
                                 .arg(QString::fromStdString(m_dir->file("plain/a.def")),
                                      QString::fromStdString(SystemErrorText(ENOTDIR)))});
        // After a failed save the save commands stay enabled, so the user can try another place.
        QVERIFY(saveEnabled());
    }

    void kanjiListPageLoadsAndWritesItsListFile() {
        click("SpBtn");
        auto* memo = widget<QPlainTextEdit>("LstMemo");
        // The line end that closes the file does not appear as an extra empty line in the memo.
        QCOMPARE(memo->toPlainText(), QStringLiteral("①\t1"));
        QVERIFY(!widget<QPushButton>("WrtBtn")->isEnabled());
        memo->moveCursor(QTextCursor::End);
        // Starts a second line by key, as a user would, since the cursor was put at the end of the
        // text.
        QTest::keyClick(memo, Qt::Key_Return);
        memo->insertPlainText(QStringLiteral("㈱"));
        QTest::keyClick(memo, Qt::Key_Tab, Qt::ControlModifier); // Ctrl+Tab types the TAB
        memo->insertPlainText(QStringLiteral("（株）"));
        QVERIFY(widget<QPushButton>("WrtBtn")->isEnabled());
        click("WrtBtn");
        // Written in code page 932 with CR LF, and a line end is added after the last line, which
        // had none in the memo.
        QCOMPARE(m_dir->read("SpKanji.txt"), cp932("①\t1\r\n㈱\t（株）\r\n"));
        // Disabled again once the file holds what the memo shows.
        QVERIFY(!widget<QPushButton>("WrtBtn")->isEnabled());
    }

    void eachStepKindHasAPictureOfItsOwn() {
        QList<QImage> pictures;
        for (const char* name : {"CodeBtn", "KnjBtn", "SpBtn", "PatBtn", "SortBtn", "SelBtn",
                                 "AddrBtn", "TelBtn", "ValBtn"}) {
            // QImage compares by content, so the icons are first brought to one size and one pixel
            // format.
            const QImage picture =
                widget<QToolButton>(name)->icon().pixmap(16, 16).toImage().convertToFormat(
                    QImage::Format_ARGB32);
            QVERIFY2(!pictures.contains(picture), name);
            pictures << picture;
        }
    }

    // Keys a keyboard user needs: Tab leaves the list memo (Ctrl+Tab types a TAB, above), and
    // Shift+F10 or the menu key opens the step list's menu.
    void tabLeavesTheListMemoAndMenuKeysOpenTheListsMenu() {
        m_editor->show();
        // Keyboard focus is given only in an active window; otherwise the checks on hasFocus could
        // not succeed.
        QVERIFY(QTest::qWaitForWindowActive(m_editor));
        click("SpBtn");
        auto* memo = widget<QPlainTextEdit>("LstMemo");
        memo->setFocus();
        QTRY_VERIFY(memo->hasFocus());
        const QString before = memo->toPlainText();
        QTest::keyClick(memo, Qt::Key_Tab);
        QVERIFY(!memo->hasFocus());
        // Tab must have moved the focus without also typing a tab into the list.
        QCOMPARE(memo->toPlainText(), before);

        auto* menu = m_editor->findChild<QMenu*>(QStringLiteral("PopupMenu"));
        QVERIFY(menu);
        for (const auto& [key, modifiers] :
             {std::pair{Qt::Key_F10, Qt::ShiftModifier}, std::pair{Qt::Key_Menu, Qt::NoModifier}}) {
            list()->setFocus();
            QTest::keyClick(list(), key, modifiers);
            QTRY_VERIFY(menu->isVisible());
            menu->close();
            // Waits until the menu is gone, so that the second round sees a menu opened by its own
            // key and not the one left over.
            QTRY_VERIFY(!menu->isVisible());
        }
    }

    // The shipped files lie read-only in an installed data folder; the first edit of each makes
    // the user's copy, which is read from then on, and the installed file stays as it was.
    void editsOfInstalledFilesGoToTheUsersCopies() {
        const std::string installed = m_dir->file("share/quillon");
        // The files are written before the folder loses its write permission, after which nothing
        // could be created in it.
        std::filesystem::create_directories(installed);
        const std::string table = m_dir->write("share/quillon/Itaiji.txt", "");
        const std::string list = m_dir->write("share/quillon/SpKanji.txt", cp932("①\t1\r\n"));
        ::chmod(table.c_str(), 0444);
        ::chmod(list.c_str(), 0444);
        ::chmod(installed.c_str(), 0555);
        // The installed folder comes last. The work folder holds neither file and the user's
        // copies do not exist yet, so the first read finds the installed ones.
        ProgramDataFolders() = {m_dir->file("work"), m_dir->file("user"), "", installed};

        // The table editor is modal, so the click that opens it does not return until it is
        // closed. The timer is set beforehand and fires inside the dialog's own event loop.
        QTimer::singleShot(0, this, [] {
            auto* editor = qobject_cast<TFTable*>(QApplication::activeModalWidget());
            QVERIFY(editor);
            // Changing one cell is enough to make OK write the table, and the copy then appears in
            // the user folder.
            editor->StringGrid2SetEditText(0, 0, QStringLiteral("亜"));
            editor->findChild<QPushButton*>(QStringLiteral("OKBtn"))->click();
        });
        click("KnjBtn");
        click("ItaijiBtn");
        QVERIFY(m_prompts->errors.isEmpty() && m_prompts->systemErrors.isEmpty());
        // The installed table was written empty, so an empty result means it was left alone.
        QCOMPARE(m_dir->read("share/quillon/Itaiji.txt"), std::string());
        QVERIFY(!m_dir->read("user/Itaiji.txt").empty());

        click("SpBtn");
        auto* memo = widget<QPlainTextEdit>("LstMemo");
        // No user copy of the list exists at this point, so this is the installed content.
        QCOMPARE(memo->toPlainText(), QStringLiteral("①\t1"));
        memo->setPlainText(QStringLiteral("①\t2"));
        click("WrtBtn");
        QVERIFY(m_prompts->systemErrors.isEmpty());
        QCOMPARE(m_dir->read("user/SpKanji.txt"), cp932("①\t2\r\n"));
        QCOMPARE(m_dir->read("share/quillon/SpKanji.txt"), cp932("①\t1\r\n"));
        // Going to the other step and back makes the page read its list again, now from the user's
        // copy.
        m_editor->selectStep(0);
        m_editor->selectStep(1);
        QCOMPARE(memo->toPlainText(), QStringLiteral("①\t2"));
    }

    void aMissingListFileIsReportedWhenItsStepIsShown() {
        // Removes the list that init wrote, so the kanji-list page has nothing to read.
        std::filesystem::remove(m_dir->file("SpKanji.txt"));
        click("PatBtn");
        auto* pages = widget<QStackedWidget>("PageControl");
        QWidget* patternPage = pages->currentWidget();
        click("SpBtn");
        QCOMPARE(m_prompts->systemErrors.size(), 1);
        QVERIFY2(m_prompts->systemErrors.at(0).contains(QStringLiteral("ファイルが見つかりません")),
                 qPrintable(m_prompts->systemErrors.at(0)));
        // A page that cannot be loaded is not turned to, and the previous one stays in view.
        QCOMPARE(pages->currentWidget(), patternPage);
    }

    void aClickOrAnArrowKeyShowsTheStep() {
        addSteps({"PatBtn", "SortBtn", "SelBtn"});
        m_editor->ProcListInitialView();
        // The row is clicked in the viewport, whose coordinates visualRect uses.
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, rowRect(1).center());
        QCOMPARE(m_editor->selectedStep(), 1);
        // Page names follow the kind number, as the sort step is kind 5 and its page TabSheet5.
        QCOMPARE(widget<QStackedWidget>("PageControl")->currentWidget()->objectName(),
                 QStringLiteral("TabSheet5"));
        // Continues from the clicked row, so the click must have moved the list's current row as
        // well.
        QTest::keyClick(list(), Qt::Key_Down);
        QCOMPARE(m_editor->selectedStep(), 2);
        QCOMPARE(edit("Comm6Edit")->text(), QStringLiteral("3"));
        QVERIFY(!saveEnabled()); // showing a step changes nothing
    }

    // The smaller windows open modally from the pages' buttons, owned by the editor.
    void theButtonsOpenTheHintWindowAndTheTableEditor_data() {
        QTest::addColumn<QString>("addButton");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("row");
        // The hint window has no row box, so its expected row is empty.
        QTest::newRow("hint") << "PatBtn"
                              << "HintBtn"
                              << "FHint"
                              << "";
        QTest::newRow("symbols") << "CodeBtn"
                                 << "TblBtn"
                                 << "FTable"
                                 << "01区";
        QTest::newRow("variants") << "KnjBtn"
                                  << "ItaijiBtn"
                                  << "FTable"
                                  << "16区";
    }
    void theButtonsOpenTheHintWindowAndTheTableEditor() {
        QFETCH(QString, addButton);
        QFETCH(QString, button);
        QFETCH(QString, window);
        QFETCH(QString, row);
        click(addButton.toLatin1().constData());
        // A new conversion step has type 0, for which the table button is disabled; type 1 enables
        // it.
        if (button == QStringLiteral("TblBtn"))
            choose("CnvRG", 1);
        QString shown;
        QString rowShown;
        // Fires while the window opened by the click is running its own loop. Capturing by
        // reference is possible because the click returns only after the window has closed.
        QTimer::singleShot(0, this, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            // Without a modal window both texts stay empty, and the comparison of the window name
            // fails.
            if (!modal)
                return;
            shown = modal->objectName();
            if (auto* ku = modal->findChild<QLineEdit*>(QStringLiteral("KuEdit")))
                rowShown = ku->text();
            QCOMPARE(modal->parentWidget(), m_editor);
            // Ends the window's loop, without which the click below would not return.
            modal->close();
        });
        click(button.toLatin1().constData());
        QCOMPARE(shown, window);
        QCOMPARE(rowShown, row);
    }

    void stepMarkersAreRemovedWhenAStepIsShown() {
        addSteps({"PatBtn", "PatBtn"});
        m_editor->setStepMarker(0, true);
        m_editor->setStepMarker(1, true);
        QVERIFY(m_editor->isStepMarked(0));
        // Showing one step removes the markers of both, not just that of the step shown.
        m_editor->selectStep(1);
        QVERIFY(!m_editor->isStepMarked(0));
        QVERIFY(!m_editor->isStepMarked(1));
    }
};

} // namespace quillon

// Supplies main with a QApplication, which the widgets need, and runs the private slots as tests.
QTEST_MAIN(quillon::DefinitionEditorTest)
#include "definition_editor_test.moc"
