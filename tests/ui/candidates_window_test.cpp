// The candidate-duplicates window over a small document: the groups it shows, and a merge kept as
// a value-replacement step that undo takes back and a batch runs again alike.
#include "core/csv_io.h"
#include "core/data_paths.h"
#include "core/messages.h"
#include "fake_editor_prompts.h"
#include "fake_prompts.h"
#include "processing/batch.h"
#include "support/temp_dir.h"
#include "support/window_fixture.h"
#include "text/cp932_codec.h"
#include "ui/app_setup.h"
#include "ui/candidates_window.h"
#include "ui/cp932_text.h"
#include "ui/definition_editor.h"
#include "ui/main_window.h"
#include "ui/window_runner.h"

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <cstdlib>
#include <memory>

using quillon::testing::FakeEditorPrompts;
using quillon::testing::FakePrompts;

namespace quillon {

namespace {

// Runs the candidates window over a main window that has a six-record people.csv open, and checks
// what it shows and what a merge leaves behind. A test calls search, which waits for the groups,
// then merge, which picks one of them. A merge is followed through three places: the list file
// Values1.txt, the step in the definition editor and the table itself. The data folders are global
// state that init points at a temporary folder and cleanup empties again.
std::string sj(std::u16string_view text) {
    return EncodeCp932(text);
}

// Two people written several ways, and one written once (quoted: the comma rules split at
// blanks).
std::string people() {
    // Records 0 to 2 are one person, 3 and 4 a second, and 5 stands alone, so merging the second
    // person into the katakana form shows in record 4. The second record is given as bytes already
    // in code page 932; the grid test reads it as ﾀﾅｶ ﾀﾛｳ. The third swaps the names around a
    // full-width blank.
    return sj(u"\"タナカ タロウ\",1980-01-02\r\n") +
           "\"\xc0\xc5\xb6 \xc0\xdb\xb3\",1980-01-02\r\n" +
           sj(u"\"タロウ　タナカ\",1980-01-02\r\n\"スズキ ハナコ\",1975-05-05\r\n"
              u"\"すずき はなこ\",1975-05-05\r\n\"ヤマダ イチロウ\",1990-09-09\r\n");
}

} // namespace

class CandidatesWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::MainWindowFixture> m_fixture;
    // Built on the fixture's main window, so it must go first. It is declared after m_fixture, and
    // cleanup resets it in the same order.
    std::unique_ptr<CandidatesWindow> m_candidates;

    template <class T> T* child(const char* name) const {
        return m_candidates->findChild<T*>(QString::fromLatin1(name));
    }
    // Counts records and fields from 0, while the window's field list counts from 1: field(4, 0)
    // is field 1 of the fifth record. The bytes are code page 932, hence the comparisons with
    // sj().
    std::string field(std::size_t record, std::size_t f) const {
        return std::string(m_fixture->window->table()->at(record).field(f));
    }
    // Searching goes on after the click, so this keeps the event loop running until it ends;
    // reading the group list earlier could find it unfilled. On a timeout QTRY_VERIFY leaves only
    // this helper, not the test that called it.
    void search(const char* fields) {
        child<QLineEdit>("FieldsEdit")->setText(QString::fromLatin1(fields));
        QTest::mouseClick(child<QPushButton>("FindBtn"), Qt::LeftButton);
        QTRY_VERIFY(!m_candidates->searching());
    }
    // Merges group `group` of field 1 into `keep`, picked from the list or typed.
    void merge(int group, const QString& keep) {
        // The group is chosen first because the values to keep are offered from the chosen group.
        child<QListWidget>("GroupList")->setCurrentRow(group);
        child<QComboBox>("MergeFieldCombo")->setCurrentIndex(0);
        // A text missing from the list is taken only by an editable combo box; the merge into 田中
        // 太郎 relies on that.
        child<QComboBox>("KeepCombo")->setCurrentText(keep);
        QTest::mouseClick(child<QPushButton>("MergeBtn"), Qt::LeftButton);
    }

private slots:
    void initTestCase() { testing::PrepareWindowTests(); }
    void init() {
        m_fixture = std::make_unique<testing::MainWindowFixture>();
        // The search needs the variant table; without it, it ends in kErrVariantTable, as the last
        // test shows.
        m_fixture->dir.write(
            "Itaiji.txt", testing::ReadBytes(std::string(QUILLON_SOURCE_DIR) + "/data/Itaiji.txt"));
        // Only the first folder is named, so files come from the temporary folder and not from a
        // copy the user may have.
        ProgramDataFolders() = {m_fixture->dir.path().string(), "", "", ""};
        m_fixture->window->runHost().runner().setDataFolders(StepDataFolders(ProgramDataFolders()));
        const std::string path = m_fixture->dir.write("people.csv", people());
        // The answer is queued before the menu command, which asks for the file while it runs.
        m_fixture->prompts->choices.push_back(FileChoice{{QString::fromStdString(path)}, 0});
        m_fixture->window->MenuOpenClick();
        // When a check in init fails, Qt Test skips the test function, so no test runs against a
        // window without a document.
        QVERIFY(m_fixture->window->isDocumentOpen());
        m_candidates = std::make_unique<CandidatesWindow>(*m_fixture->window);
        m_candidates->show();
    }
    void cleanup() {
        m_candidates.reset();
        m_fixture.reset();
        ProgramDataFolders() = {};
    }

