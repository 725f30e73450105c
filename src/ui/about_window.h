// The version window: the product's name and version, shown modally from the Help menu.
#pragma once

#include <QDialog>

namespace quillon {

/// A small fixed-size window; OK, Enter and the close box all close it.
class TFAbout : public QDialog {
    Q_OBJECT
public:
    explicit TFAbout(QWidget* owner = nullptr);
};

} // namespace quillon
