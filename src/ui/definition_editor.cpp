#include "ui/definition_editor.h"

#include "core/csv_list.h"
#include "core/file_replace.h"
#include "core/int_parse.h"
#include "core/messages.h"
#include "core/system_error.h"
#include "core/whole_file.h"
#include "processing/conversion_table.h"
#include "processing/def_file.h"
#include "text/char_convert.h"
#include "ui/app_setup.h"
#include "ui/cp932_text.h"
#include "ui/editor_prompts.h"
#include "ui/hint_window.h"
#include "ui/input_blocker.h"
#include "ui/preview_box.h"
#include "ui/step_images.h"
#include "ui/table_editor.h"
#include "ui/user_prompts.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cerrno>

namespace quillon {

namespace {

// The drag format of a step row; its data names the list the drag started in, so that rows are
// only ever dropped within their own list.
constexpr char kRowMimeType[] = "application/x-quillon-step-row";

// Item data of a row that shows the step marker.
constexpr int kMarkerRole = Qt::UserRole + 1;

const char* const kKindNames[] = {"文字種変換", "異体字変換", "特殊漢字変換",
                                  "ﾊﾟﾀｰﾝ変換",  "ｿｰﾄ",        "ﾚｺｰﾄﾞ選択"};

const char* const kCnvCaptions[] = {
    "英数字を半角に統一",   "記号を半角に統一",    "カタカナを半角に統一", "英字を小文字に統一",
    "かなをひらがなに統一", "英数字を全角に統一",  "記号を全角に統一",     "カタカナを全角に統一",
    "英字を大文字に統一",   "かなをカタカナに統一"};

// Choices 1 and 6 convert by the table file, which the table button edits.
bool usesConversionTable(int choice) {
    return choice == 1 || choice == 6;
}

std::string bytesOf(const QLineEdit* edit) {
    return EncodeText(edit->text());
}

void setBytes(QLineEdit* edit, const std::string& bytes) {
    edit->setText(DecodeText(bytes));
}

std::string encodePath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

QString shownPath(const std::string& bytes) {
    return QDir::toNativeSeparators(QFile::decodeName(QByteArray::fromStdString(bytes)));
}

// `widget`, named `name` as the forms name their controls.
template <class Widget> Widget* named(Widget* widget, const char* name) {
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

QLineEdit* makeEdit(QWidget* parent, const char* name) {
    return named(new QLineEdit(parent), name);
}

QLabel* makeLabel(QWidget* parent, const QString& caption, QWidget* buddy) {
    auto* label = new QLabel(caption, parent);
    label->setBuddy(buddy);
    return label;
}

// Puts `widget` in row `row` of `grid`, across `columns` columns from the second, after a label
// with `caption` for it in the first.
void addLabelled(QGridLayout* grid, int row, const QString& caption, QWidget* widget,
                 int columns = 1) {
    grid->addWidget(makeLabel(grid->parentWidget(), caption, widget), row, 0);
    grid->addWidget(widget, row, 1, 1, columns);
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption) {
    return named(new QPushButton(caption, parent), name);
}

QCheckBox* makeCheck(QWidget* parent, const char* name, const QString& caption) {
    return named(new QCheckBox(caption, parent), name);
}

// A radio group: a framed box of exclusive buttons with ids 0, 1, ... in `columns` columns, the
// first one chosen. Its buttons are named after the group with "Item" and their index.
QGroupBox* makeRadioGroup(QWidget* parent, const char* name, const QString& caption,
                          const QStringList& items, int columns, QButtonGroup*& group) {
    auto* box = new QGroupBox(caption, parent);
    box->setObjectName(QString::fromLatin1(name));
    auto* layout = new QGridLayout(box);
    layout->setContentsMargins(4, caption.isEmpty() ? 2 : 4, 4, 2);
    layout->setVerticalSpacing(0);
    group = new QButtonGroup(box);
    const int rows = static_cast<int>((items.size() + columns - 1) / columns);
    for (int i = 0; i < items.size(); ++i) {
        auto* button = new QRadioButton(items.at(i), box);
        button->setObjectName(QString::fromLatin1(name) + QStringLiteral("Item") +
                              QString::number(i));
        group->addButton(button, i);
        layout->addWidget(button, i % rows, i / rows);
    }
    group->button(0)->setChecked(true);
    return box;
}

// The lines of a list file as the memo shows them; a line may end with CR, LF or CR LF.
QString memoText(std::string_view bytes) {
    QString text = DecodeText(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text;
}

// The bytes of the memo's lines, each ended by CR LF.
std::string memoBytes(const QString& text) {
    std::string out;
    if (text.isEmpty())
        return out;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        out += EncodeText(line);
        out += "\r\n";
    }
    return out;
}

} // namespace

QString ProcKindName(int kind) {
    if (kind < 1 || kind > 6)
        return {};
    return QString::fromUtf8(kKindNames[kind - 1]);
}

QString CnvKindCaption(int choice) {
    if (choice < 0 || choice > 9)
        return {};
    return QString::fromUtf8(kCnvCaptions[choice]);
}

TProcDef NewProcDef(int kind) {
    TProcDef def;
    def.ProcKind = static_cast<std::uint8_t>(kind);
    if (kind != kProcSort)
        def.Fields = "All";
    if (kind == kProcCode)
        def.Comment = EncodeText(CnvKindCaption(0));
    if (kind == kProcSpecial)
        def.Param1 = "SpKanji.txt";
    return def;
}

// ---------------------------------------------------------------------------------------------

ProcListItem::ProcListItem(TProcDef def) : m_def(std::move(def)) {
    setText(0, ProcKindName(m_def.ProcKind));
    setText(1, DecodeText(m_def.Comment));
    setIcon(0, StepImage(kNoMarkerImage));
    setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled |
             Qt::ItemNeverHasChildren);
}

TProcList::TProcList(QWidget* parent) : QTreeWidget(parent) {
    setObjectName(QStringLiteral("ProcList"));
    setColumnCount(2);
    setHeaderLabels({QStringLiteral("処理"), QStringLiteral("ｺﾒﾝﾄ")});
    header()->setStretchLastSection(true);
    header()->setSectionsMovable(false);
    header()->resizeSection(0, 100);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setAllColumnsShowFocus(true);
    setIconSize(QSize(16, 16));
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(false);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    // The selected row stays highlighted when the list loses the focus.
    QPalette colours = palette();
    colours.setColor(QPalette::Inactive, QPalette::Highlight,
                     colours.color(QPalette::Active, QPalette::Highlight));
    colours.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     colours.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(colours);
}

ProcListItem* TProcList::row(int index) const {
    if (index < 0 || index >= topLevelItemCount())
        return nullptr;
    return static_cast<ProcListItem*>(topLevelItem(index));
}

int TProcList::selectedIndex() const {
    const QList<QTreeWidgetItem*> items = selectedItems();
    return items.isEmpty() ? -1 : indexOfTopLevelItem(items.constFirst());
}

QMimeData* TProcList::mimeData(const QList<QTreeWidgetItem*>& items) const {
    QMimeData* mime = QTreeWidget::mimeData(items);
    if (!mime)
        mime = new QMimeData;
    mime->setData(QString::fromLatin1(kRowMimeType),
                  QByteArray::number(reinterpret_cast<quintptr>(this)));
    return mime;
}

bool TProcList::fromThisList(const QDropEvent* event) const {
    if (event->source() == this)
        return true;
    const QMimeData* mime = event->mimeData();
    return mime && mime->data(QString::fromLatin1(kRowMimeType)) ==
                       QByteArray::number(reinterpret_cast<quintptr>(this));
}

void TProcList::dragEnterEvent(QDragEnterEvent* event) {
    dragMoveEvent(event); // the same rule: only this list's own rows are moved
}

void TProcList::dragMoveEvent(QDragMoveEvent* event) {
    if (!fromThisList(event)) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void TProcList::dropEvent(QDropEvent* event) {
    if (!fromThisList(event)) {
        event->ignore();
        return;
    }
    // The editor moves the row itself; reporting no action keeps the view from removing the
    // dragged row once the drag ends.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    if (QTreeWidgetItem* target = itemAt(event->position().toPoint()))
        emit rowDropped(target);
}

// ---------------------------------------------------------------------------------------------

TFProp::TFProp(QWidget* owner)
    // A tool window of its owner: above the main window, never above other programs, with a
    // title and a close box and no minimise or maximise box.
    : QWidget(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_prompts(new DialogEditorPrompts(this)) {
    setObjectName(QStringLiteral("FProp"));
    setWindowTitle(QStringLiteral("処理定義"));
    setFont(GothicFont(12));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildToolBar();
    layout->addWidget(ToolBar1);
    ProcList = new TProcList(this);
    ProcList->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(ProcList, 1);
    m_previewBox = new PreviewBox(this);
    layout->addWidget(m_previewBox);
    buildPages();
    layout->addWidget(PageControl);
    connectChanges();
    resize(312, 420);
}

TFProp::~TFProp() = default;

void TFProp::setPrompts(std::unique_ptr<EditorPrompts> prompts) {
    m_prompts = std::move(prompts);
}

void TFProp::buildToolBar() {
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setIconSize(QSize(16, 16));
    ToolBar1->setMovable(false);
    ToolBar1->setContextMenuPolicy(Qt::PreventContextMenu);
    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));

    auto command = [this](const char* button, const char* hint, int picture, const char* item,
                          const char* caption, auto handler, QToolButton*& buttonOut,
                          QAction*& itemOut) {
        itemOut = new QAction(QString::fromUtf8(caption), this);
        itemOut->setObjectName(QString::fromLatin1(item));
        connect(itemOut, &QAction::triggered, this, handler);
        PopupMenu->addAction(itemOut);
        buttonOut = new QToolButton(ToolBar1);
        buttonOut->setObjectName(QString::fromLatin1(button));
        buttonOut->setToolTip(QString::fromUtf8(hint));
        buttonOut->setIcon(StepImage(picture));
        buttonOut->setAutoRaise(true);
        connect(buttonOut, &QToolButton::clicked, this, handler);
        ToolBar1->addWidget(buttonOut);
    };
    auto separator = [this](const char* name) {
        ToolBar1->addSeparator();
        PopupMenu->addSeparator()->setObjectName(QString::fromLatin1(name));
    };
    command("RefBtn", "参照", 1, "MenuRef", "参照(&R)...", &TFProp::MenuRefClick, RefBtn, MenuRef);
    command("SaveBtn", "保存", 2, "MenuSave", "保存(&S)...", &TFProp::MenuSaveClick, SaveBtn,
            MenuSave);
    separator("N1");
    command("CodeBtn", "文字種変換", 3, "MenuCode", "ｺｰﾄﾞ変換(&C)", &TFProp::MenuCodeClick, CodeBtn,
            MenuCode);
    command("KnjBtn", "異体字変換", 4, "MenuKnj", "異体字変換(&K)", &TFProp::MenuKnjClick, KnjBtn,
            MenuKnj);
    command("SpBtn", "特殊漢字変換", 5, "MenuSp", "特殊漢字変換", &TFProp::MenuSpClick, SpBtn,
            MenuSp);
    command("PatBtn", "ﾊﾟﾀｰﾝ変換", 6, "MenuPat", "ﾊﾟﾀｰﾝ変換(&P)", &TFProp::MenuPatClick, PatBtn,
            MenuPat);
    command("SortBtn", "ｿｰﾄ", 7, "MenuSort", "ｿｰﾄ(&S)", &TFProp::MenuSortClick, SortBtn, MenuSort);
    command("SelBtn", "ﾚｺｰﾄﾞ選択", 8, "MenuSel", "ﾚｺｰﾄﾞ選択(&R)", &TFProp::MenuSelClick, SelBtn,
            MenuSel);
    separator("N3");
    command("DelBtn", "削除", 9, "MenuDel", "削除(&D)", &TFProp::MenuDelClick, DelBtn, MenuDel);
    separator("N4");
    command("PreviewBtn", "ﾌﾟﾚﾋﾞｭｰ", 9, "MenuPreview", "ﾌﾟﾚﾋﾞｭｰ(&V)", &TFProp::MenuPreviewClick,
            PreviewBtn, MenuPreview);
    PreviewBtn->setIcon(PreviewImage());
    setSaveEnabled(false);
}

void TFProp::buildPages() {
    PageControl = new QStackedWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    PageControl->setFixedHeight(249);
    TabSheet = {buildCodePage(),    buildVariantPage(), buildSpecialPage(),
                buildPatternPage(), buildSortPage(),    buildSelectPage()};
    const char* const names[] = {"TabSheet1", "TabSheet2", "TabSheet4",
                                 "TabSheet3", "TabSheet5", "TabSheet6"};
    for (std::size_t i = 0; i < TabSheet.size(); ++i) {
        TabSheet[i]->setObjectName(QString::fromLatin1(names[i]));
        PageControl->addWidget(TabSheet[i]);
    }
}

QWidget* TFProp::buildCodePage() {
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    Fld1Edit = makeEdit(page, "Fld1Edit");
    Comm1Edit = makeEdit(page, "Comm1Edit");
    QStringList captions;
    for (int i = 0; i < 10; ++i)
        captions << CnvKindCaption(i);
    CnvRG = makeRadioGroup(page, "CnvRG", QStringLiteral("文字種変換"), captions, 2, m_cnvGroup);
    TblBtn = makeButton(page, "TblBtn", QStringLiteral("変換ﾃｰﾌﾞﾙ参照/編集"));
    TblBtn->setEnabled(false);
    addLabelled(grid, 0, QStringLiteral("対象ﾌｨｰﾙﾄﾞ"), Fld1Edit);
    addLabelled(grid, 1, QStringLiteral("ｺﾒﾝﾄ"), Comm1Edit);
    grid->addWidget(CnvRG, 2, 0, 1, 2);
    grid->addWidget(TblBtn, 3, 0, 1, 2, Qt::AlignRight);
    grid->setRowStretch(4, 1);
    return page;
}

QWidget* TFProp::buildVariantPage() {
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    Fld2Edit = makeEdit(page, "Fld2Edit");
    Comm2Edit = makeEdit(page, "Comm2Edit");
    ItaijiBtn = makeButton(page, "ItaijiBtn", QStringLiteral("字体変換ﾃｰﾌﾞﾙ参照/編集"));
    addLabelled(grid, 0, QStringLiteral("対象ﾌｨｰﾙﾄﾞ"), Fld2Edit);
    addLabelled(grid, 1, QStringLiteral("ｺﾒﾝﾄ"), Comm2Edit);
    grid->addWidget(ItaijiBtn, 2, 0, 1, 2, Qt::AlignRight);
    grid->setRowStretch(3, 1);
    return page;
}

QWidget* TFProp::buildSpecialPage() {
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    Fld4Edit = makeEdit(page, "Fld4Edit");
    LstEdit = makeEdit(page, "LstEdit");
    LstBtn = makeButton(page, "LstBtn", QStringLiteral("参照"));
    LstMemo = new QPlainTextEdit(page);
    LstMemo->setObjectName(QStringLiteral("LstMemo"));
    LstMemo->setTabChangesFocus(false); // TAB separates a list line's two texts
    LstMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    LstMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    WrtBtn = makeButton(page, "WrtBtn", QStringLiteral("保存"));
    WrtBtn->setEnabled(false);
    Comm4Edit = makeEdit(page, "Comm4Edit");
    addLabelled(grid, 0, QStringLiteral("対象ﾌｨｰﾙﾄﾞ"), Fld4Edit, 2);
    addLabelled(grid, 1, QStringLiteral("参照ﾌｧｲﾙ名"), LstEdit);
    grid->addWidget(LstBtn, 1, 2);
    grid->addWidget(LstMemo, 2, 0, 1, 2);
    grid->addWidget(WrtBtn, 2, 2, Qt::AlignBottom);
    addLabelled(grid, 3, QStringLiteral("ｺﾒﾝﾄ"), Comm4Edit, 2);
    grid->setRowStretch(2, 1);
    return page;
}

QWidget* TFProp::buildPatternPage() {
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    Fld3Edit = makeEdit(page, "Fld3Edit");
    Pat3Edit = makeEdit(page, "Pat3Edit");
    RepEdit = makeEdit(page, "RepEdit");
    Comm3Edit = makeEdit(page, "Comm3Edit");
    ICaseCB = makeCheck(page, "ICaseCB", QStringLiteral("大文字/小文字(半角)を区別しない"));
    RepCB = makeCheck(page, "RepCB", QStringLiteral("ﾏｯﾁしなくなるまで繰り返す"));
    HintBtn = makeButton(page, "HintBtn", QStringLiteral("ﾋﾝﾄ"));
    HintBtn->setIcon(HintImage());
    addLabelled(grid, 0, QStringLiteral("対象ﾌｨｰﾙﾄﾞ"), Fld3Edit);
    addLabelled(grid, 1, QStringLiteral("検索ﾊﾟﾀｰﾝ"), Pat3Edit);
    addLabelled(grid, 2, QStringLiteral("置換ﾊﾟﾀｰﾝ"), RepEdit);
    addLabelled(grid, 3, QStringLiteral("ｺﾒﾝﾄ"), Comm3Edit);
    grid->addWidget(ICaseCB, 4, 0, 1, 2);
    grid->addWidget(RepCB, 5, 0, 1, 2);
    grid->addWidget(HintBtn, 6, 0, 1, 2, Qt::AlignRight);
    grid->setRowStretch(7, 1);
    return page;
}

QWidget* TFProp::buildSortPage() {
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    const QStringList orders{QStringLiteral("昇順"), QStringLiteral("降順")};
    for (int k = 0; k < 3; ++k) {
        const auto i = static_cast<std::size_t>(k);
        const QByteArray editName = "Asc" + QByteArray::number(k + 1) + "Edit";
        const QByteArray groupName = "Asc" + QByteArray::number(k + 1) + "RG";
        AscEdit[i] = makeEdit(page, editName.constData());
        AscEdit[i]->setMaximumWidth(48);
        AscRG[i] = makeRadioGroup(page, groupName.constData(), QString(), orders, 2, m_ascGroup[i]);
        addLabelled(grid, k, QStringLiteral("ｷｰﾌｨｰﾙﾄﾞ  #%1").arg(k + 1), AscEdit[i]);
        grid->addWidget(AscRG[i], k, 2);
    }
    DupCB = makeCheck(page, "DupCB", QStringLiteral("ｷｰが重複するﾚｺｰﾄﾞは削除する"));
    Comm5Edit = makeEdit(page, "Comm5Edit");
    grid->addWidget(DupCB, 3, 0, 1, 3);
    addLabelled(grid, 4, QStringLiteral("ｺﾒﾝﾄ"), Comm5Edit, 2);
    grid->setRowStretch(5, 1);
    return page;
}

QWidget* TFProp::buildSelectPage() {
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);
    Fld6Edit = makeEdit(page, "Fld6Edit");
    Fld6Edit->setMaximumWidth(96);
    AndRG = makeRadioGroup(page, "AndRG", QString(), {QStringLiteral("AND"), QStringLiteral("OR")},
                           2, m_andGroup);
    Pat6Edit = makeEdit(page, "Pat6Edit");
    Comm6Edit = makeEdit(page, "Comm6Edit");
    SelRG = makeRadioGroup(page, "SelRG", QStringLiteral("選択するﾚｺｰﾄﾞ (他ﾚｺｰﾄﾞは削除する)"),
                           {QStringLiteral("ﾏｯﾁしたﾚｺｰﾄﾞ"), QStringLiteral("ﾏｯﾁしなかったﾚｺｰﾄﾞ")},
                           1, m_selGroup);
    auto* fields = new QHBoxLayout;
    fields->addWidget(Fld6Edit);
    fields->addWidget(AndRG);
    fields->addStretch(1);
    grid->addWidget(makeLabel(page, QStringLiteral("検査ﾌｨｰﾙﾄﾞ"), Fld6Edit), 0, 0);
    grid->addLayout(fields, 0, 1);
    addLabelled(grid, 1, QStringLiteral("検索ﾊﾟﾀｰﾝ"), Pat6Edit);
    addLabelled(grid, 2, QStringLiteral("ｺﾒﾝﾄ"), Comm6Edit);
    grid->addWidget(SelRG, 3, 0, 1, 2);
    grid->setRowStretch(4, 1);
    return page;
}

