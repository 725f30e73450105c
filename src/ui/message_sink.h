// Where a window's failures go: the error box of a message code, or the general error box with
// the system's text. Behind an interface so that a test can collect them instead of a modal box.
#pragma once

#include "ui/show_error.h"

#include <QString>

namespace quillon {

/// The two ways a window shows a failure.
class MessageSink {
public:
    virtual ~MessageSink() = default;
    /// Shows the message of error `code` with `argument` (see ShowError).
    virtual void showError(int code, const QString& argument) = 0;
    /// Shows the system's text for an input/output failure (see ShowSystemError).
    virtual void showSystemError(const QString& text) = 0;
};

/// The real, modal message boxes.
class BoxMessages final : public MessageSink {
public:
    void showError(int code, const QString& argument) override { ShowError(code, argument); }
    void showSystemError(const QString& text) override { ShowSystemError(text); }
};

} // namespace quillon
