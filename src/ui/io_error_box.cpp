/*
 * Words the outcome of a file operation, either as text for a caller's own box or shown at once
 * through a MessageSink. Both forms share FileFailureArgument and test for a file that could not
 * be created first, so they say the same thing about the same outcome.
 */
#include "ui/io_error_box.h"

#include "core/messages.h"
#include "ui/file_error_text.h"
#include "ui/message_sink.h"

#include <QFile>

namespace quillon {

namespace {
QString decodePath(const std::string& bytes) {
    return QFile::decodeName(QByteArray::fromStdString(bytes));
}
} // namespace

QString FileFailureArgument(const FileOutcome& outcome) {
    if (outcome.status == kErrHintFile)
        return SystemReasonText(outcome.errorNumber) + QStringLiteral(": ") +
               decodePath(outcome.path);
    return PathWithReasonOnNextLine(decodePath(outcome.path), outcome.errorNumber);
}

QString FileFailureText(const FileOutcome& outcome) {
    // Tested before the status, so an uncreatable file gets the general wording whatever status it
    // carries.
    if (outcome.cannotCreate)
        return CannotCreateFileText(decodePath(outcome.path), outcome.errorNumber);
    if (outcome.status == 0)
        return {};
    // FormatMessage works on std::string, so the argument goes in as UTF-8 and the result is read
    // back as UTF-8.
    return QString::fromStdString(
        FormatMessage(outcome.status, FileFailureArgument(outcome).toStdString()));
}

bool ShowFileFailure(MessageSink& messages, const FileOutcome& outcome) {
    if (outcome.cannotCreate)
        messages.showSystemError(
            CannotCreateFileText(decodePath(outcome.path), outcome.errorNumber));
    else if (outcome.status != 0)
        messages.showError(outcome.status, FileFailureArgument(outcome));
    return !outcome.ok();
}

void ShowUnreadableFile(MessageSink& messages, const std::string& path, int errorNumber) {
    messages.showSystemError(PathWithReasonOnNextLine(decodePath(path), errorNumber));
}

} // namespace quillon