void TFProp::connectChanges() {
    for (QLineEdit* edit : {Fld1Edit, Fld2Edit, Fld3Edit, Fld4Edit, Fld6Edit, LstEdit, Pat3Edit,
                            RepEdit, Pat6Edit, AscEdit[0], AscEdit[1], AscEdit[2]})
        connect(edit, &QLineEdit::textChanged, this, [this] { ValChanged(); });
    for (QLineEdit* edit : {Comm1Edit, Comm2Edit, Comm3Edit, Comm4Edit, Comm5Edit, Comm6Edit})
        connect(edit, &QLineEdit::textChanged, this, &TFProp::CommEditChange);
    for (QCheckBox* box : {ICaseCB, RepCB, DupCB})
        connect(box, &QCheckBox::toggled, this, [this] { ValChanged(); });
    for (QButtonGroup* group :
         {m_ascGroup[0], m_ascGroup[1], m_ascGroup[2], m_selGroup, m_andGroup})
        connect(group, &QButtonGroup::idToggled, this, [this](int, bool on) {
            if (on)
                ValChanged();
        });
    // Toggled, not clicked: showing a step chooses its item too, and that must set the comment
    // box and the table button as a click would (the stored comment is set after it).
    connect(m_cnvGroup, &QButtonGroup::idToggled, this, [this](int choice, bool on) {
        if (on)
            CodeChanged(choice);
    });
    connect(LstMemo, &QPlainTextEdit::textChanged, this, [this] { WrtBtn->setEnabled(true); });
    connect(LstBtn, &QPushButton::clicked, this, &TFProp::LstBtnClick);
    connect(WrtBtn, &QPushButton::clicked, this, &TFProp::WrtBtnClick);
    connect(TblBtn, &QPushButton::clicked, this, &TFProp::TblBtnClick);
    connect(ItaijiBtn, &QPushButton::clicked, this, &TFProp::ItaijiBtnClick);
    connect(HintBtn, &QPushButton::clicked, this, &TFProp::HintBtnClick);

    connect(ProcList, &QTreeWidget::itemSelectionChanged, this, &TFProp::selectionMoved);
    connect(ProcList, &TProcList::rowDropped, this, &TFProp::ProcListDragDrop);
    connect(ProcList, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (!isBlocked())
            PopupMenu->popup(ProcList->viewport()->mapToGlobal(at));
    });
}

