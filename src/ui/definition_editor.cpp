#include "ui/definition_editor.h"

#include "core/messages.h"
#include "core/system_error.h"
#include "ui/app_setup.h"
#include "ui/cp932_text.h"
#include "ui/dialog_start.h"
#include "ui/editor_prompts.h"
#include "ui/input_blocker.h"
#include "ui/io_error_box.h"
#include "ui/preview_box.h"
#include "ui/proc_list_model.h"
#include "ui/step_images.h"
#include "ui/user_prompts.h"

#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLayout>
#include <QMenu>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace quillon {

namespace {

std::string encodePath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

QString shownPath(const std::string& bytes) {
    return QDir::toNativeSeparators(QFile::decodeName(QByteArray::fromStdString(bytes)));
}

} // namespace

// ---------------------------------------------------------------------------------------------

TProcList::TProcList(QWidget* parent) : QTreeView(parent) {
    setObjectName(QStringLiteral("ProcList"));
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setItemsExpandable(false);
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

ProcListModel* TProcList::listModel() const {
    return static_cast<ProcListModel*>(model());
}

int TProcList::selectedIndex() const {
    if (!selectionModel())
        return -1;
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.constFirst().row();
}

void TProcList::selectIndex(int index) {
    if (index < 0 || !model() || index >= model()->rowCount()) {
        clearSelection();
        setCurrentIndex(QModelIndex());
        return;
    }
    setCurrentIndex(model()->index(index, 0)); // selects it alone and moves the focus row there
}

bool TProcList::fromThisList(const QDropEvent* event) const {
    return event->source() == this || (listModel() && listModel()->isOwnRow(event->mimeData()));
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
    // The editor moves the step itself; reporting no action keeps the view from removing the
    // dragged row once the drag ends.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    if (const QModelIndex target = indexAt(event->position().toPoint()); target.isValid())
        emit rowDropped(target.row());
}

void TProcList::keyPressEvent(QKeyEvent* event) {
    const bool menuKey = event->key() == Qt::Key_Menu ||
                         (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier);
    if (!menuKey) {
        QTreeView::keyPressEvent(event);
        return;
    }
    event->accept();
    // Below the current row's caption, as a right click there would open it.
    const QModelIndex current = currentIndex();
    const QRect row = current.isValid() ? visualRect(current) : QRect();
    emit customContextMenuRequested(row.isValid() ? row.bottomLeft() + QPoint(8, 0) : QPoint(8, 8));
}

// ---------------------------------------------------------------------------------------------

TFProp::TFProp(QWidget* owner)
    // A tool window of its owner: above the main window, never above other programs, with a
    // title and a close box and no minimise or maximise box.
    : QWidget(owner, TitleAndCloseOnly(Qt::Tool)), m_prompts(new DialogEditorPrompts(this)) {
    setObjectName(QStringLiteral("FProp"));
    setWindowTitle(QStringLiteral("処理定義"));
    setFont(GothicFont(12));
    m_definition.setFileName(encodePath(QStringLiteral("Default.def")));
    m_definition.addObserver(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildToolBar();
    layout->addWidget(ToolBar1);
    ProcList = new TProcList(this);
    m_model = new ProcListModel(m_definition, this);
    ProcList->setModel(m_model);
    ProcList->header()->setStretchLastSection(true);
    ProcList->header()->setSectionsMovable(false);
    ProcList->header()->resizeSection(0, 100);
    ProcList->setContextMenuPolicy(Qt::CustomContextMenu);
    // The list may shrink to one row, so that the preview box takes its room from the list
    // instead of growing the window (whose size the settings then keep).
    ProcList->setMinimumHeight(ProcList->header()->sizeHint().height() +
                               ProcList->fontMetrics().height() + 4 + 2 * ProcList->frameWidth());
    layout->addWidget(ProcList, 1);
    m_previewBox = new PreviewBox(this);
    layout->addWidget(m_previewBox);
    buildPages();
    layout->addWidget(PageScroll);
    connectChanges();
    resize(312, 420);
}

TFProp::~TFProp() {
    m_definition.removeObserver(this);
    // The list's model observes m_definition, which goes before the window's children do.
    delete m_model;
    m_model = nullptr;
}

// The prompts are used without a null check throughout, so a real object must be passed. The table
// and hint windows receive it by reference and must not outlive it.
void TFProp::setPrompts(std::unique_ptr<EditorPrompts> prompts) {
    m_prompts = std::move(prompts);
}

void TFProp::buildToolBar() {
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setIconSize(QSize(16, 16));
    ToolBar1->setMovable(false);
    // Every command in view at the editor's first width of 312 pixels, none behind the bar's
    // extension button.
    ToolBar1->layout()->setContentsMargins(2, 4, 2, 4);
    ToolBar1->layout()->setSpacing(0);
    ToolBar1->setContextMenuPolicy(Qt::PreventContextMenu);
    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));

    auto command = [this](const char* button, const char* hint, int picture, const char* item,
                          const char* caption, auto handler, QToolButton** buttonOut = nullptr,
                          QAction** itemOut = nullptr) {
        auto* action = new QAction(QString::fromUtf8(caption), this);
        action->setObjectName(QString::fromLatin1(item));
        connect(action, &QAction::triggered, this, handler);
        PopupMenu->addAction(action);
        auto* toolButton = new QToolButton(ToolBar1);
        toolButton->setObjectName(QString::fromLatin1(button));
        toolButton->setToolTip(QString::fromUtf8(hint));
        toolButton->setIcon(StepImage(picture));
        toolButton->setAutoRaise(true);
        toolButton->setFixedWidth(22);
        connect(toolButton, &QToolButton::clicked, this, handler);
        ToolBar1->addWidget(toolButton);
        if (buttonOut)
            *buttonOut = toolButton;
        if (itemOut)
            *itemOut = action;
    };
    auto separator = [this](const char* name) {
        ToolBar1->addSeparator();
        PopupMenu->addSeparator()->setObjectName(QString::fromLatin1(name));
    };
    command("RefBtn", "参照", 1, "MenuRef", "参照(&R)...", &TFProp::MenuRefClick, &RefBtn,
            &MenuRef);
    command("SaveBtn", "保存", 2, "MenuSave", "保存(&S)...", &TFProp::MenuSaveClick, &SaveBtn,
            &MenuSave);
    separator("N1");
    for (const EditorStepKind& entry : EditorStepKinds()) {
        const int kind = entry.kind;
        command(entry.buttonName, entry.hint, entry.picture, entry.itemName, entry.itemCaption,
                [this, kind] { addStep(kind); });
    }
    separator("N3");
    command("DelBtn", "削除", 9, "MenuDel", "削除(&D)", &TFProp::MenuDelClick, &DelBtn, &MenuDel);
    separator("N4");
    command("PreviewBtn", "ﾌﾟﾚﾋﾞｭｰ", 9, "MenuPreview", "ﾌﾟﾚﾋﾞｭｰ(&V)", &TFProp::MenuPreviewClick,
            &PreviewBtn, &MenuPreview);
    PreviewBtn->setIcon(PreviewImage());
    modifiedChanged(false);
}

