// The window that shows the program's help file.
#pragma once

#include <QWidget>

class QTextBrowser;

namespace quillon {

/// A window of its own, beside the main window, showing an HTML help file and the pages it links.
class HelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit HelpWindow(QWidget* owner = nullptr);
    /// Shows the contents page `path`; false when the file cannot be read.
    bool showContents(const QString& path);

private:
    QTextBrowser* m_browser;
};

} // namespace quillon
