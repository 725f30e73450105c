// Preview, undo, redo and cancel from the windows, over the shipped sample and a real editor.
#include "core/messages.h"
#include "fake_editor_prompts.h"
#include "fake_prompts.h"
#include "processing/runner.h"
#include "support/temp_dir.h"
#include "ui/app_setup.h"
#include "ui/cp932_text.h"
#include "ui/definition_editor.h"
#include "ui/history_commands.h"
#include "ui/main_window.h"
#include "ui/my_list_view.h"
#include "ui/preview_box.h"
#include "ui/preview_controller.h"
#include "ui/record_table_model.h"
#include "ui/window_runner.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <unistd.h>

using quillon::testing::FakeEditorPrompts;
using quillon::testing::FakePrompts;

namespace quillon {

namespace {

// Drives the main window and a real definition editor, and compares the table's bytes before and
// after preview, apply, undo, redo and cancel. QTest calls init before each test, which builds a
// new window with the editor attached; a test then defines steps, opens a file and works the menu
// actions or the preview box. Results of document() are the yardstick, checked where useful
// against runOnSample, which runs the same steps in a second window without a preview. A file
// choice has to be queued before MenuOpenClick, since an empty queue counts as a cancelled dialog.
const QString kData = QStringLiteral(QUILLON_SOURCE_DIR "/data");

// Starts from NewProcDef, so members not set here keep what that function gives them. An empty
// comment leaves the Comment of NewProcDef in place instead of blanking it.
TProcDef stepOf(int kind, int choice, std::string fields, std::string param1 = {},
                std::string param2 = {}, int flags = 0, std::string comment = {}) {
    TProcDef def = NewProcDef(kind);
    def.CnvKind = static_cast<std::uint8_t>(choice);
    def.Fields = std::move(fields);
    def.Param1 = std::move(param1);
    def.Param2 = std::move(param2);
    def.Flags = static_cast<std::uint16_t>(flags);
    if (!comment.empty())
        def.Comment = std::move(comment);
    return def;
}

// The hyphen-removing pattern of the phone field, as a user writes it: - － ー ‐ in code page 932.
const std::string kHyphens = "[-\x81\x7C\x81\x5B\x81\x5D]";
// Encoded because TProcDef holds its text as bytes. As the step's comment it turns up again in the
// preview's counts and in the undo text.
const std::string kPhone = EncodeText(QStringLiteral("電話番号"));

struct KindCase {
    const char* name;
    TProcDef step;
};

std::vector<KindCase> kindCases() {
    return {
        {"width", stepOf(kProcCode, 0, "All")},
        {"variant kanji", stepOf(kProcVariant, 0, "All")},
        {"kanji list", stepOf(kProcKanjiList, 0, "All", "SpKanji.txt")},
        {"pattern", stepOf(kProcPattern, 0, "6", kHyphens, "", kFlagRepeat, kPhone)},
        {"sort", stepOf(kProcSort, 0, "8,-2", {}, {}, kFlagUnique)},
        {"selection", stepOf(kProcSelect, 0, "5", "\x93\x8C\x8B\x9E", {}, kFlagKeepUnmatched)},
        {"phone numbers, marked", stepOf(kProcPhone, 3, "6", "JP", "8")},
    };
}

} // namespace

class HistoryWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TFVReg> m_window;
    TFProp* m_editor = nullptr;
    // Borrowed: setPrompts moves the ownership into the window, so this pointer is good only until
    // m_window is reset.
    FakePrompts* m_prompts = nullptr;
    QString m_savedDirectory;

