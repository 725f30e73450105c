#include "ui/input_blocker.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWindow>

namespace quillon {

namespace {
int g_blockers = 0;
} // namespace

InputBlocker::InputBlocker() {
    ++g_blockers;
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

InputBlocker::InputBlocker(QWidget* allowed, int key, std::function<void()> onKey)
    : InputBlocker() {
    m_allowed = allowed;
    m_key = key;
    m_onKey = std::move(onKey);
}

InputBlocker::~InputBlocker() {
    --g_blockers;
}

bool InputBlocker::active() noexcept {
    return g_blockers > 0;
}

bool InputBlocker::reachesAllowed(QObject* watched, QEvent* event) const {
    if (!m_allowed || !m_allowed->isEnabled() || !m_allowed->isVisible())
        return false;
    // A press reaches the window first and then the widget under it; both must let it pass.
    if (watched == m_allowed)
        return true;
    if (!watched->isWindowType())
        return false;
    const auto* mouse = static_cast<const QMouseEvent*>(event);
    const QWidget* under = QApplication::widgetAt(mouse->globalPosition().toPoint());
    return under == m_allowed || (under && m_allowed->isAncestorOf(under));
}

bool InputBlocker::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        if (reachesAllowed(watched, event))
            return QObject::eventFilter(watched, event);
        return event->type() != QEvent::MouseMove;
    case QEvent::KeyPress:
        // Taken where it is first seen, so the key's action runs once and no widget sees it.
        if (m_onKey && static_cast<const QKeyEvent*>(event)->key() == m_key &&
            !static_cast<const QKeyEvent*>(event)->isAutoRepeat())
            m_onKey();
        return true;
    case QEvent::Close:
        // An unhandled close event counts as accepted: refuse it explicitly.
        event->ignore();
        return true;
    case QEvent::ShortcutOverride:
        // Accepted, it tells the shortcut map that the widget takes the key itself, so no
        // shortcut fires; the key press that follows is dropped below.
        event->accept();
        return true;
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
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
