/*
 * Runs the main window: menus, tool bar, find bar and record list over one Document. Commands such
 * as open, save, run and close first refuse while a step or batch runs, then act on the document,
 * whose observer calls (openChanged, modifiedChanged, historyChanged, recordsChanged) bring the
 * controls up to date. Opening goes through OpenCSV and ReadFile, saving through saveDocument and
 * SaveToFile, closing through CloseCSV. The list must let go of its rows before the document
 * replaces or releases the records. Steps and batches run through the WindowRunnerHost, and the
 * definition editor is optional, so its pointer is tested before use.
 */
#include "ui/main_window.h"

#include "core/csv_io.h"
#include "core/int_parse.h"
#include "core/messages.h"
#include "document/app_settings.h"
#include "document/clipboard.h"
#include "processing/batch.h"
#include "processing/runner.h"
#include "processing/thread_pool.h"
#include "ui/about_window.h"
#include "ui/app_setup.h"
#include "ui/candidates_window.h"
#include "ui/cp932_text.h"
#include "ui/definition_editor_link.h"
#include "ui/dialog_start.h"
#include "ui/file_drop.h"
#include "ui/find_bar.h"
#include "ui/help_window.h"
#include "ui/history_commands.h"
#include "ui/io_error_box.h"
#include "ui/my_list_view.h"
#include "ui/preview_controller.h"
#include "ui/record_status_bar.h"
#include "ui/record_table_model.h"
#include "ui/user_prompts.h"
#include "ui/window_runner.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <new>

namespace quillon {

namespace {

// The document, the settings and the batch hold paths as bytes in the encoding the file system
// uses, the widgets as QString; this and decodePath are the two directions between them.
std::string encodePath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

QString decodePath(const std::string& bytes) {
    return QFile::decodeName(QByteArray::fromStdString(bytes));
}

// The window's side of a batch: the gauge, the step's name and the cancel button through the
// runner's host, whose cancel ends the batch before the file it is on; the messages gathered and
// shown in one box once the batch has ended, each naming the file and the step it came from.
class WindowBatchReporter final : public BatchReporter, private ProgressSink {
public:
    WindowBatchReporter(WindowRunnerHost& host, bool check) : m_host(host), m_check(check) {}
    // Closes a step still shown when an exception leaves the batch, so that the host's beginStep
    // is matched by an endStep. After a normal end, m_step is already -1 and nothing happens.
    ~WindowBatchReporter() override { endStep(); }
    WindowBatchReporter(const WindowBatchReporter&) = delete;
    WindowBatchReporter& operator=(const WindowBatchReporter&) = delete;

    // A cancel is remembered rather than listed, because showEnd has its own sentence for it. A
    // "nothing replaced" message that follows it is dropped for the same reason.
    void message(int code, const std::string& argument) override {
        if (code == kErrCancelled) {
            m_cancelled = true;
            return;
        }
        if (code == kErrNothingReplaced && m_cancelled)
            return; // the cancel's own text says so
        add(QString::fromStdString(
            FormatMessage(code, QDir::toNativeSeparators(decodePath(argument)).toStdString())));
    }
    void fileError(const BatchError& error) override {
        add(FileFailureText(
            FileOutcome{error.code, error.errorNumber, error.path, error.uncreatable}));
    }
    // The previous file's records join the total here and the last file's in showEnd. With files
    // of 100 and 50 records, m_records is 100 when the second starts and 150 at the end.
    void fileStarted(const std::string& source) override {
        m_records += m_fileRecords;
        m_fileRecords = 0;
        m_file = source;
        showStep(0);
    }
    void stepStarted(int index, int) override { showStep(index); }
    // Kept for the next message, which add prefixes with the step's caption and then resets this
    // to -1, so one failure marks one message.
    void stepFailed(int index) override { m_failedStep = index; }
    // The total is passed as 0 while a file is still being read, with the records read so far as
    // the amount done. The method returns nothing, so throwing is its way of stopping the read
    // when the user has cancelled.
    void recordsRead(std::size_t records) override {
        m_fileRecords = records;
        m_host.position(0, records);
        m_host.progress(0);
        if (m_host.cancelled())
            throw StepCancelled();
    }
    ProgressSink& progress() override { return *this; }

    /// Shows how the batch of `files` files ended, `elapsed` after it began: one box.
    void showEnd(const BatchResult& result, int files, std::chrono::milliseconds elapsed) {
        // The gauge is closed before the box opens, and the last file's records are added before
        // the total is printed.
        endStep();
        m_records += m_fileRecords;
        m_fileRecords = 0;
        const bool failed = result.fileFailed || result.stepFailed || result.notPrepared;
        QStringList lines;
        // A cancel is worded first, even if files failed as well. A check, or a cancel before any
        // file was written, says that no file was replaced. A clean end after 12345 records and
        // 2340 ms reads "12,345 件, 2.3 秒".
        if (m_cancelled)
            lines << (m_check || result.filesWritten == 0
                          ? QStringLiteral("ﾊﾞｯﾁ変換を中止しました。どのﾌｧｲﾙも置き換えていません")
                          : QStringLiteral("ﾊﾞｯﾁ変換を中止しました。変換を終えた %1 ﾌｧｲﾙは"
                                           "変換したままです")
                                .arg(result.filesWritten));
        else if (!failed)
            lines << QStringLiteral("ﾊﾞｯﾁ変換を終えました: %1 ﾌｧｲﾙ, %2 件, %3 秒")
                         .arg(files)
                         .arg(QLocale(QLocale::English).toString(qulonglong{m_records}))
                         .arg(static_cast<double>(elapsed.count()) / 1000.0, 0, 'f', 1);
        // After a failure without a cancel there is no heading, so the box starts with the
        // messages themselves.
        lines << m_lines;
        if (m_more > 0)
            lines << QStringLiteral("ほか %1 件").arg(m_more);
        m_host.reportText(lines.join(QLatin1Char('\n')), failed && !m_cancelled);
    }

private:
    /// Most messages listed in the box; a batch of many failing files says how many more.
    static constexpr qsizetype kMostLines = 20;

