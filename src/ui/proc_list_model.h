// The definition editor's step list as a model over the definition document: one row per step,
// its kind's name and its comment, and the step marker of the running step.
#pragma once

#include "document/definition_document.h"

#include <QAbstractTableModel>

#include <vector>

namespace quillon {

/// Two columns over a DefinitionDocument, which it observes; the rows are only a view of the
/// document's steps. The step marker is the view's own state and moves with its row.
class ProcListModel final : public QAbstractTableModel, private DefinitionObserver {
    Q_OBJECT
public:
    /// The drag format of a row; its data names the model the drag started in.
    static constexpr char kRowMimeType[] = "application/x-quillon-step-row";

    explicit ProcListModel(DefinitionDocument& definition, QObject* parent = nullptr);
    ~ProcListModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }

    /// True when `mime` carries a row dragged from this model.
    bool isOwnRow(const QMimeData* mime) const;
    /// Shows (`on`) or removes the step marker of row `row`; a row out of range does nothing.
    void setMarked(int row, bool on);
    bool isMarked(int row) const;

private:
    DefinitionDocument& m_definition;
    std::vector<char> m_marked; // by row: the row shows the step marker

    void beforeReset() override;
    void beforeInsert(int index) override;
    void beforeRemove(int index) override;
    void beforeMove(int from, int to) override;
    void stepsReset() override;
    void stepInserted(int index) override;
    void stepRemoved(int index) override;
    void stepMoved(int from, int to) override;
    void stepChanged(int index) override;
};

} // namespace quillon
