// Run, Step and Batch from the main window over the definition of a real editor window.
#include "core/messages.h"
#include "fake_editor_prompts.h"
#include "fake_prompts.h"
#include "processing/runner.h"
#include "support/temp_dir.h"
#include "support/window_fixture.h"
#include "ui/app_setup.h"
#include "ui/cp932_text.h"
#include "ui/definition_editor.h"
#include "ui/file_error_text.h"
#include "ui/main_window.h"
#include "ui/my_list_view.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <memory>
#include <set>
#include <sys/resource.h>

using quillon::testing::FakeEditorPrompts;
using quillon::testing::FakePrompts;

namespace quillon {

namespace {

// Starts from the defaults of NewProcDef and sets only the pattern, its replacement and the
// comment; a test that needs another member, such as Fields, sets it on the returned value. The
// pattern is not checked here, so a broken one can be passed on purpose.
TProcDef patternStep(const char* pattern, const char* replacement, const char* comment) {
    TProcDef def = NewProcDef(kProcPattern);
    def.Param1 = pattern;
    def.Param2 = replacement;
    def.Comment = comment;
    return def;
}

// Five steps whose third has a pattern that does not compile.
std::vector<TProcDef> fiveStepsThirdFails() {
    // Each step works on the output of the one before, so the text tells how far a run got: "a"
    // becomes "b", then "c". A "d" or "e" would mean that steps after the broken one had run.
    return {patternStep("a", "b", "1"), patternStep("b", "c", "2"), patternStep("(x", "y", "3"),
            patternStep("c", "d", "4"), patternStep("d", "e", "5")};
}

// `line` `count` times over: a table large enough for its steps to take a while.
std::string repeated(const std::string& line, int count) {
    std::string bytes;
    for (int i = 0; i < count; ++i)
        bytes += line;
    return bytes;
}

QString message(int code, const QString& argument = {}) {
    return QString::fromStdString(FormatMessage(code, argument.toStdString()));
}

} // namespace

class WindowRunTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::MainWindowFixture> m_fixture;
    testing::TempDir* m_dir = nullptr;
    TFVReg* m_window = nullptr;
    TFProp* m_editor = nullptr;
    FakePrompts* m_prompts = nullptr;
    FakeEditorPrompts* m_editorPrompts = nullptr;

    void define(const std::vector<TProcDef>& steps) {
        for (const TProcDef& def : steps)
            m_editor->AddProcList(def);
        m_editor->ProcListInitialView();
    }
    void open(const std::string& bytes) { QVERIFY(m_fixture->open(bytes)); }
    std::string document() const { return SaveToBuffer(*m_window->table(), 0); }
    QList<int> markedSteps() const {
        QList<int> out;
        for (int i = 0; i < m_editor->stepCount(); ++i)
            if (m_editor->isStepMarked(i))
                out << i;
        return out;
    }
    QToolButton* button(const char* name) const {
        return m_window->findChild<QToolButton*>(QString::fromLatin1(name));
    }

private slots:
    void initTestCase() { testing::PrepareWindowTests(); }
    void init() {
        m_fixture = std::make_unique<testing::MainWindowFixture>();
        m_dir = &m_fixture->dir;
        m_window = m_fixture->window.get();
        m_editor = m_fixture->editor;
        m_prompts = m_fixture->prompts;
        m_editorPrompts = m_fixture->editorPrompts;
    }
    void cleanup() { m_fixture.reset(); }

    void runStopsAtTheFirstFailingStep() {
        define(fiveStepsThirdFails());
        open("a,x\r\n");
        m_window->MenuRunClick();
        QCOMPARE(m_prompts->errors.size(), 1);
        QCOMPARE(m_prompts->errors.at(0).first, -11);
        QCOMPARE(m_prompts->errors.at(0).second, QString());
        QCOMPARE(document(), std::string("c,x\r\n")); // steps 1 and 2 only
        QCOMPARE(markedSteps(), QList<int>{2});
        QVERIFY(m_window->isModified());
        // Cleared once the message was closed.
        QCOMPARE(m_window->gauge()->value(), 0);
        QCOMPARE(m_window->progressLabel()->text(), QString());
    }

