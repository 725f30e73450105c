// The one place where the windows turn a file operation's outcome into a message box, so that
// every window words a file that cannot be opened, created or written alike.
#pragma once

#include "document/file_outcome.h"

#include <QString>

#include <string>

namespace quillon {

class MessageSink;

/// The argument of the message of a failed `outcome`: the hint file's message (-13) takes the
/// system's reason, ": " and the path as given; any other the path in this platform's form,
/// with the system's reason on the next line when one is known.
QString FileFailureArgument(const FileOutcome& outcome);

/// The whole text of the failure `outcome` tells of, as ShowFileFailure shows it: the general
/// error box's text for a file that could not be created, else the message of its status with
/// FileFailureArgument; empty for a successful outcome.
QString FileFailureText(const FileOutcome& outcome);

/// Shows the failure `outcome` tells of through `messages` and returns true: a file that could
/// not be created in the general error box ("ファイル … を作成できません。" and the system's
/// reason), any other failure as the message of its status with FileFailureArgument. Shows
/// nothing and returns false for a successful outcome.
bool ShowFileFailure(MessageSink& messages, const FileOutcome& outcome);

/// Shows a file that could not be read in the general error box: its path in this platform's
/// form and, on the next line, the system's reason for `errorNumber`.
void ShowUnreadableFile(MessageSink& messages, const std::string& path, int errorNumber);

} // namespace quillon
