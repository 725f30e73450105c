// The real dialogs and message boxes, answered while they are shown.
#include "quillon_version.h"
#include "support/temp_dir.h"
#include "ui/about_window.h"
#include "ui/app_setup.h"
#include "ui/csv_file_dialog.h"
#include "ui/editor_prompts.h"
#include "ui/show_error.h"
#include "ui/user_prompts.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace quillon {

namespace {

// Runs `answer` on the first modal window of type T to appear, and again while that window stays
// open: the file dialog may still be reading its folder and drop a first answer.
template <class T> void whenShown(std::function<void(T*)> answer) {
    // Outlives the call to whenShown, which returns before any window appears. The ticks of one
    // timer share it, so each later tick knows which window was answered first.
    struct State {
        // A QPointer turns null when its window is destroyed, so a new dialog that happens to be
        // built at the same address is not mistaken for the answered one.
        QPointer<T> window;
        bool answered = false;
    };
    // Owned by the application, so that a timer still waiting at the end is released with it.
    auto* timer = new QTimer(QCoreApplication::instance());
    // While the window stays open the answer runs again about every 10 ms, so an answer has to set
    // whole values and leave the same result when repeated.
    timer->setInterval(10);
    auto state = std::make_shared<State>();
    // Everything is captured by value because the timer runs after whenShown has returned. The
    // answers themselves often hold references to the test's locals, so the call that shows the
    // dialog must finish within the same scope.
    QObject::connect(timer, &QTimer::timeout, [timer, state, answer] {
        // The cast gives null both when no modal window is up and when the top one is of another
        // type, so a tick before the dialog appears simply waits.
        auto* window = qobject_cast<T*>(QApplication::activeModalWidget());
        // Stops once the answered window is no longer the top modal one. The null test is needed
        // besides the comparison: after the dialog is destroyed with nothing else shown, both
        // pointers are null and compare equal, and the timer would go on to answer the next dialog
        // of this type.
        if (state->answered && (state->window.isNull() || window != state->window)) {
            timer->stop();
            // The timer is emitting the signal that runs this lambda, so its deletion has to wait
            // for the event loop.
            timer->deleteLater();
            return;
        }
        if (!window)
            return; // not shown yet
        state->window = window;
        // Set before the answer runs, as the answer may close the window. The next tick then takes
        // the stopping branch instead of waiting for a window again.
        state->answered = true;
        answer(window);
    });
    // Nothing ticks until an event loop runs, which is the one inside the blocking dialog call.
    // That is why whenShown has to come before that call.
    timer->start();
}

// A copy of what a message box showed, kept because the box is closed by the time the test
// compares. The icon starts as NoIcon, so a box that never appeared cannot pass for a critical
// one.
struct BoxSeen {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
};

// Reads everything before the click, since the click ends the box. The box must contain the button
// to press, as button() returns null for one it lacks. Captions are appended, so each box needs a
// fresh BoxSeen.
void recordAndPress(QMessageBox* box, BoxSeen& seen, QMessageBox::StandardButton press) {
    seen.title = box->windowTitle();
    seen.text = box->text();
    seen.icon = box->icon();
    for (QAbstractButton* b : box->buttons())
        seen.buttons << b->text();
    box->button(press)->click();
}

} // namespace

