// The address step's page in the definition editor: added from the tool bar, its values written
// into the step and shown again from a definition file; its preview counts the levels, and the
// split's columns come and go with undo.
#include "fake_editor_prompts.h"
#include "fake_prompts.h"
#include "processing/address_fixture.h"
#include "processing/address_step.h"
#include "support/temp_dir.h"
#include "support/window_fixture.h"
#include "ui/app_setup.h"
#include "ui/cp932_text.h"
#include "ui/definition_editor.h"
#include "ui/history_commands.h"
#include "ui/main_window.h"
#include "ui/my_list_view.h"
#include "ui/preview_box.h"
#include "ui/preview_controller.h"
#include "ui/record_table_model.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <memory>

using quillon::testing::FakeEditorPrompts;
using quillon::testing::FakePrompts;

namespace quillon {

// The first two tests drive the editor from a fixture that is built anew for each of them; the
// preview test uses the fixture's folder but makes its own window and editor.
class AddressPageTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::EditorFixture> m_fixture;
    // This and the next two pointers are borrowed from m_fixture. They are good from init() until
    // cleanup() and must not be deleted here.
    testing::TempDir* m_dir = nullptr;
    TFProp* m_editor = nullptr;
    FakeEditorPrompts* m_prompts = nullptr;

    // Finds a control of the fixture's editor by type and object name, so renaming a control in
    // the page breaks the tests at run time, not at compile time.
    template <typename T> T* widget(const char* name) const {
        return testing::NamedChild<T>(m_editor, name);
    }
    QLineEdit* edit(const char* name) const { return widget<QLineEdit>(name); }
    // Clicks 6 pixels from the left at half height, on the round mark. The middle of a button
    // stretched by its layout can lie outside the part that reacts.
    void choose(int item) const {
        // Kept in a local variable because constData() points into it during the lookup.
        const QByteArray name = "AddrRGItem" + QByteArray::number(item);
        auto* button = widget<QRadioButton>(name.constData());
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
    }
    QString pageName() const {
        return widget<QStackedWidget>("PageControl")->currentWidget()->objectName();
    }

private slots:
    void initTestCase() { testing::PrepareWindowTests(); }
    // QtTest calls this before each test and cleanup() after it, also after a failed one, so no
    // step or queued answer carries over to the next test.
    void init() {
        m_fixture = std::make_unique<testing::EditorFixture>();
        m_dir = &m_fixture->dir;
        m_editor = m_fixture->editor.get();
        m_prompts = m_fixture->prompts;
    }
    void cleanup() { m_fixture.reset(); }

    void addedFromTheToolBarAndWrittenIntoTheStep() {
        // The new step becomes the current one at once: its page is in front and shows the
        // defaults, field "1" and the first choice.
        QTest::mouseClick(widget<QToolButton>("AddrBtn"), Qt::LeftButton);
        QCOMPARE(m_editor->stepCount(), 1);
        QCOMPARE(pageName(), QStringLiteral("TabSheet7"));
        QCOMPARE(m_editor->procList()->model()->index(0, 0).data().toString(),
                 QStringLiteral("住所正規化"));
        QCOMPARE(edit("Fld7Edit")->text(), QStringLiteral("1"));
        QVERIFY(widget<QRadioButton>("AddrRGItem0")->isChecked());
        edit("Fld7Edit")->setText(QStringLiteral("2"));
        edit("PostEdit")->setText(QStringLiteral("3"));
        edit("LevelEdit")->setText(QStringLiteral("4"));
        choose(kAddressCompactSplit);
        // Writes the page's controls into the step; the copy taken below is read after it for that
        // reason.
        m_editor->DefUpdate();
        const TProcDef def = m_editor->step(0);
        // The casts give both sides the same type, which QCOMPARE needs.
        QCOMPARE(def.ProcKind, std::uint8_t(kProcAddress));
        QCOMPARE(def.CnvKind, std::uint8_t(kAddressCompactSplit));
        QCOMPARE(def.Fields, std::string("2"));
        QCOMPARE(def.Param1, std::string("3"));
        QCOMPARE(def.Param2, std::string("4"));
        // The answer has to be queued before DefSave asks for a file name.
        m_prompts->saveFiles.push_back(QString::fromStdString(m_dir->file("out.def")));
        m_editor->DefSave();
        // The items are the step's kind, its choice, a 0, the fields, the two parameters and the
        // comment. The comparison is on encoded bytes, line ending included.
        QCOMPARE(m_dir->read("out.def"), EncodeText(QStringLiteral("7,4,0,2,3,4,住所正規化\r\n")));
    }

