/*
 * Keeps a fact's whole text in QLabel and its shorter wordings beside it, and paints the chosen
 * one cut to the width at hand. FitForms only measures a row of labels and returns a form number
 * for each, so its caller has to pass the numbers on to setForm. The size hint then follows the
 * chosen form, and paintEvent draws what shownText finds to fit the width the layout really gave.
 */
#include "ui/fact_label.h"

#include "ui/text_fit.h"

#include <QPainter>
#include <QStyle>

#include <algorithm>

namespace quillon {

FactLabel::FactLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
}

void FactLabel::setForms(const QString& text, QStringList shorter, const QString& keptTail) {
    m_shorter = std::move(shorter);
    m_tail = keptTail;
    // The chosen form outlives a change of text, but must stay within the new list: with form 2
    // chosen and one shorter wording now, formCount() is 2 and the form becomes 1.
    m_form = std::min(m_form, formCount() - 1);
    setToolTip(text);
    if (text == this->text()) {
        updateGeometry(); // the forms may have changed under the same text
        update();
        return;
    }
    QLabel::setText(text);
}

QString FactLabel::formText(int form) const {
    // Form 1 is m_shorter[0], hence the -1; a number past the end gives the last wording.
    return form <= 0 || m_shorter.isEmpty()
               ? text()
               : m_shorter[std::min<qsizetype>(form, m_shorter.size()) - 1];
}

int FactLabel::widthOf(int form) const {
    const QMargins margins = contentsMargins();
    return margins.left() + margins.right() + 2 * margin() + 2 * frameWidth() +
           fontMetrics().horizontalAdvance(formText(form));
}

int FactLabel::leastWidth() const {
    if (m_tail.isEmpty())
        return widthOf(formCount() - 1);
    const QMargins margins = contentsMargins();
    return margins.left() + margins.right() + 2 * margin() + 2 * frameWidth() +
           fontMetrics().horizontalAdvance(QChar(0x2026) + m_tail);
}

void FactLabel::setForm(int form) {
    form = std::clamp(form, 0, formCount() - 1);
    if (form == m_form)
        return;
    m_form = form;
    updateGeometry();
    update();
}

QString FactLabel::shownText() const {
    const QString full = formText(m_form);
    const QFontMetrics metrics = fontMetrics();
    const int width = contentsRect().width() - 2 * margin();
    if (metrics.horizontalAdvance(full) <= width)
        return full;
    // The tail (a count) says the most in the least room: the words before it give way first.
    const int tailWidth = m_tail.isEmpty() ? 0 : metrics.horizontalAdvance(m_tail);
    // With a width of 100 and a tail of 30, the words before the tail are cut to 70 and the tail
    // is added whole.
    if (!m_tail.isEmpty() && full.endsWith(m_tail) && tailWidth < width) {
        const FittedText head =
            FitToWidth(metrics, full.left(full.size() - m_tail.size()), width - tailWidth);
        // When not one character of the head fits, the cut falls on the full text below instead.
        if (head.shownChars > 0)
            return head.text + m_tail;
    }
    return FitToWidth(metrics, full, width).text;
}

QSize FactLabel::sizeHint() const {
    return {widthOf(m_form), QLabel::sizeHint().height()};
}

QSize FactLabel::minimumSizeHint() const {
    const QMargins margins = contentsMargins();
    const int least = margins.left() + margins.right() + 2 * margin() + 2 * frameWidth() +
                      fontMetrics().horizontalAdvance(QChar(0x2026));
    return {least, QLabel::minimumSizeHint().height()};
}

void FactLabel::paintEvent(QPaintEvent* event) {
    static_cast<void>(event);
    // QLabel's own painting would draw text(), the whole wording, so the frame and the chosen form
    // are drawn here without calling it.
    QPainter painter(this);
    drawFrame(&painter);
    const QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    style()->drawItemText(&painter, room, static_cast<int>(alignment()), palette(), isEnabled(),
                          shownText(), foregroundRole());
}

std::vector<int> FitForms(const std::vector<const FactLabel*>& labels, int room) {
    auto need = [](const FactLabel* label, int form) {
        // Only the last form is counted at its least width; the longer ones count in full.
        return form + 1 == label->formCount() ? label->leastWidth() : label->widthOf(form);
    };
    std::vector<int> forms(labels.size(), 0);
    int total = 0;
    for (const FactLabel* label : labels)
        total += need(label, 0);
    // Example: with room 100 and two labels needing 80 or 50 and 60 or 40, the total starts at
    // 140. The first label's step gives 110, the second's gives 90, and the loop ends with forms 1
    // and 1.
    for (std::size_t i = 0; i < labels.size() && total > room; ++i)
        while (total > room && forms[i] + 1 < labels[i]->formCount()) {
            total -= need(labels[i], forms[i]);
            ++forms[i];
            total += need(labels[i], forms[i]);
        }
    return forms;
}

} // namespace quillon