    void runWithoutStepsShowsTheMessage() {
        open("a\r\n");
        m_window->MenuRunClick();
        QCOMPARE(m_prompts->errors.size(), 1);
        // With no steps defined the run is refused with its own code, and the document stays
        // unmodified.
        QCOMPARE(m_prompts->errors.at(0).first, -12);
        QVERIFY(!m_window->isModified());
    }

    // The stored step would turn "a" into "b"; a result of "z" proves that Run takes the edited
    // field into account first.
    void runUsesWhatThePageShows() {
        define({patternStep("a", "b", "1")});
        open("a\r\n");
        // Typed on the page and not yet written back into the step.
        m_editor->findChild<QLineEdit*>("RepEdit")->setText(QStringLiteral("z"));
        m_window->MenuRunClick();
        QCOMPARE(document(), std::string("z\r\n"));
        QVERIFY(m_prompts->errors.isEmpty());
    }

    void stepWithoutSelectionRunsTheFirstAndMarksTheSecond() {
        define(fiveStepsThirdFails());
        m_editor->procList()->selectIndex(-1);
        QCOMPARE(m_editor->selectedStep(), -1);
        open("a\r\n");
        m_window->MenuStepClick();
        QCOMPARE(document(), std::string("b\r\n"));
        QCOMPARE(m_editor->selectedStep(), 1);
        QCOMPARE(markedSteps(), QList<int>{1});
        QVERIFY(m_window->isModified());
        // The next Step runs the marked step.
        m_window->MenuStepClick();
        QCOMPARE(document(), std::string("c\r\n"));
        QCOMPARE(markedSteps(), QList<int>{2});
        // A failing step keeps the selection and its marker.
        m_window->MenuStepClick();
        QCOMPARE(m_prompts->errors.size(), 1);
        QCOMPARE(m_editor->selectedStep(), 2);
        QCOMPARE(markedSteps(), QList<int>{2});
    }

    void stepOnTheLastStepLeavesNoMarker() {
        define({patternStep("a", "b", "1"), patternStep("b", "c", "2")});
        open("a\r\n");
        m_editor->selectStep(1);
        m_window->MenuStepClick();
        QCOMPARE(document(), std::string("a\r\n")); // step 2 replaces b, there is none
        // There is no step to move on to, so the selection stays on the last one while the marker
        // goes away.
        QCOMPARE(m_editor->selectedStep(), 1);
        QCOMPARE(markedSteps(), QList<int>{});
        QVERIFY(m_prompts->errors.isEmpty());
    }

    void batchWritesEveryFileWithTheStepsBeforeTheFailingOne() {
        define({patternStep("a", "b", "1"), patternStep("(x", "y", "2")});
        QStringList paths;
        for (const char* name : {"one.csv", "two.csv", "three.csv"})
            paths << QString::fromStdString(m_dir->write(name, "a,a\r\nxa\r\n"));
        m_prompts->choices.push_back(FileChoice{paths, 0});
        m_window->MenuBatClick();
        QCOMPARE(m_prompts->fileDialogs.size(), 1);
        QVERIFY(m_prompts->fileDialogs.at(0).second); // several files allowed
        // One box at the end, a line for each file naming it and the step.
        QVERIFY(m_prompts->errors.isEmpty());
        QStringList lines;
        for (const QString& path : paths)
            lines << path + QStringLiteral(": ﾊﾟﾀｰﾝ変換 2: ") + message(kErrStepPattern);
        QCOMPARE(m_prompts->errorTexts, QStringList{lines.join(QLatin1Char('\n'))});
        QVERIFY(m_prompts->informations.isEmpty());
        for (const char* name : {"one.csv", "two.csv", "three.csv"})
            QCOMPARE(m_dir->read(name), std::string("b,b\r\nxb\r\n"));
        QVERIFY(!m_window->isDocumentOpen());
        QVERIFY(!m_window->isModified());
        QVERIFY(m_window->listView()->isVisible());
    }

