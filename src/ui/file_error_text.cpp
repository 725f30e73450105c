/*
 * Builds the user's file error texts from a path with native separators and the system's reason
 * for an error number.
 */
#include "ui/file_error_text.h"

#include "core/system_error.h"

#include <QDir>

namespace quillon {

QString SystemReasonText(int errorNumber) {
    return QString::fromStdString(SystemErrorText(errorNumber));
}

QString CannotCreateFileText(const QString& path, int errorNumber) {
    // One arg() call fills both places in a single pass, so a "%2" within the path is left as it
    // is.
    return QStringLiteral("ファイル %1 を作成できません。\n%2")
        .arg(QDir::toNativeSeparators(path), SystemReasonText(errorNumber));
}

QString PathWithReasonOnNextLine(const QString& path, int errorNumber) {
    QString text = QDir::toNativeSeparators(path);
    if (errorNumber != 0)
        text += QLatin1Char('\n') + SystemReasonText(errorNumber);
    return text;
}

} // namespace quillon
