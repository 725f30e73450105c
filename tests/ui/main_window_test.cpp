// The main window driven through its commands, with the dialogs answered in advance.
#include "fake_editor_prompts.h"
#include "fake_prompts.h"
#include "support/temp_dir.h"
#include "ui/app_setup.h"
#include "ui/cp932_text.h"
#include "ui/definition_editor.h"
#include "ui/definition_editor_link.h"
#include "ui/main_window.h"
#include "ui/my_list_view.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QTextBrowser>
#include <QToolButton>

#include <algorithm>
#include <memory>

using quillon::testing::FakePrompts;

// Runs the main window's commands against queued dialog answers, then checks control states,
// captions, recorded prompts and the bytes on disk. init gives each test a new temporary folder
// and window; open() queues a choice and runs the open command, and m_prompts tells afterwards
// what was asked or reported. A test may call makeWindow again to act out a restart, where only
// WriteIni and ReadIni carry settings over. Options 0, 1 and 2 mean comma, TAB and no separator,
// and adding 4 makes the first line the header. SaveAnswer is declared as a metatype so that a
// test data column can hold it.
Q_DECLARE_METATYPE(quillon::SaveAnswer)

namespace quillon {

namespace {

// Turns literals of this UTF-8 source into the code page 932 bytes that most of the files here are
// written in and compared with.
std::string cp932(const char* utf8) {
    return EncodeText(QString::fromUtf8(utf8));
}

// Section `name` of a settings file's bytes, from its header line to the next section's, as
// bytes that QCOMPARE prints.
QByteArray sectionOf(const std::string& file, const std::string& name) {
    // The closing bracket and the line end are part of the search, so a section whose name merely
    // begins with this one is not taken for it.
    const std::size_t begin = file.find("[" + name + "]\r\n");
    if (begin == std::string::npos)
        return {};
    // Finds the line end just before the next header. In "[A]\r\nk=1\r\n[B]" that is offset 8, and
    // adding 2 keeps the line end, which gives the 10 bytes "[A]\r\nk=1\r\n". For the last section
    // npos is passed on, and substr takes the rest of the file.
    const std::size_t next = file.find("\r\n[", begin);
    return QByteArray::fromStdString(
        file.substr(begin, next == std::string::npos ? next : next + 2 - begin));
}

// One file whose three separators split it differently: the first line holds a comma, a blank
// and a TAB.
const char kThreeWays[] = "氏名,住所\t電話\r\n山田,\"東京 都\"\t03\r\n";

// A definition editor that refuses to close when told to, and records what it was asked.
class FakeEditor final : public DefinitionEditorLink {
public:
    QWidget window;
    bool refuseClose = false;
    // showEditor leaves no entry here, so the lists the test expects hold only close, open and
    // stay-on-top requests.
    QStringList calls;

    QWidget* editorWindow() override { return &window; }
    void showEditor() override { window.show(); }
    // An accepted request only hides the window, so the same editor can be shown again. The return
    // value tells the main window whether it may go on.
    bool requestClose() override {
        calls << QStringLiteral("close");
        if (!refuseClose)
            window.hide();
        return !refuseClose;
    }
    void openDefinition(const QString& path) override { calls << QStringLiteral("open ") + path; }
    void setStaysOnTop(bool onTop) override {
        calls << (onTop ? QStringLiteral("top") : QStringLiteral("not top"));
    }
};

} // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::TempDir> m_dir;
    std::unique_ptr<TFVReg> m_window;
    // Owned by the window. makeWindow replaces both together, so queued answers and recorded
    // errors do not pass from one window to the next.
    FakePrompts* m_prompts = nullptr;

    // Separate from init so that a test can restart the program while its temporary folder and
    // files stay. The new window is built before the assignment destroys the former one.
    void makeWindow() {
        m_window = std::make_unique<TFVReg>();
        auto prompts = std::make_unique<FakePrompts>();
        m_prompts = prompts.get();
        m_window->setPrompts(std::move(prompts));
    }
    QString write(const char* name, const std::string& bytes) {
        return QString::fromStdString(m_dir->write(name, bytes));
    }
    QString path(const char* name) const { return QString::fromStdString(m_dir->file(name)); }
    std::string read(const char* name) const { return m_dir->read(name); }
    // Does not check that the file opened, so tests of failing files can use it too.
    void open(const QString& file, int option) {
        m_prompts->choices.push_back(FileChoice{{file}, option});
        m_window->MenuOpenClick();
    }
    QAction* action(const char* name) const {
        return m_window->findChild<QAction*>(QString::fromLatin1(name));
    }
    QToolButton* button(const char* name) const {
        return m_window->findChild<QToolButton*>(QString::fromLatin1(name));
    }
    QAbstractItemModel* model() const { return m_window->listView()->model(); }
    // Rows count from 0, and column 0 is the record number, so cell(1, 1) is the first field of
    // the second record.
    QString cell(int row, int column) const {
        return model()->index(row, column).data().toString();
    }
    // Leaves out column 0, the record number, whose caption is empty.
    QStringList captions() const {
        QStringList out;
        for (int c = 1; c < model()->columnCount(); ++c)
            out << model()->headerData(c, Qt::Horizontal).toString();
        return out;
    }
    // The enabled states that tell an open document from none, compared as "name on" or
    // "name off" lines so that a failure names every control in the wrong state.
    void verifyOpenState(bool open) const {
        QStringList seen;
        QStringList expected;
        // The last argument says in which state the control is enabled, and comparing it with open
        // gives the expected state. With no document, MenuRun (true) is expected off and MenuOpen
        // (false) is expected on.
        const auto add = [&](const char* name, bool enabled, bool enabledWhenOpen) {
            seen << QString::fromLatin1(name) + (enabled ? " on" : " off");
            expected << QString::fromLatin1(name) + (enabledWhenOpen == open ? " on" : " off");
        };
        for (const char* name : {"MenuOpen", "MenuBat", "MenuPaste", "MenuReopen"})
            add(name, action(name)->isEnabled(), false);
        // MenuSave is not in this list, as an open document is not enough to enable it; tests
        // check it separately, before and after setModified.
        for (const char* name : {"MenuSaveAs", "MenuClose", "MenuRun", "MenuExec", "MenuCopy"})
            add(name, action(name)->isEnabled(), true);
        for (const char* name : {"OpenBtn", "BatchBtn"})
            add(name, button(name)->isEnabled(), false);
        for (const char* name : {"CloseBtn", "RunBtn", "StepBtn"})
            add(name, button(name)->isEnabled(), true);
        QCOMPARE(seen, expected);
        QCOMPARE(m_window->isDocumentOpen(), open);
    }

private slots:
    void initTestCase() {
        // Tests here close and exit the window, which would otherwise end the test program early.
        QApplication::setQuitOnLastWindowClosed(false);
        InstallJapaneseTranslations(*QCoreApplication::instance());
    }
    void init() {
        m_dir = std::make_unique<testing::TempDir>();
        makeWindow();
    }
    void cleanup() {
        // The window goes first, while the folder with its files still exists.
        m_window.reset();
        m_dir.reset();
    }