    // Checked first, a batch whose third file fails (cannot be read, stops at a step, cannot
    // be written) replaces none of the five, and says in one box what failed (the file, and the
    // step when one stopped it) and which file kept them all as they were.
    void checkedBatchReplacesNothingWhenTheThirdFails_data() {
        QTest::addColumn<QString>("failure");
        QTest::newRow("read") << "read";
        QTest::newRow("step") << "step";
        QTest::newRow("write") << "write";
    }
    void checkedBatchReplacesNothingWhenTheThirdFails() {
        QFETCH(QString, failure);
        TProcDef def = patternStep("a", "b", "1");
        def.Fields = "2";
        define({def});
        QStringList paths;
        std::vector<std::string> contents;
        for (int i = 1; i <= 5; ++i) {
            std::string bytes = "x,a," + std::to_string(i) + "\n";
            if (i == 3 && failure == "read")
                bytes = "x,\x82\xA0\n"; // code page 932, where UTF-8 was chosen
            else if (i == 3 && failure == "step")
                bytes = "a\n"; // no second field
            else if (i == 3)
                bytes = "x," + std::string(8000, 'a') + "\n"; // more than the disk takes
            contents.push_back(bytes);
            paths << QString::fromStdString(m_dir->write("f" + std::to_string(i) + ".csv", bytes));
        }
        const auto listing = [this] {
            std::set<std::string> names;
            for (const auto& entry : std::filesystem::directory_iterator(m_dir->path()))
                names.insert(entry.path().filename().string());
            return names;
        };
        const std::set<std::string> before = listing();
        FileChoice choice{paths, 0, TextEncoding::Utf8, Newline::Lf};
        choice.checkFirst = true;
        choice.backupSuffix = QStringLiteral(".bak");
        m_prompts->choices.push_back(choice);

        // A disk that is nearly full: a write past 4 KiB fails instead of ending the program.
        struct rlimit oldLimit {};
        ::getrlimit(RLIMIT_FSIZE, &oldLimit);
        const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
        const struct rlimit limit = {4096, oldLimit.rlim_max};
        if (failure == "write")
            QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        m_window->MenuBatClick();
        ::setrlimit(RLIMIT_FSIZE, &oldLimit);
        std::signal(SIGXFSZ, oldSignal);

        const QString third = paths[2];
        QStringList expected;
        if (failure == "read")
            expected = {message(kErrNotUtf8, third + QStringLiteral(": 1行目")),
                        message(kErrFileOpen, third)};
        else if (failure == "step")
            expected = {third + QStringLiteral(": ﾊﾟﾀｰﾝ変換 1: ") + message(kErrFieldOutOfRange)};
        else
            expected = {message(kErrFileWrite, PathWithReasonOnNextLine(third, EFBIG))};
        expected.push_back(message(kErrNothingReplaced, third));
        QVERIFY(m_prompts->errors.isEmpty());
        QCOMPARE(m_prompts->errorTexts, QStringList{expected.join(QLatin1Char('\n'))});
        for (std::size_t i = 0; i < contents.size(); ++i)
            QCOMPARE(m_dir->read("f" + std::to_string(i + 1) + ".csv"), contents[i]);
        QVERIFY(listing() == before); // no temporary file, no backup
        QVERIFY(!m_window->isDocumentOpen());
        QVERIFY(m_window->listView()->isVisible());
    }

