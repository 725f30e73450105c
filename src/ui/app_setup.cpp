#include "ui/app_setup.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QStandardPaths>
#include <QTranslator>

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

QString ChooseSettingsPath(const QString& besidePath, const QString& fallbackFolder) {
    const QFileInfo beside(besidePath);
    const bool writable =
        beside.exists() ? beside.isWritable() : QFileInfo(beside.absolutePath()).isWritable();
    if (writable)
        return besidePath;
    return QDir(fallbackFolder).filePath(beside.fileName());
}

QString SettingsFilePath() {
    const QFileInfo program(QCoreApplication::applicationFilePath());
    const QString beside =
        QDir(program.absolutePath()).filePath(program.completeBaseName() + QStringLiteral(".ini"));
    return ChooseSettingsPath(beside,
                              QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation));
}

BusyCursor::BusyCursor() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

BusyCursor::~BusyCursor() {
    QApplication::restoreOverrideCursor();
}

} // namespace quillon