    void startsWithItsCommandsAndCaptions() {
        QCOMPARE(m_window->objectName(), QStringLiteral("FVReg"));
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Quillon 1.00"));
        verifyOpenState(false);
        QVERIFY(!action("MenuSave")->isEnabled());
        QVERIFY(!button("SaveBtn")->isEnabled());
        QVERIFY(button("DefBtn")->isEnabled());
        QCOMPARE(action("MenuOpen")->text(), QStringLiteral("開く(&O)"));
        QCOMPARE(action("MenuSaveAs")->text(), QStringLiteral("名前をつけて保存(&A)..."));
        QCOMPARE(m_window->findChild<QMenu*>("MenuFile")->title(), QStringLiteral("ﾌｧｲﾙ(&F)"));
        QCOMPARE(button("StepBtn")->toolTip(), QStringLiteral("ｽﾃｯﾌﾟ実行"));
        QCOMPARE(button("BatchBtn")->toolTip(), QStringLiteral("ﾊﾞｯﾁ変換"));
        QCOMPARE(m_window->listView()->model()->columnCount(), 1);
    }

    void opensWithEachSeparator_data() {
        QTest::addColumn<int>("option");
        QTest::addColumn<int>("rows");
        // The first line's items by the separator's own reading, as the records are split.
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QStringList>("firstRow");
        const QStringList byComma{"氏名", "住所", "電話"};
        const QStringList byTab{"氏名,住所", "電話"};
        const QStringList whole{"氏名,住所\t電話"};
        QTest::newRow("comma") << 0 << 2 << byComma << byComma;
        QTest::newRow("comma, header") << 4 << 1 << byComma << QStringList{"山田", "東京 都", "03"};
        QTest::newRow("tab") << 1 << 2 << byTab << byTab;
        QTest::newRow("tab, header") << 5 << 1 << byTab << QStringList{"山田,\"東京 都\"", "03"};
        QTest::newRow("none") << 2 << 2 << whole << whole;
        QTest::newRow("none, header") << 6 << 1 << whole << QStringList{"山田,\"東京 都\"\t03"};
    }
    void opensWithEachSeparator() {
        QFETCH(int, option);
        QFETCH(int, rows);
        QFETCH(QStringList, items);
        QFETCH(QStringList, firstRow);
        const int columns = static_cast<int>(items.size());
        QStringList names = items;
        if ((option & 4) == 0)
            for (int c = 0; c < columns; ++c)
                names[c] = QString::number(c + 1);
        const QString file = write("three.csv", cp932(kThreeWays));
        open(file, option);

        QCOMPARE(m_prompts->errors.size(), 0);
        QCOMPARE(m_prompts->fileDialogs.size(), 1);
        QCOMPARE(m_prompts->fileDialogs[0].first, FileDialogMode::Open);
        QCOMPARE(m_prompts->fileDialogs[0].second, false);
        QCOMPARE(m_window->openOption(), option);
        QCOMPARE(model()->rowCount(), rows);
        QCOMPARE(captions(), names);
        QCOMPARE(cell(0, 0), QStringLiteral("1"));
        QStringList shown;
        for (int c = 1; c <= columns; ++c)
            shown << cell(0, c);
        QCOMPARE(shown, firstRow);
        QCOMPARE(model()->headerData(0, Qt::Horizontal).toString(), QString());
        verifyOpenState(true);
        QVERIFY(!m_window->isModified());
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Quillon 1.00 - ") + file);
        QCOMPARE(m_window->fileName(), file);
        QCOMPARE(m_window->recentList().count(), 1);
        QCOMPARE(m_window->recentList().at(0).openOption, option);

        // Widths come from the first line's items, header or not, and from the records.
        const QHeaderView* header = m_window->listView()->horizontalHeader();
        const QFontMetrics metrics(m_window->listView()->font());
        QCOMPARE(header->sectionSize(0), 50);
        for (int c = 1; c <= columns; ++c) {
            int widest = metrics.horizontalAdvance(items[c - 1]);
            for (int r = 0; r < rows; ++r)
                widest = std::max(widest, metrics.horizontalAdvance(cell(r, c)));
            QCOMPARE(header->sectionSize(c), widest + 18);
        }
    }

    void fileThatCannotBeOpenedShowsErrorSix() {
        const QString missing = path("missing.csv");
        open(missing, 0);
        QCOMPARE(m_prompts->errors.size(), 1);
        QCOMPARE(m_prompts->errors[0].first, -6);
        // The text has the path on its first line and the reason after it. A failed open leaves no
        // trace: the caption is unchanged, and the file does not enter the recent list.
        QVERIFY(m_prompts->errors[0].second.startsWith(missing + QStringLiteral("\n")));
        verifyOpenState(false);
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Quillon 1.00"));
        QCOMPARE(m_window->recentList().count(), 0);
    }

    void cancelledDialogLeavesTheOpenOption() {
        // Set in advance to show that a cancelled dialog does not overwrite the option.
        m_window->setOpenOption(5);
        m_window->MenuOpenClick(); // no answer given: the dialog is cancelled
        QCOMPARE(m_prompts->fileDialogs.size(), 1);
        QCOMPARE(m_window->openOption(), 5);
        verifyOpenState(false);
    }

