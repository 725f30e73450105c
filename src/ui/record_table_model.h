// The grid's model: the rows of the document's record table, produced on demand.
#pragma once

#include "core/csv_list.h"

#include <QAbstractTableModel>
#include <QStringList>

namespace quillon {

/// Column 0 holds the record number (from 1) and column i field i-1 of each record, decoded from
/// code page 932 only when the view asks. Nothing is copied or kept per row, so a table of any
/// size costs nothing here. The table is not owned and must outlive its use by the model.
class RecordTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit RecordTableModel(QObject* parent = nullptr);

    /// Shows `table` with `captions` naming columns 1 to n, and as many rows as it has records.
    void rebuild(const TCsvList* table, QStringList captions);
    /// Sets the number of rows; rows beyond the table's records are empty.
    void setItemCount(std::size_t count);
    /// Drops every row and the table, keeping the columns until the next rebuild.
    void removeAllRows();
    /// The table shown, or nullptr after removeAllRows.
    const TCsvList* table() const noexcept { return m_table; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    const TCsvList* m_table = nullptr;
    QStringList m_captions; // captions of columns 1 to n
    int m_itemCount = 0;
};

} // namespace quillon