void TFProp::buildPages() {
    PageControl = new QStackedWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    for (const EditorStepKind& entry : EditorStepKinds()) {
        StepPage* page = entry.makePage(*this);
        page->setObjectName(QString::fromLatin1(entry.pageName));
        // Narrow margins: the widest page fits the editor's first width of 312 pixels.
        page->layout()->setContentsMargins(4, 4, 4, 4);
        PageControl->addWidget(page);
        m_pages[entry.kind] = page;
    }
    // A page that a larger font makes too wide or too high scrolls in the pages' room instead of
    // widening the window beyond the bounds the settings give it.
    PageScroll = new QScrollArea(this);
    PageScroll->setObjectName(QStringLiteral("PageScroll"));
    PageScroll->setFrameShape(QFrame::NoFrame);
    PageScroll->setWidgetResizable(true);
    PageScroll->setWidget(PageControl);
    PageScroll->setFixedHeight(249);
}

void TFProp::connectChanges() {
    for (const auto& [kind, page] : m_pages) {
        connect(page, &StepPage::valueChanged, this, [this] { ValChanged(); });
        connect(page, &StepPage::commentChanged, this, &TFProp::CommEditChange);
    }
    connect(ProcList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TFProp::selectionMoved);
    connect(ProcList, &TProcList::rowDropped, this, &TFProp::ProcListDragDrop);
    connect(ProcList, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (!isBlocked())
            PopupMenu->popup(ProcList->viewport()->mapToGlobal(at));
    });
}