// --- State ------------------------------------------------------------------------------------

bool TFProp::isDefinitionModified() const {
    return MenuSave->isEnabled();
}

void TFProp::setSaveEnabled(bool enabled) {
    MenuSave->setEnabled(enabled);
    SaveBtn->setEnabled(enabled);
}

bool TFProp::isBlocked() const {
    // A step that runs lets pending events through; no command may start inside it.
    return InputBlocker::active();
}

void TFProp::ValChanged() {
    m_pending = true;
    setSaveEnabled(true);
    if (!m_filling && m_definitionChangedHandler)
        m_definitionChangedHandler();
}

void TFProp::setPreviewHandlers(std::function<void()> preview,
                                std::function<void()> definitionChanged) {
    m_previewHandler = std::move(preview);
    m_definitionChangedHandler = std::move(definitionChanged);
}

void TFProp::MenuPreviewClick() {
    if (isBlocked())
        return;
    if (m_previewHandler)
        m_previewHandler();
}

void TFProp::CommEditChange(const QString& text) {
    ValChanged();
    if (m_selectedItem)
        m_selectedItem->setText(1, text);
}

void TFProp::CodeChanged(int choice) {
    ValChanged();
    if (const QString caption = CnvKindCaption(choice); !caption.isEmpty())
        Comm1Edit->setText(caption);
    TblBtn->setEnabled(usesConversionTable(choice));
}

