// How a grid cell is drawn: its text cut to the cell's width in time that does not grow with the
// field's length, and the text that the find pattern matches marked.
#pragma once

#include <QColor>
#include <QSet>
#include <QStyledItemDelegate>

#include <utility>

namespace quillon {

class RecordFinder;
class RecordTableModel;

/// Draws the cells of the record grid. Text that does not fit ends in "…", and only the
/// characters inside the view are laid out. With a finder set, the leftmost match of its pattern
/// in each drawn field is shown on a marker colour; a long field is searched after the paint
/// that needed it, never inside a paint, and marked on the next.
class RecordCellDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr QRgb kMatchColor = 0xFFFFE060; ///< background of matched text
    static constexpr QRgb kMatchTextColor = 0xFF000000;

    explicit RecordCellDelegate(const RecordTableModel* model, QObject* parent = nullptr);

    /// The finder whose pattern marks matched text, or nullptr to mark nothing. Not owned.
    void setFinder(RecordFinder* finder);
    RecordFinder* finder() const noexcept { return m_finder; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    /// Pixels left free on each side of a cell's text.
    static int textMargin(const QWidget* widget);

signals:
    /// Long fields drawn before were searched: the cells that show them may now be marked.
    void marksReady();

private:
    const RecordTableModel* m_model;
    RecordFinder* m_finder = nullptr;
    mutable QSet<std::pair<int, int>> m_pendingCells; // (row, column) of long fields to search
    mutable bool m_searchPosted = false;

    // The characters of the cell's shown text that the match covers, or an empty range.
    std::pair<qsizetype, qsizetype> matchedChars(const QModelIndex& index) const;
    void searchPendingCells();
};

} // namespace quillon
