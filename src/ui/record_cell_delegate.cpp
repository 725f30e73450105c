#include "ui/record_cell_delegate.h"

#include "ui/cp932_text.h"
#include "ui/record_finder.h"
#include "ui/record_table_model.h"
#include "ui/text_fit.h"

#include <QApplication>
#include <QPainter>

#include <algorithm>

namespace quillon {

RecordCellDelegate::RecordCellDelegate(const RecordTableModel* model, QObject* parent)
    : QStyledItemDelegate(parent), m_model(model) {}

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

void RecordCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    const QString text = opt.text;
    // The style draws the background, the selection and the focus frame; the text is ours, so
    // that a long field costs no more than what fits.
    opt.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    if (text.isEmpty())
        return;

    const int margin = textMargin(widget);
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget)
                               .adjusted(margin, 0, -margin, 0);
    const QFontMetrics& metrics = opt.fontMetrics;
    const FittedText fitted = FitToWidth(metrics, text, textRect.width());
    if (fitted.text.isEmpty())
        return;

    painter->save();
    painter->setClipRect(opt.rect);
    const auto [first, last] = matchedChars(index);
    const qsizetype shownLast = std::min(last, fitted.shownChars);
    const bool marked = first < shownLast;
    if (marked) {
        const int left = textRect.left() + metrics.horizontalAdvance(fitted.text.left(first));
        const int right = textRect.left() + metrics.horizontalAdvance(fitted.text.left(shownLast));
        painter->fillRect(
            QRect(QPoint(left, opt.rect.top() + 1), QPoint(right - 1, opt.rect.bottom() - 1)),
            QColor::fromRgb(kMatchColor));
    }
    const bool selected = (opt.state & QStyle::State_Selected) != 0;
    const QPalette::ColorGroup group = (opt.state & QStyle::State_Enabled) == 0 ? QPalette::Disabled
                                       : (opt.state & QStyle::State_Active) == 0
                                           ? QPalette::Inactive
                                           : QPalette::Normal;
    const QColor textColor =
        opt.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
    painter->setFont(opt.font);
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    if (!marked) {
        painter->setPen(textColor);
        painter->drawText(textRect, flags, fitted.text);
    } else {
        // Three runs, so that the matched text keeps a dark colour on the marker in a selected row.
        const QString parts[3] = {fitted.text.left(first),
                                  fitted.text.mid(first, shownLast - first),
                                  fitted.text.mid(shownLast)};
        int x = textRect.left();
        for (int i = 0; i < 3; ++i) {
            if (parts[i].isEmpty())
                continue;
            painter->setPen(i == 1 ? QColor::fromRgb(kMatchTextColor) : textColor);
            const QRect run(x, textRect.top(), textRect.right() - x + 1, textRect.height());
            painter->drawText(run, flags, parts[i]);
            x += metrics.horizontalAdvance(parts[i]);
        }
    }
    painter->restore();
}

QSize RecordCellDelegate::sizeHint(const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget* widget = opt.widget;
    const int width = opt.fontMetrics.horizontalAdvance(opt.text) + 2 * textMargin(widget);
    return QSize(width, opt.fontMetrics.height());
}

} // namespace quillon