// --- The definition as the runner sees it ------------------------------------------------------

int TFProp::stepCount() const {
    return ProcList->topLevelItemCount();
}

const TProcDef& TFProp::step(int index) const {
    return ProcList->row(index)->def();
}

int TFProp::selectedStep() const {
    return ProcList->selectedIndex();
}

void TFProp::selectStep(int index) {
    selectRow(ProcList->row(index));
    ProcListClick();
}

void TFProp::setStepMarker(int index, bool on) {
    ProcListItem* item = ProcList->row(index);
    if (!item || isStepMarked(index) == on)
        return;
    item->setData(0, kMarkerRole, on);
    item->setIcon(0, StepImage(on ? kStepMarkerImage : kNoMarkerImage));
}

bool TFProp::isStepMarked(int index) const {
    const ProcListItem* item = ProcList->row(index);
    return item && item->data(0, kMarkerRole).toBool();
}

// --- Rows and the page --------------------------------------------------------------------------

ProcListItem* TFProp::AddProcList(TProcDef def) {
    if (def.ProcKind < kProcCode || def.ProcKind > kProcSelect)
        return nullptr;
    auto* item = new ProcListItem(std::move(def));
    ProcList->addTopLevelItem(item);
    return item;
}

void TFProp::selectRow(QTreeWidgetItem* item) {
    // The caller shows the step itself, once.
    m_selecting = true;
    if (item) {
        ProcList->setCurrentItem(item); // selects it alone and moves the focus row there
    } else {
        ProcList->clearSelection();
        ProcList->setCurrentItem(nullptr);
    }
    // Selecting the row that is already selected changes nothing, so the handler may not run.
    selectionMoved();
    m_selecting = false;
}

