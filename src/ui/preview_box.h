// The definition editor's part of a preview: what the step would change, and the commands that
// keep or drop it.
#pragma once

#include <QFrame>

class QLabel;
class QPushButton;

namespace quillon {

/// A framed box under the step list, hidden while no preview shows: the counts in `PreviewLbl`,
/// then `ApplyBtn` "適用" and `DiscardBtn` "破棄".
class PreviewBox final : public QFrame {
    Q_OBJECT
public:
    explicit PreviewBox(QWidget* parent = nullptr);

    QLabel* countsLabel() const noexcept { return PreviewLbl; }
    QPushButton* applyButton() const noexcept { return ApplyBtn; }
    QPushButton* discardButton() const noexcept { return DiscardBtn; }

private:
    QLabel* PreviewLbl;
    QPushButton* ApplyBtn;
    QPushButton* DiscardBtn;
};

} // namespace quillon
