// What the program sets up once for all its windows: Japanese standard texts, the Gothic fonts
// every window is laid out in, and where the settings file lies.
#pragma once

#include "core/data_paths.h"

#include <QFont>
#include <QString>

class QCoreApplication;
class QRect;
class QWidget;

namespace quillon {

/// The fixed-pitch Gothic face the windows are laid out in ("ＭＳ ゴシック"), at a character
/// height of `pixelHeight` pixels, taken from the installed Japanese fonts.
QFont GothicFont(int pixelHeight);

/// The proportional Gothic face ("ＭＳ Ｐゴシック") at a character height of `pixelHeight` pixels.
QFont ProportionalGothicFont(int pixelHeight);

/// Loads Qt's own Japanese texts (standard buttons, file and font dialogs) into `app`; false when
/// the translation file is not installed, and the texts stay English then.
bool InstallJapaneseTranslations(QCoreApplication& app);

/// The settings file to read and write: the program's path with the extension ".ini" when its
/// folder (or the file itself) can be written and the program is not an installed one,
/// otherwise the same file name in $XDG_CONFIG_HOME/quillon.
QString SettingsFilePath();

/// Where this program's data files are looked for, worked out once from the program's place and
/// the environment; tests point it at folders of their own.
DataFolders& ProgramDataFolders();

/// The path of `name` in FindDataFile's order (its working directory path when none holds it).
QString DataFilePath(const QString& name);

/// Where an edit of the data file `name` is written (DataFileToWrite).
QString DataFilePathToWrite(const QString& name);

/// Gives `window`'s frame the top left of `bounds` and its inside the size of `bounds`, as the
/// settings file keeps them. Before its first showing the frame is not known and a place would go
/// to the window's inside, so the place is put right once, when the window system has framed the
/// window; without that, a window would creep up by its title bar at every start.
void PlaceWindow(QWidget& window, const QRect& bounds);

/// Shows the busy cursor for as long as it lives.
class BusyCursor {
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

} // namespace quillon
