// The two message boxes through which failures reach the user.
#pragma once

#include <QString>

namespace quillon {

/// Caption of the error box, as the platform's Japanese resources word it.
inline constexpr char kErrorCaption[] = "エラー";

/// Shows the message of error `code` with `argument` put in place of its "%s", in a modal error
/// box (critical icon, caption "エラー", a single OK button, centred on the screen) and returns
/// when the user has closed it.
void ShowError(int code, const QString& argument = QString());

/// Shows `text`, the messages of one command gathered in one box, in the error box of ShowError.
void ShowErrorText(const QString& text);

/// Shows the system's text for an input/output failure (a file that cannot be created) in the
/// application's general error box, modal, and returns when the user has closed it.
void ShowSystemError(const QString& text);

} // namespace quillon
