// The preview of one step: the step applied to the open document as a trial, shown with what it
// changed, then kept as Step would have left it or taken back.
#pragma once

#include "document/step_preview.h"
#include "ui/record_table_model.h"

#include <QObject>

class QCheckBox;
class QDockWidget;
class QTableView;

namespace quillon {

class DefinitionEditorLink;
class RemovedRecordsModel;
class TFVReg;

/// Runs the editor's selected step on the document without keeping it, and shows the document's
/// preview (what the step changed, StepPreview) until it is kept or taken back: the grid shows the
/// result with every changed cell highlighted (its old text on hover, moved records by their
/// number), the panel `PreviewPanel` offers `ChangedOnlyCB` and lists the removed records in
/// `RemovedList`, and the editor's preview box shows the counts. Any other command on the
/// document, and any change of the definition, drops the preview first.
class PreviewController final : public QObject, public CellMarks {
    Q_OBJECT
public:
    explicit PreviewController(TFVReg& window);
    ~PreviewController() override;

    /// Connects the editor's preview command, its definition changes and its preview box.
    void attach(DefinitionEditorLink* editor);
    /// True while a preview shows.
    bool isShowing() const noexcept { return preview().isShowing(); }
    /// Index of the step the preview shows, or -1.
    int stepIndex() const noexcept { return preview().stepIndex(); }
    /// What the shown preview changes (meaningful only while one shows).
    const EffectCounts& counts() const noexcept { return preview().counts(); }
    QDockWidget* panel() const noexcept { return PreviewPanel; }

    bool marked(std::size_t record, int column) const override;
    QString note(std::size_t record, int column) const override;

public slots:
    /// Previews the selected step (the first when none is); a failure shows its message.
    void MenuPreviewClick();
    /// Keeps the previewed result as Step would have left it.
    void ApplyClick();
    /// Takes the previewed step back; the document is as it was before the preview.
    void DiscardClick();
    /// Discards a preview that shows; does nothing otherwise.
    void drop();

private:
    TFVReg& m_window;
    DefinitionEditorLink* m_editor = nullptr;

    QDockWidget* PreviewPanel;
    QCheckBox* ChangedOnlyCB;
    QTableView* RemovedList;
    RemovedRecordsModel* m_removedModel;

    const StepPreview& preview() const noexcept;
    void showPreview();
    void hidePreview();
    QString countsText() const;
    void changedOnlyToggled(bool on);
};

} // namespace quillon