// --- State ------------------------------------------------------------------------------------

void TFProp::modifiedChanged(bool modified) {
    MenuSave->setEnabled(modified);
    SaveBtn->setEnabled(modified);
}

bool TFProp::isBlocked() const {
    // A step that runs lets pending events through; no command may start inside it.
    return InputBlocker::active();
}

void TFProp::ValChanged() {
    m_pending = true;
    m_definition.setModified(true);
    if (!m_filling && m_definitionChangedHandler)
        m_definitionChangedHandler();
}

// Either handler may be empty, as both are tested before use. The second is called after edits and
// after DefOpen, but not while a page is being filled.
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
    // The row shows the comment as it is typed. Filling the page only shows the stored one.
    if (m_filling || m_selectedRow < 0 || m_selectedRow >= stepCount())
        return;
    TProcDef def = m_definition.step(m_selectedRow);
    def.Comment = EncodeText(text);
    m_definition.replace(m_selectedRow, std::move(def));
}

// --- The definition as the runner sees it ------------------------------------------------------

int TFProp::stepCount() const {
    return m_definition.count();
}

const TProcDef& TFProp::step(int index) const {
    return m_definition.step(index);
}

int TFProp::selectedStep() const {
    return ProcList->selectedIndex();
}

void TFProp::selectStep(int index) {
    selectRow(index);
    ProcListClick();
}

void TFProp::setStepMarker(int index, bool on) {
    m_model->setMarked(index, on);
}

bool TFProp::isStepMarked(int index) const {
    return m_model->isMarked(index);
}

// --- Rows and the page --------------------------------------------------------------------------

int TFProp::AddProcList(TProcDef def) {
    if (!FindEditorStepKind(def.ProcKind))
        return -1;
    // Adding is a change the caller reports (ValChanged) or undoes (an opened file).
    const bool modified = m_definition.modified();
    const int index = m_definition.append(std::move(def));
    m_definition.setModified(modified);
    return index;
}

void TFProp::selectRow(int index) {
    // The caller shows the step itself, once.
    m_selecting = true;
    ProcList->selectIndex(index);
    // Selecting the row that is already selected changes nothing, so the handler may not run.
    selectionMoved();
    m_selecting = false;
}

void TFProp::selectionMoved() {
    const int now = ProcList->selectedIndex();
    if (now == m_selectedRow)
        return;
    // The page's values belong to the row selected before; they go there before the change.
    DefUpdate();
    m_selectedRow = now;
    // A row chosen by click or key is shown at once, whichever key moved the selection.
    if (now >= 0 && !m_selecting)
        ProcListClick();
}

void TFProp::DefUpdate() {
    if (!m_pending)
        return;
    if (m_selectedRow >= 0 && m_selectedRow < stepCount()) {
        TProcDef def = m_definition.step(m_selectedRow);
        const auto page = m_pages.find(def.ProcKind);
        if (page == m_pages.end())
            return; // the flag stays set
        page->second->store(def);
        // Writing back is no change of its own: the edits that made it marked the definition.
        const bool modified = m_definition.modified();
        m_definition.replace(m_selectedRow, std::move(def));
        m_definition.setModified(modified);
    }
    m_pending = false;
}

void TFProp::ProcListClick() {
    const int index = ProcList->selectedIndex();
    if (index < 0)
        return;
    m_selectedRow = index;
    const bool modified = isDefinitionModified();
    for (int i = 0; i < stepCount(); ++i)
        setStepMarker(i, false);
    // A copy: filling the page may change the definition under it.
    const TProcDef def = m_definition.step(index);
    const auto page = m_pages.find(def.ProcKind);
    if (page == m_pages.end())
        return;
    m_filling = true;
    const bool filled = page->second->fill(def);
    m_filling = false;
    if (!filled)
        return;
    if (PageControl->currentWidget() != page->second)
        PageControl->setCurrentWidget(page->second);
    m_definition.setModified(modified);
}

