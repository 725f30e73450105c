/*
 * Turns the files dragged over a widget into a list of paths and hands them to a callback.
 * DroppedFiles reads the paths from the drag's data; the event filter tests them, with the
 * acceptance callback, on drag enter, on each move and on the drop. The paths are delivered later,
 * from the event loop.
 */
#include "ui/file_drop.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QWidget>

namespace quillon {

QStringList DroppedFiles(const QMimeData* data) {
    if (!data || !data->hasUrls())
        return {};
    QStringList paths;
    for (const QUrl& url : data->urls()) {
        // One unsuitable URL empties the whole result: two files and a folder give no paths, not
        // two.
        if (!url.isLocalFile())
            return {};
        const QFileInfo file(url.toLocalFile());
        if (!file.exists() || file.isDir())
            return {};
        paths << file.absoluteFilePath();
    }
    return paths;
}

FileDropHandler::FileDropHandler(QWidget* target, std::function<bool(qsizetype)> accepts,
                                 std::function<void(const QStringList&)> dropped)
    : QObject(target), m_target(target), m_accepts(std::move(accepts)),
      m_dropped(std::move(dropped)) {
    target->setAcceptDrops(true);
    target->installEventFilter(this);
}

bool FileDropHandler::eventFilter(QObject* watched, QEvent* event) {
    if (watched != m_target)
        return false;
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* drag = static_cast<QDropEvent*>(event);
        const QStringList paths = DroppedFiles(drag->mimeData());
        if (!paths.isEmpty() && m_accepts(paths.size())) {
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
        } else {
            drag->ignore();
        }
        return true;
    }
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const QStringList paths = DroppedFiles(drop->mimeData());
        if (paths.isEmpty() || !m_accepts(paths.size())) {
            drop->ignore();
            return true;
        }
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        // The lambda copies the paths, as the event's data does not outlive the drop. m_accepts is
        // asked again because its answer may have changed by then; with `this` as context, nothing
        // runs once the handler is destroyed.
        QTimer::singleShot(0, this, [this, paths] {
            if (m_accepts(paths.size()))
                m_dropped(paths);
        });
        return true;
    }
    default:
        return false;
    }
}

} // namespace quillon