    void checkedBatchReplacesEveryFileAndKeepsTheOriginals() {
        define({patternStep("a", "b", "1")});
        QStringList paths;
        for (const char* name : {"one.csv", "two.csv"})
            paths << QString::fromStdString(m_dir->write(name, "a,a\n"));
        FileChoice choice{paths, 0, TextEncoding::Auto, std::nullopt};
        choice.checkFirst = true;
        choice.backupSuffix = QStringLiteral(".orig");
        m_prompts->choices.push_back(choice);
        m_window->MenuBatClick();
        QVERIFY(m_prompts->errors.isEmpty());
        QVERIFY(m_prompts->errorTexts.isEmpty());
        // A batch that went through says so: files, records and time.
        QCOMPARE(m_prompts->informations.size(), 1);
        QVERIFY2(m_prompts->informations.at(0).startsWith(
                     QStringLiteral("ﾊﾞｯﾁ変換を終えました: 2 ﾌｧｲﾙ, 2 件, ")),
                 qPrintable(m_prompts->informations.at(0)));
        QVERIFY(m_prompts->informations.at(0).endsWith(QStringLiteral(" 秒")));
        for (const char* name : {"one.csv", "two.csv"}) {
            // The LF-ended file keeps its line ends.
            QCOMPARE(m_dir->read(name), std::string("b,b\n"));
            QCOMPARE(m_dir->read(std::string(name) + ".orig"), std::string("a,a\n"));
        }
    }

    void batchStopsAtAFileThatCannotBeRead() {
        define({patternStep("a", "b", "1")});
        const QString first = QString::fromStdString(m_dir->write("one.csv", "a\r\n"));
        const QString missing = QString::fromStdString(m_dir->file("missing.csv"));
        const QString last = QString::fromStdString(m_dir->write("three.csv", "a\r\n"));
        m_prompts->choices.push_back(FileChoice{{first, missing, last}, 0});
        m_window->MenuBatClick();
        QCOMPARE(m_prompts->errorTexts,
                 QStringList{message(kErrFileOpen,
                                     missing + QStringLiteral("\nファイルが見つかりません"))});
        QCOMPARE(m_dir->read("one.csv"), std::string("b\r\n"));
        QCOMPARE(m_dir->read("three.csv"), std::string("a\r\n"));
    }

    void severalDroppedFilesAreConvertedByTheDefinition() {
        define({patternStep("a", "b", "1")});
        QList<QUrl> urls;
        // The drop dialog detects the encoding and line ends of each file, as the open dialog.
        urls << QUrl::fromLocalFile(QString::fromStdString(m_dir->write("one.csv", "a\r\n")));
        urls << QUrl::fromLocalFile(
            QString::fromStdString(m_dir->write("two.csv", "\xE4\xBA\x9C,a\n"))); // 亜 in UTF-8
        QMimeData data;
        data.setUrls(urls);
        m_prompts->openOptions.push_back(0);
        QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(m_window, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_window, &drop);
        // The drop is taken at once and handled once the drag has ended.
        QTRY_COMPARE(m_dir->read("two.csv"), std::string("\xE4\xBA\x9C,b\n"));
        QCOMPARE(m_dir->read("one.csv"), std::string("b\r\n"));
        QVERIFY(!m_window->isDocumentOpen());
    }

    void severalDroppedFilesWithoutADefinitionAreRefused() {
        QMimeData data;
        data.setUrls(
            {QUrl::fromLocalFile(QString::fromStdString(m_dir->write("one.csv", "a\r\n"))),
             QUrl::fromLocalFile(QString::fromStdString(m_dir->write("two.csv", "a\r\n")))});
        QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(m_window, &enter);
        QVERIFY(!enter.isAccepted());
    }

    // Esc in the middle of a batch is no failure: one information box, the files as they were.
    void cancelledBatchSaysSoWithoutAnError() {
        define({patternStep("a", "ab", "1")});
        const std::string bytes = repeated("a,a\n", 50000);
        QStringList paths;
        for (const char* name : {"one.csv", "two.csv"})
            paths << QString::fromStdString(m_dir->write(name, bytes));
        m_prompts->choices.push_back(FileChoice{paths, 0});
        int pressed = 0;
        QTimer::singleShot(0, this, [&] {
            QVERIFY(m_window->isRunning());
            ++pressed;
            QTest::keyClick(m_window, Qt::Key_Escape);
        });
        m_window->MenuBatClick();
        QCOMPARE(pressed, 1);
        QVERIFY(m_prompts->errors.isEmpty());
        QVERIFY(m_prompts->errorTexts.isEmpty());
        QCOMPARE(
            m_prompts->informations,
            QStringList{QStringLiteral("ﾊﾞｯﾁ変換を中止しました。どのﾌｧｲﾙも置き換えていません")});
        for (const char* name : {"one.csv", "two.csv"})
            QCOMPARE(m_dir->read(name), bytes);
        QCOMPARE(m_window->gauge()->value(), 0);
    }

