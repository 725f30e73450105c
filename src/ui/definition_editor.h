// The definition editor: the processing definition as a list of steps, a property page for the
// selected step, and the commands that add, delete, move, open and save steps.
#pragma once

#include "processing/proc_def.h"
#include "ui/definition_editor_link.h"

#include <QTreeWidget>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class QAction;
class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QToolBar;
class QToolButton;

namespace quillon {

class EditorPrompts;

/// The caption of a step's row: the name of kind `kind` (1 to 6), empty for any other.
QString ProcKindName(int kind);
/// The caption of character-type choice `choice` (0 to 9), empty for any other.
QString CnvKindCaption(int choice);
/// A step of `kind` with the values every new step of that kind starts with.
TProcDef NewProcDef(int kind);

/// One row of the step list; the row owns its step.
class ProcListItem final : public QTreeWidgetItem {
public:
    explicit ProcListItem(TProcDef def);
    TProcDef& def() noexcept { return m_def; }
    const TProcDef& def() const noexcept { return m_def; }

private:
    TProcDef m_def;
};

/// The step list: two columns, one selected row that stays highlighted without the focus, and
/// rows that can be dragged within the list only.
class TProcList final : public QTreeWidget {
    Q_OBJECT
public:
    explicit TProcList(QWidget* parent = nullptr);
    /// The row at `index`, or null.
    ProcListItem* row(int index) const;
    /// Index of the selected row, or -1.
    int selectedIndex() const;

signals:
    /// A row was dropped on `target` (never null); the source is the selected row.
    void rowDropped(QTreeWidgetItem* target);

protected:
    QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    bool fromThisList(const QDropEvent* event) const;
};

/// The definition editor window `FProp`: a tool window owned by the main window, created hidden;
/// closing it only hides it, and the definition stays in use by the runner.
class TFProp final : public QWidget, public DefinitionEditorLink, public DefinitionSteps {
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

    // DefinitionEditorLink
    QWidget* editorWindow() override { return this; }
    void showEditor() override;
    bool requestClose() override;
    void openDefinition(const QString& path) override;
    void setStaysOnTop(bool onTop) override;
    DefinitionSteps* definition() override { return this; }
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

    /// Appends a row that owns `def` and returns it; null, and nothing appended, for a kind
    /// outside 1 to 6.
    ProcListItem* AddProcList(TProcDef def);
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

    /// True while the definition holds changes that were not saved (Save is enabled).
    bool isDefinitionModified() const;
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
    void MenuSpClick() { addStep(kProcSpecial); }
    void MenuPatClick() { addStep(kProcPattern); }
    void MenuSortClick() { addStep(kProcSort); }
    void MenuSelClick() { addStep(kProcSelect); }
    void MenuDelClick();
    void LstBtnClick();
    void WrtBtnClick();
    void TblBtnClick();
    void ItaijiBtnClick();
    void HintBtnClick();
    /// The preview command: asks the main window to preview the selected step.
    void MenuPreviewClick();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    // Controls, named as the window's design names them.
    QToolBar* ToolBar1;
    QToolButton* RefBtn;
    QToolButton* SaveBtn;
    QToolButton* CodeBtn;
    QToolButton* KnjBtn;
    QToolButton* SpBtn;
    QToolButton* PatBtn;
    QToolButton* SortBtn;
    QToolButton* SelBtn;
    QToolButton* DelBtn;
    QToolButton* PreviewBtn;
    QMenu* PopupMenu;
    QAction* MenuRef;
    QAction* MenuSave;
    QAction* MenuCode;
    QAction* MenuKnj;
    QAction* MenuSp;
    QAction* MenuPat;
    QAction* MenuSort;
    QAction* MenuSel;
    QAction* MenuDel;
    QAction* MenuPreview;
    PreviewBox* m_previewBox;
    TProcList* ProcList;
    QStackedWidget* PageControl;
    std::array<QWidget*, 6> TabSheet{}; // by kind 1 to 6
    // Kind 1.
    QLineEdit* Fld1Edit;
    QLineEdit* Comm1Edit;
    QGroupBox* CnvRG;
    QButtonGroup* m_cnvGroup;
    QPushButton* TblBtn;
    // Kind 2.
    QLineEdit* Fld2Edit;
    QLineEdit* Comm2Edit;
    QPushButton* ItaijiBtn;
    // Kind 3.
    QLineEdit* Fld4Edit;
    QLineEdit* LstEdit;
    QPlainTextEdit* LstMemo;
    QPushButton* LstBtn;
    QPushButton* WrtBtn;
    QLineEdit* Comm4Edit;
    // Kind 4.
    QLineEdit* Fld3Edit;
    QLineEdit* Pat3Edit;
    QLineEdit* RepEdit;
    QLineEdit* Comm3Edit;
    QCheckBox* ICaseCB;
    QCheckBox* RepCB;
    QPushButton* HintBtn;
    // Kind 5.
    std::array<QLineEdit*, 3> AscEdit{};
    std::array<QGroupBox*, 3> AscRG{};
    std::array<QButtonGroup*, 3> m_ascGroup{};
    QCheckBox* DupCB;
    QLineEdit* Comm5Edit;
    // Kind 6.
    QLineEdit* Fld6Edit;
    QGroupBox* AndRG;
    QButtonGroup* m_andGroup;
    QLineEdit* Pat6Edit;
    QLineEdit* Comm6Edit;
    QGroupBox* SelRG;
    QButtonGroup* m_selGroup;

    std::unique_ptr<EditorPrompts> m_prompts;
    std::function<void()> m_closedHandler;
    std::function<void()> m_previewHandler;
    std::function<void()> m_definitionChangedHandler;
    bool m_filling = false; // the page is being filled from a step, which changes nothing
    ProcListItem* m_selectedItem = nullptr; // the row whose values the page holds
    bool m_pending = false;                 // the page holds values not written back
    bool m_selecting = false;               // the editor itself is moving the selection
    QString m_saveFileName = QStringLiteral("Default.def");
    int m_repeatLimit = 256;

    void buildToolBar();
    void buildPages();
    QWidget* buildCodePage();
    QWidget* buildVariantPage();
    QWidget* buildSpecialPage();
    QWidget* buildPatternPage();
    QWidget* buildSortPage();
    QWidget* buildSelectPage();
    void connectChanges();

    void addStep(int kind);
    void setSaveEnabled(bool enabled);
    void ValChanged();
    void CommEditChange(const QString& text);
    void CodeChanged(int choice);
    void ProcListDragDrop(QTreeWidgetItem* target);
    void selectionMoved();
    void selectRow(QTreeWidgetItem* item);
    bool fillPage(const TProcDef& def);
    void storePage(TProcDef& def) const;
    bool loadListFile(const QString& path);
    void reportFileError(const QString& path, int errorNumber);
    bool isBlocked() const;
    void activated();
    void openTableEditor(int startRow);
};

} // namespace quillon