    // Searching by name and birth date gives a group of three and a group of two; the sixth record
    // has no partner and appears in neither.
    void groupsShowLargestFirstWithTheDifferencesMarked() {
        search("1,2");
        auto* groups = child<QListWidget>("GroupList");
        QCOMPARE(groups->count(), 2);
        QVERIFY2(groups->item(0)->text().startsWith(QStringLiteral("3件")),
                 qPrintable(groups->item(0)->text()));
        QVERIFY2(groups->item(1)->text().startsWith(QStringLiteral("2件")),
                 qPrintable(groups->item(1)->text()));

        auto* grid = child<QTableWidget>("RecordGrid");
        QCOMPARE(grid->rowCount(), 3);
        QCOMPARE(grid->columnCount(), 4); // number, the two fields, score
        // The number column counts records from 1, so row 1 shows 2.
        QCOMPARE(grid->item(1, 0)->text(), QStringLiteral("2"));
        QCOMPARE(grid->item(1, 1)->text(), QStringLiteral("ﾀﾅｶ ﾀﾛｳ"));
        // Against the first way of writing (each is written once), the half-width one differs
        // everywhere and the swapped one keeps a run in common; the birth dates agree.
        QVERIFY(!grid->item(0, 1)->data(kMarkedTextRole).toString().contains(QStringLiteral("<b")));
        // Differences are carried as bold markup in a role of their own, while the cell's plain
        // text stays unmarked.
        QVERIFY(grid->item(1, 1)->data(kMarkedTextRole).toString().contains(QStringLiteral("<b")));
        QVERIFY(!grid->item(2, 2)->data(kMarkedTextRole).toString().contains(QStringLiteral("<b")));
        // The score is full although the same name is marked as different, so marks and score are
        // judged separately.
        QCOMPARE(grid->item(1, 3)->text(), QStringLiteral("1.000"));

        // The kept value is offered from the group's own values.
        auto* keep = child<QComboBox>("KeepCombo");
        // Three records with three spellings give three choices, the first record's spelling being
        // preselected.
        QCOMPARE(keep->count(), 3);
        QCOMPARE(keep->currentText(), QStringLiteral("タナカ タロウ"));

        // By nearness alone at a low threshold, the one-off person stays out.
        child<QComboBox>("MethodCombo")->setCurrentIndex(2);
        search("1");
        QCOMPARE(groups->count(), 2);
        QVERIFY(m_fixture->prompts->errors.isEmpty());
    }

    void rowsFitTheirTextCentred() {
        search("1,2");
        auto* grid = child<QTableWidget>("RecordGrid");
        // The geometry is read only once the grid is on screen.
        QTRY_VERIFY(grid->isVisible());
        QCOMPARE(grid->rowHeight(0), QFontMetrics(grid->font()).height() + 4);
        // Drawn twice as high, a row keeps its text in the middle rather than at the top.
        // (A row that is neither current nor selected, its frame's pixels left out.)
        grid->clearSelection();
        grid->setRowHeight(1, 3 * grid->rowHeight(1));
        // Asked for after the height has changed, so that the picture covers the taller row.
        const QRect cellRect = grid->visualRect(grid->model()->index(1, 1));
        const QImage image = grid->viewport()->grab(cellRect).toImage();
        // The sample comes from near the top right corner, which must be free of text for the scan
        // to work.
        const QRgb background = image.pixel(image.width() - 3, 2);
        int first = -1;
        int last = -1;
        for (int y = 2; y < image.height() - 2; ++y)
            for (int x = 2; x < image.width() - 2; ++x)
                if (image.pixel(x, y) != background) {
                    // The first inked line is kept and the last one moves down. One differing
                    // pixel settles a line, hence the break.
                    first = first < 0 ? y : first;
                    last = y;
                    break;
                }
        QVERIFY2(first >= 0, "no text drawn");
        const int above = first;
        const int below = image.height() - 1 - last;
        QVERIFY2(std::abs(above - below) <= 3,
                 qPrintable(QStringLiteral("%1 above, %2 below").arg(above).arg(below)));
    }

