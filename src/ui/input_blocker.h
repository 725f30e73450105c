// Keeps the user's commands out while a step runs: the step lets the windows handle their
// pending events so they repaint, and no command may start inside it.
#pragma once

#include <QObject>

namespace quillon {

/// While one lives, input to every window of the program (keys, mouse buttons, wheel, drops,
/// context menus) is dropped and every close request is refused; painting, resizing and timers
/// go on. Instances nest.
class InputBlocker final : public QObject {
public:
    InputBlocker();
    ~InputBlocker() override;
    InputBlocker(const InputBlocker&) = delete;
    InputBlocker& operator=(const InputBlocker&) = delete;

    /// True while some InputBlocker lives.
    static bool active() noexcept;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace quillon