void TFProp::selectionMoved() {
    const int index = ProcList->selectedIndex();
    ProcListItem* now = ProcList->row(index);
    if (now == m_selectedItem)
        return;
    // The page's values belong to the row selected before; they go there before the change.
    DefUpdate();
    m_selectedItem = now;
    // A row chosen by click or key is shown at once, whichever key moved the selection.
    if (now && !m_selecting)
        ProcListClick();
}

void TFProp::DefUpdate() {
    if (!m_pending)
        return;
    if (m_selectedItem) {
        const int kind = m_selectedItem->def().ProcKind;
        if (kind < kProcCode || kind > kProcSelect)
            return; // the flag stays set
        storePage(m_selectedItem->def());
    }
    m_pending = false;
}

void TFProp::storePage(TProcDef& def) const {
    switch (def.ProcKind) {
    case kProcCode:
        // A stored choice outside the radio group's items leaves none chosen; it stays as read.
        if (m_cnvGroup->checkedId() >= 0)
            def.CnvKind = static_cast<std::uint8_t>(m_cnvGroup->checkedId());
        def.Fields = bytesOf(Fld1Edit);
        def.Comment = bytesOf(Comm1Edit);
        break;
    case kProcVariant:
        def.Fields = bytesOf(Fld2Edit);
        def.Comment = bytesOf(Comm2Edit);
        break;
    case kProcSpecial:
        def.Fields = bytesOf(Fld4Edit);
        def.Param1 = bytesOf(LstEdit);
        def.Comment = bytesOf(Comm4Edit);
        break;
    case kProcPattern:
        def.Fields = bytesOf(Fld3Edit);
        def.Param1 = bytesOf(Pat3Edit);
        def.Param2 = bytesOf(RepEdit);
        def.Comment = bytesOf(Comm3Edit);
        def.Flags = static_cast<std::uint16_t>((ICaseCB->isChecked() ? kFlagIgnoreCase : 0) |
                                               (RepCB->isChecked() ? kFlagRepeat : 0));
        break;
    case kProcSort: {
        std::array<int, 3> keys{};
        for (std::size_t k = 0; k < 3; ++k) {
            keys[k] = LeadingNumber(bytesOf(AscEdit[k]));
            if (m_ascGroup[k]->checkedId() == 1)
                keys[k] = -keys[k];
        }
        std::string fields = std::to_string(keys[0]);
        for (std::size_t k = 1; k < 3; ++k)
            if (keys[k] != 0)
                fields += "," + std::to_string(keys[k]);
        def.Fields = fields;
        def.Comment = bytesOf(Comm5Edit);
        def.Flags = DupCB->isChecked() ? kFlagUnique : 0;
        break;
    }
    case kProcSelect:
        def.Fields = bytesOf(Fld6Edit);
        def.Param1 = bytesOf(Pat6Edit);
        def.Comment = bytesOf(Comm6Edit);
        def.Flags =
            static_cast<std::uint16_t>((m_selGroup->checkedId() == 1 ? kFlagKeepUnmatched : 0) |
                                       (m_andGroup->checkedId() == 0 ? kFlagAllFields : 0));
        break;
    default:
        break;
    }
}

