#include "ui/app_setup.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QScreen>
#include <QTimer>
#include <QTranslator>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <optional>

namespace quillon {

namespace {

// Qt tries the families in the order given, so the preferred font comes first.
QFont japaneseFont(const QStringList& families, int pixelHeight) {
    QFont font;
    font.setFamilies(families);
    font.setPixelSize(pixelHeight);
    return font;
}

} // namespace

QFont GothicFont(int pixelHeight) {
    return japaneseFont({"IPAGothic", "IPAゴシック", "Noto Sans Mono CJK JP", "VL Gothic"},
                        pixelHeight);
}

QFont ProportionalGothicFont(int pixelHeight) {
    return japaneseFont({"IPAPGothic", "IPA Pゴシック", "Noto Sans CJK JP", "VL PGothic"},
                        pixelHeight);
}

bool InstallJapaneseTranslations(QCoreApplication& app) {
    auto* translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qtbase_ja"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        // Nothing will use the translator, so it goes now instead of staying with `app`, its
        // parent, until the program ends.
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

QString SettingsFilePath() {
    const QFileInfo program(QCoreApplication::applicationFilePath());
    const QByteArray name = QFile::encodeName(program.completeBaseName() + QStringLiteral(".ini"));
    DataEnvironment environment = CurrentDataEnvironment();
    environment.programFolder = QFile::encodeName(program.absolutePath()).toStdString();
    return QFile::decodeName(
        QByteArray::fromStdString(SettingsFilePathFor(environment, name.toStdString())));
}

DataFolders& ProgramDataFolders() {
    static DataFolders folders = CurrentDataFolders();
    return folders;
}

QString DataFilePath(const QString& name) {
    return QFile::decodeName(QByteArray::fromStdString(
        FindDataFile(ProgramDataFolders(), QFile::encodeName(name).toStdString()).path));
}

QString DataFilePathToWrite(const QString& name) {
    return QFile::decodeName(QByteArray::fromStdString(
        DataFileToWrite(ProgramDataFolders(), QFile::encodeName(name).toStdString())));
}

QRect FitInto(const QRect& frame, const QRect& area) {
    if (area.isEmpty())
        return frame;
    const int width = std::min(frame.width(), area.width());
    const int height = std::min(frame.height(), area.height());
    const int left = std::clamp(frame.left(), area.left(), area.left() + area.width() - width);
    const int top = std::clamp(frame.top(), area.top(), area.top() + area.height() - height);
    return QRect(left, top, width, height);
}

QRect ScreenAreaFor(const QRect& frame) {
    QScreen* best = nullptr;
    qint64 bestShown = 0;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRect shown = screen->geometry().intersected(frame);
        const qint64 area = shown.isEmpty() ? 0 : qint64{shown.width()} * shown.height();
        if (area > bestShown) {
            best = screen;
            bestShown = area;
        }
    }
    if (!best)
        best = QGuiApplication::primaryScreen();
    return best ? best->availableGeometry() : QRect();
}

namespace {

constexpr char kFramePlacerName[] = "FramePlacer";

// The margins of the last frame a window system drew, by which a window not framed yet is
// reckoned; none are known before the first window has been framed.
QMargins g_lastFrameMargins;

bool isFramed(const QWidget& window) {
    const QWindow* handle = window.windowHandle();
    return handle && handle->isExposed() && !handle->frameMargins().isNull();
}

QMargins frameMarginsOf(const QWidget& window) {
    if (isFramed(window)) {
        g_lastFrameMargins = window.windowHandle()->frameMargins();
        return g_lastFrameMargins;
    }
    return g_lastFrameMargins;
}

// Puts `window`'s frame, whose top left is to be `corner`, on the screen. A framed window's
// inside is what is moved: a frame's place asked for is read by the window system by the window's
// gravity, which some ignore, leaving the title bar off the top of the screen; the place of the
// inside is read the same way by all of them. A window not framed yet is given its frame's place,
// as the toolkit takes it, and is put right once it is framed.
void fitWindow(QWidget& window, QPoint corner) {
    const bool framed = isFramed(window);
    const QMargins margins = frameMarginsOf(window);
    const QRect frame(corner, window.size().grownBy(margins));
    const QRect fitted = FitInto(frame, ScreenAreaFor(frame));
    const QSize size = fitted.size().shrunkBy(margins).expandedTo(window.minimumSize());
    if (!framed) {
        // Only what has to change: a move marks the place as chosen, and a dialog then no longer
        // centres itself over its owner as it shows.
        if (size != window.size())
            window.resize(size);
        if (fitted.topLeft() != window.pos())
            window.move(fitted.topLeft());
        return;
    }
    const QRect inside(fitted.topLeft() + QPoint(margins.left(), margins.top()), size);
    if (inside != window.geometry())
        window.setGeometry(inside);
}

// Cuts a window that nobody has placed yet to the size of the screen. Its place is left to the
// toolkit (a dialog centres itself over its owner as it shows) and to the window system, and is
// put right once the window is framed.
void fitSize(QWidget& window) {
    const QMargins margins = frameMarginsOf(window);
    const QRect frame(window.pos(), window.size().grownBy(margins));
    const QSize size = frame.size()
                           .boundedTo(ScreenAreaFor(frame).size())
                           .shrunkBy(margins)
                           .expandedTo(window.minimumSize());
    if (size != window.size())
        window.resize(size);
}

// Where the window's frame is now.
QPoint frameCorner(const QWidget& window) {
    if (!isFramed(window))
        return window.pos();
    const QMargins margins = frameMarginsOf(window);
    return window.geometry().topLeft() - QPoint(margins.left(), margins.top());
}

// Puts its window right once the window system has framed it (at the frame's place asked for,
// when one was), then goes.
class FramePlacer final : public QObject {
public:
    FramePlacer(QWidget& window, std::optional<QPoint> wanted)
        : QObject(&window), m_window(window), m_wanted(wanted) {
        setObjectName(QString::fromLatin1(kFramePlacerName));
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Once the window shows, the window system soon frames it; the widget's own frame
        // geometry may lag behind, the window handle asks the window system.
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Paint:
            if (!isFramed(m_window))
                break;
            if (!m_placed) {
                m_placed = true;
                fitWindow(m_window, m_wanted ? *m_wanted : frameCorner(m_window));
                // A window system may still place the window itself (over its owner, say) and a
                // dialog may still grow as its contents settle: watch a little longer.
                QTimer::singleShot(kSettleTime, this, [this] {
                    m_window.removeEventFilter(this);
                    deleteLater();
                });
            } else if (event->type() == QEvent::Move || event->type() == QEvent::Resize) {
                const QRect frame = m_window.frameGeometry();
                if (!ScreenAreaFor(frame).contains(frame))
                    fitWindow(m_window, frameCorner(m_window));
            }
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static constexpr std::chrono::milliseconds kSettleTime{1000};

    QWidget& m_window;
    std::optional<QPoint> m_wanted;
    bool m_placed = false; // put right once framed
};

FramePlacer* framePlacerOf(QWidget& window) {
    return window.findChild<FramePlacer*>(QString::fromLatin1(kFramePlacerName),
                                          Qt::FindDirectChildrenOnly);
}

bool placesItself(const QWidget& widget) {
    if (!widget.isWindow())
        return false;
    switch (widget.windowType()) {
    case Qt::Popup:
    case Qt::ToolTip:
    case Qt::SplashScreen:
    case Qt::Desktop:
        return false;
    default:
        return true;
    }
}

// Keeps every window that shows on the screen.
class ScreenKeeper final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (placesItself(*widget))
                KeepOnScreen(*widget);
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void PlaceWindow(QWidget& window, const QRect& bounds) {
    // A placing still waiting for the frame gives way to this one.
    delete framePlacerOf(window);
    window.resize(bounds.size());
    fitWindow(window, bounds.topLeft());
    if (!isFramed(window))
        new FramePlacer(window, bounds.topLeft());
}

void KeepOnScreen(QWidget& window) {
    if (!window.isWindow())
        return;
    if (isFramed(window) || window.testAttribute(Qt::WA_Moved))
        fitWindow(window, frameCorner(window));
    else
        fitSize(window);
    if (!isFramed(window) && !framePlacerOf(window))
        new FramePlacer(window, std::nullopt);
}

void KeepWindowsOnScreen(QApplication& app) {
    app.installEventFilter(new ScreenKeeper(&app));
}

// Qt stacks override cursors, so nested BusyCursor objects work as long as each one undoes just
// its own.
BusyCursor::BusyCursor() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

BusyCursor::~BusyCursor() {
    QApplication::restoreOverrideCursor();
}

} // namespace quillon