    void aMergeWritesTheListAddsTheStepAndUndoes() {
        search("1,2");
        merge(1, QStringLiteral("スズキ ハナコ"));
        QVERIFY2(m_fixture->prompts->errors.isEmpty(),
                 qPrintable(m_fixture->prompts->errors.value(0).second));
        // Only the spelling that changes gets a line, old value first; the kept one needs no
        // replacement.
        QCOMPARE(m_fixture->dir.read("Values1.txt"),
                 sj(u"\"すずき はなこ\",\"スズキ ハナコ\"\r\n"));
        QCOMPARE(m_fixture->editor->stepCount(), 1);
        QCOMPARE(int(m_fixture->editor->step(0).ProcKind), int(kProcValue));
        QCOMPARE(m_fixture->editor->step(0).Fields, std::string("1"));
        QCOMPARE(m_fixture->editor->step(0).Param1, std::string("Values1.txt"));
        QVERIFY(m_fixture->editor->isDefinitionModified());
        QCOMPARE(field(4, 0), sj(u"スズキ ハナコ"));
        QVERIFY(m_fixture->window->isModified());
        QVERIFY(child<QListWidget>("GroupList")->item(1)->text().startsWith(QStringLiteral("済 ")));

        // A value typed in extends the same list, and the same step applies it.
        merge(0, QStringLiteral("田中 太郎"));
        // The typed name equals none of the three spellings, so each gets a line after the earlier
        // one. Values with an ordinary blank are quoted; the one with a full-width blank is not.
        QCOMPARE(DecodeText(m_fixture->dir.read("Values1.txt")),
                 QStringLiteral(
                     "\"すずき はなこ\",\"スズキ ハナコ\"\r\n\"タナカ タロウ\",\"田中 太郎\"\r\n"
                     "\"ﾀﾅｶ ﾀﾛｳ\",\"田中 太郎\"\r\nタロウ　タナカ,\"田中 太郎\"\r\n"));
        QCOMPARE(m_fixture->editor->stepCount(), 1);
        for (std::size_t r = 0; r < 3; ++r)
            QCOMPARE(field(r, 0), sj(u"田中 太郎"));

        // Each merge is one undo step: the first undo restores group 0 and leaves the other merge
        // standing, the second restores that too.
        QVERIFY(m_fixture->window->document().undo());
        QCOMPARE(field(0, 0), sj(u"タナカ タロウ"));
        QCOMPARE(field(4, 0), sj(u"スズキ ハナコ"));
        QVERIFY(m_fixture->window->document().undo());
        QCOMPARE(field(4, 0), sj(u"すずき はなこ"));
    }

    void theMergeRunsAgainAlikeInBatch() {
        search("1,2");
        merge(1, QStringLiteral("スズキ ハナコ"));
        merge(0, QStringLiteral("タナカ タロウ"));
        QVERIFY(m_fixture->prompts->errors.isEmpty());

        // A fresh copy of the unmerged data, so that the steps alone must bring about the merged
        // result.
        const std::string copy = m_fixture->dir.write("next.csv", people());
        BatchRequest request;
        request.steps = m_fixture->editor->document().snapshot();
        // Input and output are the same path, so the batch rewrites the copy in place.
        request.files.push_back({copy, copy});
        // The step holds only the bare name Values1.txt; the folders tell the batch where to look
        // for it.
        request.dataFolders = StepDataFolders(ProgramDataFolders());
        struct Quiet final : BatchReporter {
            std::vector<int> codes;
            void message(int code, const std::string&) override { codes.push_back(code); }
        } reporter;
        const BatchResult result = RunBatch(request, reporter);
        QCOMPARE(result.filesWritten, 1);
        QVERIFY(reporter.codes.empty());
        QCOMPARE(m_fixture->dir.read("next.csv"), SaveToBuffer(*m_fixture->window->table(), 0));
    }

    void aBadListIsNamedAndNothingChanges() {
        // The second line has one field only. The list is there before the merge, which has to
        // read it before adding to it.
        m_fixture->dir.write("Values1.txt", "a,b\r\nalone\r\n");
        search("1,2");
        merge(1, QStringLiteral("スズキ ハナコ"));
        QCOMPARE(m_fixture->prompts->errors.size(), 1);
        QCOMPARE(m_fixture->prompts->errors.at(0).first, kErrValueList);
        QCOMPARE(m_fixture->prompts->errors.at(0).second,
                 QStringLiteral("Values1.txt (2行目: 置換後の値がありません)"));
        QCOMPARE(m_fixture->dir.read("Values1.txt"), std::string("a,b\r\nalone\r\n"));
        QCOMPARE(m_fixture->editor->stepCount(), 0);
        QCOMPARE(field(4, 0), sj(u"すずき はなこ"));
        QVERIFY(!m_fixture->window->isModified());
    }

    void aMissingVariantTableStopsTheSearch() {
        // Replaces what init set with a folder that does not exist, so the copied table is out of
        // reach.
        ProgramDataFolders() = {m_fixture->dir.file("nowhere"), "", "", ""};
        search("1");
        QCOMPARE(m_fixture->prompts->errors.size(), 1);
        QCOMPARE(m_fixture->prompts->errors.at(0).first, kErrVariantTable);
        QCOMPARE(child<QListWidget>("GroupList")->count(), 0);
    }
};

} // namespace quillon

// Q_OBJECT in a .cpp file needs the moc output included below the class.
QTEST_MAIN(quillon::CandidatesWindowTest)
#include "candidates_window_test.moc"