void TFProp::ProcListClick() {
    ProcListItem* item = ProcList->row(ProcList->selectedIndex());
    if (!item)
        return;
    m_selectedItem = item;
    const bool modified = isDefinitionModified();
    for (int i = 0; i < stepCount(); ++i)
        setStepMarker(i, false);
    const int kind = item->def().ProcKind;
    // A copy: filling the page writes the comment into the row, which must not touch the step.
    const TProcDef def = item->def();
    m_filling = true;
    const bool filled = fillPage(def);
    m_filling = false;
    if (!filled)
        return;
    QWidget* page = TabSheet[static_cast<std::size_t>(kind - 1)];
    if (PageControl->currentWidget() != page)
        PageControl->setCurrentWidget(page);
    setSaveEnabled(modified);
}

bool TFProp::fillPage(const TProcDef& def) {
    switch (def.ProcKind) {
    case kProcCode:
        if (QAbstractButton* choice = m_cnvGroup->button(def.CnvKind)) {
            choice->setChecked(true);
        } else {
            m_cnvGroup->setExclusive(false);
            if (QAbstractButton* checked = m_cnvGroup->checkedButton())
                checked->setChecked(false);
            m_cnvGroup->setExclusive(true);
        }
        // Choosing the item that was chosen already does not toggle it.
        TblBtn->setEnabled(usesConversionTable(m_cnvGroup->checkedId()));
        setBytes(Fld1Edit, def.Fields);
        setBytes(Comm1Edit, def.Comment);
        return true;
    case kProcVariant:
        setBytes(Fld2Edit, def.Fields);
        setBytes(Comm2Edit, def.Comment);
        return true;
    case kProcSpecial: {
        setBytes(Fld4Edit, def.Fields);
        setBytes(LstEdit, def.Param1);
        setBytes(Comm4Edit, def.Comment);
        bool loaded = true;
        if (LstEdit->text().isEmpty())
            LstMemo->clear();
        else
            loaded = loadListFile(LstEdit->text());
        WrtBtn->setEnabled(false);
        return loaded;
    }
    case kProcPattern:
        setBytes(Fld3Edit, def.Fields);
        setBytes(Pat3Edit, def.Param1);
        setBytes(RepEdit, def.Param2);
        setBytes(Comm3Edit, def.Comment);
        ICaseCB->setChecked((def.Flags & kFlagIgnoreCase) != 0);
        RepCB->setChecked((def.Flags & kFlagRepeat) != 0);
        return true;
    case kProcSort: {
        const std::vector<std::string> items = SplitCommaRules(def.Fields);
        for (std::size_t k = 0; k < 3; ++k) {
            int key = 0;
            if (k < items.size())
                key = ParseInt32(items[k]).value_or(0);
            m_ascGroup[k]->button(key < 0 ? 1 : 0)->setChecked(true);
            // The magnitude of the most negative number does not fit; it shows as its own text.
            const long long shown = key < 0 ? -static_cast<long long>(key) : key;
            AscEdit[k]->setText(shown == 0 ? QString() : QString::number(shown));
        }
        setBytes(Comm5Edit, def.Comment);
        DupCB->setChecked((def.Flags & kFlagUnique) != 0);
        return true;
    }
    case kProcSelect:
        setBytes(Fld6Edit, def.Fields);
        setBytes(Pat6Edit, def.Param1);
        setBytes(Comm6Edit, def.Comment);
        m_selGroup->button((def.Flags & kFlagKeepUnmatched) ? 1 : 0)->setChecked(true);
        m_andGroup->button((def.Flags & kFlagAllFields) ? 0 : 1)->setChecked(true);
        return true;
    default:
        return false;
    }
}

