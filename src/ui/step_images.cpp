#include "ui/step_images.h"

#include <QFile>
#include <QPixmap>

// The pictures are compiled into this static library; registering them here keeps the linker
// from dropping them, since nothing else refers to them.
static void registerImages() {
    static const bool done = [] {
        Q_INIT_RESOURCE(images);
        return true;
    }();
    static_cast<void>(done);
}

namespace quillon {

QIcon StepImage(int index) {
    registerImages();
    const QString path = QStringLiteral(":/images/step%1.png").arg(index);
    if (index < 0 || !QFile::exists(path)) {
        QPixmap empty(16, 16);
        empty.fill(Qt::transparent);
        return QIcon(empty);
    }
    return QIcon(path);
}

QIcon HintImage() {
    registerImages();
    return QIcon(QStringLiteral(":/images/hint.png"));
}

QIcon PreviewImage() {
    registerImages();
    return QIcon(QStringLiteral(":/images/preview.png"));
}

QIcon ProgramIcon() {
    registerImages();
    return QIcon(QStringLiteral(":/images/quillon.png"));
}

} // namespace quillon
