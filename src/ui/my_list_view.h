// The record list view: the document's records as a grid of rows read on demand, with its own
// light-grey grid lines and page scrolling.
#pragma once

#include "core/csv_list.h"

#include <QColor>
#include <QTableView>

class QMenu;

namespace quillon {

class RecordTableModel;

/// One row per record, column 0 the record number. Grid lines are drawn after the normal painting
/// and end at the last row; page left and right move by half the view's width; a page up or
/// down repaints the whole view afresh.
class TMyListView : public QTableView {
    Q_OBJECT
public:
    static constexpr int kDefaultColumnWidth = 50;
    static constexpr int kColumnPadding = 18;      ///< added to the measured first-line item
    static constexpr QRgb kGridColor = 0xFFC0C0C0; ///< red, green and blue 192

    explicit TMyListView(QWidget* parent = nullptr);

    RecordTableModel* recordModel() const noexcept { return m_model; }

    /// Shows `table`: the record-number column, one column per column name with its caption, each
    /// as wide as the first line's item of that column plus 18 pixels (50 without such an
    /// item), and one row per record. The table must outlive its showing.
    void Rebuild(const TCsvList& table);
    /// Sets the number of rows, after records were removed.
    void setItemCount(std::size_t count);
    /// Drops every row and the table; the columns stay until the next Rebuild.
    void removeAllRows();
    /// Asks for the whole view to be repainted, background included, once pending events are
    /// handled.
    void requestRepaint();
    /// The menu shown on a right click in the list.
    void setPopupMenu(QMenu* menu) noexcept { m_popupMenu = menu; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void customEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    RecordTableModel* m_model;
    QMenu* m_popupMenu = nullptr;

    void verticalScrollAction(int action);
    void horizontalScrollAction(int action);
    void updateRowHeight();
};

} // namespace quillon