    WindowRunnerHost& m_host;
    bool m_check;
    int m_step = -1;       // the step whose gauge is shown, -1 when none
    int m_failedStep = -1; // the step whose message comes next, -1 when none
    std::string m_file;    // the file being converted
    QStringList m_lines;   // the messages to show
    qsizetype m_more = 0;  // messages left out of the box
    bool m_cancelled = false;
    std::size_t m_records = 0;     // records of the files done
    std::size_t m_fileRecords = 0; // records of the current file

    // A step's message names the file and the step.
    void add(QString text) {
        // The index is checked against the host's steps before it is used. A message that no
        // failed step announced keeps its bare text, as a file error already names its path.
        if (m_failedStep >= 0 && m_failedStep < m_host.stepCount())
            text = QDir::toNativeSeparators(decodePath(m_file)) + QStringLiteral(": ") +
                   StepCaption(m_host.step(m_failedStep)) + QStringLiteral(": ") + text;
        m_failedStep = -1;
        // Of 25 messages, 20 are listed and m_more ends at 5, which showEnd prints as "ほか 5 件".
        if (m_lines.size() < kMostLines)
            m_lines << text;
        else
            ++m_more;
    }
    // A step still shown is ended first, so the host sees strictly paired calls even when a new
    // file starts while the previous one's last step is open.
    void showStep(int index) {
        endStep();
        m_host.beginStep(index);
        m_step = index;
    }
    void endStep() {
        if (m_step >= 0)
            m_host.endStep();
        m_step = -1;
    }

