// The preview of one step: the step applied to the open document as a trial, shown with what it
// changed, then kept as Step would have left it or taken back.
#pragma once

#include "processing/address_step.h"
#include "processing/history.h"
#include "ui/record_table_model.h"

#include <QObject>

#include <optional>
#include <vector>

class QCheckBox;
class QDockWidget;
class QTableView;

namespace quillon {

class DefinitionEditorLink;
class RemovedRecordsModel;
class TFVReg;

/// Runs the editor's selected step on the document without keeping it: the grid shows the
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
    bool isShowing() const noexcept { return m_effect.has_value(); }
    /// Index of the step the preview shows, or -1.
    int stepIndex() const noexcept { return m_index; }
    /// What the shown preview changes (meaningful only while one shows).
    const EffectCounts& counts() const noexcept { return m_counts; }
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
    std::optional<StepEffect> m_effect; // present while a preview shows
    int m_index = -1;
    EffectCounts m_counts;
    std::optional<AddressCounts> m_addressCounts; // the levels, when the step is an address step
    double m_seconds = 0;
    std::vector<std::size_t> m_changedRows; // records rewritten or moved, increasing
    std::vector<std::uint32_t> m_keptOrder; // the order's entries sorted: who stood where

    QDockWidget* PreviewPanel;
    QCheckBox* ChangedOnlyCB;
    QTableView* RemovedList;
    RemovedRecordsModel* m_removedModel;

    const RewrittenRecord* rewrittenAt(std::size_t record) const;
    // True when the step left field `field` of record `record` because it could not read it.
    bool flaggedAt(std::size_t record, std::size_t field) const;
    void showPreview();
    void hidePreview();
    QString countsText() const;
    void countAddresses();
    void changedOnlyToggled(bool on);
};

} // namespace quillon