    // The records of a large table are with the runner's workers while a step runs; the grid
    // meanwhile shows the rows in view as they were before it, and the step's result after.
    void theGridShowsItsRowsWhileALargeStepRuns() {
        define({patternStep("a", "ab", "1")});
        const std::string bytes = repeated("a,x\r\n", 70000);
        open(bytes);
        TMyListView* grid = m_window->listView();
        const QAbstractItemModel* model = grid->model();
        QStringList during;
        QTimer::singleShot(0, this, [&] {
            QVERIFY(m_window->isRunning());
            grid->viewport()->grab(); // paints the frozen rows
            for (const int row : {0, 1})
                during << model->data(model->index(row, 0)).toString()
                       << model->data(model->index(row, 1)).toString();
            const int below = grid->rowAt(grid->viewport()->height() - 1) + 1;
            during << model->data(model->index(below, 1)).toString(); // out of view: nothing
        });
        m_window->MenuRunClick();
        QCOMPARE(during, (QStringList{"1", "a", "2", "a", QString()}));
        QCOMPARE(model->data(model->index(0, 1)).toString(), QStringLiteral("ab"));
        QCOMPARE(model->data(model->index(69999, 1)).toString(), QStringLiteral("ab"));
    }

    // A long step lets the windows handle their events; commands that arrive meanwhile must not
    // start inside it.
    void commandsDuringALongStepDoNothing() {
        define({patternStep("a", "ab", "1")});
        const std::string bytes = repeated("a,a\r\n", 20000);
        open(bytes);
        int attempts = 0;
        QString progress;
        QTimer::singleShot(0, this, [&] {
            QVERIFY(m_window->isRunning());
            ++attempts;
            progress = m_window->findChild<QLabel*>(QStringLiteral("StepProgressLbl"))->text();
            // Through the handlers themselves ...
            m_window->MenuRunClick();
            m_window->MenuCloseClick();
            m_editor->MenuDelClick();
            m_editor->MenuPatClick();
            // ... and as the user would: a click on Run and a close of each window.
            QTest::mouseClick(button("RunBtn"), Qt::LeftButton);
            QTest::mouseClick(button("CloseBtn"), Qt::LeftButton);
            QCloseEvent close;
            QApplication::sendEvent(m_window, &close);
            QVERIFY(!close.isAccepted());
            m_window->close();
            m_editor->close();
        });
        m_window->MenuRunClick();
        QCOMPARE(attempts, 1);
        // The status bar named the step while it ran, and no longer does.
        QVERIFY2(progress.startsWith(QStringLiteral("ﾊﾟﾀｰﾝ変換 1: ")), qPrintable(progress));
        QVERIFY(!m_window->findChild<QLabel*>(QStringLiteral("StepProgressLbl"))->isVisible());
        QVERIFY(m_window->isDocumentOpen());
        QVERIFY(m_window->isVisible());
        QCOMPARE(m_editor->stepCount(), 1);
        QCOMPARE(m_window->table()->count(), std::size_t(20000));
        QCOMPARE(SaveToBuffer(*m_window->table(), 0).substr(0, 14),
                 std::string("ab,ab\r\nab,ab\r\n"));
        // Once the step has ended, input reaches the windows again.
        QTest::mouseClick(button("RunBtn"), Qt::LeftButton);
        QCOMPARE(SaveToBuffer(*m_window->table(), 0).substr(0, 8), std::string("abb,abb\r"));
    }
};

} // namespace quillon

// Supplies main() with the application object that the widgets need. The moc output is included
// below because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(quillon::WindowRunTest)
#include "window_run_test.moc"