    void define(const std::vector<TProcDef>& steps) {
        for (const TProcDef& def : steps)
            m_editor->AddProcList(def);
        m_editor->ProcListInitialView();
    }
    // Option 4 reads the file as comma-separated with its first line as the header, so record 0 is
    // the first line of data.
    void openSample() {
        m_prompts->choices.push_back(FileChoice{{kData + QStringLiteral("/sample.csv")}, 4});
        m_window->MenuOpenClick();
        QVERIFY(m_window->isDocumentOpen());
    }
    void openTable(const std::string& path) {
        m_prompts->choices.push_back(FileChoice{{QString::fromStdString(path)}, 0});
        m_window->MenuOpenClick();
        QVERIFY(m_window->isDocumentOpen());
    }
    // Writes with option 0 whatever option the file was opened with, so two results differ only if
    // the records do. The table pointer is dereferenced, so a table has to be there.
    std::string document() const { return SaveToBuffer(*m_window->table(), 0); }
    QAction* action(const char* name) const {
        return m_window->findChild<QAction*>(QString::fromLatin1(name));
    }
    PreviewBox* box() const { return m_editor->findChild<PreviewBox*>("PreviewBox"); }
    // Column 0 of this model shows the record number, so the field at index 5 is found in column
    // 6.
    RecordTableModel* grid() const { return m_window->listView()->recordModel(); }
    // The document after Run of `steps` on the sample, in a window of its own.
    std::string runOnSample(const std::vector<TProcDef>& steps) {
        // Kept apart from m_window, so the expected bytes come from a plain Run and not from the
        // preview and apply under test.
        TFVReg window;
        auto prompts = std::make_unique<FakePrompts>();
        prompts->choices.push_back(FileChoice{{kData + QStringLiteral("/sample.csv")}, 4});
        window.setPrompts(std::move(prompts));
        auto* editor = new TFProp(&window);
        editor->setPrompts(std::make_unique<FakeEditorPrompts>());
        window.setDefinitionEditor(editor);
        for (const TProcDef& def : steps)
            editor->AddProcList(def);
        editor->ProcListInitialView();
        window.MenuOpenClick();
        window.MenuRunClick();
        return SaveToBuffer(*window.table(), 0);
    }

private slots:
    void initTestCase() {
        QApplication::setQuitOnLastWindowClosed(false);
        InstallJapaneseTranslations(*QCoreApplication::instance());
        // The table file and the list file are looked for in the working directory.
        m_savedDirectory = QDir::currentPath();
        QDir::setCurrent(kData);
    }

    // The undo item names a step by its kind and comment; a comment that is the kind's name, as
    // a new step's is, is not said twice.
    void stepCaptionsNameTheKindOnce() {
        const struct {
            int kind;
            const char* comment;
            const char* caption;
        } cases[] = {{kProcPattern, "", "ﾊﾟﾀｰﾝ変換"},
                     {kProcPattern, "ﾊﾟﾀｰﾝ変換", "ﾊﾟﾀｰﾝ変換"},
                     {kProcPattern, "電話番号", "ﾊﾟﾀｰﾝ変換 電話番号"},
                     {kProcSort, "ﾊﾟﾀｰﾝ変換", "ｿｰﾄ ﾊﾟﾀｰﾝ変換"}};
        for (const auto& c : cases) {
            TProcDef def = NewProcDef(c.kind);
            def.Comment = EncodeText(QString::fromUtf8(c.comment));
            QCOMPARE(StepCaption(def), QString::fromUtf8(c.caption));
        }
    }
    void cleanupTestCase() { QDir::setCurrent(m_savedDirectory); }
    void init() {
        m_window = std::make_unique<TFVReg>();
        auto prompts = std::make_unique<FakePrompts>();
        m_prompts = prompts.get();
        m_window->setPrompts(std::move(prompts));
        m_editor = new TFProp(m_window.get());
        m_editor->setPrompts(std::make_unique<FakeEditorPrompts>());
        m_window->setDefinitionEditor(m_editor);
        m_window->show();
    }
    void cleanup() { m_window.reset(); }

