#include "ui/dialog_start.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

namespace quillon {

QString DialogStart(const QString& file, const std::string& remembered, DialogFallback fallback) {
    // A bare name is relative to the working folder, where start-up reads it; a dialog left to
    // itself would put it in whatever folder any dialog saw last.
    if (!file.isEmpty()) {
        const QString path = QDir::current().absoluteFilePath(file);
        if (QFileInfo(path).absoluteDir().exists())
            return path;
    }
    const QString folder = QFile::decodeName(QByteArray::fromStdString(remembered));
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        return folder;
    return fallback == DialogFallback::Home ? QDir::homePath() : QDir::currentPath();
}

void StartDialogAt(QFileDialog& dialog, const QString& start) {
    // A dialog left to itself starts wherever any file dialog was last.
    if (start.isEmpty())
        return;
    const QFileInfo info(start);
    if (info.isDir()) {
        dialog.setDirectory(start);
        return;
    }
    dialog.setDirectory(info.absolutePath());
    dialog.selectFile(info.fileName());
}

std::string FolderOf(const QString& chosen) {
    return QFile::encodeName(QFileInfo(chosen).absolutePath()).toStdString();
}

} // namespace quillon
