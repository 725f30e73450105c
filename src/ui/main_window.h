// The main window: menus, tool bar and the record grid, and the life of the one open document.
#pragma once

#include "core/csv_list.h"
#include "document/app_settings.h"
#include "document/document.h"
#include "quillon_version.h"
#include "ui/csv_file_dialog.h"

#include <QFont>
#include <QMainWindow>
#include <QRect>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QToolBar;
class QToolButton;

namespace quillon {

class DefinitionDocument;
class DefinitionEditorLink;
class DefinitionSteps;
class FindBar;
struct FileOptions;
class HelpWindow;
class RecordStatusBar;
class HistoryCommands;
class PreviewController;
class Runner;
class WindowRunnerHost;
class TMyListView;
class UserPrompts;

/// The application's main window. It shows the document it owns (the records, the file name, the
/// open option, the modified state, the history) and observes it; it keeps the recent list and
/// the repetition limit.
class TFVReg : public QMainWindow, private DocumentObserver {
    Q_OBJECT
public:
    static constexpr char kCaption[] = "Quillon " QUILLON_VERSION;
    static constexpr int kDefaultRepeatLimit = 256;
    static constexpr int kToolBarHeight = 24; ///< the main tool bar's height in pixels
    static constexpr char kDefaultDefinitionFile[] = "Default.def";

    explicit TFVReg(QWidget* parent = nullptr);
    ~TFVReg() override;

    /// Replaces the dialogs and message boxes the window uses (tests answer them this way).
    void setPrompts(std::unique_ptr<UserPrompts> prompts);
    /// Connects the definition editor window; without one its commands do nothing.
    void setDefinitionEditor(DefinitionEditorLink* editor);
    /// The help file that Help contents opens.
    void setHelpFile(const QString& path) { m_helpFile = path; }

    /// Reads the settings file at `path` into the window, the editor and the shared state; a
    /// missing file or key gives the defaults.
    void ReadIni(const QString& path);
    /// Writes the window bounds and the recent list to the settings file at `path`, keeping what
    /// else it holds; false when it could not be written.
    bool WriteIni(const QString& path) const;

    /// Opens the file at `path` as the document with the open option in force; shows error -6
    /// when it cannot be read.
    void OpenCSV(const QString& path);
    /// Ends the document after the save prompt; false when the user cancelled or the save the user
    /// asked for failed, and the document then stays open.
    bool CloseCSV();
    /// Sets the enabled commands for an open document (true) or for none (false); either way the
    /// modified flag is cleared.
    void ChangeOpenState(bool open);

    /// Reads `path` with the open option in force into a new record table that replaces the
    /// document's, and rebuilds the grid; false when the file could not be opened or read whole.
    bool ReadFile(const QString& path);
    /// Writes the document's table to `path` with the open option in force and tells how it
    /// ended (see Document::save); a save declined at the lacking-characters question writes
    /// nothing and gives a successful outcome. Shows no message.
    FileOutcome SaveToFile(const QString& path);

    /// Sets the modified flag, as a step that ran on the open document does.
    void setModified();
    bool isModified() const noexcept { return m_document.modified(); }
    bool isDocumentOpen() const noexcept { return m_document.isOpen(); }

    /// The open document.
    Document& document() noexcept { return m_document; }
    const Document& document() const noexcept { return m_document; }
    TCsvList* table() noexcept { return m_document.table(); }
    const TCsvList* table() const noexcept { return m_document.table(); }
    TMyListView* listView() const noexcept { return ListView; }
    QLabel* progressLabel() const noexcept { return ProgLbl; }
    QProgressBar* gauge() const noexcept { return Gauge; }
    /// The document's file name (kept after the document ends).
    QString fileName() const;
    int openOption() const noexcept { return m_document.openOption(); }
    void setOpenOption(int option) noexcept { m_document.setOpenOption(option); }
    const RecentList& recentList() const noexcept { return m_recent; }
    int repeatLimit() const noexcept { return m_repeatLimit; }
    /// The steps of the connected editor's definition, or null without an editor.
    DefinitionSteps* definitionSteps() const;
    /// The connected editor's definition as a document, or null without an editor.
    DefinitionDocument* definitionDocument() const;
    /// The dialogs and message boxes in use.
    UserPrompts& prompts() const noexcept { return *m_prompts; }
    /// The runs of Run, Step and the preview, and what a running step shows.
    WindowRunnerHost& runHost() const noexcept { return *m_runHost; }
    /// True while Run, Step or Batch is in progress: commands that change the document or the
    /// definition do nothing meanwhile.
    bool isRunning() const;
    const QString& definitionFileName() const noexcept { return m_defFileName; }
    FindBar* findBar() const noexcept { return m_findBar; }
    /// The status bar; the step runner shows a step's progress in it.
    RecordStatusBar* recordStatusBar() const noexcept { return m_statusBar; }

