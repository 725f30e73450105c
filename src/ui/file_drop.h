// Files dragged from a file manager onto a window: which drags the window takes, and what it is
// given when they are dropped.
#pragma once

#include <QObject>
#include <QStringList>

#include <functional>

class QMimeData;
class QWidget;

namespace quillon {

/// The local files, as full paths, that `data` carries; empty unless it carries only URLs of
/// existing files that are not folders.
QStringList DroppedFiles(const QMimeData* data);

/// Watches the drags over `target` (which it makes accept drops): a drag of files is taken when
/// `accepts` says so for their number, and on the drop `dropped` is called with their paths once
/// the drop itself has ended, so that the program it came from is not kept waiting by a dialog.
class FileDropHandler : public QObject {
    Q_OBJECT
public:
    FileDropHandler(QWidget* target, std::function<bool(qsizetype count)> accepts,
                    std::function<void(const QStringList& paths)> dropped);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_target;
    std::function<bool(qsizetype)> m_accepts;
    std::function<void(const QStringList&)> m_dropped;
};

} // namespace quillon
