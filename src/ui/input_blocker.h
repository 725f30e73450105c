// Keeps the user's commands out while a step runs: the step lets the windows handle their
// pending events so they repaint, and no command may start inside it.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace quillon {

/// While one lives, input to every window of the program (keys, mouse buttons, wheel, drops,
/// context menus) is dropped and every close request is refused; painting, resizing and timers
/// go on. Instances nest. The only ways through are the ones the owner names: the mouse on one
/// widget (a cancel button) and one key, which never reaches a widget but calls its action.
class InputBlocker final : public QObject {
public:
    InputBlocker();
    /// A blocker that lets mouse input reach `allowed` (when not null) and turns presses of
    /// `key` into calls of `onKey`.
    InputBlocker(QWidget* allowed, int key, std::function<void()> onKey);
    ~InputBlocker() override;
    InputBlocker(const InputBlocker&) = delete;
    InputBlocker& operator=(const InputBlocker&) = delete;

    /// True while some InputBlocker lives.
    static bool active() noexcept;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> m_allowed;
    int m_key = 0;
    std::function<void()> m_onKey;

    bool reachesAllowed(QObject* watched, QEvent* event) const;
};

} // namespace quillon
