#include "ui/my_list_view.h"

#include "ui/cp932_text.h"
#include "ui/record_table_model.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QHeaderView>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace quillon {

namespace {
// Posted to itself after a page up or down; handled once the scroll has been drawn.
const QEvent::Type kRepaintEvent = static_cast<QEvent::Type>(QEvent::User + 10);
} // namespace

TMyListView::TMyListView(QWidget* parent)
    : QTableView(parent), m_model(new RecordTableModel(this)) {
    setObjectName(QStringLiteral("ListView"));
    setModel(m_model);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false); // our own lines, drawn after the cells
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);

    verticalHeader()->hide();
    // Every row has the same height, so the view never measures rows, however many there are.
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    QHeaderView* columns = horizontalHeader();
    columns->setSectionResizeMode(QHeaderView::Interactive);
    columns->setStretchLastSection(false);
    columns->setHighlightSections(false);
    columns->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    columns->setMinimumSectionSize(0);
    columns->setDefaultSectionSize(kDefaultColumnWidth);
    updateRowHeight();

    connect(verticalScrollBar(), &QScrollBar::actionTriggered, this,
            &TMyListView::verticalScrollAction);
    connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this,
            &TMyListView::horizontalScrollAction);
}

void TMyListView::Rebuild(const TCsvList& table) {
    QStringList captions;
    captions.reserve(static_cast<qsizetype>(table.columnNames().size()));
    for (const std::string& name : table.columnNames())
        captions.push_back(DecodeText(name));
    m_model->rebuild(&table, captions);

    QHeaderView* columns = horizontalHeader();
    columns->resizeSection(0, kDefaultColumnWidth);
    const QFontMetrics metrics(font());
    const auto& items = table.firstLineItems();
    for (int column = 1; column < m_model->columnCount(); ++column) {
        const auto item = static_cast<std::size_t>(column - 1);
        const int width = item < items.size()
                              ? metrics.horizontalAdvance(DecodeText(items[item])) + kColumnPadding
                              : kDefaultColumnWidth;
        columns->resizeSection(column, width);
    }
}

void TMyListView::setItemCount(std::size_t count) {
    m_model->setItemCount(count);
}

void TMyListView::removeAllRows() {
    m_model->removeAllRows();
}

void TMyListView::requestRepaint() {
    QCoreApplication::postEvent(this, new QEvent(kRepaintEvent));
}

void TMyListView::customEvent(QEvent* event) {
    if (event->type() == kRepaintEvent) {
        viewport()->update();
        return;
    }
    QTableView::customEvent(event);
}

void TMyListView::changeEvent(QEvent* event) {
    QTableView::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        updateRowHeight();
}

void TMyListView::updateRowHeight() {
    QHeaderView* rows = verticalHeader();
    rows->setMinimumSectionSize(0);
    rows->setDefaultSectionSize(QFontMetrics(font()).height() + 4);
}

void TMyListView::paintEvent(QPaintEvent* event) {
    QTableView::paintEvent(event);
    const int count = m_model->rowCount();
    const int first = rowAt(0);
    if (count == 0 || first < 0)
        return;
    const int h = rowHeight(first);
    const int y0 = rowViewportPosition(first);
    // The lines stop at the last row when the rows do not fill the view.
    const long long rowsBottom = y0 + static_cast<long long>(h) * (count - first);
    const int bottom = static_cast<int>(std::min<long long>(viewport()->height(), rowsBottom));

    QPainter painter(viewport());
    painter.setPen(QColor::fromRgb(kGridColor));
    int x = -horizontalOffset();
    const QHeaderView* columns = horizontalHeader();
    for (int visual = 0; visual < columns->count(); ++visual) {
        const int logical = columns->logicalIndex(visual);
        if (columns->isSectionHidden(logical))
            continue;
        x += columns->sectionSize(logical);
        painter.drawLine(x - 1, y0, x - 1, bottom - 1);
    }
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

void TMyListView::verticalScrollAction(int action) {
    if (action == QAbstractSlider::SliderPageStepAdd ||
        action == QAbstractSlider::SliderPageStepSub)
        requestRepaint();
}

void TMyListView::horizontalScrollAction(int action) {
    // The slider has already moved by the toolkit's page; put it where half the width takes it.
    QScrollBar* bar = horizontalScrollBar();
    const int half = width() / 2;
    if (action == QAbstractSlider::SliderPageStepAdd)
        bar->setSliderPosition(bar->value() + half);
    else if (action == QAbstractSlider::SliderPageStepSub)
        bar->setSliderPosition(bar->value() - half);
}

} // namespace quillon
