#include "ui/my_list_view.h"

#include "document/clipboard.h"
#include "ui/app_setup.h"
#include "ui/cp932_text.h"
#include "ui/record_cell_delegate.h"
#include "ui/record_table_model.h"
#include "ui/text_fit.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace quillon {

namespace {

// Posted to itself after a page up or down; handled once the scroll has been drawn.
const QEvent::Type kRepaintEvent = static_cast<QEvent::Type>(QEvent::User + 10);

// Column captions drawn only as wide as the header shows them: a column fitted to a long field
// is tens of thousands of pixels wide, and the style paints a section's whole rectangle.
class RecordHeaderView : public QHeaderView {
public:
    using QHeaderView::QHeaderView;

protected:
    // Clips the section to the viewport widened by 8 pixels on both sides, which keeps the cut
    // edges out of sight. In a view 800 pixels wide, a section from -20000 to 30000 is painted
    // from -8 to 807. A section wholly outside gives an invalid rectangle, and the original one is
    // passed on instead.
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
        const QRect shown = viewport()->rect().adjusted(-8, 0, 8, 0);
        QRect section = rect;
        section.setLeft(std::max(rect.left(), shown.left()));
        section.setRight(std::min(rect.right(), shown.right()));
        QHeaderView::paintSection(painter, section.isValid() ? section : rect, logicalIndex);
    }
};

} // namespace

// Members are initialised in the order of their declaration, so m_model must stay declared before
// m_delegate, whose constructor receives it.
TMyListView::TMyListView(QWidget* parent)
    : QTableView(parent), m_model(new RecordTableModel(this)),
      m_delegate(new RecordCellDelegate(m_model, this)) {
    setObjectName(QStringLiteral("ListView"));
    // The header is replaced before it is configured: the settings made through horizontalHeader()
    // below would otherwise stay with the old header.
    setHorizontalHeader(new RecordHeaderView(Qt::Horizontal, this));
    setModel(m_model);
    setItemDelegate(m_delegate);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false); // our own lines, drawn after the cells
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);

    verticalHeader()->hide();
    // Every row has the same height, so the view never measures rows, however many there are.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Fitting a column on a double-click measures the rows in view only.
    verticalHeader()->setResizeContentsPrecision(0);
    QHeaderView* columns = horizontalHeader();
    columns->setSectionResizeMode(QHeaderView::Interactive);
    columns->setStretchLastSection(false);
    columns->setHighlightSections(false);
    columns->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Without a minimum, fitColumns can set a column as narrow as its short text needs.
    columns->setMinimumSectionSize(0);
    columns->setDefaultSectionSize(kDefaultColumnWidth);
    updateRowHeight();

    connect(m_delegate, &RecordCellDelegate::marksReady, viewport(), qOverload<>(&QWidget::update));
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this,
            &TMyListView::verticalScrollAction);
    connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this,
            &TMyListView::horizontalScrollAction);
}

// The model must be rebuilt before fitColumns, which takes both the table and the number of
// columns from it.
void TMyListView::Rebuild(const TCsvList& table) {
    QStringList captions;
    captions.reserve(static_cast<qsizetype>(table.columnNames().size()));
    for (const std::string& name : table.columnNames())
        captions.push_back(ShownFieldText(name));
    m_model->rebuild(&table, captions);
    fitColumns();
    emit recordsChanged();
}

void TMyListView::fitColumns() {
    QHeaderView* columns = horizontalHeader();
    const QFontMetrics metrics(font());
    // Never below the default width, even in a small window: 1200 pixels give a limit of 600, 80
    // pixels give 50 and not 40.
    const int limit = std::max(kDefaultColumnWidth, window()->width() / 2);
    const TCsvList* table = m_model->table();
    const std::vector<std::string>* items = table ? &table->firstLineItems() : nullptr;
    const std::size_t measured =
        table ? std::min(table->count(), static_cast<std::size_t>(kMeasuredRecords)) : 0;
    // Starts at 1 because column 0 is sized from the row count at the end.
    for (int column = 1; column < m_model->columnCount(); ++column) {
        const auto field = static_cast<std::size_t>(column - 1);
        int widest = -1; // nothing measured yet
        // Once a text has reached the limit, wider ones cannot change the result, so the remaining
        // records are not measured for this column.
        const auto measure = [&](std::string_view bytes) {
            if (widest < limit)
                widest = std::max(widest, AdvanceUpTo(metrics, ShownFieldText(bytes), limit));
        };
        if (items && field < items->size())
            measure((*items)[field]);
        for (std::size_t r = 0; r < measured; ++r) {
            const Record& record = table->at(r);
            if (field < record.fieldCount())
                measure(record.field(field));
        }
        // The -1 tells a column without any field from one with empty text: -1 gives 50, a
        // measured 0 gives 18, 120 gives 138, and 590 is cut from 608 to a limit of 600.
        const int width =
            widest < 0 ? kDefaultColumnWidth : std::min(widest + kColumnPadding, limit);
        columns->resizeSection(column, width);
    }
    fitRecordNumberColumn();
}

