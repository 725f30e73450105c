// The definition editor: the processing definition as a list of steps, a property page for the
// selected step, and the commands that add, delete, move, open and save steps.
#pragma once

#include "document/app_settings.h"
#include "document/definition_document.h"
#include "processing/proc_def.h"
#include "ui/definition_editor_link.h"
#include "ui/step_pages.h"

#include <QTreeView>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>

class QAction;
class QMenu;
class QScrollArea;
class QStackedWidget;
class QToolBar;
class QToolButton;

namespace quillon {

class EditorPrompts;
class ProcListModel;

/// The step list: a view of the definition's steps in two columns, one selected row that stays
/// highlighted without the focus, and rows that can be dragged within the list only.
class TProcList final : public QTreeView {
    Q_OBJECT
public:
    explicit TProcList(QWidget* parent = nullptr);
    /// Index of the selected row, or -1.
    int selectedIndex() const;
    /// Makes row `index` the current and only selected row; -1 selects none.
    void selectIndex(int index);
    /// The step list's model.
    ProcListModel* listModel() const;

signals:
    /// A row was dropped on row `target`; the source is the selected row.
    void rowDropped(int target);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    /// Shift+F10 and the menu key open the list's pop-up menu at the current row.
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool fromThisList(const QDropEvent* event) const;
};

/// The definition editor window `FProp`: a tool window owned by the main window, created hidden;
/// closing it only hides it, and the definition stays in use by the runner. It shows the
/// definition document it owns: the step list is a model over it, and the property page of the
/// selected step holds the edits not yet written back.
class TFProp final : public QWidget,
                     public DefinitionEditorLink,
                     public DefinitionSteps,
                     private StepPageHost,
                     private DefinitionObserver {
    Q_OBJECT
public:
    /// Outcome of a save.
    enum class SaveResult { Saved, Cancelled, Failed };

    explicit TFProp(QWidget* owner = nullptr);
    ~TFProp() override;

    /// Replaces the dialogs and message boxes the window uses (tests answer them this way).
    void setPrompts(std::unique_ptr<EditorPrompts> prompts);
    /// Called whenever the window has closed (the main window clears its check marks).
    void setClosedHandler(std::function<void()> handler) { m_closedHandler = std::move(handler); }
    /// The repetition limit the hint window's test uses.
    void setRepeatLimit(int limit) noexcept { m_repeatLimit = limit; }

    /// The definition the editor shows.
    DefinitionDocument& document() noexcept { return m_definition; }
    const DefinitionDocument& document() const noexcept { return m_definition; }

    // DefinitionEditorLink
    QWidget* editorWindow() override { return this; }
    void showEditor() override;
    bool requestClose() override;
    void openDefinition(const QString& path) override;
    void setStaysOnTop(bool onTop) override;
    void setLastFolders(LastFolders* folders) override {
        m_folders = folders ? folders : &m_ownFolders;
    }
    DefinitionSteps* definition() override { return this; }
    DefinitionDocument* definitionDocument() override { return &m_definition; }
    PreviewBox* previewBox() override { return m_previewBox; }
    void setPreviewHandlers(std::function<void()> preview,
                            std::function<void()> definitionChanged) override;

    // DefinitionSteps
    int stepCount() const override;
    const TProcDef& step(int index) const override;
    int selectedStep() const override;
    void selectStep(int index) override;
    void commitEdits() override { DefUpdate(); }
    void setStepMarker(int index, bool on) override;

    /// Appends `def` to the definition and returns its index; -1, and nothing appended, for a
    /// kind the editor does not offer.
    int AddProcList(TProcDef def);
    /// Replaces the definition by the steps of the file at `path`, showing its own errors, and
    /// ends with the initial view.
    void DefOpen(const QString& path);
    /// Writes back the pending edits, asks for a file name and writes the definition there.
    SaveResult DefSave();
    /// Writes the pending edits of the property page back into the selected step.
    void DefUpdate();
    /// Shows the selected step on the page of its kind and removes every step marker.
    void ProcListClick();
    /// Selects and shows the first step when none is selected; the definition counts as not
    /// modified and nothing is pending.
    void ProcListInitialView();

    /// True while the definition holds changes that were not saved.
    bool isDefinitionModified() const { return m_definition.modified(); }
    /// True while the page holds values not yet written back.
    bool hasPendingEdits() const noexcept { return m_pending; }
    TProcList* procList() const noexcept { return ProcList; }
    /// True while row `index` shows the step marker.
    bool isStepMarked(int index) const;

public slots:
    void MenuRefClick();
    void MenuSaveClick();
    void MenuCodeClick() { addStep(kProcCode); }
    void MenuKnjClick() { addStep(kProcVariant); }
    void MenuSpClick() { addStep(kProcKanjiList); }
    void MenuPatClick() { addStep(kProcPattern); }
    void MenuSortClick() { addStep(kProcSort); }
    void MenuSelClick() { addStep(kProcSelect); }
    void MenuDelClick();
    /// The preview command: asks the main window to preview the selected step.
    void MenuPreviewClick();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    // Controls, each named as its objectName.
    QToolBar* ToolBar1;
    QToolButton* RefBtn;
    QToolButton* SaveBtn;
    QToolButton* DelBtn;
    QToolButton* PreviewBtn;
    QMenu* PopupMenu;
    QAction* MenuRef;
    QAction* MenuSave;
    QAction* MenuDel;
    QAction* MenuPreview;
    PreviewBox* m_previewBox;
    TProcList* ProcList;
    QStackedWidget* PageControl;
    QScrollArea* PageScroll;          // holds PageControl
    std::map<int, StepPage*> m_pages; // by step kind, owned by PageControl

    DefinitionDocument m_definition;
    ProcListModel* m_model; // owned as a child
    std::unique_ptr<EditorPrompts> m_prompts;
    std::function<void()> m_closedHandler;
    std::function<void()> m_previewHandler;
    std::function<void()> m_definitionChangedHandler;
    bool m_filling = false;   // the page is being filled from a step, which changes nothing
    int m_selectedRow = -1;   // the row whose values the page holds
    bool m_pending = false;   // the page holds values not written back
    bool m_selecting = false; // the editor itself is moving the selection
    int m_repeatLimit = 256;
    LastFolders m_ownFolders;               // while no caller keeps them
    LastFolders* m_folders = &m_ownFolders; // where the dialogs were last confirmed

    /// Where the definition dialogs start: at the definition's file, else where one was last
    /// confirmed.
    QString definitionDialogStart() const;

    void buildToolBar();
    void buildPages();
    void connectChanges();

    // StepPageHost
    EditorPrompts& prompts() override { return *m_prompts; }
    bool commandsBlocked() const override { return isBlocked(); }
    int repeatLimit() const override { return m_repeatLimit; }
    void addStep(int kind) override;
    QWidget* dialogOwner() override { return this; }
    LastFolders* lastFolders() override { return m_folders; }

    // DefinitionObserver
    void modifiedChanged(bool modified) override;

    void ValChanged();
    void CommEditChange(const QString& text);
    void ProcListDragDrop(int target);
    void selectionMoved();
    void selectRow(int index);
    bool isBlocked() const;
    void activated();
};

} // namespace quillon
