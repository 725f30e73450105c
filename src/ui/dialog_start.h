// Where a file dialog starts: at the file the user works on, else in the folder that kind of
// dialog was last confirmed in, so that data, definition and list files each keep their own place.
#pragma once

#include <QString>

class QFileDialog;

#include <string>

namespace quillon {

/// Where a dialog starts that has neither a file of its own nor a folder remembered.
enum class DialogFallback {
    Home,          ///< the user's home folder: data files, never beside the program
    WorkingFolder, ///< the working folder, where start-up looks for definitions and lists
};

/// The file or folder a dialog proposes: `file` made absolute from the working folder when it is
/// given and its folder exists, else the folder `remembered` (file system bytes) while it
/// exists, else `fallback`.
QString DialogStart(const QString& file, const std::string& remembered, DialogFallback fallback);

/// Starts `dialog` at `start` (as DialogStart gives it): in that folder, or in the folder of that
/// file with its name proposed; nothing changes when `start` is empty.
void StartDialogAt(QFileDialog& dialog, const QString& start);

/// The folder of `chosen`, in the file system's bytes, to be remembered for its kind of dialog.
std::string FolderOf(const QString& chosen);

} // namespace quillon
