/*
 * Keeps the definition editor's table of step kinds and builds the pages for six of them.
 * EditorStepKinds ties a kind to its captions, picture, page factory and start values, and
 * NewProcDef and the lookup functions work from it. A page copies a TProcDef into its widgets in
 * fill and back in store, while the watch functions turn widget changes into valueChanged. Pages
 * reach the editor through their StepPageHost, and handlers that open a dialog or write a file
 * first ask it whether commands are blocked. The building blocks at the end also serve the
 * address, phone and value pages.
 */
#include "ui/step_pages.h"

#include "core/csv_list.h"
#include "core/data_paths.h"
#include "core/file_replace.h"
#include "core/int_parse.h"
#include "core/system_error.h"
#include "core/whole_file.h"
#include "document/app_settings.h"
#include "document/list_file.h"
#include "processing/conversion_table.h"
#include "ui/app_setup.h"
#include "ui/cp932_text.h"
#include "ui/dialog_start.h"
#include "ui/editor_prompts.h"
#include "ui/hint_window.h"
#include "ui/io_error_box.h"
#include "ui/step_images.h"
#include "ui/step_page_address.h"
#include "ui/step_page_phone.h"
#include "ui/step_page_value.h"
#include "ui/table_editor.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include <array>
#include <cerrno>