    // ProgressSink: the steps of a file read whole, whose total is the file's records.
    void progress(int percent) override { m_host.progress(percent); }
    void position(std::size_t total, std::size_t done) override {
        // The largest total seen is kept, so that a step that removes records doesn't lower the
        // count: 100 followed by 80 stays 100.
        m_fileRecords = std::max(m_fileRecords, total);
        m_host.position(total, done);
    }
    bool cancelled() const override { return m_host.cancelled(); }
};

QAction* makeAction(QObject* owner, const char* name, const QString& caption) {
    auto* action = new QAction(caption, owner);
    action->setObjectName(QString::fromLatin1(name));
    return action;
}

QMenu* makeMenu(QWidget* owner, const char* name, const QString& caption) {
    auto* menu = new QMenu(caption, owner);
    menu->setObjectName(QString::fromLatin1(name));
    menu->menuAction()->setObjectName(QString::fromLatin1(name));
    return menu;
}

QRect rectOf(const WindowBounds& bounds) {
    return QRect(bounds.left, bounds.top, bounds.width, bounds.height);
}

WindowBounds boundsOf(const QRect& rect) {
    return {rect.x(), rect.y(), rect.width(), rect.height()};
}

// Where the settings file keeps a window: its frame's corner and its inner size.
QRect geometryOf(const QWidget& window) {
    return QRect(window.x(), window.y(), window.width(), window.height());
}

} // namespace

// The order of construction matters. FormCreate attaches the PopupMenu that buildMenus made, and
// it creates the find bar whose actions are added to the edit menu; that menu in turn is inserted
// in front of MenuRun.
TFVReg::TFVReg(QWidget* parent)
    : QMainWindow(parent), m_prompts(new DialogPrompts(this)),
      m_runHost(std::make_unique<WindowRunnerHost>(*this)) {
    setObjectName(QStringLiteral("FVReg"));
    setWindowTitle(QString::fromUtf8(kCaption));
    setFont(GothicFont(15));
    setBackgroundRole(QPalette::Button);
    m_fontDialogFont = ProportionalGothicFont(12);
    buildMenus();
    buildToolBar();
    FormCreate();
    m_historyCommands = new HistoryCommands(*this);
    menuBar()->insertMenu(MenuRun->menuAction(), m_historyCommands->menu());
    // Find belongs with the edits of the document.
    m_historyCommands->menu()->addSeparator();
    m_historyCommands->menu()->addActions(m_findBar->menuActions());
    m_preview = new PreviewController(*this);
    // What the history cannot hold in memory waits in the user's temporary folder.
    m_document.setJournalFolder(encodePath(QDir::tempPath()));
    // Registered once the menus, buttons and list exist, because the observer calls write to them.
    // The modified state is then applied directly, so the save controls start out right without
    // waiting for a change.
    m_document.addObserver(this);
    ChangeOpenState(false);
    modifiedChanged(m_document.modified());
    // Until the settings are read the window has the size of its defaults.
    resize(488, 420);
}

// Members are destroyed before the child widgets, so the list would outlive the document. Its rows
// are let go here while the records still exist, and the observer is removed first so that the
// dying document can't call into a half-destroyed window.
TFVReg::~TFVReg() {
    m_document.removeObserver(this);
    if (ListView)
        ListView->removeAllRows();
}

void TFVReg::setPrompts(std::unique_ptr<UserPrompts> prompts) {
    m_prompts = std::move(prompts);
}

void TFVReg::FormCreate() {
    ListView = new TMyListView(this);
    ListView->setPopupMenu(PopupMenu);
    setCentralWidget(ListView);

    m_findBar = new FindBar(ListView, this);
    // The break puts the find bar on a row of its own below ToolBar1.
    addToolBarBreak(Qt::TopToolBarArea);
    addToolBar(Qt::TopToolBarArea, m_findBar);
    // The status bar is given a function instead of values, so each refresh asks the document for
    // its present option, modified state, encoding and newline.
    m_statusBar = new RecordStatusBar(
        ListView,
        [this] {
            return DocumentState{m_document.openOption(), isModified(),
                                 m_document.format().encoding, m_document.format().newline};
        },
        this);
    setStatusBar(m_statusBar);
    // Save, Save As and Close change the modified state or the caption, not the records.
    connect(this, &QWidget::windowTitleChanged, m_statusBar, &RecordStatusBar::refresh);
    // Two callbacks serve a drop: the first decides from the number of files whether it is
    // welcome, the second receives the paths.
    new FileDropHandler(
        this, [this](qsizetype count) { return acceptsDroppedFiles(count); },
        [this](const QStringList& paths) { FilesDropped(paths); });
}

void TFVReg::buildMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));

    MenuFile = makeMenu(this, "MenuFile", QStringLiteral("ﾌｧｲﾙ(&F)"));
    MenuOpen = makeAction(this, "MenuOpen", QStringLiteral("開く(&O)"));
    MenuReopen = makeMenu(this, "MenuReopen", QStringLiteral("開き直す"));
    // Empty, the submenu would come up with no size; an X11 server never maps such a window, and
    // the menu then stays unusable for the rest of the run.
    MenuReopen->setMinimumSize(1, 1);
    // The entries are named Menu1 to Menu4 but carry the indexes 0 to 3, which are positions in
    // m_recent. They have no text yet; MenuReopenClick gives them one.
    for (int i = 0; i < 4; ++i) {
        const QByteArray name = "Menu" + QByteArray::number(i + 1);
        MenuRecent[static_cast<std::size_t>(i)] = makeAction(this, name.constData(), QString());
        QAction* item = MenuRecent[static_cast<std::size_t>(i)];
        item->setData(i);
        connect(item, &QAction::triggered, this, [this, i] { MenuRecentClick(i); });
        MenuReopen->addAction(item);
    }
    MenuSave = makeAction(this, "MenuSave", QStringLiteral("上書き保存(&S)"));
    MenuSaveAs = makeAction(this, "MenuSaveAs", QStringLiteral("名前をつけて保存(&A)..."));
    MenuBat = makeAction(this, "MenuBat", QStringLiteral("ﾊﾞｯﾁ変換(&B)"));
    MenuClose = makeAction(this, "MenuClose", QStringLiteral("閉じる(&C)"));
    MenuExit = makeAction(this, "MenuExit", QStringLiteral("終了(&X)"));
    MenuFile->addAction(MenuOpen);
    MenuFile->addMenu(MenuReopen);
    MenuFile->addAction(MenuSave);
    MenuFile->addAction(MenuSaveAs);
    MenuFile->addAction(MenuBat);
    MenuFile->addAction(MenuClose);
    MenuFile->addSeparator()->setObjectName(QStringLiteral("N1"));
    MenuFile->addAction(MenuExit);

    MenuView = makeMenu(this, "MenuView", QStringLiteral("表示(&V)"));
    MenuDef = makeAction(this, "MenuDef", QStringLiteral("定義編集画面表示"));
    MenuDef->setCheckable(true);
    MenuFont = makeAction(this, "MenuFont", QStringLiteral("ﾌｫﾝﾄ(&F)..."));
    MenuView->addAction(MenuDef);
    MenuView->addAction(MenuFont);

    MenuRun = makeMenu(this, "MenuRun", QStringLiteral("実行(&R)"));
    MenuExec = makeAction(this, "MenuExec", QStringLiteral("実行(&R)"));
    MenuStep = makeAction(this, "MenuStep", QStringLiteral("ｽﾃｯﾌﾟ実行(&S)"));
    MenuCandidates = makeAction(this, "MenuCandidates", QStringLiteral("重複候補(&D)..."));
    MenuRun->addAction(MenuExec);
    MenuRun->addAction(MenuStep);
    MenuRun->addSeparator();
    MenuRun->addAction(MenuCandidates);

    MenuHelp = makeMenu(this, "MenuHelp", QStringLiteral("ﾍﾙﾌﾟ(&H)"));
    MenuContent = makeAction(this, "MenuContent", QStringLiteral("目次(&C)"));
    MenuVer = makeAction(this, "MenuVer", QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報(&A)..."));
    MenuHelp->addAction(MenuContent);
    MenuHelp->addAction(MenuVer);

    for (QMenu* menu : {MenuFile, MenuView, MenuRun, MenuHelp})
        bar->addMenu(menu);

    PopupMenu = makeMenu(this, "PopupMenu", QString());
    MenuCopy = makeAction(this, "MenuCopy", QStringLiteral("ｺﾋﾟｰ(&C)"));
    MenuPaste = makeAction(this, "MenuPaste", QStringLiteral("貼り付け(&P)"));
    PopupMenu->addAction(MenuCopy);
    PopupMenu->addAction(MenuPaste);

    connect(MenuOpen, &QAction::triggered, this, &TFVReg::MenuOpenClick);
    // The captions are filled in each time the submenu is about to open, so code that changes the
    // recent list need not touch the menu.
    connect(MenuReopen, &QMenu::aboutToShow, this, &TFVReg::MenuReopenClick);
    connect(MenuSave, &QAction::triggered, this, &TFVReg::MenuSaveClick);
    connect(MenuSaveAs, &QAction::triggered, this, &TFVReg::MenuSaveAsClick);
    connect(MenuBat, &QAction::triggered, this, &TFVReg::MenuBatClick);
    connect(MenuClose, &QAction::triggered, this, &TFVReg::MenuCloseClick);
    connect(MenuExit, &QAction::triggered, this, &TFVReg::MenuExitClick);
    connect(MenuDef, &QAction::triggered, this, &TFVReg::MenuDefClick);
    connect(MenuFont, &QAction::triggered, this, &TFVReg::MenuFontClick);
    connect(MenuExec, &QAction::triggered, this, &TFVReg::MenuRunClick);
    connect(MenuStep, &QAction::triggered, this, &TFVReg::MenuStepClick);
    connect(MenuCandidates, &QAction::triggered, this, &TFVReg::MenuCandidatesClick);
    connect(MenuContent, &QAction::triggered, this, &TFVReg::MenuContentClick);
    connect(MenuVer, &QAction::triggered, this, &TFVReg::MenuVerClick);
    connect(MenuCopy, &QAction::triggered, this, &TFVReg::MenuCopyClick);
    connect(MenuPaste, &QAction::triggered, this, &TFVReg::MenuPasteClick);
}