    /// The batch conversion that several files dropped on the window start, given their paths,
    /// the open option and the file options chosen for them; while none is set, several files
    /// are converted by the editor's definition.
    void setDropBatch(std::function<void(const QStringList&, int, const FileOptions&)> batch) {
        m_dropBatch = std::move(batch);
    }
    /// Whether `count` files dropped now are taken: one file to open it, several for the drop
    /// batch or the editor's definition; never while a run or a batch is in progress.
    bool acceptsDroppedFiles(qsizetype count) const;
    /// With a document open, first asks whether to close it (and then whether to save it), as
    /// only one document is open at a time; then asks how the dropped `paths` are to be read,
    /// and opens the one file as Open does, or converts several as the batch does; nothing more
    /// when the user cancels either.
    void FilesDropped(const QStringList& paths);

    /// Sets or clears the modified flag, as undo and redo leave it.
    void setModifiedState(bool modified);
    /// The undo list of the open document and its menu.
    HistoryCommands& historyCommands() const noexcept { return *m_historyCommands; }
    /// The preview of a step on the open document.
    PreviewController& preview() const noexcept { return *m_preview; }
    /// Discards a preview that shows, before a command acts on the document.
    void dropPreview();
    /// The button beside the gauge that cancels the running step.
    QToolButton* cancelButton() const noexcept { return CancelBtn; }

public slots:
    void MenuOpenClick();
    void MenuReopenClick();
    void MenuRecentClick(int tag);
    void MenuSaveClick();
    void MenuSaveAsClick();
    void MenuBatClick();
    void MenuCloseClick();
    void MenuExitClick();
    void MenuDefClick();
    void MenuFontClick();
    void MenuRunClick();
    void MenuStepClick();
    /// Shows the candidate-duplicates window over the open document, modally.
    void MenuCandidatesClick();
    void MenuContentClick();
    void MenuVerClick();
    void MenuCopyClick();
    void MenuPasteClick();
    /// Called by the definition editor when it has closed: clears the check mark of `MenuDef`
    /// and the pressed state of `DefBtn`.
    void DefinitionEditorClosed();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Controls, each named as its objectName.
    QToolBar* ToolBar1;
    QToolButton* OpenBtn;
    QToolButton* CloseBtn;
    QToolButton* SaveBtn;
    QToolButton* DefBtn;
    QToolButton* BatchBtn;
    QToolButton* RunBtn;
    QToolButton* StepBtn;
    QLabel* ProgLbl;
    QProgressBar* Gauge;
    QToolButton* CancelBtn;
    QMenu* MenuFile;
    QAction* MenuOpen;
    QMenu* MenuReopen;
    std::array<QAction*, 4> MenuRecent; // Menu1 to Menu4, tags 0 to 3
    QAction* MenuSave;
    QAction* MenuSaveAs;
    QAction* MenuBat;
    QAction* MenuClose;
    QAction* MenuExit;
    QMenu* MenuView;
    QAction* MenuDef;
    QAction* MenuFont;
    QMenu* MenuRun;
    QAction* MenuExec;
    QAction* MenuStep;
    QAction* MenuCandidates;
    QMenu* MenuHelp;
    QAction* MenuContent;
    QAction* MenuVer;
    QMenu* PopupMenu;
    QAction* MenuCopy;
    QAction* MenuPaste;
    TMyListView* ListView = nullptr;

    Document m_document;
    bool m_saveDeclined = false; // the last save was not made, by the user's answer
    RecentList m_recent;
    LastFolders m_folders; // where each kind of file dialog was last confirmed
    int m_repeatLimit = kDefaultRepeatLimit;
    QString m_defFileName = QString::fromLatin1(kDefaultDefinitionFile);
    QRect m_defWindowBounds{488, 0, 312, 420}; // kept for the editor until it exists

    QFont m_fontDialogFont;
    std::unique_ptr<UserPrompts> m_prompts;
    DefinitionEditorLink* m_editor = nullptr;
    QString m_helpFile;
    HelpWindow* m_helpWindow = nullptr;
    std::unique_ptr<WindowRunnerHost> m_runHost;
    bool m_batchRunning = false; // a batch conversion is in progress
    FindBar* m_findBar = nullptr;
    RecordStatusBar* m_statusBar = nullptr;
    std::function<void(const QStringList&, int, const FileOptions&)> m_dropBatch;
    HistoryCommands* m_historyCommands = nullptr; // owned as a child
    PreviewController* m_preview = nullptr;       // owned as a child

    void FormCreate();
    /// The batch conversion of `paths` in place with `openOption`, read and written by
    /// `options`, messages included.
    void runBatch(const QStringList& paths, int openOption, const FileOptions& options);
    /// How the batch of `choice` reads and replaces its files: by the read choice in force, with
    /// the dialog's check and backup.
    FileOptions batchOptions(const FileChoice& choice) const;
    void buildMenus();
    void buildToolBar();
    std::optional<FileChoice> chooseFiles(FileDialogMode mode, bool multiple);
    /// Closes the document after the save prompt, as Close does; false when it stays open.
    bool closeDocument();
    /// Saves the document under its name; true when the file was written.
    bool saveDocument();
    /// Asks for a name and a format and saves the document so; true when the file was written,
    /// and only then does the document take them.
    bool saveAs();
    void setDocumentCaption();
    void syncDefinitionEditorMarks();

    // DocumentObserver
    void openChanged(bool open) override;
    void modifiedChanged(bool modified) override;
    void historyChanged() override;
    void recordsChanged() override;
};

} // namespace quillon