void TMyListView::fitRecordNumberColumn() {
    // The widest number of as many digits as the last record's: the widest digit repeated.
    const QFontMetricsF metrics(font());
    QChar widestDigit = QLatin1Char('0');
    for (char digit = '1'; digit <= '9'; ++digit)
        if (metrics.horizontalAdvance(QLatin1Char(digit)) > metrics.horizontalAdvance(widestDigit))
            widestDigit = QLatin1Char(digit);
    // 12345 rows give five digits; if 8 is the widest digit, "88888" is measured. No rows still
    // count as one digit, for the "0".
    const auto digits = QString::number(m_model->rowCount()).size();
    const int width = QFontMetrics(font()).horizontalAdvance(QString(digits, widestDigit));
    horizontalHeader()->resizeSection(0, std::max(kDefaultColumnWidth, width + kColumnPadding));
}

void TMyListView::setItemCount(std::size_t count) {
    // A step that inserts columns (the address step's split), and its undo, change the layout.
    if (const TCsvList* table = m_model->table();
        table && count == table->count() && table->columnCount() + 1 != m_model->columnCount()) {
        Rebuild(*table);
        return;
    }
    m_model->setItemCount(count);
    fitRecordNumberColumn();
    emit recordsChanged();
}

void TMyListView::removeAllRows() {
    m_model->removeAllRows();
    emit recordsChanged();
}

// The repaint is only posted, while the signal goes out at once, so listeners run before the view
// is redrawn.
void TMyListView::requestRepaint() {
    postRepaint();
    emit recordsChanged();
}

void TMyListView::freezeShownRows() {
    const int first = std::max(rowAt(0), 0);
    const int last = rowAt(viewport()->height() - 1);
    // A view taller than its rows shows them all from the first in view.
    const int count = (last < 0 ? m_model->rowCount() - 1 : last) - first + 1;
    m_model->freeze(first, count);
}

void TMyListView::thawRows() {
    if (!m_model->frozen())
        return;
    m_model->thaw();
    postRepaint();
}

// The event must come from new, because the event queue takes ownership and deletes it after
// delivery.
void TMyListView::postRepaint() {
    QCoreApplication::postEvent(this, new QEvent(kRepaintEvent));
}

void TMyListView::customEvent(QEvent* event) {
    if (event->type() == kRepaintEvent) {
        viewport()->update();
        return;
    }
    QTableView::customEvent(event);
}

// Row height and column widths are stored numbers derived from the font, so both are worked out
// again. Widths set by hand are lost here.
void TMyListView::changeEvent(QEvent* event) {
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        updateRowHeight();
        fitColumns();
    }
}

// With a minimum of 0 the font alone decides: a font 14 pixels high gives rows of 18.
void TMyListView::updateRowHeight() {
    QHeaderView* rows = verticalHeader();
    rows->setMinimumSectionSize(0);
    rows->setDefaultSectionSize(QFontMetrics(font()).height() + 4);
}

QModelIndex TMyListView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) {
    // As in a list: Home and End, with or without Ctrl, go to the first and the last record and
    // stay in the current column, so the view does not scroll sideways.
    if (cursorAction == MoveHome || cursorAction == MoveEnd) {
        const int rows = m_model->rowCount();
        if (rows == 0)
            return QModelIndex();
        // Without a current cell the cursor goes to column 0. With 500 rows and the current cell
        // in column 3, End gives row 499, column 3.
        const int column = currentIndex().isValid() ? currentIndex().column() : 0;
        return m_model->index(cursorAction == MoveHome ? 0 : rows - 1, column);
    }
    return QTableView::moveCursor(cursorAction, modifiers);
}