void TFVReg::buildToolBar() {
    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setIconSize(QSize(16, 16));
    ToolBar1->setContextMenuPolicy(Qt::PreventContextMenu);
    // A flat bar 24 pixels high: buttons of 23 by 22 and the label and gauge of 22, with no room
    // of the style's own around them.
    ToolBar1->setFixedHeight(kToolBarHeight);
    ToolBar1->setStyleSheet(
        QStringLiteral("QToolBar { border: 0px; padding: 1px; spacing: 0px; }"));
    addToolBar(Qt::TopToolBarArea, ToolBar1);

    // Each button calls the same slot as its menu entry, so the guards in the slot hold for both.
    // The bar is the parent and owns the button.
    auto button = [this](const char* name, const QString& hint, QStyle::StandardPixmap picture,
                         void (TFVReg::*handler)()) {
        auto* b = new QToolButton(ToolBar1);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(hint);
        b->setIcon(style()->standardIcon(picture));
        b->setAutoRaise(true);
        b->setFixedSize(23, 22);
        connect(b, &QToolButton::clicked, this, handler);
        ToolBar1->addWidget(b);
        return b;
    };
    OpenBtn = button("OpenBtn", QStringLiteral("開く"), QStyle::SP_DialogOpenButton,
                     &TFVReg::MenuOpenClick);
    CloseBtn = button("CloseBtn", QStringLiteral("閉じる"), QStyle::SP_DialogCloseButton,
                      &TFVReg::MenuCloseClick);
    SaveBtn = button("SaveBtn", QStringLiteral("上書き保存"), QStyle::SP_DialogSaveButton,
                     &TFVReg::MenuSaveClick);
    DefBtn = button("DefBtn", QStringLiteral("定義編集画面表示"), QStyle::SP_FileDialogDetailedView,
                    &TFVReg::MenuDefClick);
    // A click flips the check mark by itself; MenuDefClick afterwards sets it from whether the
    // editor is really visible.
    DefBtn->setCheckable(true);
    auto* gap = new QWidget(ToolBar1);
    gap->setObjectName(QStringLiteral("Sp2Btn"));
    gap->setFixedWidth(16);
    ToolBar1->addWidget(gap);
    BatchBtn = button("BatchBtn", QStringLiteral("ﾊﾞｯﾁ変換"), QStyle::SP_BrowserReload,
                      &TFVReg::MenuBatClick);
    RunBtn = button("RunBtn", QStringLiteral("実行"), QStyle::SP_MediaPlay, &TFVReg::MenuRunClick);
    StepBtn = button("StepBtn", QStringLiteral("ｽﾃｯﾌﾟ実行"), QStyle::SP_MediaSkipForward,
                     &TFVReg::MenuStepClick);

    ProgLbl = new QLabel(ToolBar1);
    ProgLbl->setObjectName(QStringLiteral("ProgLbl"));
    ProgLbl->setFixedSize(117, 22);
    ProgLbl->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    ToolBar1->addWidget(ProgLbl);

    Gauge = new QProgressBar(ToolBar1);
    Gauge->setObjectName(QStringLiteral("Gauge"));
    Gauge->setFixedSize(123, 22);
    Gauge->setRange(0, 100);
    Gauge->setValue(0);
    Gauge->setAlignment(Qt::AlignCenter);
    Gauge->setStyleSheet(QStringLiteral("QProgressBar { background: palette(button); "
                                        "border: 1px solid palette(mid); }"
                                        "QProgressBar::chunk { background: lime; }"));
    ToolBar1->addWidget(Gauge);

    CancelBtn = new QToolButton(ToolBar1);
    CancelBtn->setObjectName(QStringLiteral("CancelBtn"));
    CancelBtn->setToolTip(QStringLiteral("中止 (Esc)"));
    CancelBtn->setIcon(style()->standardIcon(QStyle::SP_BrowserStop));
    CancelBtn->setAutoRaise(true);
    CancelBtn->setFixedSize(23, 22);
    CancelBtn->setEnabled(false); // only while a step runs
    // This goes straight to the host instead of through a command slot, since those refuse while
    // something runs and this button is for just that time.
    connect(CancelBtn, &QToolButton::clicked, this, [this] { m_runHost->requestCancel(); });
    ToolBar1->addWidget(CancelBtn);
}

// Tells the document alone; the menus and buttons follow in openChanged.
void TFVReg::ChangeOpenState(bool open) {
    m_document.setOpen(open);
}

// The window holds one document at a time, so opening, pasting and batches are offered while none
// is open, and the other commands here while one is. Saving is absent because it depends on the
// modified state. A submenu is switched through its menuAction, which is what the parent menu
// shows.
void TFVReg::openChanged(bool open) {
    for (QAction* a : {MenuOpen, MenuReopen->menuAction(), MenuBat, MenuPaste})
        a->setEnabled(!open);
    for (QToolButton* b : {OpenBtn, BatchBtn})
        b->setEnabled(!open);
    for (QAction* a : {MenuSaveAs, MenuClose, MenuRun->menuAction(), MenuExec, MenuStep,
                       MenuCandidates, MenuCopy})
        a->setEnabled(open);
    for (QToolButton* b : {CloseBtn, RunBtn, StepBtn})
        b->setEnabled(open);
}

