#include "ui/record_cell_delegate.h"

#include "document/record_finder.h"
#include "ui/cp932_text.h"
#include "ui/record_table_model.h"
#include "ui/text_fit.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QPainter>
#include <QTimer>

#include <algorithm>

namespace quillon {

RecordCellDelegate::RecordCellDelegate(const RecordTableModel* model, QObject* parent)
    : QStyledItemDelegate(parent), m_model(model) {}

void RecordCellDelegate::setFinder(RecordFinder* finder) {
    m_finder = finder;
    m_pendingCells.clear();
}

int RecordCellDelegate::textMargin(const QWidget* widget) {
    // The margin the style's own item drawing leaves around text.
    const QStyle* style = widget ? widget->style() : QApplication::style();
    return style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
}

std::pair<qsizetype, qsizetype> RecordCellDelegate::matchedChars(const QModelIndex& index) const {
    if (!m_finder || !m_finder->hasPattern())
        return {0, 0};
    const std::optional<std::string_view> field = m_model->fieldAt(index.row(), index.column());
    if (!field)
        return {0, 0};
    if (m_finder->searchPending(*field)) {
        m_pendingCells.insert({index.row(), index.column()});
        if (!m_searchPosted) {
            m_searchPosted = true;
            QTimer::singleShot(0, this, &RecordCellDelegate::searchPendingCells);
        }
        return {0, 0};
    }
    const std::optional<ByteSpan> span = m_finder->matchIn(*field);
    const std::size_t shown = ShownFieldBytes(*field);
    if (!span || span->start >= shown)
        return {0, 0};
    const std::size_t end = std::min(span->start + span->length, shown);
    // Characters, not bytes: the decoded text of what precedes the match gives its place.
    const qsizetype first = DecodeText(field->substr(0, span->start)).size();
    const qsizetype last = DecodeText(field->substr(0, end)).size();
    return {first, last};
}

void RecordCellDelegate::searchPendingCells() {
    m_searchPosted = false;
    // Cells, not fields, are kept: the records may have changed since the paint.
    const QSet<std::pair<int, int>> cells = std::exchange(m_pendingCells, {});
    if (!m_finder || !m_finder->hasPattern())
        return;
    for (const auto& [row, column] : cells)
        if (const std::optional<std::string_view> field = m_model->fieldAt(row, column))
            m_finder->matchIn(*field);
    if (!cells.isEmpty())
        emit marksReady();
}

void RecordCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    const QString text = opt.text;
    // Only what lies inside the view is drawn: a column may be far wider than it, and the style
    // may cache its background as a picture of the whole rectangle.
    QRect visible = opt.rect;
    if (const auto* view = qobject_cast<const QAbstractItemView*>(widget))
        visible &= view->viewport()->rect().adjusted(-4, 0, 4, 0);
    // The style draws the background, the selection and the focus frame; the text is ours, so
    // that a long field costs no more than what fits.
    QStyleOptionViewItem background = opt;
    background.text.clear();
    background.rect = visible;
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);
    if (text.isEmpty())
        return;

    const int margin = textMargin(widget);
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget)
                               .adjusted(margin, 0, -margin, 0);
    const QFontMetrics& metrics = opt.fontMetrics;
    const FittedText fitted = FitToWidth(metrics, text, textRect.width());
    if (fitted.text.isEmpty())
        return;
    const TextSlice slice = SliceBetween(metrics, fitted.text, visible.left() - textRect.left(),
                                         visible.right() + 1 - textRect.left());
    const qsizetype sliceEnd = slice.first + slice.count;
    // x of the character at `i` of the slice, in the view.
    const auto xAt = [&](qsizetype i) {
        return textRect.left() + slice.x +
               metrics.horizontalAdvance(fitted.text.mid(slice.first, i - slice.first));
    };

    painter->save();
    painter->setClipRect(opt.rect);
    const auto [matchFirst, matchLast] = matchedChars(index);
    const qsizetype markFirst = std::max(matchFirst, slice.first);
    const qsizetype markLast = std::min({matchLast, fitted.shownChars, sliceEnd});
    const bool marked = markFirst < markLast;
    if (marked)
        painter->fillRect(QRect(QPoint(xAt(markFirst), opt.rect.top() + 1),
                                QPoint(xAt(markLast) - 1, opt.rect.bottom() - 1)),
                          QColor::fromRgb(kMatchColor));

    const bool selected = (opt.state & QStyle::State_Selected) != 0;
    const QPalette::ColorGroup group = (opt.state & QStyle::State_Enabled) == 0 ? QPalette::Disabled
                                       : (opt.state & QStyle::State_Active) == 0
                                           ? QPalette::Inactive
                                           : QPalette::Normal;
    const QColor textColor =
        opt.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
    painter->setFont(opt.font);
    // Up to three runs, so that matched text keeps a dark colour on the marker in a selected row.
    const qsizetype bounds[4] = {slice.first, marked ? markFirst : sliceEnd,
                                 marked ? markLast : sliceEnd, sliceEnd};
    for (int run = 0; run < 3; ++run) {
        const qsizetype from = bounds[run];
        const qsizetype to = bounds[run + 1];
        if (from >= to)
            continue;
        painter->setPen(run == 1 ? QColor::fromRgb(kMatchTextColor) : textColor);
        const int x = xAt(from);
        painter->drawText(QRect(x, textRect.top(), std::max(0, xAt(to) - x) + metrics.maxWidth(),
                                textRect.height()),
                          Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                          fitted.text.mid(from, to - from));
    }
    painter->restore();
}

QSize RecordCellDelegate::sizeHint(const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const int width =
        AdvanceUpTo(opt.fontMetrics, opt.text, QWIDGETSIZE_MAX / 4) + 2 * textMargin(opt.widget);
    return QSize(width, opt.fontMetrics.height());
}

} // namespace quillon