    // For each kind: preview then apply equals Run, preview then discard leaves the table, undo
    // after Run gives the table back and redo equals Run again.
    void everyKindPreviewsUndoesAndRedoes() {
        for (const KindCase& c : kindCases()) {
            const QByteArray name(c.name);
            // Each kind needs a new window: define adds to the editor's steps, and the history of
            // the kind before would still be there.
            cleanup();
            init();
            const std::string run = runOnSample({c.step});
            define({c.step});
            openSample();
            const std::string original = document();
            // A step without effect would let the comparisons below pass whether or not preview,
            // apply and undo work.
            QVERIFY2(run != original, name);

            m_editor->MenuPreviewClick();
            QVERIFY2(m_window->preview().isShowing(), name);
            // document() reads the window's table, so the previewed result is in the table itself
            // and not just painted in the grid. Even so the document does not count as modified
            // until the preview is applied.
            QCOMPARE(document(), run);
            // A child of a hidden parent is never visible in Qt, so a hidden box is accepted only
            // while the editor is hidden too.
            QVERIFY(box()->isVisible() || !m_editor->isVisible());
            QVERIFY(!m_window->isModified());
            box()->discardButton()->click();
            QVERIFY(!m_window->preview().isShowing());
            QCOMPARE(document(), original);
            QVERIFY(!m_window->isModified());

            m_editor->MenuPreviewClick();
            box()->applyButton()->click();
            QCOMPARE(document(), run);
            QVERIFY2(m_window->isModified(), name);
            QVERIFY(action("MenuUndo")->isEnabled());

            action("MenuUndo")->trigger();
            QCOMPARE(document(), original);
            QVERIFY2(!m_window->isModified(), name); // back to the table as opened
            action("MenuRedo")->trigger();
            QCOMPARE(document(), run);
            QVERIFY(m_window->isModified());
            // A sort with kFlagUnique can remove records, so the grid's row count has to follow
            // the table through undo and redo.
            QCOMPARE(m_window->listView()->recordModel()->rowCount(),
                     static_cast<int>(m_window->table()->count()));
        }
    }