void TFVReg::modifiedChanged(bool modified) {
    MenuSave->setEnabled(modified);
    SaveBtn->setEnabled(modified);
    if (m_statusBar)
        m_statusBar->refresh();
}

void TFVReg::historyChanged() {
    if (m_historyCommands)
        m_historyCommands->refresh();
}

// The repaint is asked for even when the number of rows is unchanged, because the contents of the
// records may differ, as after an undo of a replacement.
void TFVReg::recordsChanged() {
    if (const TCsvList* records = table())
        ListView->setItemCount(records->count());
    ListView->requestRepaint();
}

// A null editor detaches the preview as well. The editor gets the address of m_folders, so both
// windows work on the same remembered folders and WriteIni saves them; the address stays valid
// because ReadIni assigns into the same object.
void TFVReg::setDefinitionEditor(DefinitionEditorLink* editor) {
    m_editor = editor;
    m_preview->attach(editor);
    if (editor)
        editor->setLastFolders(&m_folders);
}

void TFVReg::dropPreview() {
    if (m_preview)
        m_preview->drop();
}

void TFVReg::setModifiedState(bool modified) {
    m_document.setModified(modified);
}

void TFVReg::setModified() {
    m_document.setModified(true);
}

QString TFVReg::fileName() const {
    return decodePath(m_document.path());
}

// Null when there is no editor or the editor has no definition, so callers must test the result.
DefinitionSteps* TFVReg::definitionSteps() const {
    return m_editor ? m_editor->definition() : nullptr;
}

DefinitionDocument* TFVReg::definitionDocument() const {
    return m_editor ? m_editor->definitionDocument() : nullptr;
}

// m_batchRunning covers the whole of a batch, including the reading and writing between its steps.
// Command slots ask this because events can be processed while a step runs.
bool TFVReg::isRunning() const {
    return m_runHost->running() || m_batchRunning;
}

// A document without a path, such as pasted records, is titled 無題.
void TFVReg::setDocumentCaption() {
    const QString name =
        fileName().isEmpty() ? QStringLiteral("無題") : QDir::toNativeSeparators(fileName());
    setWindowTitle(QString::fromUtf8(kCaption) + QStringLiteral(" - ") + name);
}

std::optional<FileChoice> TFVReg::chooseFiles(FileDialogMode mode, bool multiple) {
    // The editor stays on top of everything; it must not hide the dialog.
    if (m_editor)
        m_editor->setStaysOnTop(false);
    std::optional<FileChoice> choice = m_prompts->chooseFiles(
        mode, multiple, DialogStart(fileName(), m_folders.data, DialogFallback::Home));
    if (m_editor)
        m_editor->setStaysOnTop(true);
    // A choice has lasting effects: its folder is where the next dialog starts, and its open
    // option goes into the document. Encoding and newline are stored in Open mode alone. The
    // choice must hold at least one path, because the first one is read unchecked.
    if (choice) {
        m_folders.data = FolderOf(choice->paths.constFirst());
        m_document.setOpenOption(choice->openOption);
        if (mode == FileDialogMode::Open)
            m_document.setReadChoice(ReadChoice{choice->encoding, choice->newline});
    }
    return choice;
}

bool TFVReg::ReadFile(const QString& path) {
    // The grid lets go of the old records before the document releases them.
    ListView->removeAllRows();
    BusyCursor busy;
    const bool read = m_document.read(encodePath(path));
    ListView->recordModel()->setForeignChars(&m_document.format().foreign);
    // Rebuilt once the reader has let go of its buffers, which keeps the peak of a large open low.
    const ReadStatus status = m_document.lastRead().status;
    // After any other status the list stays empty, as removeAllRows left it.
    if (status == ReadStatus::Ok || status == ReadStatus::ReadFailed)
        ListView->Rebuild(*m_document.table());
    return read;
}

// Asks the user before characters that the document's encoding lacks are replaced. A refusal
// returns a FileOutcome that tells of no failure and sets m_saveDeclined instead, so a caller must
// look at that flag before taking the outcome as a save.
FileOutcome TFVReg::SaveToFile(const QString& path) {
    if (!table())
        return FileOutcome{kErrFileWrite, 0, encodePath(path)};
    m_saveDeclined = false;
    // The document is told to refuse lacking characters unless the user has agreed to their
    // replacement below.
    Lacking lacking = Lacking::Refuse;
    if (const EncodingProblem problem = m_document.encodingProblem()) {
        if (!m_prompts->askReplaceLacking(
                QString::fromStdString(FormatMessage(problem.code, problem.argument)))) {
            m_saveDeclined = true;
            return FileOutcome{};
        }
        lacking = Lacking::Geta;
    }
    // Set after the question, so that the user answers it with the normal pointer.
    BusyCursor busy;
    return m_document.save(encodePath(path), lacking);
}

