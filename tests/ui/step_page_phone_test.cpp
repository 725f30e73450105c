// The phone-number step built on its page of the definition editor and run from the main window.
#include "core/csv_io.h"
#include "fake_editor_prompts.h"
#include "fake_prompts.h"
#include "processing/phone_number.h"
#include "support/temp_dir.h"
#include "support/window_fixture.h"
#include "ui/app_setup.h"
#include "ui/cp932_text.h"
#include "ui/definition_editor.h"
#include "ui/main_window.h"
#include "ui/my_list_view.h"
#include "ui/preview_box.h"
#include "ui/preview_controller.h"
#include "ui/record_table_model.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

#include <memory>

using quillon::testing::FakeEditorPrompts;
using quillon::testing::FakePrompts;

namespace quillon {

// Builds a phone-number step through the definition editor's own controls, then runs or previews
// it from the main window over CSV bytes given in the test. Each test starts from a new fixture: a
// click on a tool button adds the step, the page's edits and radio buttons fill it in, and a menu
// handler applies it. Results are read back from the table, the stored step or the preview grid.
class StepPagePhoneTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::MainWindowFixture> m_fixture;
    // Borrowed from m_fixture: init() sets the three pointers anew, and after cleanup() they
    // dangle.
    TFVReg* m_window = nullptr;
    TFProp* m_editor = nullptr;
    FakePrompts* m_prompts = nullptr;

    template <typename T> T* widget(const char* name) const {
        return testing::NamedChild<T>(m_editor, name);
    }
    QLineEdit* edit(const char* name) const { return widget<QLineEdit>(name); }
    // Names the page by its object name, so the checks do not depend on the order of pages in the
    // stack.
    QString currentPage() const {
        return widget<QStackedWidget>("PageControl")->currentWidget()->objectName();
    }
    // A failed QVERIFY returns from this helper only; the calling test still goes on.
    void open(const std::string& bytes) { QVERIFY(m_fixture->open(bytes)); }

private slots:
    void initTestCase() { testing::PrepareWindowTests(); }
    void init() {
        m_fixture = std::make_unique<testing::MainWindowFixture>();
        m_window = m_fixture->window.get();
        m_editor = m_fixture->editor;
        m_prompts = m_fixture->prompts;
    }
    void cleanup() { m_fixture.reset(); }

    void aNewStepStartsInJapanWithNoField() {
        QTest::mouseClick(widget<QToolButton>("TelBtn"), Qt::LeftButton);
        QCOMPARE(m_editor->stepCount(), 1);
        QCOMPARE(currentPage(), QStringLiteral("TabSheet8"));
        QCOMPARE(m_editor->procList()->model()->index(0, 0).data().toString(),
                 QStringLiteral("電話番号変換"));
        QCOMPARE(edit("Fld8Edit")->text(), QString());
        QCOMPARE(edit("Region8Edit")->text(), QStringLiteral("JP"));
        QVERIFY(widget<QRadioButton>("PhoneRGItem0")->isChecked());
    }

    void theStepBuiltOnThePageRunsAndMarksInvalidNumbers() {
        QTest::mouseClick(widget<QToolButton>("TelBtn"), Qt::LeftButton);
        edit("Fld8Edit")->setText(QStringLiteral("2"));
        edit("Mark8Edit")->setText(QStringLiteral("3"));
        widget<QRadioButton>("PhoneRGItem3")->click();
        // The full-width number is Unicode text here and has to become the file's bytes first.
        open(EncodeText(QStringLiteral("a,\"TEL ０３－１２３４－５６７８\"\r\nb,03-1234-567\r\n")));
        m_window->MenuRunClick();
        QCOMPARE(m_prompts->errors.size(), 0);
        // Record 1 is rewritten in place, with "TEL" dropped and the full-width digits read.
        // Record 2 is one digit short: its field 2 stays as it was, and the marker goes to field
        // 3, which that record did not have before.
        QCOMPARE(SaveToBuffer(*m_window->table(), 0),
                 "a,\"+81 3-1234-5678\"\r\nb,03-1234-567," + InvalidPhoneMarker() + "\r\n");
        const TProcDef& def = m_editor->step(0);
        QCOMPARE(int{def.CnvKind}, 3);
        // Nothing above touched Region8Edit, so this is the page's default.
        QCOMPARE(def.Param1, std::string("JP"));
        QCOMPARE(def.Param2, std::string("3"));
    }

    // The preview counts the number it cannot read, says where it is and marks its cell.
    void thePreviewListsTheInvalidNumbers() {
        QTest::mouseClick(widget<QToolButton>("TelBtn"), Qt::LeftButton);
        edit("Fld8Edit")->setText(QStringLiteral("2"));
        open("a,0312345678\r\nb,03-1234-567\r\nc,\r\n");
        m_editor->MenuPreviewClick();
        // Of the three records only b counts: a can be read and c has an empty field.
        QCOMPARE(m_window->preview().counts().fieldsFlagged, std::size_t{1});
        const QString text = m_editor->findChild<PreviewBox*>("PreviewBox")->countsLabel()->text();
        QVERIFY2(
            text.contains(QStringLiteral("無効な電話番号 (書き換えない): 1 件  ﾚｺｰﾄﾞ 2, ﾌｨｰﾙﾄﾞ 2")),
            qPrintable(text));
        RecordTableModel* grid = m_window->listView()->recordModel();
        // Rows count from 0, so row 1 is record 2; column 2 is field 2, so the fields start at
        // column 1.
        const QModelIndex invalid = grid->index(1, 2);
        QVERIFY(grid->data(invalid, Qt::BackgroundRole).isValid());
        QCOMPARE(grid->data(invalid, Qt::ToolTipRole).toString(),
                 QStringLiteral("無効な電話番号 (書き換えない)"));
        // The cell shows the preview's result; the opened bytes had 0312345678.
        QCOMPARE(grid->data(grid->index(0, 2)).toString(), QStringLiteral("03-1234-5678"));
        // Shown with the changed records; the empty field is neither.
        m_window->findChild<QCheckBox*>("ChangedOnlyCB")->setChecked(true);
        QCOMPARE(grid->rowCount(), 2);
    }

    // Selecting another step and coming back shows what was stored.
    void thePageShowsTheStoredValuesAgain() {
        QTest::mouseClick(widget<QToolButton>("TelBtn"), Qt::LeftButton);
        edit("Fld8Edit")->setText(QStringLiteral("4 5"));
        edit("Region8Edit")->setText(QStringLiteral("us"));
        widget<QRadioButton>("PhoneRGItem4")->click();
        // Adding a second step also selects it, which is why the page changes.
        QTest::mouseClick(widget<QToolButton>("CodeBtn"), Qt::LeftButton);
        QCOMPARE(currentPage(), QStringLiteral("TabSheet1"));
        m_editor->procList()->selectIndex(0);
        QCOMPARE(currentPage(), QStringLiteral("TabSheet8"));
        QCOMPARE(edit("Fld8Edit")->text(), QStringLiteral("4 5"));
        // Comes back as typed, not turned into upper case.
        QCOMPARE(edit("Region8Edit")->text(), QStringLiteral("us"));
        QVERIFY(widget<QRadioButton>("PhoneRGItem4")->isChecked());
    }
};

} // namespace quillon

QTEST_MAIN(quillon::StepPagePhoneTest)
#include "step_page_phone_test.moc"