    void savePromptAnswers_data() {
        QTest::addColumn<bool>("byExit");
        QTest::addColumn<SaveAnswer>("answer");
        // Makes six rows, named like "close, yes" and "exit, cancel". Both ways out have to ask
        // the same question and treat its answer alike.
        for (bool byExit : {false, true}) {
            const char* how = byExit ? "exit" : "close";
            QTest::addRow("%s, yes", how) << byExit << SaveAnswer::Yes;
            QTest::addRow("%s, no", how) << byExit << SaveAnswer::No;
            QTest::addRow("%s, cancel", how) << byExit << SaveAnswer::Cancel;
        }
    }
    void savePromptAnswers() {
        QFETCH(bool, byExit);
        QFETCH(SaveAnswer, answer);
        const std::string original = "a,b\r\nc,d\r\n";
        const QString file = write("doc.csv", original);
        // Leaving through exit is recognised by the window becoming invisible, so it has to be
        // visible first.
        m_window->show();
        open(file, 0);
        // Changing the table directly tells the window nothing, so setModified has to follow; it
        // also enables saving.
        m_window->table()->at(1).setField(0, "changed"); // what a step does
        m_window->setModified();
        QVERIFY(action("MenuSave")->isEnabled());
        QVERIFY(button("SaveBtn")->isEnabled());
        // Queued before the command, because the question is put and answered while the command
        // runs.
        m_prompts->saveAnswers.push_back(answer);

        if (byExit)
            action("MenuExit")->trigger();
        else
            action("MenuClose")->trigger();

        QCOMPARE(m_prompts->saveQuestions, 1);
        const bool closed = answer != SaveAnswer::Cancel;
        // Only Yes writes the file, whose second line becomes "changed,d". After No and after
        // Cancel the bytes on disk are the original ones.
        QCOMPARE(read("doc.csv"),
                 answer == SaveAnswer::Yes ? std::string("a,b\r\nchanged,d\r\n") : original);
        // The exit is waited for, as it may take effect only in a later round of the event loop; a
        // plain close is complete when the command returns.
        if (byExit)
            QTRY_COMPARE(m_window->isVisible(), !closed);
        else
            verifyOpenState(!closed);
        QCOMPARE(model()->rowCount(), closed ? 0 : 2);
        QCOMPARE(model()->columnCount(), 3); // the columns stay after a close
        // Closing the document releases its table, so the pointer is null afterwards; after Cancel
        // it has to be still there.
        QCOMPARE(m_window->table() != nullptr, !closed);
        if (!closed) {
            QVERIFY(m_window->isModified());
            QCOMPARE(cell(1, 1), QStringLiteral("changed"));
            QCOMPARE(m_window->windowTitle(), QStringLiteral("Quillon 1.00 - ") + file);
        } else if (!byExit) {
            QCOMPARE(m_window->windowTitle(), QStringLiteral("Quillon 1.00"));
            QCOMPARE(m_window->fileName(), file); // the name is kept after a close
        }
    }

    void unmodifiedDocumentClosesWithoutAsking() {
        open(write("doc.csv", "a\r\n"), 0);
        QVERIFY(m_window->close());
        QCOMPARE(m_prompts->saveQuestions, 0);
    }

    void failedSaveInThePromptKeepsTheDocument() {
        // "Yes" with a file that cannot be created: the system's text, and nothing is released.
        open(write("doc.csv", "a\r\n"), 0);
        m_window->setModified();
        m_prompts->choices.push_back(FileChoice{{path("gone/doc.csv")}, 0});
        m_window->MenuSaveAsClick();
        QCOMPARE(m_prompts->systemErrors.size(), 1);
        // The document's own file can no longer be replaced either: a folder holds its name.
        const QString own = m_window->fileName();
        QVERIFY(QFile::remove(own));
        QVERIFY(QDir().mkpath(own + QStringLiteral("/kept")));
        m_prompts->saveAnswers.push_back(SaveAnswer::Yes);
        QVERIFY(!m_window->close());
        QCOMPARE(m_prompts->systemErrors.size(), 2);
        QVERIFY(m_window->isDocumentOpen());
        QCOMPARE(model()->rowCount(), 1);
    }

    void saveAsWritesTheChosenSeparatorWithoutHeader() {
        const QString file = write("in.csv", cp932("名前,住所\r\n山田,\"東京 都\"\r\n"));
        open(file, 4);
        m_window->setModified();
        const QString target = path("out.txt");
        m_prompts->choices.push_back(FileChoice{{target}, 1});
        action("MenuSaveAs")->trigger();

        QCOMPARE(m_prompts->fileDialogs.last().first, FileDialogMode::Save);
        QCOMPARE(m_window->openOption(), 1);
        QCOMPARE(m_window->fileName(), target);
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Quillon 1.00 - ") + target);
        QCOMPARE(read("out.txt"), cp932("山田\t東京 都\r\n"));
        QVERIFY(!m_window->isModified());
        QCOMPARE(m_window->recentList().count(), 1);
        QCOMPARE(QFile::decodeName(QByteArray::fromStdString(m_window->recentList().at(0).path)),
                 file);

        // Save then writes to the new name in the new option.
        m_window->table()->at(0).setField(0, "x");
        m_window->setModified();
        button("SaveBtn")->click();
        QCOMPARE(read("out.txt"), cp932("x\t東京 都\r\n"));
        QVERIFY(!m_window->isModified());
    }