void TFProp::ProcListInitialView() {
    if (stepCount() > 0 && ProcList->selectedIndex() < 0) {
        selectRow(0);
        ProcList->setFocus();
        ProcListClick();
    }
    m_pending = false;
    m_definition.setModified(false);
}

void TFProp::activated() {
    // Coming back to the window keeps what the user typed: the pending edits go into their step,
    // and the definition stays modified until it is saved.
    DefUpdate();
    if (stepCount() > 0 && ProcList->selectedIndex() < 0) {
        selectRow(0);
        ProcList->setFocus();
        ProcListClick();
    }
}

// --- Commands ----------------------------------------------------------------------------------

void TFProp::addStep(int kind) {
    if (isBlocked())
        return;
    const int index = AddProcList(NewProcDef(kind));
    selectRow(index);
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
    m_selectedRow = -1;
    m_pending = false;
    m_selecting = true; // the selection is set below, once
    m_definition.remove(index);
    m_selecting = false;
    const int count = stepCount();
    selectRow(count == 0 ? -1 : (index < count ? index : count - 1));
    ProcListClick();
    ValChanged();
}

void TFProp::ProcListDragDrop(int target) {
    if (isBlocked())
        return;
    const int from = ProcList->selectedIndex();
    if (from < 0 || target < 0 || target >= stepCount())
        return;
    // The page's values go into their step before the row is shown again, even when it lands
    // where it was: showing it refills the page from the step.
    DefUpdate();
    int to = from;
    if (from != target) {
        // Whether dragged up or down, the step lands directly before the target row.
        to = from < target ? target - 1 : target;
        m_selectedRow = -1;
        m_selecting = true; // the row is selected again below
        m_definition.move(from, to);
        m_selecting = false;
    }
    selectRow(to);
    ProcListClick();
    ValChanged();
}

void TFProp::DefOpen(const QString& path) {
    m_selectedRow = -1;
    m_pending = false;
    m_selecting = true;
    const DefinitionRead read = m_definition.read(encodePath(path));
    m_selecting = false;
    if (read.error != kOk)
        m_prompts->showError(read.error, shownPath(read.argument));
    ProcListInitialView();
    if (m_definitionChangedHandler)
        m_definitionChangedHandler();
}

void TFProp::openDefinition(const QString& path) {
    DefOpen(path);
    m_definition.setFileName(encodePath(path));
}

void TFProp::MenuRefClick() {
    if (isBlocked())
        return;
    std::optional<QString> path =
        m_prompts->chooseOpenFile(QString::fromUtf8(kDefinitionFilter), definitionDialogStart());
    if (!path)
        return;
    m_folders->definition = FolderOf(*path);
    openDefinition(*path);
}

TFProp::SaveResult TFProp::DefSave() {
    DefUpdate();
    std::optional<QString> path = m_prompts->chooseSaveFile(definitionDialogStart());
    if (!path)
        return SaveResult::Cancelled;
    m_folders->definition = FolderOf(*path);
    m_definition.setFileName(encodePath(*path));
    if (ShowFileFailure(*m_prompts, m_definition.save(encodePath(*path))))
        return SaveResult::Failed;
    return SaveResult::Saved;
}

QString TFProp::definitionDialogStart() const {
    return DialogStart(QFile::decodeName(QByteArray::fromStdString(m_definition.fileName())),
                       m_folders->definition, DialogFallback::WorkingFolder);
}

void TFProp::MenuSaveClick() {
    if (isBlocked())
        return;
    DefSave();
}

// --- Window ------------------------------------------------------------------------------------

void TFProp::showEditor() {
    show();
    raise();
    // Activating the window also leads to activated(), through event(), which selects the first
    // step if none is selected.
    activateWindow();
}

bool TFProp::requestClose() {
    // closeEvent may refuse, after Cancel or a save that did not succeed, and the window then
    // stays visible. That is how the result tells the caller whether the editor is gone; a window
    // already hidden counts as closed.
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
    // Handled in addition to the base class, which still gets every event.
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
    m_definition.setModified(false);
    event->accept();
    if (m_closedHandler)
        m_closedHandler();
}

} // namespace quillon
