// The record list view: the document's records as a grid of rows read on demand, with its own
// light-grey grid lines and page scrolling.
#pragma once

#include "core/csv_list.h"

#include <QColor>
#include <QTableView>

#include <cstddef>
#include <utility>
#include <vector>

class QMenu;

namespace quillon {

class RecordCellDelegate;
class RecordTableModel;

/// One row per record, column 0 the record number. Grid lines are drawn after the normal painting
/// and end at the last row; page left and right move by half the view's width; a page up or
/// down repaints the whole view afresh. Home and End go to the first and last record; Ctrl+C
/// copies the selected records as the clipboard Copy does.
class TMyListView : public QTableView {
    Q_OBJECT
public:
    static constexpr int kDefaultColumnWidth = 50;
    static constexpr int kColumnPadding = 18;      ///< added to the measured text
    static constexpr int kMeasuredRecords = 100;   ///< records that column widths are taken from
    static constexpr QRgb kGridColor = 0xFFC0C0C0; ///< red, green and blue 192

    explicit TMyListView(QWidget* parent = nullptr);

    RecordTableModel* recordModel() const noexcept { return m_model; }
    RecordCellDelegate* cellDelegate() const noexcept { return m_delegate; }

    /// Shows `table`: the record-number column, one column per column name with its caption, and
    /// one row per record, with the widths of fitColumns(). The table must outlive its showing.
    void Rebuild(const TCsvList& table);
    /// Sets the number of rows, after records were removed; rebuilds the columns when a step
    /// changed their count.
    void setItemCount(std::size_t count);
    /// Drops every row and the table; the columns stay until the next Rebuild.
    void removeAllRows();
    /// Asks for the whole view to be repainted, background included, once pending events are
    /// handled; the records may have changed.
    void requestRepaint();
    /// Keeps the rows in view showing their records as they are now, from copies, while a step
    /// changes the table on other threads (see RecordTableModel::freeze); no other row can be
    /// scrolled to meanwhile, as input is held off.
    void freezeShownRows();
    /// Shows the table again, and repaints once pending events are handled.
    void thawRows();
    /// The menu shown on a right click in the list.
    void setPopupMenu(QMenu* menu) noexcept { m_popupMenu = menu; }

    /// Sizes every column in the view's font: the record-number column to the widest record
    /// number, each field column to the widest of its first-line item and its fields in the first
    /// kMeasuredRecords records plus kColumnPadding, at most half the window's width, and
    /// kDefaultColumnWidth where there is nothing to measure (and at least that for the
    /// record numbers).
    void fitColumns();
    /// The selected records as sorted, disjoint ranges [first, last] of rows.
    std::vector<std::pair<std::size_t, std::size_t>> selectedRecordRanges() const;
    /// Puts the selected records on the clipboard, in the clipboard format of the menu's Copy;
    /// nothing when no record is selected.
    void copySelectedRecords();

signals:
    /// The rows or the records behind them changed: a new table, fewer rows, a repaint after a
    /// step.
    void recordsChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void customEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;

private:
    RecordTableModel* m_model;
    RecordCellDelegate* m_delegate;
    QMenu* m_popupMenu = nullptr;

    void verticalScrollAction(int action);
    void horizontalScrollAction(int action);
    void updateRowHeight();
    void fitRecordNumberColumn();
    void postRepaint();
};

} // namespace quillon