    // A UTF-8 file with LF line ends and characters code page 932 lacks: shown as they are,
    // saved back byte for byte, and written as code page 932 only when the user says so.
    void utf8DocumentRoundTripsAndAsksBeforeLosingCharacters() {
        const std::string bytes = "\xE5\x90\x8D\xE5\x89\x8D,\xE9\xB7\x97\xE5\xA4\x96\n"
                                  "\xF0\xA0\xAE\xB7\xE7\x94\xB0,x\n"; // 名前,鷗外 𠮷田,x
        const QString file = write("utf8.csv", bytes);
        m_prompts->choices.push_back(
            FileChoice{{file}, 0, TextEncoding::Auto, std::optional<Newline>()});
        m_window->MenuOpenClick();
        QCOMPARE(model()->rowCount(), 2);
        QCOMPARE(model()->data(model()->index(0, 2)).toString(), QStringLiteral("鷗外"));
        // This character lies outside the Basic Multilingual Plane: four bytes in UTF-8 and two
        // code units in a QString, which must stay together.
        QCOMPARE(model()->data(model()->index(1, 1)).toString(), QStringLiteral("𠮷田"));
        m_window->setModified();
        button("SaveBtn")->click();
        // Saving without naming an encoding or a line end keeps those of the file: UTF-8 and a
        // lone LF.
        QCOMPARE(read("utf8.csv"), bytes);
        QVERIFY(m_prompts->lackingQuestions.isEmpty());

        const QString target = path("sjis.csv");
        // The first save is refused and the second accepted. A refusal ends that save with the
        // document still modified, so a file choice is queued again for the second pass.
        for (bool answer : {false, true}) {
            m_prompts->lackingAnswers.push_back(answer);
            m_prompts->choices.push_back(
                FileChoice{{target}, 0, TextEncoding::Cp932, Newline::CrLf});
            m_window->setModified();
            action("MenuSaveAs")->trigger();
            QCOMPARE(m_window->isModified(), !answer);
        }
        QCOMPARE(m_prompts->lackingQuestions.size(), 2);
        // Names the missing characters with record and field, both counted from 1: 鷗 is in record
        // 1, field 2.
        QCOMPARE(m_prompts->lackingQuestions.first(),
                 QStringLiteral("Shift-JIS にない文字があるため保存できません, 「鷗」 "
                                "(ﾚｺｰﾄﾞ 1 ﾌｨｰﾙﾄﾞ 2), 「𠮷」 (ﾚｺｰﾄﾞ 2 ﾌｨｰﾙﾄﾞ 1)"));
        QVERIFY(m_prompts->errors.isEmpty());
        // A missing character becomes a single 〓, even 𠮷, which takes two code units in a QString.
        // The line ends are CR LF now, as chosen with the encoding.
        QCOMPARE(read("sjis.csv"), cp932("名前,〓外\r\n〓田,x\r\n"));
    }

    // A save as refused at the question about lacking characters, or failing to create its
    // file, leaves the name, the format and the caption of the document as they were: the next
    // save writes the file it came from, byte for byte.
    void refusedOrFailedSaveAsKeepsTheDocumentAsItWas() {
        const std::string bytes = "\xE9\xB7\x97\xE5\xA4\x96 x,y\n"; // 鷗外 x,y
        const QString file = write("utf8.csv", bytes);
        m_prompts->choices.push_back(
            FileChoice{{file}, kStandardCsvFlag, TextEncoding::Auto, std::optional<Newline>()});
        m_window->MenuOpenClick();
        QCOMPARE(model()->columnCount(), 3);
        const QString caption = m_window->windowTitle();
        m_window->setModified();
        m_prompts->lackingAnswers.push_back(false);
        m_prompts->choices.push_back(
            FileChoice{{path("sjis.csv")}, kSeparatorTab, TextEncoding::Cp932, Newline::CrLf});
        m_window->MenuSaveAsClick();
        QVERIFY(!QFile::exists(path("sjis.csv")));
        m_prompts->choices.push_back(FileChoice{
            {path("no-folder/out.csv")}, kSeparatorTab, TextEncoding::Cp932, Newline::CrLf});
        m_window->MenuSaveAsClick();
        QCOMPARE(m_window->fileName(), file);
        QCOMPARE(m_window->windowTitle(), caption);
        QCOMPARE(m_window->openOption(), kStandardCsvFlag);
        QVERIFY(m_window->isModified());
        button("SaveBtn")->click();
        QCOMPARE(read("utf8.csv"), bytes);
        QVERIFY(!m_window->isModified());
    }

    void failedSavesKeepTheModifiedFlag() {
        open(write("in.csv", "a,b\r\n"), 0);
        m_window->setModified();
        // A file that cannot be created: the system's text; name and caption stay the old ones.
        const QString caption = m_window->windowTitle();
        const QString uncreatable = path("no-folder/out.csv");
        m_prompts->choices.push_back(FileChoice{{uncreatable}, 0});
        m_window->MenuSaveAsClick();
        QCOMPARE(m_prompts->systemErrors.size(), 1);
        QVERIFY(!m_prompts->systemErrors[0].isEmpty());
        QCOMPARE(m_window->windowTitle(), caption);
        QVERIFY(m_window->isModified());
        // A write that fails after the file was created reports error -7.
        m_prompts->choices.push_back(FileChoice{{QStringLiteral("/dev/full")}, 0});
        m_window->MenuSaveAsClick();
        QCOMPARE(m_prompts->errors.size(), 1);
        QCOMPARE(m_prompts->errors[0].first, -7);
        QVERIFY(m_window->isModified());
    }

