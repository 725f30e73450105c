/*
 * Builds the version dialog wholly in its constructor: child widgets at fixed pixel positions,
 * owned through Qt's parent link, then a move to the middle of a screen.
 */
#include "ui/about_window.h"

#include "quillon_version.h"
#include "ui/app_setup.h"
#include "ui/step_images.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

namespace quillon {

TFAbout::TFAbout(QWidget* owner) : QDialog(owner, TitleAndCloseOnly(Qt::Dialog)) {
    setObjectName(QStringLiteral("FAbout"));
    setWindowTitle(QStringLiteral("Version"));
    setFont(GothicFont(12));
    // Must come before the centring below, which reads width() and height().
    setFixedSize(262, 167);

    auto* image = new QLabel(this);
    image->setObjectName(QStringLiteral("Image1"));
    image->setGeometry(16, 16, 32, 32);
    // The program's own icon, drawn once as an SVG under packaging/icons.
    image->setPixmap(ProgramIcon().pixmap(32, 32));

    auto* name = new QLabel(QStringLiteral("Quillon"), this);
    name->setObjectName(QStringLiteral("Label1"));
    QFont nameFont = ProportionalGothicFont(19);
    nameFont.setBold(true);
    name->setFont(nameFont);
    name->setStyleSheet(QStringLiteral("color: blue;"));
    name->setGeometry(82, 8, 101, 19);

    // QUILLON_VERSION has to be a string literal, as it is joined to "Version " at compile time.
    auto* version = new QLabel(QStringLiteral("Version " QUILLON_VERSION), this);
    version->setObjectName(QStringLiteral("Label2"));
    // A version longer than "1.00" widens the label rather than losing its end.
    version->setGeometry(98, 32, std::max(72, version->sizeHint().width()), 12);

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("OKBtn"));
    ok->setGeometry(96, 128, 75, 25);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    // Without an owner the primary screen serves; with no screen at all the place is left to Qt.
    if (QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        // On a 1920x1080 screen at 0,0 the corner is 829,456; adding area's origin keeps it right
        // on a second monitor. The move also sets WA_Moved, so KeepOnScreen fits this corner, not
        // just the size.
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
}

} // namespace quillon
