#include "ui/show_error.h"

#include "core/messages.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace quillon {

namespace {

void showCritical(const QString& caption, const QString& text) {
    // No parent: the box centres on the screen and blocks every window of the program.
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok);
    box.setObjectName(QStringLiteral("ErrorBox"));
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

} // namespace

void ShowError(int code, const QString& argument) {
    const std::string message = FormatMessage(code, argument.toStdString());
    showCritical(QString::fromUtf8(kErrorCaption), QString::fromStdString(message));
}

void ShowErrorText(const QString& text) {
    showCritical(QString::fromUtf8(kErrorCaption), text);
}

void ShowSystemError(const QString& text) {
    showCritical(QCoreApplication::applicationName(), text);
}

} // namespace quillon