    void recentListAcrossRestarts() {
        const QString ini = path("quillon.ini");
        // First run: every default.
        m_window->ReadIni(ini);
        QCOMPARE(m_window->pos(), QPoint(0, 0));
        QCOMPARE(m_window->size(), QSize(488, 420));
        QCOMPARE(m_window->recentList().count(), 0);
        QCOMPARE(m_window->repeatLimit(), 256);
        QCOMPARE(m_window->definitionFileName(), QStringLiteral("Default.def"));
        QVERIFY(m_window->WriteIni(ini));
        QCOMPARE(read("quillon.ini"),
                 std::string("[MainWindow]\r\nLeft=0\r\nTop=0\r\nWidth=488\r\n"
                             "Height=420\r\n[DefWindow]\r\nLeft=488\r\nTop=0\r\n"
                             "Width=312\r\nHeight=420\r\n"));

        // Keys "0" and "2" without "1" give one entry; its option becomes the one in force.
        write("quillon.ini", "[Recent]\r\n0=\"/a b/x.csv\",5\r\n2=/c.csv,0\r\n[Option]\r\n"
                             "Repeat=zz\r\nDef=my.def\r\n[Mine]\r\nkey=kept\r\n");
        makeWindow();
        m_window->ReadIni(ini);
        QCOMPARE(m_window->recentList().count(), 1);
        QCOMPARE(QFile::decodeName(QByteArray::fromStdString(m_window->recentList().at(0).path)),
                 QStringLiteral("/a b/x.csv"));
        QCOMPARE(m_window->openOption(), 5);
        QCOMPARE(m_window->repeatLimit(), 256);
        QCOMPARE(m_window->definitionFileName(), QStringLiteral("my.def"));

        // The same file spelled in other letter case leaves one entry, spelled the second way.
        const QString lower = write("data.csv", "1\r\n");
        const QString upper = write("DATA.CSV", "2\r\n");
        open(lower, 0);
        m_window->MenuCloseClick();
        open(upper, 1);
        m_window->MenuCloseClick();
        QCOMPARE(m_window->recentList().count(), 2);
        QCOMPARE(QFile::decodeName(QByteArray::fromStdString(m_window->recentList().at(0).path)),
                 upper);
        QCOMPARE(m_window->recentList().at(0).openOption, 1);

        // Five distinct files: the oldest is dropped.
        const QString third = write("third.csv", "3\r\n");
        const QString fourth = write("fourth.csv", "4\r\n");
        const QString fifth = write("fifth.csv", "5\r\n");
        for (const QString& f : {third, fourth, fifth}) {
            open(f, 4);
            m_window->MenuCloseClick();
        }
        QCOMPARE(m_window->recentList().count(), 4);
        QCOMPARE(QFile::decodeName(QByteArray::fromStdString(m_window->recentList().at(0).path)),
                 fifth);
        QCOMPARE(QFile::decodeName(QByteArray::fromStdString(m_window->recentList().at(3).path)),
                 upper);
        m_window->move(30, 40);
        m_window->resize(600, 500);
        QVERIFY(m_window->WriteIni(ini));

        const std::string saved = read("quillon.ini");
        // Keys the file had ("0" and "2") are rewritten where they stand, new ones follow.
        const std::string recent = "[Recent]\r\n0=" + m_dir->file("fifth.csv") +
                                   ",4,cp932,crlf\r\n2=" + m_dir->file("third.csv") +
                                   ",4,cp932,crlf\r\n1=" + m_dir->file("fourth.csv") +
                                   ",4,cp932,crlf\r\n3=" + m_dir->file("DATA.CSV") +
                                   ",1,cp932,crlf\r\n";
        QCOMPARE(sectionOf(saved, "Recent"), QByteArray::fromStdString(recent));
        QCOMPARE(sectionOf(saved, "Option"), QByteArray("[Option]\r\nRepeat=zz\r\nDef=my.def\r\n"));
        QCOMPARE(sectionOf(saved, "Mine"), QByteArray("[Mine]\r\nkey=kept\r\n"));

        makeWindow();
        m_window->ReadIni(ini);
        QCOMPARE(m_window->pos(), QPoint(30, 40));
        QCOMPARE(m_window->size(), QSize(600, 500));
        QCOMPARE(m_window->recentList().count(), 4);
        QCOMPARE(QFile::decodeName(QByteArray::fromStdString(m_window->recentList().at(0).path)),
                 fifth);
        QCOMPARE(QFile::decodeName(QByteArray::fromStdString(m_window->recentList().at(1).path)),
                 fourth);
        QCOMPARE(QFile::decodeName(QByteArray::fromStdString(m_window->recentList().at(2).path)),
                 third);
        QCOMPARE(m_window->recentList().at(3).openOption, 1);
    }

    void threeFilesWriteKeysZeroToTwo() {
        const QString ini = path("quillon.ini");
        m_window->ReadIni(ini);
        for (const char* name : {"one.csv", "two.csv", "three.csv"}) {
            open(write(name, "x\r\n"), 0);
            m_window->MenuCloseClick();
        }
        QVERIFY(m_window->WriteIni(ini));
        const std::string saved = read("quillon.ini");
        const std::string expected = "[Recent]\r\n0=" + m_dir->file("three.csv") +
                                     ",0,cp932,crlf\r\n1=" + m_dir->file("two.csv") +
                                     ",0,cp932,crlf\r\n2=" + m_dir->file("one.csv") +
                                     ",0,cp932,crlf\r\n";
        QCOMPARE(sectionOf(saved, "Recent"), QByteArray::fromStdString(expected));
    }

    void reopenMenuShowsNumberedEntries() {
        const QString first = write("first.csv", "a\tb\r\n");
        const QString second = write("second.csv", "c,d\r\n");
        open(first, 1);
        m_window->MenuCloseClick();
        open(second, 0);
        m_window->MenuCloseClick();

        auto* reopen = m_window->findChild<QMenu*>("MenuReopen");
        emit reopen->aboutToShow();
        QCOMPARE(action("Menu1")->text(), QStringLiteral("&1 ") + second);
        QCOMPARE(action("Menu2")->text(), QStringLiteral("&2 ") + first);
        QVERIFY(action("Menu1")->isVisible());
        QVERIFY(action("Menu2")->isVisible());
        QVERIFY(!action("Menu3")->isVisible());
        QVERIFY(!action("Menu4")->isVisible());

        // An entry opens the way it was last opened.
        action("Menu2")->trigger();
        QCOMPARE(m_window->fileName(), first);
        QCOMPARE(m_window->openOption(), 1);
        QCOMPARE(model()->columnCount(), 3);
        QCOMPARE(QFile::decodeName(QByteArray::fromStdString(m_window->recentList().at(0).path)),
                 first);
    }

    // Each entry is read again as it was last read, whatever another file was opened with since:
    // a Shift-JIS file detected, then a UTF-8 file by the explicit choice, then the first again.
    // An entry of an older settings file, without its encoding and line ends, detects both.
    void reopenReadsAnEntryByItsOwnEncodingAndLineEnds() {
        const QString sjis = write("sj.csv", cp932("山田,東京\r\n"));
        const QString utf8 = write("u8.csv", "\xE9\xB7\x97,x\n"); // 鷗,x
        m_prompts->choices.push_back(
            FileChoice{{sjis}, kStandardCsvFlag, TextEncoding::Auto, std::optional<Newline>()});
        m_window->MenuOpenClick();
        m_window->MenuCloseClick();
        m_prompts->choices.push_back(FileChoice{{utf8}, 0, TextEncoding::Utf8, Newline::Lf});
        m_window->MenuOpenClick();
        m_window->MenuCloseClick();
        QCOMPARE(m_window->recentList().at(1).encoding, std::optional(TextEncoding::Cp932));
        action("Menu2")->trigger();
        QVERIFY(m_prompts->errors.isEmpty());
        QCOMPARE(cell(0, 1), QStringLiteral("山田"));
        QCOMPARE(m_window->openOption(), kStandardCsvFlag);
        QCOMPARE(m_window->document().format().newline, Newline::CrLf);
        m_window->MenuCloseClick();

        const QString ini = path("quillon.ini");
        QVERIFY(m_window->WriteIni(ini));
        makeWindow();
        m_window->ReadIni(ini);
        action("Menu2")->trigger();
        QCOMPARE(cell(0, 1), QStringLiteral("鷗"));
        QCOMPARE(m_window->document().format().newline, Newline::Lf);
        m_window->MenuCloseClick();

        write("quillon.ini", "[Recent]\r\n0=" + utf8.toStdString() + ",0\r\n");
        makeWindow();
        m_window->ReadIni(ini);
        QCOMPARE(m_window->recentList().at(0).encoding, std::nullopt);
        action("Menu1")->trigger();
        QVERIFY(m_prompts->errors.isEmpty());
        QCOMPARE(cell(0, 1), QStringLiteral("鷗"));
        QCOMPARE(m_window->document().format().encoding, TextEncoding::Utf8);
    }

