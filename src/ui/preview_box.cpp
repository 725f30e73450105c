/*
 * Builds the box, a wrapping label above a right-aligned pair of buttons, and leaves the label's
 * text and the buttons' clicks to PreviewController.
 */
#include "ui/preview_box.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quillon {

PreviewBox::PreviewBox(QWidget* parent) : QFrame(parent) {
    setObjectName(QStringLiteral("PreviewBox"));
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    PreviewLbl = new QLabel(this);
    PreviewLbl->setObjectName(QStringLiteral("PreviewLbl"));
    PreviewLbl->setWordWrap(true);
    PreviewLbl->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(PreviewLbl);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    ApplyBtn = new QPushButton(QStringLiteral("適用"), this);
    ApplyBtn->setObjectName(QStringLiteral("ApplyBtn"));
    DiscardBtn = new QPushButton(QStringLiteral("破棄"), this);
    DiscardBtn->setObjectName(QStringLiteral("DiscardBtn"));
    buttons->addWidget(ApplyBtn);
    buttons->addWidget(DiscardBtn);
    layout->addLayout(buttons);
    // An explicit hide keeps the box out of sight when its parent is shown, until show() is called
    // on the box itself.
    hide();
}

} // namespace quillon