void TFVReg::OpenCSV(const QString& path) {
    if (!ReadFile(path)) {
        // The most specific reason is shown: a problem with the text's encoding first, then lack
        // of memory, and otherwise the system's error number. Nothing is recorded in the recent
        // list and the document isn't marked open.
        const TextRead& lastRead = m_document.lastRead();
        if (lastRead.problem)
            m_prompts->showError(lastRead.problem.code,
                                 QString::fromStdString(lastRead.problem.argument));
        else if (lastRead.status == ReadStatus::OutOfMemory)
            ShowFileFailure(*m_prompts, FileOutcome{kErrFileOutOfMemory, 0, encodePath(path)});
        else
            ShowFileFailure(*m_prompts, FileOutcome{kErrFileOpen, m_document.lastErrorNumber(),
                                                    encodePath(path)});
        return;
    }
    // A warning, not a failure: the records read up to that byte are opened all the same.
    if (m_document.lastRead().stoppedAtEofByte)
        m_prompts->showError(kWarnEofByte, QDir::toNativeSeparators(path));
    // The entry keeps what the file was read as, so that reopening it reads it so again whatever
    // another file was opened with meanwhile.
    m_recent.record(RecentEntry{encodePath(path), m_document.openOption(),
                                m_document.format().encoding, m_document.format().newline});
    ChangeOpenState(true);
    m_document.setPath(encodePath(path));
    // Needs the path set just before. The new title also refreshes the status bar through
    // windowTitleChanged.
    setDocumentCaption();
}

// Returns false when the user cancels or a wanted save was not made, with the records left in
// place. On success it releases the records but leaves the open state and the title to
// closeDocument; closeEvent does without those because the window is going away.
bool TFVReg::CloseCSV() {
    dropPreview();
    if (isModified()) {
        switch (m_prompts->askSaveChanges()) {
        case SaveAnswer::Cancel:
            return false;
        case SaveAnswer::Yes:
            // Releasing the records after a save that was not made would lose the edits the user
            // meant to keep; records without a file are saved under the name the user gives.
            if (!(fileName().isEmpty() ? saveAs() : saveDocument()))
                return false;
            break;
        case SaveAnswer::No:
            break;
        }
    }
    // The busy pointer starts after the questions, and the list is emptied before the records it
    // shows are released.
    BusyCursor busy;
    ListView->removeAllRows();
    m_document.release();
    return true;
}

void TFVReg::MenuOpenClick() {
    if (isRunning())
        return;
    std::optional<FileChoice> choice = chooseFiles(FileDialogMode::Open, false);
    if (choice)
        OpenCSV(choice->paths.constFirst());
}

void TFVReg::MenuReopenClick() {
    // With two recent files, entries 0 and 1 are shown as "&1 path" and "&2 path", whose digits
    // serve as menu keys, and the last two are hidden.
    for (int i = 0; i < 4; ++i) {
        QAction* item = MenuRecent[static_cast<std::size_t>(i)];
        const bool shown = m_recent.count() > i;
        item->setVisible(shown);
        if (shown)
            item->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(
                QDir::toNativeSeparators(decodePath(m_recent.at(i).path))));
    }
}

void TFVReg::MenuRecentClick(int tag) {
    if (isRunning())
        return;
    if (tag < 0 || tag >= m_recent.count())
        return;
    // Each entry is read back the way it was last opened.
    const RecentEntry entry = m_recent.at(tag);
    // These must be set before OpenCSV, which reads with them. The entry was taken as a copy
    // because OpenCSV records the file again and so changes the list it came from.
    m_document.setOpenOption(entry.openOption);
    m_document.setReadChoice(entry.readChoice());
    OpenCSV(decodePath(entry.path));
}

// True just when the file was written. ShowFileFailure returns true for a failure it has shown, so
// markSaved is reached after a real save and not after a refusal or an error.
bool TFVReg::saveDocument() {
    const FileOutcome saved = SaveToFile(fileName());
    if (m_saveDeclined || ShowFileFailure(*m_prompts, saved))
        return false;
    m_document.markSaved();
    return true;
}

// A document without a path has no file to overwrite, so it takes the Save As route.
void TFVReg::MenuSaveClick() {
    if (isRunning())
        return;
    dropPreview();
    if (fileName().isEmpty())
        saveAs();
    else
        saveDocument();
}

void TFVReg::MenuSaveAsClick() {
    if (isRunning())
        return;
    dropPreview();
    saveAs();
}

bool TFVReg::saveAs() {
    if (m_editor)
        m_editor->setStaysOnTop(false);
    std::optional<FileChoice> choice =
        m_prompts->chooseSaveFile(m_document.format(), m_document.openOption(),
                                  DialogStart(fileName(), m_folders.data, DialogFallback::Home));
    if (m_editor)
        m_editor->setStaysOnTop(true);
    if (!choice)
        return false;
    m_folders.data = FolderOf(choice->paths.constFirst());
    // The document takes the new name and format for good only once the file is written: a
    // save that was refused or failed leaves it pointing at the file it came from.
    const int oldOption = m_document.openOption();
    const TextFormat oldFormat = m_document.format();
    const std::string oldPath = m_document.path();
    m_document.setOpenOption(choice->openOption);
    // A reference into the document, so the assignments below change the document at once;
    // oldFormat above is a separate copy for going back. Auto keeps the present encoding, and an
    // unset newline keeps the present newline.
    TextFormat& format = m_document.format();
    if (choice->encoding != TextEncoding::Auto)
        format.encoding = choice->encoding;
    format.newline = choice->newline.value_or(format.newline);
    m_document.setPath(encodePath(choice->paths.constFirst()));
    const bool saved = saveDocument();
    // A declined replacement of characters and a failed write both end here, and option, format
    // and path go back together so that a later plain save writes to the old file in its old form.
    if (!saved) {
        m_document.setOpenOption(oldOption);
        m_document.format() = oldFormat;
        m_document.setPath(oldPath);
    }
    setDocumentCaption();
    m_statusBar->refresh(); // the format it was saved in
    return saved;
}

