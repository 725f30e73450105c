#include "ui/app_setup.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>
#include <QWidget>
#include <QWindow>

namespace quillon {

namespace {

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

namespace {

constexpr char kFramePlacerName[] = "FramePlacer";

// Moves its window's frame to the wanted place once the frame is known, then goes.
class FramePlacer final : public QObject {
public:
    FramePlacer(QWidget& window, QPoint wanted)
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
            if (QWindow* handle = m_window.windowHandle();
                handle && handle->isExposed() && !handle->frameMargins().isNull()) {
                m_window.removeEventFilter(this);
                if (handle->framePosition() != m_wanted)
                    placeFrame(*handle);
                deleteLater();
            }
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // The inside is put where the wanted frame leaves it. A frame's place asked for is read by
    // the window system by the window's gravity, which some ignore, leaving the title bar off
    // the top of the screen; the place of the inside is read the same way by all of them.
    void placeFrame(const QWindow& handle) {
        const QMargins margins = handle.frameMargins();
        m_window.setGeometry(
            QRect(m_wanted + QPoint(margins.left(), margins.top()), m_window.size()));
    }

    QWidget& m_window;
    QPoint m_wanted;
};

} // namespace

void PlaceWindow(QWidget& window, const QRect& bounds) {
    // Applied as they stand, even when they put the window off the screen.
    // A placing still waiting for the frame gives way to this one.
    delete window.findChild<QObject*>(QString::fromLatin1(kFramePlacerName),
                                      Qt::FindDirectChildrenOnly);
    window.resize(bounds.size());
    window.move(bounds.topLeft());
    if (window.frameGeometry() == window.geometry())
        new FramePlacer(window, bounds.topLeft());
}

BusyCursor::BusyCursor() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

BusyCursor::~BusyCursor() {
    QApplication::restoreOverrideCursor();
}

} // namespace quillon