    // Hovers over 開き直す in the open File menu, the way a mouse reaches it from the item above,
    // and returns the size of the submenu that came up (an invalid size when none did).
    QSize hoverReopen() {
        auto* file = m_window->findChild<QMenu*>("MenuFile");
        auto* reopen = m_window->findChild<QMenu*>("MenuReopen");
        file->popup(m_window->mapToGlobal(QPoint(10, 10)));
        if (!QTest::qWaitForWindowExposed(file))
            return {};
        const QRect target = file->actionGeometry(reopen->menuAction());
        const QRect above = file->actionGeometry(action("MenuOpen"));
        // The pointer goes down in steps of two pixels with events handled in between, because a
        // menu opens its submenu in answer to mouse movement over the item.
        for (int y = above.top(); y <= target.center().y(); y += 2) {
            QTest::mouseMove(file, QPoint(target.center().x(), y));
            QTest::qWait(5);
        }
        // A default QSize is invalid, so the caller can tell a submenu that never came up from one
        // that came up with no area.
        QSize size;
        if (QTest::qWaitFor([reopen] { return reopen->isVisible(); }, 1000))
            size = reopen->size();
        // The menu is closed and given a moment to go, so that the next call starts with none
        // open.
        file->hide();
        QTest::qWait(20);
        return size;
    }

    void reopenMenuWorksAfterItWasFirstOpenedEmpty() {
        m_window->ReadIni(path("quillon.ini")); // a first run: no settings file
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        // Nothing to show yet. A submenu that comes up with no size is never mapped by an X11
        // server, and the menu then never comes up again.
        const QSize empty = hoverReopen();
        // Two separate checks: the submenu came up at all, and it has an area that can be shown.
        QVERIFY(empty.isValid());
        QVERIFY2(!empty.isEmpty(), "the empty submenu came up with no size");
        const QString file = write("sample.csv", "a,b\r\n");
        open(file, 0);
        m_window->MenuCloseClick();
        // The second hover in the same window shows that the empty first one did not stop the
        // submenu from coming up again.
        const QSize filled = hoverReopen();
        QVERIFY(filled.isValid());
        QVERIFY(action("Menu1")->isVisible());
        QCOMPARE(action("Menu1")->text(), QStringLiteral("&1 ") + file);
        QVERIFY(!action("Menu2")->isVisible());
    }

