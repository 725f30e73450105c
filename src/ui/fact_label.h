// A label of one fact of a narrow bar: its whole text when there is room, a shorter wording of
// the same fact when there is less, and only as a last resort the shortest wording cut at a whole
// character with "…".
#pragma once

#include <QLabel>
#include <QStringList>

#include <vector>

namespace quillon {

/// A one-line label whose text() is always the whole text, while what it draws is the form its
/// owner chose (setForm) cut to the width it was given. The whole text is its tooltip.
class FactLabel : public QLabel {
    Q_OBJECT
public:
    explicit FactLabel(QWidget* parent = nullptr);

    /// Sets the whole text and its shorter wordings, longest first; the kept tail (a suffix of
    /// every form, such as a count) is never cut when a form must be.
    void setForms(const QString& text, QStringList shorter = {}, const QString& keptTail = {});
    /// Sets the whole text, with no shorter wording.
    void setText(const QString& text) { setForms(text); }
    /// Empties the label and its forms.
    void clear() { setForms(QString()); }
    /// How many forms there are: the whole text and its shorter wordings.
    int formCount() const noexcept { return static_cast<int>(m_shorter.size()) + 1; }
    /// The width that form `form` needs, margins included.
    int widthOf(int form) const;
    /// The least width in which the label still tells its fact: its shortest form, or with a kept
    /// tail only "…" and the tail.
    int leastWidth() const;
    /// Draws form `form` from now on and asks for its width; 0 is the whole text.
    void setForm(int form);
    /// The form drawn now.
    int form() const noexcept { return m_form; }
    /// What is drawn at the present width: the chosen form, or it cut with "…" when it does not
    /// fit.
    QString shownText() const;

    /// The chosen form's width: the layout gives the label that much when it can.
    QSize sizeHint() const override;
    /// As little as the ellipsis, so that a long fact never widens the window.
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList m_shorter;
    QString m_tail;
    int m_form = 0;

    QString formText(int form) const;
};

/// The form of each label that fits `room` pixels for all of them, given as `labels` in the
/// order in which they give up their longer forms: every label keeps its whole text when all fit,
/// else the first shortens step by step to its shortest form, then the next, until they fit or
/// every label is at its shortest. A label with a kept tail counts at its shortest form as its
/// least width, for the words before the tail give way to the other facts. Returns the forms in
/// the order of `labels`.
std::vector<int> FitForms(const std::vector<const FactLabel*>& labels, int room);

} // namespace quillon
