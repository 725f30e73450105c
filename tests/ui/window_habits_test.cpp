// What users expect of a desktop data tool beyond the menus and the grid: the status bar, and files
// dropped on the window.
#include "fake_prompts.h"
#include "processing/batch.h"
#include "support/temp_dir.h"
#include "ui/cp932_text.h"
#include "ui/fact_label.h"
#include "ui/main_window.h"
#include "ui/my_list_view.h"
#include "ui/record_status_bar.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <memory>

using quillon::testing::FakePrompts;

namespace quillon {

// Works the whole main window through its menu handlers and through drag and drop events, and
// reads the outcome from the status bar, the table and the prompts. Answers to dialogs are queued
// in FakePrompts before the action that asks for them, and the fake also records what was asked. A
// drop is handled only after its event has returned, so tests wait for its effect with the QTRY
// macros.
class WindowHabitsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::TempDir> m_dir;
    std::unique_ptr<TFVReg> m_window;
    // Owned by the window once init() has handed it over, and gone with it.
    FakePrompts* m_prompts = nullptr;

    QString write(const char* name, const std::string& bytes) {
        return QString::fromStdString(m_dir->write(name, bytes));
    }
    // Gives the full wording, even where a FactLabel draws a shorter one; see shownText() for
    // that. A missing label yields its name in angle brackets, so a failed comparison says which
    // one it was.
    QString label(const char* name) const {
        auto* found = m_window->findChild<QLabel*>(QString::fromLatin1(name));
        return found ? found->text() : QStringLiteral("<no %1>").arg(QLatin1String(name));
    }
    FactLabel* fact(const char* name) const {
        return m_window->findChild<FactLabel*>(QString::fromLatin1(name));
    }
    // True when what the label draws fits the room it was given.
    static bool fits(const FactLabel* label) {
        // A missing label counts as not fitting. The contents rectangle leaves out frame and
        // margins, so it is the real room for the text.
        return label && label->fontMetrics().horizontalAdvance(label->shownText()) <=
                            label->contentsRect().width();
    }
    bool labelShown(const char* name) const {
        auto* found = m_window->findChild<QLabel*>(QString::fromLatin1(name));
        // isVisible() is true only while the window is shown too, which init() sees to.
        return found && found->isVisible();
    }
    // Queues the answer first, since the menu handler asks for it at once. In the options used
    // here, 4 adds the header: 0 is comma without a header, 4 is comma with one, 5 is TAB with
    // one.
    void open(const QString& file, int option) {
        m_prompts->choices.push_back(FileChoice{{file}, option});
        m_window->MenuOpenClick();
    }