// Qt Test calls the private slots by itself: initTestCase once at the start, and a slot ending in
// _data to fill the table for the test of the same name. Some tests inspect a dialog that is never
// shown; those that need a result register an answer with whenShown and then make the blocking
// call.
class DialogsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // The dialogs here are often the only window, and closing the last one would otherwise ask
        // the application to quit while tests remain.
        QApplication::setQuitOnLastWindowClosed(false);
        // The tests compare Japanese captions, including those of the standard message box
        // buttons, so the translations must be in place before any dialog is built.
        QVERIFY(InstallJapaneseTranslations(*QCoreApplication::instance()));
    }

    void openDialogStartsWithCommaAndNoHeader() {
        CsvFileDialog dialog(FileDialogMode::Open, false);
        // The tests reach the controls with findChild, which works only on Qt's own dialog; a
        // native one would not offer these child widgets.
        QVERIFY(dialog.testOption(QFileDialog::DontUseNativeDialog));
        QCOMPARE(dialog.fileMode(), QFileDialog::ExistingFile);
        // Controls are found by object name here and in the other tests, so the names are part of
        // what the dialogs must keep: after a rename findChild returns null.
        QCOMPARE(dialog.findChild<QGroupBox*>("SepGB")->title(),
                 QStringLiteral("CSV ﾌｨｰﾙﾄﾞ区切り文字"));
        auto* comma = dialog.findChild<QRadioButton*>("CommaRB");
        QCOMPARE(comma->text(), QStringLiteral("「，」 ｶﾝﾏ"));
        QVERIFY(comma->isChecked());
        QCOMPARE(dialog.findChild<QRadioButton*>("TabRB")->text(), QStringLiteral("TAB"));
        QCOMPARE(dialog.findChild<QRadioButton*>("NoneRB")->text(), QStringLiteral("なし"));
        auto* header = dialog.findChild<QCheckBox*>("HeaderCB");
        QCOMPARE(header->text(), QStringLiteral("先頭行をﾍｯﾀﾞと認識する"));
        QVERIFY(!header->isChecked());
        QCOMPARE(dialog.findChild<QGroupBox*>("CsvFormGB")->title(), QStringLiteral("CSV の形式"));
        QCOMPARE(dialog.findChild<QRadioButton*>("StandardRB")->text(), QStringLiteral("標準"));
        auto* blanks = dialog.findChild<QRadioButton*>("BlankSeparatedRB");
        QCOMPARE(blanks->text(), QStringLiteral("空白区切りあり"));
        QVERIFY(blanks->isChecked());
        // Comma, no header and the blank-separated form each add nothing to the option, so the
        // untouched dialog gives 0.
        QCOMPARE(dialog.chosenOpenOption(), 0);
        QCOMPARE(dialog.nameFilters().size(), 2);
        QCOMPARE(dialog.nameFilters()[0], QStringLiteral("CSVﾌｧｲﾙ (*.csv)"));
        QCOMPARE(dialog.defaultSuffix(), QStringLiteral("csv"));
    }

    // The preview splits the file under the cursor as the chosen controls will read it.
    void previewShowsTheFirstLinesAsTheyWillBeRead() {
        quillon::testing::TempDir dir;
        const std::string path =
            dir.write("utf8.csv", "\xE5\x90\x8D\xE5\x89\x8D,\xE4\xBD\x8F\xE6\x89\x80\n"
                                  "\xE5\xB1\xB1\xE7\x94\xB0,\xE9\xB7\x97\n"); // 名前,住所 山田,鷗
        CsvFileDialog dialog(FileDialogMode::Open, false);
        auto* encoding = dialog.findChild<QComboBox*>("EncodingCB");
        auto* newline = dialog.findChild<QComboBox*>("NewlineCB");
        auto* preview = dialog.findChild<QTableWidget*>("PreviewGrid");
        QCOMPARE(encoding->currentText(), QStringLiteral("自動判別"));
        QCOMPARE(encoding->count(), 4);
        QCOMPARE(newline->currentText(), QStringLiteral("自動"));
        QCOMPARE(dialog.chosenEncoding(), TextEncoding::Auto);
        QVERIFY(!dialog.chosenNewline());
        // Sends the signal the file list gives when the cursor moves to a file, so the preview can
        // be tested without showing the dialog.
        emit dialog.currentChanged(QString::fromStdString(path));
        QCOMPARE(preview->rowCount(), 2);
        QCOMPARE(preview->columnCount(), 2);
        QCOMPARE(preview->item(1, 1)->text(), QStringLiteral("鷗"));

        // The header takes the first line out of the rows and into the captions: two rows become
        // one, and 名前 and 住所 head the columns.
        dialog.findChild<QCheckBox*>("HeaderCB")->setChecked(true);
        QCOMPARE(preview->rowCount(), 1);
        QCOMPARE(preview->horizontalHeaderItem(1)->text(), QStringLiteral("住所"));
        QCOMPARE(preview->item(0, 0)->text(), QStringLiteral("山田"));

        // With no CR LF in the file the whole text is a single line, and its LF separates fields
        // like a blank: 名前, 住所, 山田 and 鷗 make 4 columns. The header box is still checked, so that
        // line becomes the captions and no row is left.
        newline->setCurrentIndex(1); // CR LF: the LFs are blanks of one line, the header
        QCOMPARE(preview->rowCount(), 0);
        QCOMPARE(preview->columnCount(), 4);
        // Back to automatic line ends first, so that row 0 exists again and the next check sees
        // the effect of the encoding alone.
        newline->setCurrentIndex(0);
        encoding->setCurrentIndex(1); // Shift-JIS: the UTF-8 bytes show as other characters
        QVERIFY(preview->item(0, 0)->text() != QStringLiteral("山田"));
        QCOMPARE(dialog.chosenEncoding(), TextEncoding::Cp932);

        CsvFileDialog save(FileDialogMode::Save, false);
        QVERIFY(!save.findChild<QTableWidget*>("PreviewGrid"));
        save.setFormat(TextEncoding::Utf8Bom, Newline::Lf);
        // A save starts from the document's separator, header and form.
        save.setOpenOption(kSeparatorComma | kHeaderFlag | kStandardCsvFlag);
        QVERIFY(save.findChild<QCheckBox*>("HeaderCB")->isChecked());
        // The comma is missing from the expected value because it contributes no bit; only the
        // header and the standard form show.
        QCOMPARE(save.chosenOpenOption(), kHeaderFlag | kStandardCsvFlag);
        // The call replaces the earlier choices instead of adding to them: the header and the
        // standard form set above are gone from the result.
        save.setOpenOption(kSeparatorTab);
        QCOMPARE(save.chosenOpenOption(), kSeparatorTab);
        // One entry fewer than the 4 of the open dialog.
        QCOMPARE(save.findChild<QComboBox*>("EncodingCB")->count(), 3);
        QCOMPARE(save.chosenEncoding(), TextEncoding::Utf8Bom);
        QCOMPARE(save.chosenNewline(), std::optional<Newline>(Newline::Lf));
    }

    // A name typed into the name box is previewed as a click previews it, and the captions are
    // the first line split by the chosen separator, not by commas whatever the separator.
    void previewFollowsATypedNameAndTheSeparator() {
        testing::TempDir dir;
        dir.write("tab.txt", "id,no\tname\r\n1\tx\r\n");
        CsvFileDialog dialog(FileDialogMode::Open, false);
        // The name typed below has no folder, so it is looked up in this directory, which must be
        // set first.
        dialog.setDirectory(QString::fromStdString(dir.path().string()));
        auto* preview = dialog.findChild<QTableWidget*>("PreviewGrid");
        dialog.findChild<QLineEdit*>("fileNameEdit")->setText(QStringLiteral("tab.txt"));
        QCOMPARE(preview->rowCount(), 2);
        dialog.findChild<QRadioButton*>("TabRB")->setChecked(true);
        dialog.findChild<QCheckBox*>("HeaderCB")->setChecked(true);
        QCOMPARE(preview->columnCount(), 2);
        // The tab leaves the comma inside the first caption. Splitting at commas would have cut
        // "id,no" in two.
        QCOMPARE(preview->horizontalHeaderItem(0)->text(), QStringLiteral("id,no"));
        QCOMPARE(preview->horizontalHeaderItem(1)->text(), QStringLiteral("name"));
        QCOMPARE(preview->item(0, 1)->text(), QStringLiteral("x"));
        dialog.findChild<QCheckBox*>("HeaderCB")->setChecked(false);
        // Without a header the captions are column numbers counted from 1, so index 1 shows 2.
        QCOMPARE(preview->horizontalHeaderItem(1)->text(), QStringLiteral("2"));
        // The file holds only ASCII, which fits several encodings; the automatic choice reports it
        // as Shift-JIS.
        QCOMPARE(dialog.findChild<QLabel*>("PreviewInfoLbl")->text(),
                 QStringLiteral("読み取り: Shift-JIS (CP932)・CR LF"));
    }

    // A spreadsheet's CSV with a blank inside an unquoted name: the blank-separated reading
    // widens the later lines, so both column counts are shown and the standard reading is
    // selected, once; a file both read alike proposes nothing.
    void previewProposesTheStandardReadingWhenBlanksWidenLines() {
        testing::TempDir dir;
        const std::string names = dir.write("names.csv", "\xE6\xB0\x8F\xE5\x90\x8D,tel\n"
                                                         "Mori Ogai,03\n"); // 氏名,tel
        const std::string plain = dir.write("plain.csv", "a,b\r\nc,d\r\n");
        CsvFileDialog dialog(FileDialogMode::Open, false);
        auto* preview = dialog.findChild<QTableWidget*>("PreviewGrid");
        auto* info = dialog.findChild<QLabel*>("PreviewInfoLbl");
        auto* standard = dialog.findChild<QRadioButton*>("StandardRB");
        // The file without a proposal comes first, while the form is still at its default, so a
        // standard form selected afterwards can only come from the second file.
        emit dialog.currentChanged(QString::fromStdString(plain));
        QVERIFY(!standard->isChecked());
        QVERIFY2(!info->text().contains(QStringLiteral("列数")), qPrintable(info->text()));

        emit dialog.currentChanged(QString::fromStdString(names));
        // Nobody touched the radio button: moving to the file was enough. Blank-separated, "Mori
        // Ogai,03" gives Mori, Ogai and 03, 3 columns against the 2 of the first line; the
        // standard reading gives 2 for both.
        QVERIFY(standard->isChecked());
        QCOMPARE(dialog.chosenOpenOption(), kStandardCsvFlag);
        QCOMPARE(preview->columnCount(), 2);
        QCOMPARE(preview->item(1, 0)->text(), QStringLiteral("Mori Ogai"));
        QCOMPARE(info->text(), QStringLiteral("読み取り: UTF-8・LF\n列数: 標準 2・"
                                              "空白区切りあり 3 (標準を提案)"));
        // The user's own choice stands.
        dialog.findChild<QRadioButton*>("BlankSeparatedRB")->setChecked(true);
        // Changing the form reads the preview again, and that reading finds the same widened line.
        // The proposal must not come back and undo the choice, so 3 columns stay.
        QVERIFY(!standard->isChecked());
        QCOMPARE(preview->columnCount(), 3);
    }

    // The option is a sum: comma 0, tab 1, none 2, plus 4 for a header and 8 for the standard
    // form. Tab with a header is 1 + 4 = 5; comma with header and standard form is 0 + 4 + 8 = 12.
    void choicesGiveTheOpenOption_data() {
        QTest::addColumn<QString>("separator");
        QTest::addColumn<bool>("header");
        QTest::addColumn<QString>("form");
        QTest::addColumn<int>("option");
        QTest::newRow("tab, header") << "TabRB" << true << "BlankSeparatedRB" << 5;
        QTest::newRow("none") << "NoneRB" << false << "BlankSeparatedRB" << 2;
        QTest::newRow("comma, header") << "CommaRB" << true << "BlankSeparatedRB" << 4;
        QTest::newRow("tab") << "TabRB" << false << "BlankSeparatedRB" << 1;
        QTest::newRow("comma, standard") << "CommaRB" << false << "StandardRB" << 8;
        QTest::newRow("comma, header, standard") << "CommaRB" << true << "StandardRB" << 12;
        // The form is a choice of commas only.
        QTest::newRow("tab, standard") << "TabRB" << false << "StandardRB" << 1;
    }
    void choicesGiveTheOpenOption() {
        QFETCH(QString, separator);
        QFETCH(bool, header);
        QFETCH(QString, form);
        QFETCH(int, option);
        testing::TempDir dir;
        const QString file = QString::fromStdString(dir.write("in.csv", "a\r\n"));
        whenShown<CsvFileDialog>([&](CsvFileDialog* dialog) {
            // The form is chosen while the comma is still selected, and the separator after it. In
            // the row "tab, standard" the standard form is therefore really checked when the tab
            // takes over, and the result must still be 1 and not 9.
            dialog->findChild<QRadioButton*>(form)->setChecked(true);
            dialog->findChild<QRadioButton*>(separator)->setChecked(true);
            QCOMPARE(dialog->findChild<QGroupBox*>("CsvFormGB")->isEnabled(),
                     separator == QStringLiteral("CommaRB"));
            dialog->findChild<QCheckBox*>("HeaderCB")->setChecked(header);
            // Typed, as selectFile() leaves a focused name box alone.
            dialog->findChild<QLineEdit*>("fileNameEdit")->setText(file);
            // QFileDialog makes accept() protected, while it is public in QDialog. The function is
            // virtual, so the call through the base still runs the dialog's own version.
            static_cast<QDialog*>(dialog)->accept();
        });
        std::optional<FileChoice> choice = ChooseCsvFiles(FileDialogMode::Open, false);
        QVERIFY(choice);
        QCOMPARE(choice->paths, QStringList{file});
        QCOMPARE(choice->openOption, option);

        // The next dialog starts from the defaults again; cancelling gives nothing.
        bool defaults = false;
        // The timer of the first answer may still be waiting here. It finds its own window gone
        // and stops, so only the new answer reaches this dialog.
        whenShown<CsvFileDialog>([&](CsvFileDialog* dialog) {
            // Read before the tab is selected, as afterwards the option would no longer be 0. It
            // is kept in a flag and checked once the dialog has returned.
            defaults = dialog->chosenOpenOption() == 0;
            dialog->findChild<QRadioButton*>("TabRB")->setChecked(true);
            dialog->reject();
        });
        QVERIFY(!ChooseCsvFiles(FileDialogMode::Open, false));
        QVERIFY(defaults);
    }

    void batchDialogTakesSeveralFiles() {
        testing::TempDir dir;
        QStringList files;
        for (const char* name : {"a.csv", "b.csv", "c.csv"})
            files << QString::fromStdString(dir.write(name, "x\r\n"));
        whenShown<CsvFileDialog>([&](CsvFileDialog* dialog) {
            dialog->setDirectory(QString::fromStdString(dir.path().string()));
            // Qt's file dialog takes several names in one box when each is in quotes and they are
            // separated by blanks.
            dialog->findChild<QLineEdit*>("fileNameEdit")
                ->setText(QStringLiteral("\"a.csv\" \"b.csv\" \"c.csv\""));
            static_cast<QDialog*>(dialog)->accept();
        });
        std::optional<FileChoice> choice = ChooseCsvFiles(FileDialogMode::Open, true);
        QVERIFY(choice);
        QStringList chosen = choice->paths;
        // The test does not depend on the order in which the dialog returns the files; the
        // expected list was already built in sorted order.
        chosen.sort();
        QCOMPARE(chosen, files);
    }

    // The check and backup choices belong to a batch only; the suffix is asked only when
    // originals are kept, and a suffix that names no file beside the original is refused.
    void batchDialogAsksForTheCheckAndTheBackup() {
        CsvFileDialog single(FileDialogMode::Open, false);
        QVERIFY(!single.findChild<QCheckBox*>("CheckCB"));
        QVERIFY(!single.findChild<QCheckBox*>("BackupCB"));
        // Without the controls the getters still answer, with no check and an empty suffix, so
        // callers need not ask whether the dialog was for a batch.
        QVERIFY(!single.chosenCheck());
        QVERIFY(single.chosenBackupSuffix().isEmpty());

        testing::TempDir dir;
        const QString file = QString::fromStdString(dir.write("a.csv", "x\r\n"));
        bool refused = false;
        whenShown<CsvFileDialog>([&](CsvFileDialog* dialog) {
            auto* check = dialog->findChild<QCheckBox*>("CheckCB");
            auto* backup = dialog->findChild<QCheckBox*>("BackupCB");
            auto* suffix = dialog->findChild<QLineEdit*>("BackupSuffixEdit");
            QCOMPARE(check->text(), QStringLiteral("変換前に全ﾌｧｲﾙを検査する"));
            QCOMPARE(backup->text(), QStringLiteral("元のﾌｧｲﾙを残す (ﾊﾞｯｸｱｯﾌﾟ)"));
            QVERIFY(!check->isChecked());
            QVERIFY(!backup->isChecked());
            QCOMPARE(suffix->text(), QStringLiteral(".bak"));
            QVERIFY(!suffix->isEnabled());
            check->setChecked(true);
            backup->setChecked(true);
            QVERIFY(suffix->isEnabled());
            // The file is typed before the first accept, so that the empty suffix is the only
            // thing left to refuse.
            dialog->findChild<QLineEdit*>("fileNameEdit")->setText(file);
            suffix->setText(QString());
            static_cast<QDialog*>(dialog)->accept();
            // An accepted dialog is hidden at once, so one still visible after accept() has
            // refused its input and can be corrected and accepted again.
            refused = dialog->isVisible();
            suffix->setText(QStringLiteral(".orig"));
            static_cast<QDialog*>(dialog)->accept();
        });
        std::optional<FileChoice> choice = ChooseCsvFiles(FileDialogMode::Open, true);
        QVERIFY(refused);
        QVERIFY(choice);
        QVERIFY(choice->checkFirst);
        QCOMPARE(choice->backupSuffix, QStringLiteral(".orig"));
    }

    // Files dropped on the window are read with the open dialog's choices, encoding and line
    // ends included.
    void dropDialogAsksForEncodingAndLineEnds() {
        const QStringList paths{QStringLiteral("/tmp/a.csv"), QStringLiteral("/tmp/b.csv")};
        OpenOptionDialog dialog(paths);
        QCOMPARE(dialog.objectName(), QStringLiteral("OpenOptionDlg"));
        auto* encoding = dialog.findChild<QComboBox*>("EncodingCB");
        auto* newline = dialog.findChild<QComboBox*>("NewlineCB");
        QCOMPARE(encoding->count(), 4);
        QCOMPARE(encoding->currentText(), QStringLiteral("自動判別"));
        QCOMPARE(newline->currentText(), QStringLiteral("自動"));
        QCOMPARE(dialog.chosenEncoding(), TextEncoding::Auto);
        QVERIFY(!dialog.chosenNewline());

        whenShown<OpenOptionDialog>([&](OpenOptionDialog* shown) {
            shown->findChild<QRadioButton*>("TabRB")->setChecked(true);
            // Index 2 is UTF-8 in the encoding list and LF in the list of line ends, as the
            // results below confirm. Reordering either list breaks these indexes.
            shown->findChild<QComboBox*>("EncodingCB")->setCurrentIndex(2);
            shown->findChild<QComboBox*>("NewlineCB")->setCurrentIndex(2);
            shown->accept();
        });
        const std::optional<FileChoice> choice = ChooseOpenOption(paths, nullptr);
        QVERIFY(choice);
        QCOMPARE(choice->paths, paths);
        QCOMPARE(choice->openOption, 1);
        QCOMPARE(choice->encoding, TextEncoding::Utf8);
        QCOMPARE(choice->newline, std::optional<Newline>(Newline::Lf));

        // Several files are a batch: the check and the backup are asked as the batch dialog
        // asks them, and an empty suffix is refused; one file has neither.
        QVERIFY(!OpenOptionDialog({paths[0]}).findChild<QCheckBox*>("CheckCB"));
        bool refused = false;
        whenShown<OpenOptionDialog>([&](OpenOptionDialog* shown) {
            shown->findChild<QCheckBox*>("CheckCB")->setChecked(true);
            shown->findChild<QCheckBox*>("BackupCB")->setChecked(true);
            auto* suffix = shown->findChild<QLineEdit*>("BackupSuffixEdit");
            suffix->setText(QString());
            shown->accept();
            // As in the file dialog, still being visible after accept() is the sign of the
            // refusal; the second accept with a suffix then closes it.
            refused = shown->isVisible();
            suffix->setText(QStringLiteral(".orig"));
            shown->accept();
        });
        const std::optional<FileChoice> batch = ChooseOpenOption(paths, nullptr);
        QVERIFY(refused);
        QVERIFY(batch);
        QVERIFY(batch->checkFirst);
        QCOMPARE(batch->backupSuffix, QStringLiteral(".orig"));
    }

    void saveDialogHasAHeaderBoxAndAddsTheExtension() {
        testing::TempDir dir;
        whenShown<CsvFileDialog>([&](CsvFileDialog* dialog) {
            QVERIFY(!dialog->findChild<QCheckBox*>("HeaderCB")->isChecked());
            dialog->findChild<QRadioButton*>("TabRB")->setChecked(true);
            dialog->setDirectory(QString::fromStdString(dir.path().string()));
            // Typed without an extension; the returned path must be out.csv, with the suffix added
            // even though the tab is the chosen separator.
            dialog->findChild<QLineEdit*>("fileNameEdit")->setText(QStringLiteral("out"));
            static_cast<QDialog*>(dialog)->accept();
        });
        std::optional<FileChoice> choice = ChooseCsvFiles(FileDialogMode::Save, false);
        QVERIFY(choice);
        QCOMPARE(choice->openOption, 1);
        QCOMPARE(choice->paths, QStringList{QString::fromStdString(dir.file("out.csv"))});
    }

    // A dialog given a file starts in its folder with its name typed; given a folder, in it.
    void dialogsStartWhereTheyAreTold() {
        testing::TempDir dir;
        const QString folder = QString::fromStdString(dir.path().string());
        // Filled in by the answers, since the dialogs are created inside the calls and cannot be
        // asked once those have returned.
        QString shownFolder;
        QString shownName;
        whenShown<CsvFileDialog>([&](CsvFileDialog* dialog) {
            shownFolder = dialog->directory().absolutePath();
            shownName = dialog->findChild<QLineEdit*>("fileNameEdit")->text();
            dialog->reject();
        });
        // The file doc.csv is never created: for a save, the start path only has to supply a
        // folder and a name.
        QVERIFY(!ChooseCsvFiles(FileDialogMode::Save, false, TextFormat(), 0,
                                folder + QStringLiteral("/doc.csv")));
        QCOMPARE(shownFolder, folder);
        QCOMPARE(shownName, QStringLiteral("doc.csv"));

        // Waits for the base class, because the cast accepts derived types too and the test need
        // not know which file dialog the editor prompts use.
        whenShown<QFileDialog>([&](QFileDialog* dialog) {
            shownFolder = dialog->directory().absolutePath();
            dialog->reject();
        });
        DialogEditorPrompts editor(nullptr);
        QVERIFY(!editor.chooseOpenFile(QStringLiteral("定義ﾌｧｲﾙ (*.def)"), folder));
        QCOMPARE(shownFolder, folder);
    }

    // Code -6 appends the argument after a comma, and -8 drops it. The argument with percent signs
    // must come out unchanged, so it must not be taken for a format string.
    void errorBoxShowsTheMessageOfTheCode_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("text");
        QTest::newRow("-6 with a path") << -6 << "/tmp/a.csv"
                                        << "ﾌｧｲﾙを開けません, /tmp/a.csv";
        QTest::newRow("argument kept as it is") << -6 << "100% %s.csv"
                                                << "ﾌｧｲﾙを開けません, 100% %s.csv";
        QTest::newRow("-8 ignores the argument") << -8 << "x"
                                                 << "処理対象ﾌｨｰﾙﾄﾞ番号が範囲外です";
    }
    void errorBoxShowsTheMessageOfTheCode() {
        QFETCH(int, code);
        QFETCH(QString, argument);
        QFETCH(QString, text);
        BoxSeen seen;
        whenShown<QMessageBox>(
            [&](QMessageBox* box) { recordAndPress(box, seen, QMessageBox::Ok); });
        // Blocks until the answer registered above has pressed OK, so the recorded values are
        // complete when the comparisons start.
        ShowError(code, argument);
        QCOMPARE(seen.title, QStringLiteral("エラー"));
        QCOMPARE(seen.text, text);
        QCOMPARE(seen.icon, QMessageBox::Critical);
        QCOMPARE(seen.buttons, QStringList{"OK"});
    }

    void savePromptAsksWithJapaneseButtons() {
        DialogPrompts prompts(nullptr);
        const QMessageBox::StandardButton presses[] = {QMessageBox::Yes, QMessageBox::No,
                                                       QMessageBox::Cancel};
        const SaveAnswer answers[] = {SaveAnswer::Yes, SaveAnswer::No, SaveAnswer::Cancel};
        for (int i = 0; i < 3; ++i) {
            // New for each pass: the button captions are appended, and a shared record would hold
            // 6 of them after the second box.
            BoxSeen seen;
            whenShown<QMessageBox>(
                [&](QMessageBox* box) { recordAndPress(box, seen, presses[i]); });
            QCOMPARE(prompts.askSaveChanges(), answers[i]);
            QCOMPARE(seen.text, QStringLiteral("ﾌｧｲﾙは編集されています。保存しますか ?"));
            QStringList buttons = seen.buttons;
            // The order of the buttons follows the platform's style, so both lists are sorted
            // before they are compared.
            buttons.sort();
            QStringList expected = {QStringLiteral("はい(&Y)"), QStringLiteral("いいえ(&N)"),
                                    QStringLiteral("キャンセル")};
            expected.sort();
            QCOMPARE(buttons, expected);
        }
    }

    void systemErrorBoxShowsTheSystemsText() {
        BoxSeen seen;
        whenShown<QMessageBox>(
            [&](QMessageBox* box) { recordAndPress(box, seen, QMessageBox::Ok); });
        ShowSystemError(QStringLiteral("Permission denied"));
        QCOMPARE(seen.text, QStringLiteral("Permission denied"));
        QCOMPARE(seen.icon, QMessageBox::Critical);
        QCOMPARE(seen.buttons, QStringList{"OK"});
    }

    // Each way of closing gets its own window and its own exec(): OK and Return accept, and the
    // close box rejects.
    void versionWindowClosesByOkEnterAndCloseBox() {
        {
            TFAbout about;
            QCOMPARE(about.objectName(), QStringLiteral("FAbout"));
            QCOMPARE(about.windowTitle(), QStringLiteral("Version"));
            QCOMPARE(about.size(), QSize(262, 167));
            auto* name = about.findChild<QLabel*>("Label1");
            QCOMPARE(name->text(), QStringLiteral("Quillon"));
            QVERIFY(name->font().bold());
            QVERIFY(!about.findChild<QLabel*>("Image1")->pixmap().isNull());
            // The compiler joins the two literals, so QUILLON_VERSION has to be a string literal
            // and not a number or a variable.
            QCOMPARE(about.findChild<QLabel*>("Label2")->text(),
                     QStringLiteral("Version " QUILLON_VERSION));
            QVERIFY(!(about.windowFlags() & Qt::WindowMinimizeButtonHint));
            whenShown<TFAbout>([](TFAbout* w) { w->findChild<QPushButton*>("OKBtn")->click(); });
            // exec() returns an int and QCOMPARE wants both sides of the same type, hence the
            // conversion of the enum value.
            QCOMPARE(about.exec(), int(QDialog::Accepted));
        }
        {
            TFAbout about;
            // No button is clicked here: the key goes to the window itself, and the dialog has to
            // pass Return on to its default button.
            whenShown<TFAbout>([](TFAbout* w) { QTest::keyClick(w, Qt::Key_Return); });
            QCOMPARE(about.exec(), int(QDialog::Accepted));
        }
        {
            TFAbout about;
            whenShown<TFAbout>([](TFAbout* w) { w->close(); });
            QCOMPARE(about.exec(), int(QDialog::Rejected));
        }
    }
};

} // namespace quillon

// Creates the QApplication that the widgets need and runs the test slots. The moc file has to be
// included after it because the Q_OBJECT class is declared in a source file, not in a header.
QTEST_MAIN(quillon::DialogsTest)
#include "dialogs_test.moc"