    void failuresNameTheFileAndTheSystemsReasonInJapanese() {
        open(write("in.csv", "a,b\r\n"), 0);
        m_window->setModified();
        // Save As into a folder that does not exist: the file cannot be created.
        const QString uncreatable = path("no-folder/out.csv");
        m_prompts->choices.push_back(FileChoice{{uncreatable}, 0});
        m_window->MenuSaveAsClick();
        QCOMPARE(m_prompts->systemErrors.size(), 1);
        const QString text = m_prompts->systemErrors[0];
        // The path appears in the form the platform displays it in, so it is converted before the
        // search.
        QVERIFY2(text.contains(QDir::toNativeSeparators(uncreatable)), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("ファイルが見つかりません")), qPrintable(text));
        // A write that fails once the file exists: -7 with the path and the reason.
        m_prompts->choices.push_back(FileChoice{{QStringLiteral("/dev/full")}, 0});
        m_window->MenuSaveAsClick();
        QCOMPARE(m_prompts->errors.size(), 1);
        QCOMPARE(m_prompts->errors[0].first, -7);
        QCOMPARE(m_prompts->errors[0].second,
                 QStringLiteral("/dev/full\nディスクの空き容量が不足しています"));
        // After the failed saves the document is still modified, so closing asks. No discards it
        // and makes room for the next open.
        m_prompts->saveAnswers.push_back(SaveAnswer::No);
        m_window->MenuCloseClick();
        // A file that cannot be opened: -6 with the path and the reason.
        const QString missing = path("missing.csv");
        open(missing, 0);
        QCOMPARE(m_prompts->errors.size(), 2);
        // The list was not cleared, so index 0 is still the failed write and this error comes
        // second.
        QCOMPARE(m_prompts->errors[1].first, -6);
        QCOMPARE(m_prompts->errors[1].second,
                 missing + QStringLiteral("\nファイルが見つかりません"));
    }

    void ctrlCCopiesTheSelectedRowsAsTheMenuCopies() {
        const QString file = write(
            "doc.csv", cp932("名前,住所\r\n山田,\"東京 都\"\r\n鈴木,\"a\"\"b\"\r\n佐藤,x\r\n"));
        open(file, 4);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        TMyListView* view = m_window->listView();
        QWidget* viewport = view->viewport();
        // Points a few pixels inside the top left corner of the first field's cell, which is
        // enough to hit the row.
        const auto rowPoint = [view](int row) {
            return QPoint(view->columnViewportPosition(1) + 5, view->rowViewportPosition(row) + 3);
        };
        QTest::mouseClick(viewport, Qt::LeftButton, {}, rowPoint(1));
        // Shift extends the selection from row 1 to row 2, the records of 鈴木 and 佐藤.
        QTest::mouseClick(viewport, Qt::LeftButton, Qt::ShiftModifier, rowPoint(2));
        // Emptied first, so that the check below cannot pass on text left by an earlier copy.
        QApplication::clipboard()->clear();
        QTest::keySequence(view, QKeySequence::Copy);
        // Lines are TAB-separated although the document is a comma file, and the field stored as
        // "a""b" is copied as its plain value a"b. The header line is not copied.
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("鈴木\ta\"b\r\n佐藤\tx\r\n"));

        QTest::keySequence(view, QKeySequence::SelectAll);
        QTest::keySequence(view, QKeySequence::Copy);
        const QString all = QApplication::clipboard()->text();
        QCOMPARE(all, QStringLiteral("山田\t東京 都\r\n鈴木\ta\"b\r\n佐藤\tx\r\n"));
        QApplication::clipboard()->clear();
        action("MenuCopy")->trigger(); // the menu item copies every record, as before
        QCOMPARE(QApplication::clipboard()->text(), all);
    }

    void copyPutsTabLinesAndSaveKeepsTheDocumentsOption() {
        const QString file =
            write("doc.csv", cp932("名前,住所\r\n山田,\"東京 都\"\r\n鈴木,\"a\"\"b\"\r\n"));
        open(file, 4);
        m_window->setModified();
        action("MenuCopy")->trigger();
        QCOMPARE(QApplication::clipboard()->text(),
                 QStringLiteral("山田\t東京 都\r\n鈴木\ta\"b\r\n"));
        // Copying writes with TAB but must not touch the document's own option, or the save below
        // would use the wrong separator and lose the header.
        QCOMPARE(m_window->openOption(), 4);
        action("MenuSave")->trigger();
        // The save puts back what the copy left out: the header, the quotes around 東京 都, and a"b
        // written as "a""b".
        QCOMPARE(read("doc.csv"), cp932("名前,住所\r\n山田,\"東京 都\"\r\n鈴木,\"a\"\"b\"\r\n"));
    }

    // Pasted records are a document without a file: shown as pasted, characters the code page
    // lacks included, and ready to run and to be saved under a name.
    void pasteOpensRecordsWithoutAFile() {
        open(write("before.csv", "a\r\n"), 0);
        m_window->MenuCloseClick();
        QApplication::clipboard()->setText(QStringLiteral("a\tb\r\nｶﾅ\t\t鷗外\r\nlast"));
        const int before = m_window->recentList().count();
        action("MenuPaste")->trigger();
        QCOMPARE(model()->rowCount(), 3);
        QCOMPARE(captions(), (QStringList{"1", "2", "3"}));
        QCOMPARE(cell(1, 1), QStringLiteral("ｶﾅ"));
        QCOMPARE(cell(1, 2), QString());
        QCOMPARE(cell(1, 3), QStringLiteral("鷗外"));
        QCOMPARE(cell(2, 1), QStringLiteral("last"));
        QCOMPARE(m_window->table()->at(1).field(0), cp932("ｶﾅ"));
        QCOMPARE(m_window->openOption(), 1);
        verifyOpenState(true);
        QVERIFY(!m_window->isModified());
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Quillon 1.00 - 無題"));
        QCOMPARE(m_window->fileName(), QString());
        QCOMPARE(m_window->recentList().count(), before);

        // Once a step changed them, 上書き保存 asks for a name and a format, starting from UTF-8 as
        // the records hold a character Shift-JIS lacks; a cancel there keeps them unnamed.
        m_window->setModified();
        action("MenuSave")->trigger();
        QCOMPARE(m_prompts->fileDialogs.last().first, FileDialogMode::Save);
        QVERIFY(m_window->isModified());
        QCOMPARE(m_window->fileName(), QString());
        const QString target = path("pasted.csv");
        m_prompts->choices.push_back(FileChoice{{target}, 0, TextEncoding::Utf8, Newline::Lf});
        action("MenuSave")->trigger();
        QCOMPARE(read("pasted.csv"), std::string("a,b\n\xEF\xBD\xB6\xEF\xBE\x85,,"
                                                 "\xE9\xB7\x97\xE5\xA4\x96\nlast\n"));
        QCOMPARE(m_window->fileName(), target);
        QCOMPARE(m_window->windowTitle(), QStringLiteral("Quillon 1.00 - ") + target);
        QVERIFY(!m_window->isModified());
        QVERIFY(m_prompts->lackingQuestions.isEmpty());
        QVERIFY(m_prompts->errors.isEmpty());

        // Lines that end with a lone LF, as this platform's programs write them, are lines too.
        m_window->MenuCloseClick();
        QApplication::clipboard()->setText(QStringLiteral("x\ty\nz\n"));
        action("MenuPaste")->trigger();
        QCOMPARE(model()->rowCount(), 2);
        QCOMPARE(cell(1, 1), QStringLiteral("z"));
    }

    // Closing edited records that have no file: Yes asks for a name; cancelling that dialog keeps
    // them open, as nothing was saved.
    void closingEditedPastedRecordsAsksForAName() {
        QApplication::clipboard()->setText(QStringLiteral("a\tb\n"));
        action("MenuPaste")->trigger();
        m_window->setModified();
        m_prompts->saveAnswers = {SaveAnswer::Yes, SaveAnswer::Yes};
        action("MenuClose")->trigger();
        QVERIFY(m_window->isDocumentOpen());
        QCOMPARE(m_prompts->fileDialogs.size(), 1);
        m_prompts->choices.push_back(FileChoice{{path("p.txt")}, kSeparatorTab});
        action("MenuClose")->trigger();
        QVERIFY(!m_window->isDocumentOpen());
        QCOMPARE(read("p.txt"), std::string("a\tb\r\n"));
    }

    void pasteWithoutTextDoesNothing() {
        // A QMimeData with no formats offers no text. The clipboard takes ownership of the object.
        QApplication::clipboard()->setMimeData(new QMimeData);
        action("MenuPaste")->trigger();
        QCOMPARE(m_window->table(), nullptr);
        QCOMPARE(model()->rowCount(), 0);
    }

    void fontBecomesTheWindowsAndTheLists() {
        QFont chosen = GothicFont(20);
        // This is the answer the font dialog will give; the window and the list then both have to
        // take it on.
        m_prompts->font = chosen;
        action("MenuFont")->trigger();
        QCOMPARE(m_window->font().pixelSize(), 20);
        QCOMPARE(m_window->listView()->font().pixelSize(), 20);
    }

    void helpContentsOpensTheHelpFile() {
        m_window->setHelpFile(QStringLiteral(QUILLON_SOURCE_DIR "/data/help/Tavimor.html"));
        action("MenuContent")->trigger();
        auto* browser = m_window->findChild<QTextBrowser*>("HelpBrowser");
        QVERIFY(browser);
        QTRY_VERIFY(browser->isVisible());
        const QString shown = browser->toPlainText();
        QVERIFY2(shown.contains(QStringLiteral("Quillon 1.00 ﾍﾙﾌﾟ")), qPrintable(shown.left(200)));
        m_window->setHelpFile(path("none.html"));
        // A help file that does not exist is reported as a system error.
        action("MenuContent")->trigger();
        QCOMPARE(m_prompts->systemErrors.size(), 1);
    }

    void definitionEditorJoinsStartUpDialogsAndExit() {
        FakeEditor editor;
        m_window->setDefinitionEditor(&editor);
        const QString ini =
            write("quillon.ini", "[DefWindow]\r\nLeft=7\r\nWidth=300\r\n[Option]\r\n"
                                 "Def=" +
                                     m_dir->file("my.def") + "\r\n");
        m_window->ReadIni(ini);
        // Top and Height are missing from the section, so they take the defaults 0 and 420 while
        // Left and Width come from the file.
        QCOMPARE(editor.window.pos(), QPoint(7, 0));
        QCOMPARE(editor.window.size(), QSize(300, 420));
        QVERIFY(editor.calls.isEmpty()); // no definition file yet: skipped silently
        write("my.def", "");
        // The same settings are read again now that the definition file exists, and this time the
        // editor is told to open it.
        m_window->ReadIni(ini);
        QCOMPARE(editor.calls, QStringList{QStringLiteral("open ") + path("my.def")});

        // The file dialog is not hidden behind the editor.
        editor.calls.clear();
        // No choice is queued, so the dialog is cancelled; the editor has to be put back on top in
        // that case too.
        m_window->MenuOpenClick();
        QCOMPARE(editor.calls, (QStringList{"not top", "top"}));

        // Shown and hidden from the View menu, with the check mark and the pressed button.
        action("MenuDef")->trigger();
        QVERIFY(editor.window.isVisible());
        QVERIFY(action("MenuDef")->isChecked());
        QVERIFY(button("DefBtn")->isChecked());

        // An editor that stays open keeps the main window open, and nobody asks about the records.
        open(write("doc.csv", "a\r\n"), 0);
        m_window->setModified();
        m_window->show();
        editor.refuseClose = true;
        QVERIFY(!m_window->close());
        // The editor is asked before the records are. Its refusal ends the attempt, so the save
        // question is never reached even though the document is modified.
        QCOMPARE(m_prompts->saveQuestions, 0);
        QVERIFY(action("MenuDef")->isChecked());
        editor.refuseClose = false;
        // The button toggles the editor: it is shown, so the click asks it to close, and the check
        // marks follow once it agrees.
        button("DefBtn")->click();
        QVERIFY(!editor.window.isVisible());
        QVERIFY(!action("MenuDef")->isChecked());
        QVERIFY(!button("DefBtn")->isChecked());

        editor.window.move(11, 12);
        QVERIFY(m_window->WriteIni(ini));
        // Left and Width were in the file and keep their places with new values; Top and Height
        // are added after them.
        QCOMPARE(sectionOf(read("quillon.ini"), "DefWindow"),
                 QByteArray("[DefWindow]\r\nLeft=11\r\nWidth=300\r\nTop=12\r\nHeight=420\r\n"));
        // Detached before the local editor goes out of scope, because the window lives on until
        // cleanup.
        m_window->setDefinitionEditor(nullptr);
    }

    // Each kind of file dialog starts at its own file, else where that kind was last confirmed:
    // the data dialogs never where a definition was saved nor, at a first start, in the working
    // folder (the program's, from a desktop menu); the editor's save never beside the data. The
    // folders come back after a restart.
    void eachKindOfDialogStartsInItsOwnFolder() {
        const QString ini = path("quillon.ini");
        m_window->ReadIni(ini);
        m_window->MenuOpenClick(); // cancelled
        QCOMPARE(m_prompts->dialogStarts.last(), QDir::homePath());

        auto* editor = new TFProp(m_window.get());
        auto owned = std::make_unique<testing::FakeEditorPrompts>();
        testing::FakeEditorPrompts* editorPrompts = owned.get();
        editor->setPrompts(std::move(owned));
        m_window->setDefinitionEditor(editor);
        QVERIFY(QDir().mkpath(path("data")) && QDir().mkpath(path("defs")));
        const QString doc = write("data/doc.csv", "a\r\n");
        open(doc, 0);
        m_window->setModified();
        editorPrompts->saveFiles.push_back(path("defs/my.def"));
        editor->DefSave();
        QCOMPARE(editorPrompts->saveStarts.last(),
                 QDir::current().absoluteFilePath(QStringLiteral("Default.def")));
        m_window->MenuSaveAsClick(); // cancelled
        QCOMPARE(m_prompts->dialogStarts.last(), doc);
        editorPrompts->saveFiles.push_back(QString());
        editor->DefSave();
        QCOMPARE(editorPrompts->saveStarts.last(), path("defs/my.def"));
        m_window->MenuCloseClick();
        m_prompts->saveAnswers.push_back(SaveAnswer::No);
        m_window->MenuCloseClick();
        QVERIFY(m_window->WriteIni(ini));
        QCOMPARE(sectionOf(read("quillon.ini"), "Folders"),
                 QByteArray::fromStdString("[Folders]\r\nData=" + m_dir->file("data") +
                                           "\r\nDefinition=" + m_dir->file("defs") + "\r\n"));
        m_window->setDefinitionEditor(nullptr);

        makeWindow();
        m_window->ReadIni(ini);
        m_window->MenuOpenClick();
        QCOMPARE(m_prompts->dialogStarts.last(), path("data"));
        // A folder that is gone is not proposed, be it the document's or the remembered one.
        open(write("data/other.csv", "b\r\n"), 0);
        m_window->MenuCloseClick();
        QVERIFY(QDir(path("data")).removeRecursively());
        m_window->MenuBatClick();
        QCOMPARE(m_prompts->dialogStarts.last(), QDir::homePath());
    }

    void writeIniMakesTheConfigurationFolder() {
        // WriteIni makes the configuration folder when it does not exist yet.
        QVERIFY(m_window->WriteIni(path("config/quillon.ini")));
        QVERIFY(!read("config/quillon.ini").empty());
    }
};

} // namespace quillon

QTEST_MAIN(quillon::MainWindowTest)
#include "main_window_test.moc"