    // Returned by pointer because QMimeData cannot be copied. The drag events keep only a pointer
    // to it, so it must live until the event has been sent.
    static std::unique_ptr<QMimeData> filesData(const QStringList& paths) {
        auto data = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const QString& p : paths)
            urls << QUrl::fromLocalFile(p);
        data->setUrls(urls);
        return data;
    }
    // Drags `data` over the window; true when the window would take it.
    bool dragOver(const QMimeData& data) {
        // No real drag takes place: the event is built here and sent straight to the window.
        QDragEnterEvent enter(QPoint(100, 100), Qt::CopyAction | Qt::MoveAction, &data,
                              Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(m_window.get(), &enter);
        return enter.isAccepted();
    }
    // Drags `data` over the window and drops it; true when the drop was taken.
    bool drop(const QMimeData& data) {
        // A desktop sends the enter event before a drop. Its answer is ignored, so the drop
        // handler is tested even for data the window has just refused.
        dragOver(data);
        QDropEvent event(QPointF(100, 100), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                         Qt::NoModifier);
        QApplication::sendEvent(m_window.get(), &event);
        return event.isAccepted();
    }

private slots:
    // cleanup() destroys the only window after each test, which would otherwise ask the
    // application to quit.
    void initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }
    void init() {
        m_dir = std::make_unique<testing::TempDir>();
        m_window = std::make_unique<TFVReg>();
        auto prompts = std::make_unique<FakePrompts>();
        // The raw pointer is taken before the move, after which the unique_ptr is empty.
        m_prompts = prompts.get();
        m_window->setPrompts(std::move(prompts));
        m_window->resize(800, 400);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void cleanup() {
        // The window goes before the folder that holds its document.
        m_window.reset();
        m_dir.reset();
    }

    void statusBarShowsTheDocument() {
        QCOMPARE(m_window->statusBar()->objectName(), QStringLiteral("StatusBar"));
        QCOMPARE(label("RecordCountLbl"), QString());
        // A header and three records. The second record is the widest with five fields; the header
        // has two and is not counted as a record.
        const QString file = write("doc.txt", "ID\tname\r\n1\ta\r\n2\tb\tc\td\te\r\n3\r\n");
        open(file, 5);
        QCOMPARE(label("RecordCountLbl"), QStringLiteral("3 件"));
        QCOMPARE(label("FieldCountLbl"), QStringLiteral("最大 5 ﾌｨｰﾙﾄﾞ"));
        QCOMPARE(label("OpenOptionLbl"), QStringLiteral("TAB・ﾍｯﾀﾞあり"));
        QCOMPARE(label("EncodingLbl"), QStringLiteral("Shift-JIS・CR LF"));
        QCOMPARE(label("ModifiedLbl"), QString());
        m_window->setModified();
        QCOMPARE(label("ModifiedLbl"), QStringLiteral("編集済み"));
        m_window->MenuSaveClick();
        QCOMPARE(label("ModifiedLbl"), QString());

        // Records removed by a step: the count follows.
        m_window->table()->remove(1);
        // The record was taken straight out of the table, so the view's count is set by hand. The
        // five-field record is the one removed, so the widest left has two.
        m_window->listView()->setItemCount(m_window->table()->count());
        m_window->setModified();
        QCOMPARE(label("RecordCountLbl"), QStringLiteral("2 件"));
        QCOMPARE(label("FieldCountLbl"), QStringLiteral("最大 2 ﾌｨｰﾙﾄﾞ"));

        // Save As writes with the separator chosen there, and no header.
        m_prompts->choices.push_back(FileChoice{{write("out.csv", "")}, 0});
        m_window->MenuSaveAsClick();
        QCOMPARE(label("OpenOptionLbl"), QStringLiteral("ｶﾝﾏ(空白区切りあり)・ﾍｯﾀﾞなし"));
        m_prompts->choices.push_back(FileChoice{{write("std.csv", "")}, kStandardCsvFlag});
        m_window->MenuSaveAsClick();
        QCOMPARE(label("OpenOptionLbl"), QStringLiteral("ｶﾝﾏ(標準)・ﾍｯﾀﾞなし"));

        // The encoding and line ends detected on opening, and those a save as chose.
        m_window->MenuCloseClick();
        m_prompts->choices.push_back(FileChoice{
            {write("u8.csv", "\xE9\xB7\x97\n")}, 0, TextEncoding::Auto, std::optional<Newline>()});
        // The choice leaves both encoding and line end open, so they are detected: the bytes are
        // one UTF-8 character and a single LF.
        m_window->MenuOpenClick();
        QCOMPARE(label("EncodingLbl"), QStringLiteral("UTF-8・LF"));
        QVERIFY(labelShown("EncodingLbl"));
        m_prompts->choices.push_back(
            FileChoice{{write("bom.csv", "")}, 0, TextEncoding::Utf8Bom, Newline::CrLf});
        // Here both are given outright, and the bar must show them instead of those detected
        // before.
        m_window->MenuSaveAsClick();
        QCOMPARE(label("EncodingLbl"), QStringLiteral("UTF-8 BOM・CR LF"));

        m_window->MenuCloseClick();
        // Closing empties the facts; none of them may keep the last document's text.
        QCOMPARE(label("EncodingLbl"), QString());
        QCOMPARE(label("RecordCountLbl"), QString());
        QCOMPARE(label("FieldCountLbl"), QString());
        QCOMPARE(label("OpenOptionLbl"), QString());

        // Pasted records are shown without a document.
        QApplication::clipboard()->setText(QStringLiteral("a\tb\r\nc\r\n"));
        m_window->MenuPasteClick();
        // A record with fewer fields still counts, and the pasted text is taken as TAB-separated
        // without a header.
        QCOMPARE(label("RecordCountLbl"), QStringLiteral("2 件"));
        QCOMPARE(label("OpenOptionLbl"), QStringLiteral("TAB・ﾍｯﾀﾞなし"));
    }

    void statusBarShowsAStepsProgress() {
        open(write("doc.csv", "a\r\n"), 2);
        QCOMPARE(label("OpenOptionLbl"), QStringLiteral("なし・ﾍｯﾀﾞなし"));
        // No step is run: the bar is told the progress directly.
        RecordStatusBar* bar = m_window->recordStatusBar();
        QVERIFY(!labelShown("StepProgressLbl"));
        bar->showStepProgress(QStringLiteral("文字種変換"), 12300, 1000000);
        QVERIFY(labelShown("StepProgressLbl"));
        // Both numbers get thousands separators.
        QCOMPARE(label("StepProgressLbl"), QStringLiteral("文字種変換: 12,300 / 1,000,000 件"));
        bar->clearStepProgress();
        QVERIFY(!labelShown("StepProgressLbl"));
        QCOMPARE(label("RecordCountLbl"), QStringLiteral("1 件"));
    }

    void aLongStepNameLeavesTheWindowsWidth() {
        // The window's width at its first start, with every fact of the document shown.
        m_window->resize(488, 420);
        open(write("doc.csv", "ID,name\r\n1,a\r\n"), 4);
        m_window->setModified();
        QCoreApplication::processEvents();
        // Taken only after the pending events have run, so that the layout has settled. It is the
        // width the progress text must not change.
        const int width = m_window->width();
        QVERIFY2(width <= 488, qPrintable(QString::number(width)));
        m_window->recordStatusBar()->showStepProgress(
            QStringLiteral("会社の種類の前後の空白を詰めて、株式会社と有限会社を略さずに書く"),
            123456, 1000000);
        // A label that asked for more room would widen the window only once the layout events are
        // handled.
        QCoreApplication::processEvents();
        QCOMPARE(m_window->width(), width);
        QVERIFY(labelShown("StepProgressLbl"));
        // The name gives way; the counts stay whole.
        m_window->recordStatusBar()->showStepProgress(
            QStringLiteral("会社の種類の前後の空白を詰めて、株式会社と有限会社を略さずに書く"), 12,
            1000);
        const FactLabel* step = fact("StepProgressLbl");
        // The three dots come straight before the colon: the name is cut, while both numbers and
        // the unit stay.
        QTRY_VERIFY2(step->shownText().endsWith(QStringLiteral("…: 12 / 1,000 件")),
                     qPrintable(step->shownText()));
        // Cutting the name is not enough by itself; the result must also fit the label.
        QVERIFY(fits(step));
        QCOMPARE(m_window->width(), width);
    }

    // At the window's first width every fact of the longest wordings is still read whole, if in
    // fewer words; at a wider one, in full.
    void everyFactIsReadableAtTheFirstWidth() {
        m_window->resize(488, 420);
        m_prompts->choices.push_back(
            FileChoice{{write("bom.csv", "\xEF\xBB\xBFID,name\r\n1,a\r\n")},
                       4,
                       TextEncoding::Auto,
                       std::optional<Newline>()});
        m_window->MenuOpenClick();
        // Without an edit ModifiedLbl would be empty and the row of facts not at its fullest.
        m_window->setModified();
        QCOMPARE(label("EncodingLbl"), QStringLiteral("UTF-8 BOM・CR LF"));
        QCOMPARE(label("OpenOptionLbl"), QStringLiteral("ｶﾝﾏ(空白区切りあり)・ﾍｯﾀﾞあり"));
        const QStringList names = {QStringLiteral("RecordCountLbl"),
                                   QStringLiteral("FieldCountLbl"), QStringLiteral("EncodingLbl"),
                                   QStringLiteral("OpenOptionLbl"), QStringLiteral("ModifiedLbl")};
        // Every fact drawn whole in the room it has, none cut with "…".
        auto readable = [&] {
            QStringList faults;
            for (const QString& name : names) {
                const FactLabel* shown = fact(qPrintable(name));
                if (!shown->isVisible() || !fits(shown) ||
                    shown->shownText().endsWith(QChar(0x2026)))
                    faults << name + QLatin1Char('=') + shown->shownText();
            }
            // Returns the faulty labels with what they draw, so a failed comparison with the empty
            // string says which ones and why.
            return faults.join(QLatin1Char(' '));
        };
        // The labels choose their wording when the layout gives them a width, so this is retried.
        QTRY_COMPARE(readable(), QString());
        QCOMPARE(m_window->width(), 488);
        // The short form drops the remark in brackets after the separator; the tooltip checked
        // next still has the whole text.
        QCOMPARE(fact("OpenOptionLbl")->shownText(), QStringLiteral("ｶﾝﾏ・ﾍｯﾀﾞあり"));
        QCOMPARE(fact("OpenOptionLbl")->toolTip(), label("OpenOptionLbl"));

        m_window->resize(800, 420);
        // With 800 pixels the shorter wording must give way to the full one again, not stay once
        // chosen.
        QTRY_COMPARE(fact("OpenOptionLbl")->shownText(), label("OpenOptionLbl"));
        for (const QString& name : names)
            QCOMPARE(fact(qPrintable(name))->shownText(), label(qPrintable(name)));
        QCOMPARE(readable(), QString());
    }

    void oneDroppedFileOpensWithTheChosenOptions() {
        const QString file = write("dropped.txt", "ID\tname\r\n1\ta\r\n");
        const auto data = filesData({file});
        // Accepting the drag asks nothing yet; the options are asked for after the drop.
        QVERIFY(dragOver(*data));
        // The answer must be queued before the drop, as the dialog is asked while the test waits
        // below.
        m_prompts->openOptions.push_back(5);
        QVERIFY(drop(*data));
        QTRY_VERIFY(m_window->isDocumentOpen());
        // Asked once, and told which file was dropped.
        QCOMPARE(m_prompts->optionDialogs, QList<QStringList>{QStringList{file}});
        QCOMPARE(m_window->openOption(), 5);
        QCOMPARE(m_window->fileName(), file);
        QCOMPARE(m_window->table()->count(), std::size_t{1});
        // The recent list keeps the path as bytes in the file system's encoding, so it is decoded
        // before comparing.
        QCOMPARE(QFile::decodeName(QByteArray::fromStdString(m_window->recentList().at(0).path)),
                 file);
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Quillon 1.00 - ") + file);
    }

    // One document at a time: a drop on an open one asks whether to close it, then asks the
    // save question when it was edited; a No or a Cancel at either keeps it as it was.
    void aDropOnAnOpenDocumentAsksToCloseIt() {
        const QString file = write("first.csv", "a\r\n");
        open(file, 0);
        m_window->setModified();
        const QString other = write("other.csv", "x,y\r\n");
        const auto data = filesData({other});
        QVERIFY(dragOver(*data));

        // One answer for each of the three drops below, used in this order.
        m_prompts->closeForDropAnswers = {false, true, true};
        QVERIFY(drop(*data)); // No: nothing else is asked
        QTRY_COMPARE(m_prompts->closeForDropQuestions.size(), 1);
        QCOMPARE(m_prompts->closeForDropQuestions[0], QStringList{other});
        QCOMPARE(m_prompts->saveQuestions, 0);
        // The first drop stops before the save question, so these two answers belong to the second
        // and third drops.
        m_prompts->saveAnswers = {SaveAnswer::Cancel, SaveAnswer::No};
        QVERIFY(drop(*data)); // Yes, then Cancel at the save question
        QTRY_COMPARE(m_prompts->saveQuestions, 1);
        // The options are asked for last, so a Cancel at the save question means they are not
        // asked at all.
        QVERIFY(m_prompts->optionDialogs.isEmpty());
        QCOMPARE(m_window->fileName(), file);
        QVERIFY(m_window->isModified());

        // Queued only now, as the two drops before must not get this far.
        m_prompts->openOptions.push_back(0);
        QVERIFY(drop(*data)); // Yes, then No: the dropped file is opened instead
        QTRY_COMPARE(m_window->fileName(), other);
        QCOMPARE(m_prompts->saveQuestions, 2);
        QVERIFY(m_window->isDocumentOpen());
        // The edits of the first document were discarded with the No.
        QVERIFY(!m_window->isModified());
        // "x,y" is split into two fields, so the option chosen for the drop was really used.
        QCOMPARE(m_window->table()->at(0).fieldCount(), std::size_t{2});
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Quillon 1.00 - ") + other);
    }

    void cancellingTheOptionsOpensNothing() {
        // Set beforehand so that the last check can show a cancelled dialog leaves the option
        // alone.
        m_window->setOpenOption(6);
        m_prompts->openOptions.push_back(std::nullopt);
        // The dragged data is destroyed at the end of this statement, before the drop is handled,
        // so the window must have copied the paths during the event.
        QVERIFY(drop(*filesData({write("a.csv", "x\r\n")})));
        // Waits until the dialog has been asked; before that, finding no open document would prove
        // nothing.
        QTRY_COMPARE(m_prompts->optionDialogs.size(), 1);
        QVERIFY(!m_window->isDocumentOpen());
        QCOMPARE(m_window->openOption(), 6);
    }

    void onlyFilesAreTaken() {
        // A folder is a local path that exists, but not a file.
        QVERIFY(!dragOver(*filesData({QString::fromStdString(m_dir->path().string())})));
        auto web = std::make_unique<QMimeData>();
        // The address ends like a CSV file, yet it is not on the local disk.
        web->setUrls({QUrl(QStringLiteral("https://example.org/a.csv"))});
        QVERIFY(!dragOver(*web));
        auto text = std::make_unique<QMimeData>();
        text->setText(QStringLiteral("a,b"));
        QVERIFY(!dragOver(*text));
        // file() only forms the path; nothing is created there.
        QVERIFY(!dragOver(*filesData({QString::fromStdString(m_dir->file("missing.csv"))})));
    }

    void severalDroppedFilesStartTheBatchWhenOneIsConnected() {
        const QStringList files{write("a.csv", "1\r\n"), write("b.csv", "2\r\n")};
        // No batch connected: several files are not taken, and nothing is opened.
        QVERIFY(!dragOver(*filesData(files)));
        // The same answer is available from the number of files alone.
        QVERIFY(!m_window->acceptsDroppedFiles(files.size()));
        QVERIFY(!drop(*filesData(files)));
        // A drop that is taken queues its handling; whatever was queued has run by now.
        QCoreApplication::processEvents();
        QVERIFY(m_prompts->optionDialogs.isEmpty());
        QVERIFY(!m_window->isDocumentOpen());

        // The callback below keeps references to these two locals, so no drop may be handled after
        // this test has returned.
        QList<QPair<QStringList, int>> batches;
        FileOptions given;
        m_window->setDropBatch(
            [&](const QStringList& paths, int option, const FileOptions& options) {
                batches.push_back({paths, option});
                given = options;
            });
        QVERIFY(dragOver(*filesData(files)));
        m_prompts->openOptions.push_back(1);
        // The fake returns these two together with the option; they must reach the batch in its
        // FileOptions.
        m_prompts->dropCheck = true;
        m_prompts->dropBackupSuffix = QStringLiteral(".orig");
        QVERIFY(drop(*filesData(files)));
        QTRY_COMPARE(batches.size(), 1);
        // The paths arrive in the order in which they were dropped.
        QCOMPARE(batches[0].first, files);
        QCOMPARE(batches[0].second, 1);
        QVERIFY(given.check);
        QCOMPARE(given.backupSuffix, std::optional<std::string>(".orig"));
        // The chosen option is remembered by the window even though it opened nothing itself.
        QCOMPARE(m_window->openOption(), 1);
        QVERIFY(!m_window->isDocumentOpen());

        // Dropped on an open document, several files are converted once it is closed.
        open(write("doc.csv", "d\r\n"), 0);
        // Two prompts come in turn: first whether to close the document, then the options for the
        // batch.
        m_prompts->closeForDropAnswers.push_back(true);
        m_prompts->openOptions.push_back(0);
        QVERIFY(drop(*filesData(files)));
        QTRY_COMPARE(batches.size(), 2);
        // One question names the whole list of files. The earlier batch drop found no document
        // open and so asked nothing.
        QCOMPARE(m_prompts->closeForDropQuestions, QList<QStringList>{files});
        QVERIFY(!m_window->isDocumentOpen());
    }
};

} // namespace quillon

QTEST_MAIN(quillon::WindowHabitsTest)
#include "window_habits_test.moc"
