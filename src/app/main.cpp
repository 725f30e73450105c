// The program: start-up, the message loop, and the settings written back at the end.
#include "ui/app_setup.h"
#include "ui/definition_editor.h"
#include "ui/file_error_text.h"
#include "ui/main_window.h"
#include "ui/show_error.h"
#include "ui/step_images.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTimer>

#include <cerrno>
#include <cstdio>

namespace {

constexpr char kHelpFileName[] = "Tavimor.html";
// Undocumented: saves a picture of the main window to the named file once it has been drawn,
// prints its caption on standard output, then ends without touching the settings file. Used to
// check the window on a headless display.
constexpr char kGrabOption[] = "--grab-window=";

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillon"));
    QApplication::setWindowIcon(quillon::ProgramIcon());
    quillon::InstallJapaneseTranslations(app);
    quillon::KeepWindowsOnScreen(app);

    QString grabPath;
    QString fileToOpen;
    const QStringList arguments = QApplication::arguments().mid(1);
    for (const QString& argument : arguments) {
        if (argument.startsWith(QLatin1String(kGrabOption)))
            grabPath = argument.mid(static_cast<qsizetype>(sizeof kGrabOption - 1));
        else if (fileToOpen.isEmpty())
            fileToOpen = argument;
    }

    quillon::TFVReg FVReg;
    // Beside the program in a build tree, in the installed data folder once installed.
    FVReg.setHelpFile(QFile::decodeName(QByteArray::fromStdString(
        quillon::HelpFilePath(quillon::ProgramDataFolders(), kHelpFileName))));
    // The editor is owned by the main window, stays above it, and starts hidden.
    quillon::TFProp FProp(&FVReg);
    FProp.setClosedHandler([&FVReg] { FVReg.DefinitionEditorClosed(); });
    FVReg.setDefinitionEditor(&FProp);
    const QString settingsPath = quillon::SettingsFilePath();
    FVReg.ReadIni(settingsPath);
    FProp.setRepeatLimit(FVReg.repeatLimit());
    FVReg.show();
    if (!fileToOpen.isEmpty())
        FVReg.OpenCSV(QDir::current().absoluteFilePath(fileToOpen));

    if (!grabPath.isEmpty()) {
        QTimer::singleShot(1000, &FVReg, [&] {
            const bool saved = FVReg.grab().save(grabPath);
            std::fputs(FVReg.windowTitle().toUtf8().constData(), stdout);
            std::fputs("\n", stdout);
            std::fflush(stdout);
            QApplication::exit(saved ? 0 : 1);
        });
        return QApplication::exec();
    }
    const int result = QApplication::exec();
    if (!FVReg.WriteIni(settingsPath)) {
        const int error = errno;
        quillon::ShowSystemError(quillon::PathWithReasonOnNextLine(settingsPath, error));
    }
    return result;
}