// Copy is caught before the base class sees it, which would put just the current cell's text on
// the clipboard.
void TMyListView::keyPressEvent(QKeyEvent* event) {
    if (event == QKeySequence::Copy) {
        copySelectedRecords();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

std::vector<std::pair<std::size_t, std::size_t>> TMyListView::selectedRecordRanges() const {
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    if (!selectionModel())
        return ranges;
    // The selection's ranges, not its indexes: Ctrl+A over a million rows is one range.
    for (const QItemSelectionRange& range : selectionModel()->selection())
        if (range.isValid() && range.top() >= 0)
            ranges.emplace_back(static_cast<std::size_t>(range.top()),
                                static_cast<std::size_t>(range.bottom()));
    std::sort(ranges.begin(), ranges.end());
    std::vector<std::pair<std::size_t, std::size_t>> merged;
    for (const auto& range : ranges) {
        // Sorted by first row, the ranges merge in one pass, and the + 1 also joins neighbours:
        // 5-7, 0-2 and 3-4 become 0-7, while 10-12 stays apart. The maximum keeps the longer end
        // when one range lies inside another.
        if (!merged.empty() && range.first <= merged.back().second + 1)
            merged.back().second = std::max(merged.back().second, range.second);
        else
            merged.push_back(range);
    }
    return merged;
}

// Without a table or a selection it returns before touching the clipboard, whose content then
// stays.
void TMyListView::copySelectedRecords() {
    const TCsvList* table = m_model->table();
    if (!table)
        return;
    const auto ranges = selectedRecordRanges();
    if (ranges.empty())
        return;
    BusyCursor busy;
    QApplication::clipboard()->setText(DecodeText(ClipboardRecords(*table, ranges)));
}

void TMyListView::paintEvent(QPaintEvent* event) {
    QTableView::paintEvent(event);
    const int count = m_model->rowCount();
    const int first = rowAt(0);
    if (count == 0 || first < 0)
        return;
    const int h = rowHeight(first);
    // Computed in 64 bits, since rows times height can pass the range of int: 130 million rows of
    // 18 pixels make 2,340,000,000. Only the minimum with the viewport's height is narrowed.
    const int y0 = rowViewportPosition(first);
    // The lines stop at the last row when the rows do not fill the view.
    const long long rowsBottom = y0 + static_cast<long long>(h) * (count - first);
    const int bottom = static_cast<int>(std::min<long long>(viewport()->height(), rowsBottom));

    QPainter painter(viewport());
    painter.setPen(QColor::fromRgb(kGridColor));
    // x runs along the right edges of the columns, in viewport pixels. Scrolled by 120, columns of
    // 50 and 100 pixels get their lines at -71 and 29.
    int x = -horizontalOffset();
    const QHeaderView* columns = horizontalHeader();
    for (int visual = 0; visual < columns->count(); ++visual) {
        const int logical = columns->logicalIndex(visual);
        if (columns->isSectionHidden(logical))
            continue;
        x += columns->sectionSize(logical);
        painter.drawLine(x - 1, y0, x - 1, bottom - 1);
    }
    // x now is the right edge of the last column, where the row lines end. With y0 at 0 and rows
    // of 18 the lines lie at 17, 35 and so on, the last pixel of a row.
    for (int y = y0 + h - 1; y < bottom; y += h)
        painter.drawLine(0, y, x - 1, y);
}

void TMyListView::contextMenuEvent(QContextMenuEvent* event) {
    if (!m_popupMenu) {
        QTableView::contextMenuEvent(event);
        return;
    }
    m_popupMenu->popup(event->globalPos());
    event->accept();
}

// The scroll bar sends this signal before its new value takes effect, so the repaint is posted and
// not made here.
void TMyListView::verticalScrollAction(int action) {
    if (action == QAbstractSlider::SliderPageStepAdd ||
        action == QAbstractSlider::SliderPageStepSub)
        postRepaint();
}

void TMyListView::horizontalScrollAction(int action) {
    // The slider has already moved by the toolkit's page; put it where half the width takes it.
    QScrollBar* bar = horizontalScrollBar();
    // value() still is the position before the page step, so half the width is counted from there:
    // from 300, a view 800 pixels wide goes to 700. The bar keeps the position within its range.
    const int half = width() / 2;
    if (action == QAbstractSlider::SliderPageStepAdd)
        bar->setSliderPosition(bar->value() + half);
    else if (action == QAbstractSlider::SliderPageStepSub)
        bar->setSliderPosition(bar->value() - half);
}

} // namespace quillon
