// What the program sets up once for all its windows: Japanese standard texts, the Gothic fonts
// every window is laid out in, and where the settings file lies.
#pragma once

#include "core/data_paths.h"

#include <QFont>
#include <QString>

class QApplication;
class QCoreApplication;
class QRect;
class QWidget;

namespace quillon {

/// The fixed-pitch Gothic face the windows are laid out in ("ＭＳ ゴシック"), at a character
/// height of `pixelHeight` pixels, taken from the installed Japanese fonts.
QFont GothicFont(int pixelHeight);

/// The proportional Gothic face ("ＭＳ Ｐゴシック") at a character height of `pixelHeight` pixels.
QFont ProportionalGothicFont(int pixelHeight);

/// The frame of the program's small windows of `type`: a title, the system menu and a close box,
/// and no minimise or maximise box; Qt::CustomizeWindowHint keeps the toolkit from adding its
/// default boxes to these.
constexpr Qt::WindowFlags TitleAndCloseOnly(Qt::WindowType type) {
    return type | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
           Qt::WindowCloseButtonHint;
}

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

/// `frame` moved, and first shrunk where it is larger, so that it lies wholly within `area`; a
/// frame that lies within it already comes back as it is.
QRect FitInto(const QRect& frame, const QRect& area);

/// The available area (the screen less its panels) of the screen that shows most of `frame`, or
/// of the primary screen when none shows any of it; empty without a screen.
QRect ScreenAreaFor(const QRect& frame);

/// Gives `window`'s frame the top left of `bounds` and its inside the size of `bounds`, as the
/// settings file keeps them, then keeps it on the screen as KeepOnScreen does: a place saved on a
/// screen that is no longer there, or above the top of one, comes back onto the screens. Before
/// its first showing the frame is not known and a place would go to the window's inside, so the
/// place is put right once more when the window system has framed the window; without that, a
/// window would creep up by its title bar at every start.
void PlaceWindow(QWidget& window, const QRect& bounds);

/// Moves, and shrinks where it must, the top-level `window` so that its whole frame, title bar and
/// buttons included, lies on the screen that shows most of it. A frame that the window system has
/// not drawn yet is reckoned with the margins of the last frame seen, and the window is put right
/// once more when its own frame is known.
void KeepOnScreen(QWidget& window);

/// Makes every window and dialog of `app` keep itself on the screen (KeepOnScreen) each time it
/// shows; menus, tips and other pop-ups place themselves.
void KeepWindowsOnScreen(QApplication& app);

/// Shows the busy cursor for as long as it lives.
class BusyCursor {
public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

} // namespace quillon