    // The preview takes its room from the step list: neither window grows when it shows.
    void thePreviewLeavesTheWindowsSizes() {
        define({stepOf(kProcPattern, 0, "6", kHyphens, "", kFlagRepeat, kPhone)});
        openSample();
        m_window->resize(488, 420);
        m_window->show();
        m_editor->resize(312, 420);
        m_editor->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_editor));
        QCoreApplication::processEvents();
        const QSize editor = m_editor->size();
        const QSize window = m_window->size();
        m_editor->MenuPreviewClick();
        QVERIFY(box()->isVisible());
        QCoreApplication::processEvents();
        QCOMPARE(m_editor->size(), editor);
        QCOMPARE(m_window->size(), window);
    }

    void previewShowsTheChangedPhoneNumbers() {
        // The field list counts from 1: "6" is the field that Record::field and fieldsChanged know
        // as index 5.
        define({stepOf(kProcPattern, 0, "6", kHyphens, "", kFlagRepeat, kPhone)});
        openSample();
        std::size_t withHyphen = 0;
        // Counted before the preview, which changes the table's records. A record with five fields
        // or fewer has no phone field and is passed over.
        for (const Record& record : m_window->table()->records())
            withHyphen += record.fieldCount() > 5 &&
                          DecodeText(record.field(5)).contains(QRegularExpression("[-－ー‐]"));
        QVERIFY(withHyphen > 0);
        m_editor->MenuPreviewClick();
        const EffectCounts& counts = m_window->preview().counts();
        QCOMPARE(counts.recordsChanged, withHyphen);
        QCOMPARE(counts.fieldsChanged[5], withHyphen);
        QCOMPARE(counts.recordsRemoved, std::size_t(0));
        const QString text = box()->countsLabel()->text();
        QVERIFY2(text.contains(QStringLiteral("ﾊﾟﾀｰﾝ変換 電話番号")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("変更されるﾚｺｰﾄﾞ: %1 件").arg(withHyphen)),
                 qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("電話 %1").arg(withHyphen)), qPrintable(text));

        // Record 1's phone 070-1544-2185 lost its hyphens; its name did not change.
        const QModelIndex phone = grid()->index(0, 6);
        QCOMPARE(grid()->data(phone).toString(), QStringLiteral("07015442185"));
        QVERIFY(grid()->data(phone, Qt::BackgroundRole).isValid());
        QCOMPARE(grid()->data(phone, Qt::ToolTipRole).toString(),
                 QStringLiteral("変更前: 070-1544-2185"));
        QVERIFY(!grid()->data(grid()->index(0, 2), Qt::BackgroundRole).isValid());

        auto* changedOnly = m_window->findChild<QCheckBox*>("ChangedOnlyCB");
        changedOnly->setChecked(true);
        QCOMPARE(grid()->rowCount(), static_cast<int>(withHyphen));
        changedOnly->setChecked(false);
        QCOMPARE(grid()->rowCount(), static_cast<int>(m_window->table()->count()));

        // A change of the definition drops the preview.
        m_editor->findChild<QLineEdit*>("RepEdit")->setText(QStringLiteral("x"));
        QVERIFY(!m_window->preview().isShowing());
        // The reference taken during the preview still gives the same numbers: dropping a preview
        // takes back the values and colours but leaves the counts.
        QCOMPARE(counts.recordsChanged, withHyphen);
        QVERIFY(!grid()->data(phone, Qt::BackgroundRole).isValid());
        QCOMPARE(grid()->data(phone).toString(), QStringLiteral("070-1544-2185"));
    }

    void previewListsRemovedRecordsApart() {
        define({stepOf(kProcSort, 0, "1", {}, {}, kFlagUnique)});
        openSample();
        const std::size_t before = m_window->table()->count();
        m_editor->MenuPreviewClick();
        const EffectCounts& counts = m_window->preview().counts();
        QVERIFY(counts.recordsRemoved > 0);
        // During the preview the table is already short of the removed records; they are listed in
        // RemovedList, one row for each.
        QCOMPARE(m_window->table()->count(), before - counts.recordsRemoved);
        auto* removed = m_window->findChild<QAbstractItemView*>("RemovedList");
        QCOMPARE(removed->model()->rowCount(), static_cast<int>(counts.recordsRemoved));
        // Record 12 of the file repeats record 8.
        QCOMPARE(removed->model()->index(0, 0).data().toString(), QStringLiteral("11"));
        // Saving drops the preview first, so what is saved is the document as it stands.
        m_window->MenuSaveAsClick(); // cancelled: no choice queued
        QVERIFY(!m_window->preview().isShowing());
        QCOMPARE(m_window->table()->count(), before);
    }

    // Two steps are defined and the first is previewed. Applying it selects step 1 and moves the
    // mark from 0 to 1, so work goes on with the next step as it does after a single step.
    void applyMovesTheMarkerAsStepDoes() {
        define({stepOf(kProcCode, 0, "All"), stepOf(kProcCode, 3, "All")});
        openSample();
        m_editor->MenuPreviewClick();
        box()->applyButton()->click();
        QCOMPARE(m_editor->selectedStep(), 1);
        QVERIFY(m_editor->isStepMarked(1));
        QVERIFY(!m_editor->isStepMarked(0));
    }

    void undoNamesTheStepAndSavingMovesTheUnmodifiedState() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("copy.csv"));
        QVERIFY(QFile::copy(kData + QStringLiteral("/sample.csv"), path));
        define({stepOf(kProcPattern, 0, "6", kHyphens, "", kFlagRepeat, kPhone),
                stepOf(kProcCode, 0, "All")});
        m_prompts->choices.push_back(FileChoice{{path}, 4});
        m_window->MenuOpenClick();
        QCOMPARE(action("MenuUndo")->text(), QStringLiteral("元に戻す(&U)"));
        QVERIFY(!action("MenuUndo")->isEnabled());
        m_window->MenuRunClick();
        QCOMPARE(action("MenuUndo")->text(),
                 QStringLiteral("元に戻す(&U): 文字種変換 英数字を半角に統一"));
        QCOMPARE(action("MenuUndoCount")->text(), QStringLiteral("元に戻せる処理: 2"));
        action("MenuUndo")->trigger();
        QCOMPARE(action("MenuUndo")->text(), QStringLiteral("元に戻す(&U): ﾊﾟﾀｰﾝ変換 電話番号"));
        QCOMPARE(action("MenuRedo")->text(),
                 QStringLiteral("やり直し(&R): 文字種変換 英数字を半角に統一"));
        m_window->MenuSaveClick();
        QVERIFY(!m_window->isModified());
        action("MenuRedo")->trigger();
        QVERIFY(m_window->isModified());
        action("MenuUndo")->trigger();
        QVERIFY(!m_window->isModified()); // the saved table again
        // The keys, as a user presses them.
        QApplication::setActiveWindow(m_window.get());
        QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
        const std::string saved = document();
        QTest::keyClick(m_window->listView(), Qt::Key_Y, Qt::ControlModifier);
        QVERIFY(document() != saved);
        QTest::keyClick(m_window->listView(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(document(), saved);
        // Closing forgets the history.
        m_window->MenuCloseClick();
        QVERIFY(!action("MenuUndo")->isEnabled());
        QCOMPARE(action("MenuUndoCount")->text(), QStringLiteral("元に戻せる処理: 0"));
    }

    // Undo and redo move the marker as Step would have left it, so the next Step runs the step
    // that was taken back.
    void undoAndRedoMoveTheStepMarker() {
        define({stepOf(kProcCode, 0, "All"), stepOf(kProcCode, 7, "All"),
                stepOf(kProcPattern, 0, "6", kHyphens, "", kFlagRepeat, kPhone)});
        openSample();
        m_window->MenuStepClick();
        m_window->MenuStepClick();
        const std::string afterTwo = document();
        QVERIFY(m_editor->isStepMarked(2));
        action("MenuUndo")->trigger();
        QCOMPARE(m_editor->selectedStep(), 1);
        QVERIFY(m_editor->isStepMarked(1));
        QVERIFY(!m_editor->isStepMarked(2));
        m_window->MenuStepClick(); // the undone step again, not the one after it
        QCOMPARE(document(), afterTwo);
        QCOMPARE(m_window->historyCommands().history().undoCount(), std::size_t(2));
        QVERIFY(m_editor->isStepMarked(2));
        action("MenuUndo")->trigger();
        action("MenuRedo")->trigger();
        QCOMPARE(m_editor->selectedStep(), 2);
        QVERIFY(m_editor->isStepMarked(2));
        QVERIFY(!m_editor->isStepMarked(1));
    }

    // Between the steps of a Run taken back whole the windows handle their events (a large
    // Run's steps take a while each), and a command the user gives meanwhile does not get in.
    void theWindowsAreLiveBetweenTheStepsOfARunTakenBack() {
        define({stepOf(kProcCode, 0, "All"), stepOf(kProcCode, 7, "All"),
                stepOf(kProcPattern, 0, "6", kHyphens, "", kFlagRepeat, kPhone)});
        openSample();
        const std::string original = document();
        m_window->MenuRunClick();
        std::vector<std::size_t> undoable;
        const auto note = [&] {
            undoable.push_back(m_window->document().history().undoCount());
            QTest::mouseClick(m_window->findChild<QToolButton*>(QStringLiteral("RunBtn")),
                              Qt::LeftButton);
        };
        QTimer::singleShot(0, this, note);
        action("MenuUndoRun")->trigger();
        QCOMPARE(undoable, std::vector<std::size_t>{2}); // after the Run's last step went
        QCOMPARE(document(), original);
        QCOMPARE(m_window->document().history().redoCount(), std::size_t(3)); // no Run got in
    }

    // A Run is taken back whole by one entry of the menu, its steps one at a time by undo, and
    // 最初の状態に戻す brings back the file as it was opened from wherever the records stand.
    void aRunIsOneEntryAndRevertReachesTheFileAsOpened() {
        define({stepOf(kProcCode, 0, "All"), stepOf(kProcCode, 7, "All"),
                stepOf(kProcPattern, 0, "6", kHyphens, "", kFlagRepeat, kPhone)});
        openSample();
        const std::string original = document();
        QVERIFY(!action("MenuUndoRun")->isEnabled());
        QVERIFY(!action("MenuRevert")->isEnabled());
        m_window->MenuRunClick();
        const std::string run = document();
        QCOMPARE(action("MenuUndoRun")->text(), QStringLiteral("元に戻す: 実行 (3 処理)"));
        QVERIFY(action("MenuUndoRun")->isEnabled());
        action("MenuUndo")->trigger();
        QCOMPARE(action("MenuUndoRun")->text(), QStringLiteral("元に戻す: 実行 (2 処理)"));
        action("MenuUndoRun")->trigger();
        QCOMPARE(document(), original);
        QVERIFY(!m_window->isModified());
        QCOMPARE(m_editor->selectedStep(), 0); // Step would run the Run's first step again
        QVERIFY(m_editor->isStepMarked(0));
        QCOMPARE(action("MenuRedoRun")->text(), QStringLiteral("やり直し: 実行 (3 処理)"));
        action("MenuRedoRun")->trigger();
        QCOMPARE(document(), run);
        QVERIFY(action("MenuRevert")->isEnabled());
        action("MenuRevert")->trigger();
        QCOMPARE(document(), original);
        QVERIFY(!m_window->isModified());
        QVERIFY(!action("MenuRevert")->isEnabled());
    }

    // A step whose history the journal cannot take is not done: one message, the records and
    // the history as before it, and the step keeps its marker.
    void aStepTheJournalCannotKeepIsRefused() {
        define({stepOf(kProcCode, 0, "All")});
        openSample();
        const std::string original = document();
        m_window->document().setHistoryLimit(0);
        m_window->document().setJournalWrite([](int, const void*, std::size_t, std::uint64_t) {
            errno = ENOSPC;
            return -1L;
        });
        m_window->MenuStepClick();
        QCOMPARE(m_prompts->errors.size(), 1);
        QCOMPARE(m_prompts->errors.at(0).first, int(kErrHistoryWrite));
        QCOMPARE(document(), original);
        QVERIFY(!m_window->isModified());
        QVERIFY(!action("MenuUndo")->isEnabled());
        QVERIFY(m_editor->isStepMarked(0));
    }

    // Esc and the cancel button get through while a step runs; nothing else does, and the
    // document is as it was before the step.
    void cancelLeavesTheDocumentAsBeforeTheStep() {
        testing::TempDir dir;
        std::string bytes;
        for (int i = 0; i < 200000; ++i)
            bytes += "090-1234-" + std::to_string(i) + ",a\r\n";
        const std::string path = dir.write("large.csv", bytes);
        define({stepOf(kProcCode, 0, "2"), stepOf(kProcPattern, 0, "1", "-", "", kFlagRepeat)});
        openTable(path);
        const std::string original = document();
        for (const char* how : {"Esc", "button"}) {
            int fired = 0;
            QTimer::singleShot(0, this, [&] {
                QVERIFY(m_window->isRunning());
                ++fired;
                // An undo in the middle of a step does nothing.
                QTest::keyClick(m_window->listView(), Qt::Key_Z, Qt::ControlModifier);
                if (QByteArray(how) == "Esc")
                    QTest::keyClick(m_window->listView(), Qt::Key_Escape);
                else
                    QTest::mouseClick(m_window->cancelButton(), Qt::LeftButton);
            });
            m_editor->selectStep(1);
            m_window->MenuStepClick();
            QCOMPARE(fired, 1);
            QCOMPARE(document(), original);
            // No error: a box that names the step, which stays marked for the next Step.
            QVERIFY(m_prompts->errors.isEmpty());
            QCOMPARE(m_prompts->informations, QStringList{CancelledText(m_editor->step(1))});
            QVERIFY(m_prompts->informations.at(0).startsWith(QStringLiteral("ﾊﾟﾀｰﾝ変換")));
            m_prompts->informations.clear();
            QVERIFY(m_editor->isStepMarked(1));
            QCOMPARE(m_editor->selectedStep(), 1);
            QVERIFY(!m_window->isModified());
            QVERIFY(!m_window->cancelButton()->isEnabled());
        }
        // In a Run the steps before the cancelled one stay, and are in the history.
        int reports = 0;
        QTimer timer;
        connect(&timer, &QTimer::timeout, this, [&] {
            if (m_window->isRunning() && m_editor->isStepMarked(1) && ++reports == 1)
                QTest::keyClick(m_window->listView(), Qt::Key_Escape);
        });
        timer.start(0);
        m_window->MenuRunClick();
        timer.stop();
        QCOMPARE(reports, 1);
        QVERIFY(m_prompts->errors.isEmpty());
        QCOMPARE(m_prompts->informations,
                 QStringList{StepCaption(m_editor->step(1)) +
                             QStringLiteral(" で中止しました。それまでの処理は残っています "
                                            "(元に戻す: Ctrl+Z)")});
        QVERIFY(m_editor->isStepMarked(1));
        QCOMPARE(m_window->gauge()->value(), 0);
        QVERIFY(m_window->isModified());
        QCOMPARE(m_window->historyCommands().history().undoCount(), std::size_t(1));
        action("MenuUndo")->trigger();
        QCOMPARE(document(), original);
    }

    // Esc while a Run's step is being kept (the history waiting for its journal to make room)
    // stops the Run at the next step instead of being lost: the steps before it stay.
    void aCancelWhileTheHistoryWaitsStopsTheRun() {
        define({stepOf(kProcCode, 0, "All"), stepOf(kProcCode, 7, "All"),
                stepOf(kProcPattern, 0, "6", kHyphens, "", kFlagRepeat, kPhone)});
        openSample();
        const std::string original = document();
        // The three steps' effects, measured by a first Run: a limit that holds the largest
        // alone but no two, so the second step waits for the first to go to the journal.
        m_window->MenuRunClick();
        const TableHistory& history = m_window->historyCommands().history();
        QCOMPARE(history.undoCount(), std::size_t(3));
        std::size_t largest = 0;
        while (const HistoryEntry* entry = history.undoEntry()) {
            largest = std::max(largest, entry->bytes);
            action("MenuUndo")->trigger();
        }
        QCOMPARE(document(), original);
        m_window->document().setHistoryLimit(largest);
        // Every write to the journal takes long enough for the windows' events to be handled
        // while the next step waits for it; shared, since a write on the journal's thread may
        // still be under way as this test returns.
        const auto writes = std::make_shared<std::atomic<int>>(0);
        m_window->document().setJournalWrite(
            [writes](int fd, const void* data, std::size_t size, std::uint64_t offset) {
                ++*writes;
                std::this_thread::sleep_for(std::chrono::milliseconds(800));
                return static_cast<long>(::pwrite(fd, data, size, static_cast<off_t>(offset)));
            });
        QTimer::singleShot(200, this, [&] {
            QVERIFY(m_window->isRunning());
            QTest::keyClick(m_window->listView(), Qt::Key_Escape);
        });
        m_window->MenuRunClick();
        QVERIFY(*writes > 0);
        QVERIFY(m_prompts->errors.isEmpty());
        QCOMPARE(m_prompts->informations,
                 QStringList{StepCaption(m_editor->step(2)) +
                             QStringLiteral(" で中止しました。それまでの処理は残っています "
                                            "(元に戻す: Ctrl+Z)")});
        QVERIFY(m_editor->isStepMarked(2));
        QCOMPARE(history.undoCount(), std::size_t(2));
        action("MenuUndoRun")->trigger();
        QCOMPARE(document(), original);
    }
};

} // namespace quillon

// The class has Q_OBJECT in a .cpp file, so its moc output is included below, after the class
// definition it needs.
QTEST_MAIN(quillon::HistoryWindowTest)
#include "history_window_test.moc"