void TFVReg::MenuBatClick() {
    if (isRunning() || isDocumentOpen())
        return;
    std::optional<FileChoice> choice = chooseFiles(FileDialogMode::Open, true);
    if (!choice)
        return;
    // chooseFiles has already stored the chosen option and read choice in the document, which is
    // where they are taken from here.
    runBatch(choice->paths, m_document.openOption(), batchOptions(*choice));
}

// The read choice comes from the document and not from the parameter, so a caller must store it
// there first. An empty backup suffix leaves the default of FileOptions.
FileOptions TFVReg::batchOptions(const FileChoice& choice) const {
    FileOptions options;
    options.input = m_document.readChoice();
    options.check = choice.checkFirst;
    if (!choice.backupSuffix.isEmpty())
        options.backupSuffix = encodePath(choice.backupSuffix);
    return options;
}

void TFVReg::runBatch(const QStringList& paths, int openOption, const FileOptions& options) {
    if (isRunning())
        return;
    // The batch runs what the editor shows, pending edits of the selected step included.
    m_runHost->commitEdits();
    BatchRequest request;
    for (int i = 0; i < m_runHost->stepCount(); ++i)
        request.steps.push_back(m_runHost->step(i));
    request.files.reserve(static_cast<std::size_t>(paths.size()));
    // Both paths of an entry are the same, so a converted file takes the place of its source.
    for (const QString& path : paths)
        request.files.push_back({encodePath(path), encodePath(path)});
    request.openOption = openOption;
    request.fileOptions = options;
    request.jobs = UsableProcessors();
    request.repeatLimit = m_repeatLimit;
    request.dataFolders = StepDataFolders(ProgramDataFolders());

    const int files = static_cast<int>(paths.size());
    WindowBatchReporter reporter(*m_runHost, options.check);
    const auto started = std::chrono::steady_clock::now();
    BatchResult result;
    {
        // Ties the running state to this scope, so it is undone even if RunBatch throws. The scope
        // closes before showEnd, so the result box appears when the batch no longer counts as
        // running.
        struct Running {
            TFVReg& window;
            explicit Running(TFVReg& w) : window(w) {
                window.m_batchRunning = true;
                window.m_runHost->batchStarted();
            }
            ~Running() {
                window.m_runHost->batchEnded();
                window.m_batchRunning = false;
            }
        } running(*this);
        result = RunBatch(request, reporter);
    }
    reporter.showEnd(result, files,
                     std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::steady_clock::now() - started));
}

void TFVReg::MenuRunClick() {
    if (isRunning() || !isDocumentOpen())
        return;
    // The preview goes before the host starts, so that no step runs with it still in the list.
    dropPreview();
    m_runHost->runAll();
}

void TFVReg::MenuStepClick() {
    if (isRunning() || !isDocumentOpen())
        return;
    dropPreview();
    m_runHost->runNext();
}

void TFVReg::MenuCandidatesClick() {
    if (isRunning() || !isDocumentOpen())
        return;
    dropPreview();
    // The editor stays on top of everything; it must not hide the window, which adds steps to it.
    if (m_editor)
        m_editor->setStaysOnTop(false);
    CandidatesWindow window(*this);
    window.exec();
    if (m_editor)
        m_editor->setStaysOnTop(true);
}

void TFVReg::MenuCloseClick() {
    if (isRunning())
        return;
    closeDocument();
}

// The open state and title change after CloseCSV has succeeded; a cancelled close leaves the
// window as it was.
bool TFVReg::closeDocument() {
    if (!CloseCSV())
        return false;
    ChangeOpenState(false);
    setWindowTitle(QString::fromUtf8(kCaption));
    return true;
}

// Goes through closeEvent, so leaving by the menu meets the same checks as the title bar's button.
void TFVReg::MenuExitClick() {
    close();
}

// Three things can keep the window open: a running step or batch, an editor that stays, and a
// document whose closing is cancelled. The editor is asked before the document.
void TFVReg::closeEvent(QCloseEvent* event) {
    if (isRunning()) {
        event->ignore();
        return;
    }
    if (m_editor) {
        m_editor->requestClose();
        // requestClose returns no answer here; an editor window still visible afterwards means
        // that it did not close.
        if (m_editor->editorWindow()->isVisible()) {
            syncDefinitionEditorMarks();
            event->ignore();
            return;
        }
    }
    if (!CloseCSV()) {
        event->ignore();
        return;
    }
    event->accept();
}

// The marks are set from what is visible instead of being toggled, because a click has already
// flipped the mark of the control that was used and the editor may have declined to close.
void TFVReg::syncDefinitionEditorMarks() {
    const bool shown = m_editor && m_editor->editorWindow()->isVisible();
    MenuDef->setChecked(shown);
    DefBtn->setChecked(shown);
}

void TFVReg::MenuDefClick() {
    if (isRunning())
        return;
    if (m_editor) {
        if (m_editor->editorWindow()->isVisible())
            m_editor->requestClose();
        else
            m_editor->showEditor();
    }
    syncDefinitionEditorMarks();
}

void TFVReg::DefinitionEditorClosed() {
    MenuDef->setChecked(false);
    DefBtn->setChecked(false);
}

void TFVReg::MenuFontClick() {
    if (isRunning())
        return;
    // The dialog's font is kept apart from the window's own: it starts as a proportional font of
    // 12 while the window starts with one of 15. Cancelling changes neither.
    std::optional<QFont> font = m_prompts->chooseFont(m_fontDialogFont);
    if (!font)
        return;
    m_fontDialogFont = *font;
    setFont(*font);
}

void TFVReg::MenuContentClick() {
    // Created at the first request and then reused, with this window as its owner.
    if (!m_helpWindow)
        m_helpWindow = new HelpWindow(this);
    // showContents says no more than whether it worked, so the reason shown is always that of a
    // missing file.
    if (!m_helpWindow->showContents(m_helpFile))
        ShowUnreadableFile(*m_prompts, encodePath(m_helpFile), ENOENT);
}

