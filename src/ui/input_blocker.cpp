#include "ui/input_blocker.h"

#include <QCoreApplication>
#include <QEvent>

namespace quillon {

namespace {
int g_blockers = 0;
} // namespace

InputBlocker::InputBlocker() {
    ++g_blockers;
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

InputBlocker::~InputBlocker() {
    --g_blockers;
}

bool InputBlocker::active() noexcept {
    return g_blockers > 0;
}

bool InputBlocker::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Close:
        // An unhandled close event counts as accepted: refuse it explicitly.
        event->ignore();
        return true;
    case QEvent::ShortcutOverride:
        // Accepted, it tells the shortcut map that the widget takes the key itself, so no
        // shortcut fires; the key press that follows is dropped below.
        event->accept();
        return true;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
        return true;
    default:
        return QObject::eventFilter(watched, event);
    }
}

} // namespace quillon