namespace quillon {

namespace {

// Types a TAB into its memo on Ctrl+Tab, where Tab alone leaves the memo.
class CtrlTabTypesTab final : public QObject {
public:
    // The memo is also the filter's parent and deletes it, so m_memo is valid for as long as the
    // filter can be called.
    explicit CtrlTabTypesTab(QPlainTextEdit* memo) : QObject(memo), m_memo(memo) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // The modifiers must be Ctrl and nothing else; with a further modifier held, the key
            // goes on to the memo as usual.
            if (key->key() == Qt::Key_Tab && key->modifiers() == Qt::ControlModifier) {
                if (!m_memo->isReadOnly())
                    m_memo->insertPlainText(QStringLiteral("\t"));
                // The key is consumed even when the memo is read-only, so Ctrl+Tab never falls
                // through to other handling there.
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPlainTextEdit* m_memo;
};

// Ten captions in CnvKind order: the index is the radio id and the stored number. The loop in
// CodePage and the bound in CnvKindCaption both spell out this length, so a new caption means
// changing them too.
const char* const kCnvCaptions[] = {
    "英数字を半角に統一",   "記号を半角に統一",    "カタカナを半角に統一", "英字を小文字に統一",
    "かなをひらがなに統一", "英数字を全角に統一",  "記号を全角に統一",     "カタカナを全角に統一",
    "英字を大文字に統一",   "かなをカタカナに統一"};

// Choices 1 and 6 convert by the table file, which the table button edits.
bool usesConversionTable(int choice) {
    // Counted from 0, these are the second and seventh captions, the two that unify symbols to
    // half width and to full width.
    return choice == 1 || choice == 6;
}

std::string encodePath(const QString& path) {
    // Paths take the file system's encoding, unlike the texts of a step, which go through
    // EncodeText.
    return QFile::encodeName(path).toStdString();
}

// Hands the widget back with its own type, so that creating and naming it fit in one expression.
template <class Widget> Widget* named(Widget* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QLabel* makeLabel(QWidget* parent, const QString& caption, QWidget* buddy) {
    auto* label = new QLabel(caption, parent);
    label->setBuddy(buddy);
    return label;
}

// The lines of a list file as the memo shows them; a line may end with CR, LF or CR LF.
QString memoText(std::string_view bytes) {
    QString text = DecodeText(bytes);
    // CR LF has to be joined before lone CRs are turned; the other way round, each CR LF would
    // become two line breaks and show an empty line.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    // Only the last line end goes: "a\n" shows the single line "a", while "a\n\n" still shows an
    // empty second line.
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text;
}

// The lines of the memo (code page 932), as the list file holds them.
std::vector<std::string> memoLines(const QString& text) {
    std::vector<std::string> lines;
    // Splitting an empty text would give one empty line; an empty memo stands for a list without
    // lines.
    if (text.isEmpty())
        return lines;
    for (const QString& line : text.split(QLatin1Char('\n')))
        lines.push_back(EncodeText(line));
    return lines;
}

// Opens the table editor at `startRow`. The table is read where the steps look for it; an edit
// of the shipped one goes to the user's copy, which the steps read from then on.
void openTableEditor(StepPageHost& host, int startRow) {
    // Asked at the time of the click, since the page's buttons stay enabled while the host blocks
    // commands.
    if (host.commandsBlocked())
        return;
    const QString name = QString::fromLatin1(kTableFileName);
    TFTable table(host.dialogOwner(), startRow, encodePath(DataFilePath(name)), host.prompts(),
                  encodePath(DataFilePathToWrite(name)));
    table.exec();
}

// --- Kind 1: character-type conversion ----------------------------------------------------------

class CodePage final : public StepPage {
public:
    explicit CodePage(StepPageHost& host) : StepPage(host) {
        auto* grid = new QGridLayout(this);
        Fld1Edit = MakePageEdit(this, "Fld1Edit");
        Comm1Edit = MakePageEdit(this, "Comm1Edit");
        QStringList captions;
        for (int i = 0; i < 10; ++i)
            captions << CnvKindCaption(i);
        CnvRG =
            MakeRadioGroup(this, "CnvRG", QStringLiteral("文字種変換"), captions, 2, m_cnvGroup);
        TblBtn = MakePageButton(this, "TblBtn", QStringLiteral("変換ﾃｰﾌﾞﾙ参照/編集"));
        // Matches item 0, which MakeRadioGroup has just checked and which does not use the table.
        TblBtn->setEnabled(false);
        AddLabelled(grid, 0, QStringLiteral("対象ﾌｨｰﾙﾄﾞ"), Fld1Edit);
        AddLabelled(grid, 1, QStringLiteral("ｺﾒﾝﾄ"), Comm1Edit);
        grid->addWidget(CnvRG, 2, 0, 1, 2);
        grid->addWidget(TblBtn, 3, 0, 1, 2, Qt::AlignRight);
        grid->setRowStretch(4, 1);
        // The radio group is not passed to watch, because choiceChanged already emits
        // valueChanged; with both, each choice would be reported twice.
        watch(Fld1Edit);
        watchComment(Comm1Edit);
        // Toggled, not clicked: showing a step chooses its item too, and that must set the comment
        // box and the table button as a click would (the stored comment is set after it).
        connect(m_cnvGroup, &QButtonGroup::idToggled, this, [this](int choice, bool on) {
            if (on)
                choiceChanged(choice);
        });
        connect(TblBtn, &QPushButton::clicked, this, [this] { openTableEditor(this->host(), 1); });
    }

    bool fill(const TProcDef& def) override {
        // button() gives null for a stored number without an item, such as 10; then no item is to
        // look chosen.
        if (QAbstractButton* choice = m_cnvGroup->button(def.CnvKind)) {
            choice->setChecked(true);
        } else {
            // An exclusive group keeps one button checked, so the old choice can be removed only
            // while exclusivity is off.
            m_cnvGroup->setExclusive(false);
            if (QAbstractButton* checked = m_cnvGroup->checkedButton())
                checked->setChecked(false);
            m_cnvGroup->setExclusive(true);
        }
        // Choosing the item that was chosen already does not toggle it.
        TblBtn->setEnabled(usesConversionTable(m_cnvGroup->checkedId()));
        SetPageBytes(Fld1Edit, def.Fields);
        // Set before the choice, the stored comment would be overwritten by the item's caption,
        // and the next store would write that caption into the step.
        SetPageBytes(Comm1Edit, def.Comment);
        return true;
    }

    void store(TProcDef& def) const override {
        // A stored choice outside the radio group's items leaves none chosen; it stays as read.
        if (m_cnvGroup->checkedId() >= 0)
            def.CnvKind = static_cast<std::uint8_t>(m_cnvGroup->checkedId());
        def.Fields = PageBytes(Fld1Edit);
        def.Comment = PageBytes(Comm1Edit);
    }

private:
    QLineEdit* Fld1Edit;
    QLineEdit* Comm1Edit;
    QGroupBox* CnvRG;
    QButtonGroup* m_cnvGroup;
    QPushButton* TblBtn;

    void choiceChanged(int choice) {
        emit valueChanged();
        // Changing the comment box sets off its own watch, so one choice can emit valueChanged
        // twice and commentChanged once. A comment the user typed is replaced whenever another
        // item is chosen.
        if (const QString caption = CnvKindCaption(choice); !caption.isEmpty())
            Comm1Edit->setText(caption);
        TblBtn->setEnabled(usesConversionTable(choice));
    }
};

// --- Kind 2: variant-kanji conversion -----------------------------------------------------------

class VariantPage final : public StepPage {
public:
    explicit VariantPage(StepPageHost& host) : StepPage(host) {
        auto* grid = new QGridLayout(this);
        Fld2Edit = MakePageEdit(this, "Fld2Edit");
        Comm2Edit = MakePageEdit(this, "Comm2Edit");
        ItaijiBtn = MakePageButton(this, "ItaijiBtn", QStringLiteral("字体変換ﾃｰﾌﾞﾙ参照/編集"));
        AddLabelled(grid, 0, QStringLiteral("対象ﾌｨｰﾙﾄﾞ"), Fld2Edit);
        AddLabelled(grid, 1, QStringLiteral("ｺﾒﾝﾄ"), Comm2Edit);
        grid->addWidget(ItaijiBtn, 2, 0, 1, 2, Qt::AlignRight);
        grid->setRowStretch(3, 1);
        watch(Fld2Edit);
        watchComment(Comm2Edit);
        // The same table file as on the character-type page, opened at row 16 where that page
        // opens it at row 1.
        connect(ItaijiBtn, &QPushButton::clicked, this,
                [this] { openTableEditor(this->host(), 16); });
    }

    bool fill(const TProcDef& def) override {
        SetPageBytes(Fld2Edit, def.Fields);
        SetPageBytes(Comm2Edit, def.Comment);
        return true;
    }

    // Only the members with a box on this page are written; the others keep what the caller's
    // definition holds.
    void store(TProcDef& def) const override {
        def.Fields = PageBytes(Fld2Edit);
        def.Comment = PageBytes(Comm2Edit);
    }

private:
    QLineEdit* Fld2Edit;
    QLineEdit* Comm2Edit;
    QPushButton* ItaijiBtn;
};

// --- Kind 3: kanji-list conversion by a list file ---------------------------------------------

class KanjiListPage final : public StepPage {
public:
    explicit KanjiListPage(StepPageHost& host) : StepPage(host) {
        auto* grid = new QGridLayout(this);
        Fld4Edit = MakePageEdit(this, "Fld4Edit");
        LstEdit = MakePageEdit(this, "LstEdit");
        LstBtn = MakePageButton(this, "LstBtn", QStringLiteral("参照"));
        LstMemo = new QPlainTextEdit(this);
        LstMemo->setObjectName(QStringLiteral("LstMemo"));
        // Tab goes on to the next control, as everywhere in the window; the TAB that separates a
        // list line's two texts is typed with Ctrl+Tab.
        LstMemo->setTabChangesFocus(true);
        LstMemo->installEventFilter(new CtrlTabTypesTab(LstMemo));
        LstMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
        LstMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        WrtBtn = MakePageButton(this, "WrtBtn", QStringLiteral("保存"));
        // Enabled only by a change of the memo's text, so the button tells whether there is
        // anything to save.
        WrtBtn->setEnabled(false);
        Comm4Edit = MakePageEdit(this, "Comm4Edit");
        AddLabelled(grid, 0, QStringLiteral("対象ﾌｨｰﾙﾄﾞ"), Fld4Edit, 2);
        AddLabelled(grid, 1, QStringLiteral("参照ﾌｧｲﾙ名"), LstEdit);
        grid->addWidget(LstBtn, 1, 2);
        grid->addWidget(LstMemo, 2, 0, 1, 2);
        grid->addWidget(WrtBtn, 2, 2, Qt::AlignBottom);
        AddLabelled(grid, 3, QStringLiteral("ｺﾒﾝﾄ"), Comm4Edit, 2);
        grid->setRowStretch(2, 1);
        watch(Fld4Edit);
        watch(LstEdit);
        watchComment(Comm4Edit);
        // textChanged also fires when a file is loaded into the memo, so fill and chooseListFile
        // switch the button off again after loading.
        connect(LstMemo, &QPlainTextEdit::textChanged, this, [this] { WrtBtn->setEnabled(true); });
        connect(LstBtn, &QPushButton::clicked, this, [this] { chooseListFile(); });
        connect(WrtBtn, &QPushButton::clicked, this, [this] { writeListFile(); });
    }

    bool fill(const TProcDef& def) override {
        SetPageBytes(Fld4Edit, def.Fields);
        SetPageBytes(LstEdit, def.Param1);
        SetPageBytes(Comm4Edit, def.Comment);
        // A step without a list file counts as loaded, with an empty memo; only a named file that
        // cannot be read makes fill return false.
        bool loaded = true;
        if (LstEdit->text().isEmpty())
            LstMemo->clear();
        else
            loaded = loadListFile(LstEdit->text());
        // Has to come after the memo was filled or cleared, since either of these may have enabled
        // the button.
        WrtBtn->setEnabled(false);
        return loaded;
    }

    void store(TProcDef& def) const override {
        def.Fields = PageBytes(Fld4Edit);
        def.Param1 = PageBytes(LstEdit);
        def.Comment = PageBytes(Comm4Edit);
    }

private:
    QLineEdit* Fld4Edit;
    QLineEdit* LstEdit;
    QPlainTextEdit* LstMemo;
    QPushButton* LstBtn;
    QPushButton* WrtBtn;
    QLineEdit* Comm4Edit;

    bool loadListFile(const QString& name) {
        // A bare name is looked for where the steps look for it: a user's copy of a shipped list
        // before the shipped one.
        const QString path = DataFilePath(name);
        std::string bytes;
        // Anything but Ok is reported through the host's prompts right here, so callers only need
        // the result to decide how to go on.
        if (ReadRegularFile(encodePath(path), bytes) != ReadStatus::Ok) {
            ShowUnreadableFile(host().prompts(), encodePath(path), errno);
            return false;
        }
        LstMemo->setPlainText(memoText(bytes));
        return true;
    }

    void chooseListFile() {
        if (host().commandsBlocked())
            return;
        // At the step's own list where it is found, else where a list was last chosen.
        LastFolders* folders = host().lastFolders();
        const QString current =
            LstEdit->text().isEmpty() ? QString() : DataFilePath(LstEdit->text());
        std::optional<QString> path = host().prompts().chooseOpenFile(
            QString::fromUtf8(kListFileFilter),
            DialogStart(current, folders ? folders->list : std::string(),
                        DialogFallback::WorkingFolder));
        // Nothing was chosen: the name, the memo and the remembered folder all stay as they were.
        if (!path)
            return;
        // The host may keep no folders, hence the null checks here and above. The folder is
        // remembered before the file is read, so the next dialog starts there even if reading
        // fails.
        if (folders)
            folders->list = FolderOf(*path);
        // The box now holds the path as the dialog gave it, and store will write that to Param1;
        // the change is announced through watch.
        LstEdit->setText(*path);
        if (loadListFile(*path))
            WrtBtn->setEnabled(false);
    }

    void writeListFile() {
        // Saving writes the list file at once, whether or not the step itself is stored later, so
        // it is held back like the commands that open a dialog.
        if (host().commandsBlocked())
            return;
        // A shipped list is never written over: the first write makes the user's copy.
        const QString path = DataFilePathToWrite(LstEdit->text());
        if (ShowFileFailure(
                host().prompts(),
                SaveListFile(encodePath(path), ListFileBytes(memoLines(LstMemo->toPlainText())))))
            return;
        // Reached only when no failure was shown; after a failure the button stays enabled and the
        // user can try again.
        WrtBtn->setEnabled(false);
    }
};

// --- Kind 4: pattern replacement ----------------------------------------------------------------

class PatternPage final : public StepPage {
public:
    explicit PatternPage(StepPageHost& host) : StepPage(host) {
        auto* grid = new QGridLayout(this);
        Fld3Edit = MakePageEdit(this, "Fld3Edit");
        Pat3Edit = MakePageEdit(this, "Pat3Edit");
        RepEdit = MakePageEdit(this, "RepEdit");
        Comm3Edit = MakePageEdit(this, "Comm3Edit");
        ICaseCB = MakePageCheck(this, "ICaseCB", QStringLiteral("大文字/小文字(半角)を区別しない"));
        RepCB = MakePageCheck(this, "RepCB", QStringLiteral("ﾏｯﾁしなくなるまで繰り返す"));
        HintBtn = MakePageButton(this, "HintBtn", QStringLiteral("ﾋﾝﾄ"));
        HintBtn->setIcon(HintImage());
        AddLabelled(grid, 0, QStringLiteral("対象ﾌｨｰﾙﾄﾞ"), Fld3Edit);
        AddLabelled(grid, 1, QStringLiteral("検索ﾊﾟﾀｰﾝ"), Pat3Edit);
        AddLabelled(grid, 2, QStringLiteral("置換ﾊﾟﾀｰﾝ"), RepEdit);
        AddLabelled(grid, 3, QStringLiteral("ｺﾒﾝﾄ"), Comm3Edit);
        grid->addWidget(ICaseCB, 4, 0, 1, 2);
        grid->addWidget(RepCB, 5, 0, 1, 2);
        grid->addWidget(HintBtn, 6, 0, 1, 2, Qt::AlignRight);
        grid->setRowStretch(7, 1);
        for (QLineEdit* edit : {Fld3Edit, Pat3Edit, RepEdit})
            watch(edit);
        watchComment(Comm3Edit);
        watch(ICaseCB);
        watch(RepCB);
        connect(HintBtn, &QPushButton::clicked, this, [this] { openHints(); });
    }

    bool fill(const TProcDef& def) override {
        SetPageBytes(Fld3Edit, def.Fields);
        SetPageBytes(Pat3Edit, def.Param1);
        SetPageBytes(RepEdit, def.Param2);
        SetPageBytes(Comm3Edit, def.Comment);
        // Each box shows one bit of Flags, and store puts the same two bits together again: with
        // only the repeat box checked, Flags becomes kFlagRepeat.
        ICaseCB->setChecked((def.Flags & kFlagIgnoreCase) != 0);
        RepCB->setChecked((def.Flags & kFlagRepeat) != 0);
        return true;
    }

    void store(TProcDef& def) const override {
        def.Fields = PageBytes(Fld3Edit);
        def.Param1 = PageBytes(Pat3Edit);
        def.Param2 = PageBytes(RepEdit);
        def.Comment = PageBytes(Comm3Edit);
        def.Flags = static_cast<std::uint16_t>((ICaseCB->isChecked() ? kFlagIgnoreCase : 0) |
                                               (RepCB->isChecked() ? kFlagRepeat : 0));
    }

private:
    QLineEdit* Fld3Edit;
    QLineEdit* Pat3Edit;
    QLineEdit* RepEdit;
    QLineEdit* Comm3Edit;
    QCheckBox* ICaseCB;
    QCheckBox* RepCB;
    QPushButton* HintBtn;

    void openHints() {
        if (host().commandsBlocked())
            return;
        // The hint window gets this page's own widgets by pointer, so the page has to stay alive
        // until exec returns.
        PatternPageControls page;
        page.Pat3Edit = Pat3Edit;
        page.RepEdit = RepEdit;
        page.RepCB = RepCB;
        page.Comm3Edit = Comm3Edit;
        page.Fld3Edit = Fld3Edit;
        // Lets the hint window ask for a further pattern step without knowing the host.
        page.MenuPatClick = [this] { host().addStep(kProcPattern); };
        TFHint hint(host().dialogOwner(), page, host().repeatLimit(), host().prompts(),
                    DataFilePath(QStringLiteral("Hint.txt")));
        hint.exec();
    }
};

// --- Kind 5: sort -----------------------------------------------------------------------------

class SortPage final : public StepPage {
public:
    explicit SortPage(StepPageHost& host) : StepPage(host) {
        auto* grid = new QGridLayout(this);
        // Item 0 is ascending and item 1 descending; fill and store rely on these ids to turn the
        // choice into the key's sign.
        const QStringList orders{QStringLiteral("昇順"), QStringLiteral("降順")};
        for (int k = 0; k < 3; ++k) {
            const auto i = static_cast<std::size_t>(k);
            // The object names count from 1 where the arrays count from 0: AscEdit[0] is named
            // "Asc1Edit" and its radio group "Asc1RG".
            const QByteArray editName = "Asc" + QByteArray::number(k + 1) + "Edit";
            const QByteArray groupName = "Asc" + QByteArray::number(k + 1) + "RG";
            AscEdit[i] = MakePageEdit(this, editName.constData());
            AscEdit[i]->setMaximumWidth(48);
            AscRG[i] =
                MakeRadioGroup(this, groupName.constData(), QString(), orders, 2, m_ascGroup[i]);
            AddLabelled(grid, k, QStringLiteral("ｷｰﾌｨｰﾙﾄﾞ  #%1").arg(k + 1), AscEdit[i]);
            grid->addWidget(AscRG[i], k, 2);
            watch(AscEdit[i]);
            watch(m_ascGroup[i]);
        }
        DupCB = MakePageCheck(this, "DupCB", QStringLiteral("ｷｰが重複するﾚｺｰﾄﾞは削除する"));
        FoldCB = MakePageCheck(this, "FoldCB", QStringLiteral("ｷｰは表記ゆれを寄せて比べる"));
        FoldCB->setToolTip(
            QStringLiteral("幅・ひらがなとカタカナ・大文字と小文字・異体字・長音とﾊｲﾌﾝ・"
                           "ケとヶ・空白を区別しない"));
        KanaOrderCB = MakePageCheck(this, "KanaOrderCB", QStringLiteral("かなは五十音順に並べる"));
        Comm5Edit = MakePageEdit(this, "Comm5Edit");
        grid->addWidget(DupCB, 3, 0, 1, 3);
        grid->addWidget(FoldCB, 4, 0, 1, 3);
        grid->addWidget(KanaOrderCB, 5, 0, 1, 3);
        AddLabelled(grid, 6, QStringLiteral("ｺﾒﾝﾄ"), Comm5Edit, 2);
        grid->setRowStretch(7, 1);
        watch(DupCB);
        watch(FoldCB);
        watch(KanaOrderCB);
        watchComment(Comm5Edit);
    }

    bool fill(const TProcDef& def) override {
        // Fields holds up to three signed field numbers, a minus sign meaning descending. "3,-5"
        // fills the first box with 3 ascending, the second with 5 descending, and leaves the third
        // blank on ascending.
        const std::vector<std::string> items = SplitCommaRules(def.Fields);
        for (std::size_t k = 0; k < 3; ++k) {
            int key = 0;
            // A missing entry, or one that is not a number, becomes 0, which means no key. Entries
            // after the third are not shown.
            if (k < items.size())
                key = ParseInt32(items[k]).value_or(0);
            m_ascGroup[k]->button(key < 0 ? 1 : 0)->setChecked(true);
            // The magnitude of the most negative number does not fit; it shows as its own text.
            const long long shown = key < 0 ? -static_cast<long long>(key) : key;
            AscEdit[k]->setText(shown == 0 ? QString() : QString::number(shown));
        }
        SetPageBytes(Comm5Edit, def.Comment);
        DupCB->setChecked((def.Flags & kFlagUnique) != 0);
        FoldCB->setChecked((def.Flags & kFlagFoldKeys) != 0);
        KanaOrderCB->setChecked((def.Flags & kFlagReadingOrder) != 0);
        return true;
    }

    void store(TProcDef& def) const override {
        std::array<int, 3> keys{};
        for (std::size_t k = 0; k < 3; ++k) {
            keys[k] = LeadingNumber(PageBytes(AscEdit[k]));
            // The sign carries the direction, so descending on a blank box has no effect: -0 is
            // still 0 and the key is left out below.
            if (m_ascGroup[k]->checkedId() == 1)
                keys[k] = -keys[k];
        }
        // The first key is written even when it is 0, so a page without keys stores "0". Later
        // keys are dropped when 0: the boxes 2, blank and 4 descending give "2,-4", and the next
        // fill shows the 4 in the second box.
        std::string fields = std::to_string(keys[0]);
        for (std::size_t k = 1; k < 3; ++k)
            if (keys[k] != 0)
                fields += "," + std::to_string(keys[k]);
        def.Fields = fields;
        def.Comment = PageBytes(Comm5Edit);
        // Bits this page does not show stay as the definition file gave them.
        constexpr unsigned shown = kFlagUnique | kFlagFoldKeys | kFlagReadingOrder;
        // The three shown bits are cleared first, so that a box left unchecked takes its flag
        // away.
        unsigned flags = def.Flags & ~shown;
        if (DupCB->isChecked())
            flags |= kFlagUnique;
        if (FoldCB->isChecked())
            flags |= kFlagFoldKeys;
        if (KanaOrderCB->isChecked())
            flags |= kFlagReadingOrder;
        def.Flags = static_cast<std::uint16_t>(flags);
    }

private:
    std::array<QLineEdit*, 3> AscEdit{};
    std::array<QGroupBox*, 3> AscRG{};
    std::array<QButtonGroup*, 3> m_ascGroup{};
    QCheckBox* DupCB;
    QCheckBox* FoldCB;
    QCheckBox* KanaOrderCB;
    QLineEdit* Comm5Edit;
};

// --- Kind 6: record selection --------------------------------------------------------------------

class SelectPage final : public StepPage {
public:
    explicit SelectPage(StepPageHost& host) : StepPage(host) {
        auto* grid = new QGridLayout(this);
        Fld6Edit = MakePageEdit(this, "Fld6Edit");
        Fld6Edit->setMaximumWidth(96);
        // AND is item 0 and OR item 1, the ids that fill and store test. MakeRadioGroup starts on
        // AND, which holds only until fill chooses by the flags.
        AndRG = MakeRadioGroup(this, "AndRG", QString(),
                               {QStringLiteral("AND"), QStringLiteral("OR")}, 2, m_andGroup);
        Pat6Edit = MakePageEdit(this, "Pat6Edit");
        Comm6Edit = MakePageEdit(this, "Comm6Edit");
        SelRG = MakeRadioGroup(
            this, "SelRG", QStringLiteral("選択するﾚｺｰﾄﾞ (他ﾚｺｰﾄﾞは削除する)"),
            {QStringLiteral("ﾏｯﾁしたﾚｺｰﾄﾞ"), QStringLiteral("ﾏｯﾁしなかったﾚｺｰﾄﾞ")}, 1, m_selGroup);
        auto* fields = new QHBoxLayout;
        fields->addWidget(Fld6Edit);
        fields->addWidget(AndRG);
        fields->addStretch(1);
        // Two widgets share this grid cell through a nested layout, which AddLabelled cannot
        // place, so the label is made by hand.
        grid->addWidget(makeLabel(this, QStringLiteral("検査ﾌｨｰﾙﾄﾞ"), Fld6Edit), 0, 0);
        grid->addLayout(fields, 0, 1);
        AddLabelled(grid, 1, QStringLiteral("検索ﾊﾟﾀｰﾝ"), Pat6Edit);
        AddLabelled(grid, 2, QStringLiteral("ｺﾒﾝﾄ"), Comm6Edit);
        grid->addWidget(SelRG, 3, 0, 1, 2);
        grid->setRowStretch(4, 1);
        watch(Fld6Edit);
        watch(Pat6Edit);
        watchComment(Comm6Edit);
        watch(m_selGroup);
        watch(m_andGroup);
    }

    bool fill(const TProcDef& def) override {
        SetPageBytes(Fld6Edit, def.Fields);
        SetPageBytes(Pat6Edit, def.Param1);
        SetPageBytes(Comm6Edit, def.Comment);
        m_selGroup->button((def.Flags & kFlagKeepUnmatched) ? 1 : 0)->setChecked(true);
        // The two tests run opposite ways: kFlagKeepUnmatched belongs to item 1 of its group, but
        // kFlagAllFields to item 0. Flags of 0 therefore show the matched records and OR.
        m_andGroup->button((def.Flags & kFlagAllFields) ? 0 : 1)->setChecked(true);
        return true;
    }

    void store(TProcDef& def) const override {
        def.Fields = PageBytes(Fld6Edit);
        def.Param1 = PageBytes(Pat6Edit);
        def.Comment = PageBytes(Comm6Edit);
        // The reverse of fill: unmatched records with AND set both flags, matched records with OR
        // set neither.
        def.Flags =
            static_cast<std::uint16_t>((m_selGroup->checkedId() == 1 ? kFlagKeepUnmatched : 0) |
                                       (m_andGroup->checkedId() == 0 ? kFlagAllFields : 0));
    }

private:
    QLineEdit* Fld6Edit;
    QGroupBox* AndRG;
    QButtonGroup* m_andGroup;
    QLineEdit* Pat6Edit;
    QLineEdit* Comm6Edit;
    QGroupBox* SelRG;
    QButtonGroup* m_selGroup;
};

// The table of kinds needs an ordinary function pointer for each page, and C++ gives no address of
// a constructor.
template <class Page> StepPage* makePage(StepPageHost& host) {
    return new Page(host);
}

} // namespace

// --- StepPage ---------------------------------------------------------------------------------

void StepPage::watch(QLineEdit* edit) {
    // textChanged fires for setText as well as for typing, so listeners also hear valueChanged
    // while fill changes the boxes.
    connect(edit, &QLineEdit::textChanged, this, [this] { emit valueChanged(); });
}

void StepPage::watch(QCheckBox* box) {
    connect(box, &QCheckBox::toggled, this, [this] { emit valueChanged(); });
}

void StepPage::watch(QButtonGroup* group) {
    // A new choice toggles two buttons, the old one off and the new one on. Counting only the
    // latter gives one signal per choice, and none when fill merely unchecks the old one.
    connect(group, &QButtonGroup::idToggled, this, [this](int, bool on) {
        if (on)
            emit valueChanged();
    });
}

void StepPage::watchComment(QLineEdit* edit) {
    // Used in place of watch for a comment box, not beside it, or valueChanged would be emitted
    // twice. The text goes along with commentChanged, so a listener need not know which page's box
    // it came from.
    connect(edit, &QLineEdit::textChanged, this, [this](const QString& text) {
        emit valueChanged();
        emit commentChanged(text);
    });
}

// --- The step kinds
// -------------------------------------------------------------------------------

const std::vector<EditorStepKind>& EditorStepKinds() {
    // Built on the first call and kept, so pointers into it stay good while the program runs. The
    // number before the page factory is the picture's index for StepImage; 9 is skipped because it
    // is the delete picture. A null last entry means that NewProcDef's general values are enough.
    // TabSheet4 stands before TabSheet3, so a sheet's name cannot be worked out from its row.
    static const std::vector<EditorStepKind> kinds{
        {kProcCode, "文字種変換", "TabSheet1", "CodeBtn", "文字種変換", "MenuCode", "ｺｰﾄﾞ変換(&C)",
         3, &makePage<CodePage>,
         [](TProcDef& def) { def.Comment = EncodeText(CnvKindCaption(0)); }},
        {kProcVariant, "異体字変換", "TabSheet2", "KnjBtn", "異体字変換", "MenuKnj",
         "異体字変換(&K)", 4, &makePage<VariantPage>, nullptr},
        {kProcKanjiList, "特殊漢字変換", "TabSheet4", "SpBtn", "特殊漢字変換", "MenuSp",
         "特殊漢字変換", 5, &makePage<KanjiListPage>,
         [](TProcDef& def) { def.Param1 = "SpKanji.txt"; }},
        {kProcPattern, "ﾊﾟﾀｰﾝ変換", "TabSheet3", "PatBtn", "ﾊﾟﾀｰﾝ変換", "MenuPat", "ﾊﾟﾀｰﾝ変換(&P)",
         6, &makePage<PatternPage>, nullptr},
        {kProcSort, "ｿｰﾄ", "TabSheet5", "SortBtn", "ｿｰﾄ", "MenuSort", "ｿｰﾄ(&S)", 7,
         &makePage<SortPage>, [](TProcDef& def) { def.Fields.clear(); }},
        {kProcSelect, "ﾚｺｰﾄﾞ選択", "TabSheet6", "SelBtn", "ﾚｺｰﾄﾞ選択", "MenuSel", "ﾚｺｰﾄﾞ選択(&R)",
         8, &makePage<SelectPage>, nullptr},
        {kProcAddress, "住所正規化", "TabSheet7", "AddrBtn", "住所正規化", "MenuAddr",
         "住所正規化(&A)", 10, &MakeAddressPage, &AddressStartValues},
        {kProcPhone, "電話番号変換", "TabSheet8", "TelBtn", "電話番号変換", "MenuTel",
         "電話番号変換(&T)", kPhoneStepImage, &MakePhonePage, &PhoneStartValues},
        {kProcValue, "値の置換", "TabSheet9", "ValBtn", "値の置換", "MenuVal", "値の置換(&E)",
         kValueStepImage, &MakeValuePage, &ValueStartValues},
    };
    return kinds;
}

const EditorStepKind* FindEditorStepKind(int kind) {
    // Searches by the kind's number and not by position, so the rows may stand in any order.
    for (const EditorStepKind& entry : EditorStepKinds())
        if (entry.kind == kind)
            return &entry;
    return nullptr;
}

QString ProcKindName(int kind) {
    const EditorStepKind* entry = FindEditorStepKind(kind);
    // An unknown kind gives an empty name, which the caller has to expect.
    return entry ? QString::fromUtf8(entry->name) : QString();
}

QString CnvKindCaption(int choice) {
    // The bound guards the array below, whose last index is 9; CodePage::choiceChanged takes an
    // empty result as no caption.
    if (choice < 0 || choice > 9)
        return {};
    return QString::fromUtf8(kCnvCaptions[choice]);
}

TProcDef NewProcDef(int kind) {
    TProcDef def;
    // ProcKind is one byte, so the kind has to lie in 0 to 255; 256 would be stored as 0.
    def.ProcKind = static_cast<std::uint8_t>(kind);
    def.Fields = "All";
    // Runs after the general values, so that a kind can replace them: a sort step clears "All" and
    // an address step puts "1". A kind without a row keeps just the general values.
    if (const EditorStepKind* entry = FindEditorStepKind(kind); entry && entry->startValues)
        entry->startValues(def);
    return def;
}

// --- Building blocks
// ------------------------------------------------------------------------------

QLineEdit* MakePageEdit(QWidget* parent, const char* name) {
    // The parent owns the widget, so the pages keep bare pointers and delete nothing.
    return named(new QLineEdit(parent), name);
}

QPushButton* MakePageButton(QWidget* parent, const char* name, const QString& caption) {
    return named(new QPushButton(caption, parent), name);
}

QCheckBox* MakePageCheck(QWidget* parent, const char* name, const QString& caption) {
    return named(new QCheckBox(caption, parent), name);
}

void AddLabelled(QGridLayout* grid, int row, const QString& caption, QWidget* widget, int columns) {
    // The label's parent is the widget the grid is set on, so the grid must already be installed;
    // the pages see to that by passing themselves to its constructor. The label takes column 0 and
    // the widget starts in column 1.
    grid->addWidget(makeLabel(grid->parentWidget(), caption, widget), row, 0);
    grid->addWidget(widget, row, 1, 1, columns);
}

QGroupBox* MakeRadioGroup(QWidget* parent, const char* name, const QString& caption,
                          const QStringList& items, int columns, QButtonGroup*& group) {
    auto* box = new QGroupBox(caption, parent);
    box->setObjectName(QString::fromLatin1(name));
    auto* layout = new QGridLayout(box);
    // Tight, so that two columns of the ten character-type captions fit the editor's first width.
    layout->setContentsMargins(2, caption.isEmpty() ? 2 : 4, 2, 2);
    layout->setHorizontalSpacing(2);
    layout->setVerticalSpacing(0);
    // The box owns the button group, so the pointer handed out through `group` is good only as
    // long as the box.
    group = new QButtonGroup(box);
    // Rounds up so that a last, partly filled column has room: 10 items in 2 columns give 11 / 2 =
    // 5 rows, and 3 items give 4 / 2 = 2.
    const int rows = static_cast<int>((items.size() + columns - 1) / columns);
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items.at(i), box);
        button->setObjectName(QString::fromLatin1(name) + QStringLiteral("Item") +
                              QString::number(i));
        // The explicit id makes checkedId give the item's index; without one, Qt would assign
        // negative ids, which the pages would read as no choice.
        group->addButton(button, i);
        // Items run down each column first: with ten items in 5 rows, item 5 lands in row 0 of
        // column 1, so each half-width caption of the character types stands beside its full-width
        // counterpart.
        layout->addWidget(button, i % rows, i / rows);
    }
    // `items` must not be empty, or there is no button 0 to check. The callers connect to the
    // group only after this, so this first choice sends them no signal.
    group->button(0)->setChecked(true);
    return box;
}

std::string PageBytes(const QLineEdit* edit) {
    // Definitions hold encoded bytes and widgets hold Unicode text; this and SetPageBytes are
    // where the pages cross between the two.
    return EncodeText(edit->text());
}

void SetPageBytes(QLineEdit* edit, const std::string& bytes) {
    edit->setText(DecodeText(bytes));
}

} // namespace quillon