void TFProp::ProcListInitialView() {
    if (stepCount() > 0 && ProcList->selectedIndex() < 0) {
        selectRow(ProcList->row(0));
        ProcList->setFocus();
        ProcListClick();
    }
    m_pending = false;
    setSaveEnabled(false);
}

void TFProp::activated() {
    // Coming back to the window keeps what the user typed: the pending edits go into their step,
    // and the definition stays modified until it is saved.
    DefUpdate();
    if (stepCount() > 0 && ProcList->selectedIndex() < 0) {
        selectRow(ProcList->row(0));
        ProcList->setFocus();
        ProcListClick();
    }
}

// --- Commands ----------------------------------------------------------------------------------

void TFProp::addStep(int kind) {
    if (isBlocked())
        return;
    ProcListItem* item = AddProcList(NewProcDef(kind));
    selectRow(item);
    ProcList->setFocus();
    ProcListClick();
    ValChanged();
}

void TFProp::MenuDelClick() {
    if (isBlocked())
        return;
    const int index = ProcList->selectedIndex();
    if (index < 0)
        return;
    // The page's edits belonged to this step and go with it.
    m_selectedItem = nullptr;
    m_pending = false;
    {
        const QSignalBlocker quiet(ProcList); // the selection is set below, once
        delete ProcList->takeTopLevelItem(index);
    }
    const int count = stepCount();
    selectRow(count == 0 ? nullptr : ProcList->row(index < count ? index : count - 1));
    ProcListClick();
    ValChanged();
}

void TFProp::ProcListDragDrop(QTreeWidgetItem* target) {
    if (isBlocked())
        return;
    ProcListItem* source = ProcList->row(ProcList->selectedIndex());
    if (!source || !target)
        return;
    const int from = ProcList->indexOfTopLevelItem(source);
    const int to = ProcList->indexOfTopLevelItem(target);
    // The page's values go into their step before the row is shown again, even when it lands
    // where it was: showing it refills the page from the step.
    DefUpdate();
    if (from != to) {
        // Whether dragged up or down, the step lands directly before the target row.
        m_selectedItem = nullptr;
        const QSignalBlocker quiet(ProcList); // the row is selected again below
        ProcList->takeTopLevelItem(from);
        ProcList->insertTopLevelItem(from < to ? to - 1 : to, source);
    }
    selectRow(source);
    ProcListClick();
    ValChanged();
}

void TFProp::DefOpen(const QString& path) {
    m_selectedItem = nullptr;
    m_pending = false;
    ProcList->clear();
    const DefinitionRead read = ReadDefinitionFile(encodePath(path));
    for (const TProcDef& def : read.steps)
        AddProcList(def);
    if (read.error != kOk)
        m_prompts->showError(read.error, shownPath(read.argument));
    ProcListInitialView();
    if (m_definitionChangedHandler)
        m_definitionChangedHandler();
}

void TFProp::openDefinition(const QString& path) {
    DefOpen(path);
    m_saveFileName = path;
}

void TFProp::MenuRefClick() {
    if (isBlocked())
        return;
    std::optional<QString> path = m_prompts->chooseOpenFile(QString::fromUtf8(kDefinitionFilter));
    if (!path)
        return;
    DefOpen(*path);
    m_saveFileName = *path;
}

