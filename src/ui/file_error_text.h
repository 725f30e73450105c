// The texts that tell the user why a file could not be opened, created or written: the file's
// path and the system's reason, in Japanese for the common causes.
#pragma once

#include <QString>

namespace quillon {

/// The system's reason for the error number `errorNumber` (see SystemErrorText).
QString SystemReasonText(int errorNumber);

/// The text of the general error box for a file that cannot be created: the file's path, in
/// this platform's form, and on the next line the system's reason.
QString CannotCreateFileText(const QString& path, int errorNumber);

/// The argument of a message that names a file (-6, -7): the path in this platform's form,
/// followed on the next line by the system's reason when `errorNumber` is not 0.
QString PathWithReasonOnNextLine(const QString& path, int errorNumber);

} // namespace quillon