void TFVReg::MenuVerClick() {
    TFAbout about(this);
    about.exec();
}

void TFVReg::MenuCopyClick() {
    // Tests for a table rather than for an open document, since the table is what gets copied: all
    // of it, whatever is selected.
    if (!table())
        return;
    dropPreview();
    BusyCursor busy;
    QApplication::clipboard()->setText(DecodeText(ClipboardTable(*table())));
}

void TFVReg::MenuPasteClick() {
    if (isRunning() || isDocumentOpen())
        return;
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    if (!mime || !mime->hasText())
        return;
    // Emptied before readPasted gives the document new records.
    ListView->removeAllRows();
    EncodingProblem problem;
    {
        BusyCursor busy;
        // The view passed to readPasted points into this array, which therefore has to live until
        // the call returns. The surrounding block also ends the busy pointer before an error box
        // can open.
        const QByteArray text = mime->text().toUtf8();
        problem = m_document.readPasted(
            std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
        ListView->recordModel()->setForeignChars(&m_document.format().foreign);
        if (!problem)
            ListView->Rebuild(*table());
    }
    if (problem) {
        m_prompts->showError(problem.code, QString::fromStdString(problem.argument));
        return;
    }
    // Pasted records are a document without a file: they can be run, and saved under a name.
    ChangeOpenState(true);
    setDocumentCaption();
}

void TFVReg::ReadIni(const QString& path) {
    const AppSettings settings = ReadAppSettings(encodePath(path));
    m_recent = settings.recent;
    m_folders = settings.folders;
    PlaceWindow(*this, rectOf(settings.mainWindow));
    const QRect editorBounds = rectOf(settings.definitionWindow);
    // Without an editor the bounds are kept, and WriteIni writes them back, so that a run without
    // the editor doesn't lose its place.
    if (m_editor)
        PlaceWindow(*m_editor->editorWindow(), editorBounds);
    else
        m_defWindowBounds = editorBounds;
    // A settings file without this value leaves the document's present option alone.
    if (settings.openOption)
        m_document.setOpenOption(*settings.openOption);
    m_repeatLimit = settings.repeatLimit;
    m_runHost->runner().setRepeatLimit(m_repeatLimit);
    m_runHost->runner().setDataFolders(StepDataFolders(ProgramDataFolders()));
    // Megabytes become bytes by a shift of 20 bits: 64 gives 67108864. A negative setting counts
    // as 0, which also keeps the conversion to an unsigned type from producing a huge limit.
    m_document.setHistoryLimit(static_cast<std::size_t>(std::max(settings.historyMegabytes, 0))
                               << 20);
    m_defFileName = decodePath(settings.definitionFile);
    // A bare name is looked for in the working directory, then among the user's and the
    // program's data files, so that a start from a desktop menu finds the shipped definition.
    const FoundFile definition = FindDataFile(ProgramDataFolders(), settings.definitionFile);
    // A definition found in none of the places is passed over without a message, and the editor
    // keeps what it has.
    if (m_editor && definition.origin != DataOrigin::Nowhere)
        m_editor->openDefinition(decodePath(definition.path));
}

bool TFVReg::WriteIni(const QString& path) const {
    AppSettings settings;
    settings.mainWindow = boundsOf(geometryOf(*this));
    settings.definitionWindow =
        m_editor ? boundsOf(geometryOf(*m_editor->editorWindow())) : boundsOf(m_defWindowBounds);
    settings.recent = m_recent;
    settings.folders = m_folders;
    // Creates the folder when it is not there yet. Its result isn't needed, because the write that
    // follows reports whether the settings were saved.
    QDir().mkpath(QFileInfo(path).absolutePath());
    return WriteAppSettings(encodePath(path), settings);
}

bool TFVReg::acceptsDroppedFiles(qsizetype count) const {
    if (isRunning() || count < 1)
        return false;
    // Several files are converted by the editor's definition, when it holds one.
    const DefinitionSteps* steps = definitionSteps();
    // One file is welcome as a document to open. Three files need either an m_dropBatch handler or
    // an editor with at least one step; with an empty definition they are refused.
    return count == 1 || static_cast<bool>(m_dropBatch) || (steps && steps->stepCount() > 0);
}

void TFVReg::FilesDropped(const QStringList& paths) {
    // Asked again at the drop itself, as this method can be called with any list and the state may
    // have changed since the drag came in.
    if (!acceptsDroppedFiles(paths.size()))
        return;
    // Closing starts only if the user agrees to it, and the question about unsaved changes can
    // still stop it; in both cases the dropped files are left alone.
    if (isDocumentOpen() && !(m_prompts->askCloseForDrop(paths) && closeDocument()))
        return;
    // The editor stays on top of everything; it must not hide the dialog.
    if (m_editor)
        m_editor->setStaysOnTop(false);
    const std::optional<FileChoice> choice = m_prompts->chooseOpenOption(paths);
    if (m_editor)
        m_editor->setStaysOnTop(true);
    if (!choice)
        return;
    // Stored in the document first, because OpenCSV and batchOptions both read them from there.
    m_document.setOpenOption(choice->openOption);
    m_document.setReadChoice(ReadChoice{choice->encoding, choice->newline});
    if (paths.size() == 1) {
        OpenCSV(paths.constFirst());
        return;
    }
    const FileOptions options = batchOptions(*choice);
    // A handler set in m_dropBatch takes the files in place of the window's own batch, with the
    // same option and settings.
    if (m_dropBatch)
        m_dropBatch(paths, m_document.openOption(), options);
    else
        runBatch(paths, m_document.openOption(), options);
}

} // namespace quillon