TFProp::SaveResult TFProp::DefSave() {
    DefUpdate();
    std::optional<QString> path = m_prompts->chooseSaveFile(m_saveFileName);
    if (!path)
        return SaveResult::Cancelled;
    m_saveFileName = *path;
    ProcDefinition steps;
    steps.reserve(static_cast<std::size_t>(stepCount()));
    for (int i = 0; i < stepCount(); ++i)
        steps.push_back(step(i));
    try {
        if (!SaveDefinitionFile(encodePath(*path), steps)) {
            m_prompts->showError(kErrFileWrite, QDir::toNativeSeparators(*path));
            return SaveResult::Failed;
        }
    } catch (const IoError& error) {
        reportFileError(*path, error.errorNumber());
        return SaveResult::Failed;
    }
    setSaveEnabled(false);
    return SaveResult::Saved;
}

void TFProp::MenuSaveClick() {
    if (isBlocked())
        return;
    DefSave();
}

void TFProp::reportFileError(const QString& path, int errorNumber) {
    m_prompts->showSystemError(QDir::toNativeSeparators(path) + QStringLiteral("\n") +
                               QString::fromUtf8(SystemErrorText(errorNumber)));
}

bool TFProp::loadListFile(const QString& name) {
    // A bare name is looked for where the steps look for it: a user's copy of a shipped list
    // before the shipped one.
    const QString path = DataFilePath(name);
    std::string bytes;
    if (ReadRegularFile(encodePath(path), bytes) != ReadStatus::Ok) {
        reportFileError(path, errno);
        return false;
    }
    LstMemo->setPlainText(memoText(bytes));
    return true;
}

void TFProp::LstBtnClick() {
    if (isBlocked())
        return;
    std::optional<QString> path = m_prompts->chooseOpenFile(QString::fromUtf8(kListFileFilter));
    if (!path)
        return;
    LstEdit->setText(*path);
    if (loadListFile(*path))
        WrtBtn->setEnabled(false);
}

void TFProp::WrtBtnClick() {
    if (isBlocked())
        return;
    // A shipped list is never written over: the first write makes the user's copy.
    const QString path = DataFilePathToWrite(LstEdit->text());
    const std::string bytes = memoBytes(LstMemo->toPlainText());
    try {
        if (!MakeParentFolders(encodePath(path))) {
            reportFileError(path, errno);
            return;
        }
        const bool written = ReplaceFile(
            encodePath(path), [&](int fd) { return WriteAll(fd, bytes.data(), bytes.size()); });
        if (!written) {
            reportFileError(path, errno);
            return;
        }
    } catch (const IoError& error) {
        reportFileError(path, error.errorNumber());
        return;
    }
    WrtBtn->setEnabled(false);
}

void TFProp::openTableEditor(int startRow) {
    if (isBlocked())
        return;
    // The table is read where the steps look for it; an edit of the shipped one goes to the
    // user's copy, which the steps read from then on.
    const QString name = QString::fromLatin1(kTableFileName);
    TFTable table(this, startRow, encodePath(DataFilePath(name)), *m_prompts,
                  encodePath(DataFilePathToWrite(name)));
    table.exec();
}

void TFProp::TblBtnClick() {
    openTableEditor(1);
}

void TFProp::ItaijiBtnClick() {
    openTableEditor(16);
}

void TFProp::HintBtnClick() {
    if (isBlocked())
        return;
    PatternPageControls page;
    page.Pat3Edit = Pat3Edit;
    page.RepEdit = RepEdit;
    page.RepCB = RepCB;
    page.Comm3Edit = Comm3Edit;
    page.MenuPatClick = [this] { MenuPatClick(); };
    TFHint hint(this, page, m_repeatLimit, *m_prompts, DataFilePath(QStringLiteral("Hint.txt")));
    hint.exec();
}

// --- Window ------------------------------------------------------------------------------------

void TFProp::showEditor() {
    show();
    raise();
    activateWindow();
}

bool TFProp::requestClose() {
    close();
    return !isVisible();
}

void TFProp::setStaysOnTop(bool onTop) {
    // The window is a tool window of the main window, above it by its owner; a dialog of the main
    // window needs it lowered while it is open, and the window back above when it has closed.
    if (!isVisible())
        return;
    if (onTop)
        raise();
    else
        lower();
}

bool TFProp::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate)
        activated();
    return QWidget::event(event);
}

void TFProp::closeEvent(QCloseEvent* event) {
    if (isDefinitionModified()) {
        switch (m_prompts->askSaveDefinition()) {
        case SaveAnswer::Cancel:
            event->ignore();
            return;
        case SaveAnswer::Yes:
            // A save that was cancelled or failed keeps the window and the changes, so a changed
            // definition is never dropped without the user's word.
            if (DefSave() != SaveResult::Saved) {
                event->ignore();
                return;
            }
            break;
        case SaveAnswer::No:
            break;
        }
    }
    setSaveEnabled(false);
    event->accept();
    if (m_closedHandler)
        m_closedHandler();
}

} // namespace quillon
