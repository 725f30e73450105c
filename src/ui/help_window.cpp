/*
 * Shows a local HTML file in a text browser filling a separate window, which is reused for later
 * calls.
 */
#include "ui/help_window.h"

#include <QFileInfo>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace quillon {

HelpWindow::HelpWindow(QWidget* owner) : QWidget(owner, Qt::Window) {
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(QStringLiteral("Quillon ﾍﾙﾌﾟ"));
    resize(560, 480);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_browser = new QTextBrowser(this);
    m_browser->setObjectName(QStringLiteral("HelpBrowser"));
    // Links to outside addresses go to the system's browser instead of being loaded here.
    m_browser->setOpenExternalLinks(true);
    layout->addWidget(m_browser);
}

bool HelpWindow::showContents(const QString& path) {
    const QFileInfo file(path);
    // Tested before anything changes, so on false the window keeps its page and stays shown or
    // hidden as it was.
    if (!file.isFile() || !file.isReadable())
        return false;
    m_browser->setSource(QUrl::fromLocalFile(file.absoluteFilePath()));
    show();
    raise();
    activateWindow();
    return true;
}

} // namespace quillon