    void shownFromADefinitionFile() {
        // The quotes keep "2,3" together as one item, so the step works on two fields. The empty
        // sixth item must show as an empty level box.
        const std::string path = m_dir->write(
            "address.def", EncodeText(QStringLiteral("7,1,0,\"2,3\",5,,住所\r\n7,9,0,1,,,\r\n")));
        m_prompts->openFiles.push_back(QString::fromStdString(path));
        QTest::mouseClick(widget<QToolButton>("RefBtn"), Qt::LeftButton);
        QCOMPARE(m_editor->stepCount(), 2);
        // Nothing was selected by hand: loading shows the first step's page by itself.
        QCOMPARE(pageName(), QStringLiteral("TabSheet7"));
        QCOMPARE(edit("Fld7Edit")->text(), QStringLiteral("2,3"));
        QCOMPARE(edit("PostEdit")->text(), QStringLiteral("5"));
        QCOMPARE(edit("LevelEdit")->text(), QStringLiteral(""));
        QCOMPARE(edit("Comm7Edit")->text(), QStringLiteral("住所"));
        QVERIFY(widget<QRadioButton>("AddrRGItem1")->isChecked());
        // A choice this program does not offer shows none chosen and is kept as it was read.
        m_editor->procList()->selectIndex(1);
        // The name built in the loop is a temporary that lives until the end of the full
        // statement, long enough for the lookup.
        for (int i = 0; i < 5; ++i)
            QVERIFY(!widget<QRadioButton>(("AddrRGItem" + std::to_string(i)).c_str())->isChecked());
        // With no button checked, writing the page back must leave the 9 alone instead of putting
        // a default in its place.
        m_editor->DefUpdate();
        QCOMPARE(m_editor->step(1).CnvKind, std::uint8_t(9));
    }

    void previewCountsTheLevelsAndUndoTakesTheColumnsBack() {
        m_dir->write("Postal.txt", testing::SmallPostalTable());
        const std::string csv = m_dir->write(
            "people.csv", EncodeText(QStringLiteral("名前,住所,郵便番号,水準\r\n"
                                                    "a,千代田区丸の内1-9-2,,\r\n"
                                                    "b,千代田区霞が関3-2-5,100-0005,\r\n"
                                                    "c,どこか,,\r\n")));
        const QString saved = QDir::currentPath();
        // The postal table was written to this folder and is looked up from the working directory.
        // The change affects the whole process, so the old folder is kept for the end of the test.
        QDir::setCurrent(QString::fromStdString(m_dir->path().string()));
        ProgramDataFolders() = {}; // the working directory only
        TFVReg window;
        auto prompts = std::make_unique<FakePrompts>();
        // Queued before MenuOpenClick, which asks for the file.
        prompts->choices.push_back(FileChoice{{QString::fromStdString(csv)}, 4});
        window.setPrompts(std::move(prompts));
        // The window is the parent and deletes the editor, so there is no delete here.
        auto* editor = new TFProp(&window);
        editor->setPrompts(std::make_unique<FakeEditorPrompts>());
        window.setDefinitionEditor(editor);
        window.show();
        TProcDef def = NewProcDef(kProcAddress);
        def.CnvKind = kAddressSplit;
        // Columns count from one: the address is in column 2, the postal code in 3 and the level
        // goes to 4.
        def.Fields = "2";
        def.Param1 = "3";
        def.Param2 = "4";
        editor->AddProcList(def);
        editor->ProcListInitialView();
        window.MenuOpenClick();
        QVERIFY(window.isDocumentOpen());
        RecordTableModel* grid = window.listView()->recordModel();
        // Later checks are relative to this, because the grid has the record-number column besides
        // the table's own.
        const int gridColumns = grid->columnCount();

        editor->MenuPreviewClick();
        QVERIFY(window.preview().isShowing());
        const QString text = editor->findChild<PreviewBox*>("PreviewBox")->countsLabel()->text();
        // The levels add up to the three records: a and b are found down to level 4, and c, whose
        // text is no known address, stays at 0.
        QVERIFY2(
            text.contains(QStringLiteral("照合ﾚﾍﾞﾙ 0: 1 件  1: 0 件  2: 0 件  3: 0 件  4: 2 件")),
            qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("補完: 1 件  不一致: 1 件")), qPrintable(text));
        // The record is numbered from one without the caption line, so 3 is c.
        QVERIFY2(text.contains(QStringLiteral("最も低いﾚﾍﾞﾙのﾚｺｰﾄﾞ: 3")), qPrintable(text));
        editor->findChild<PreviewBox*>("PreviewBox")->applyButton()->click();
        // The split adds three columns to the four that were read.
        QCOMPARE(window.table()->columnCount(), 7);
        QCOMPARE(grid->columnCount(), gridColumns + 3);
        // Index 2 held the postal code before, so the new columns go in next to the address and
        // not at the end.
        QCOMPARE(DecodeText(window.table()->columnNames()[2]), QStringLiteral("市区町村"));
        // Undo has to shrink the table and the grid together; a grid left at the old count would
        // show columns that no longer exist.
        window.findChild<QAction*>("MenuUndo")->trigger();
        QCOMPARE(window.table()->columnCount(), 4);
        QCOMPARE(grid->columnCount(), gridColumns);
        // Redo must bring the grid's columns back as well, not just the table's data.
        window.findChild<QAction*>("MenuRedo")->trigger();
        QCOMPARE(grid->columnCount(), gridColumns + 3);
        QDir::setCurrent(saved);
    }
};

} // namespace quillon

QTEST_MAIN(quillon::AddressPageTest)
#include "step_page_address_test.moc"
