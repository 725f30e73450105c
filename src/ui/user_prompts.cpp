/*
 * Puts the main window's questions to the user and turns each reply into an enum, a bool or an
 * optional. The message boxes are built on the stack and run with exec(), so a call returns only
 * once its box is closed, and the box is gone by then. File choices and errors are handed on to
 * shared functions; of these only the open option receives the stored parent.
 */
#include "ui/user_prompts.h"

#include "ui/show_error.h"

#include <QCoreApplication>
#include <QFontDialog>
#include <QMessageBox>

namespace quillon {

SaveAnswer AskSaveQuestion(QWidget* parent, const char* objectName, const char* question) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("確認"), QString::fromUtf8(question),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, parent);
    box.setObjectName(QString::fromLatin1(objectName));
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::Cancel);
    // Whatever is neither Yes nor No counts as Cancel, so closing the box by Escape is never taken
    // as leave to discard the edits.
    switch (box.exec()) {
    case QMessageBox::Yes:
        return SaveAnswer::Yes;
    case QMessageBox::No:
        return SaveAnswer::No;
    default:
        return SaveAnswer::Cancel;
    }
}

SaveAnswer DialogPrompts::askSaveChanges() {
    return AskSaveQuestion(m_parent, "SaveQuestionBox", kSaveChangesQuestion);
}

std::optional<FileChoice> DialogPrompts::chooseFiles(FileDialogMode mode, bool multiple,
                                                     const QString& start) {
    return ChooseCsvFiles(mode, multiple, start);
}

std::optional<FileChoice> DialogPrompts::chooseSaveFile(const TextFormat& format, int openOption,
                                                        const QString& start) {
    // `multiple` is false because a save has one target.
    return ChooseCsvFiles(FileDialogMode::Save, false, format, openOption, start);
}

bool DialogPrompts::askReplaceLacking(const QString& message) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("確認"),
                    message + QStringLiteral("\n\nこれらの文字を「〓」に置き換えて保存しますか ?"),
                    QMessageBox::Yes | QMessageBox::No, m_parent);
    box.setObjectName(QStringLiteral("LackingQuestionBox"));
    // Enter must not replace characters by accident. With no escape button set, Qt takes the sole
    // No-role button, so Escape also yields false.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

std::optional<QFont> DialogPrompts::chooseFont(const QFont& initial) {
    bool ok = false;
    QFont font = QFontDialog::getFont(&ok, initial, m_parent);
    // On cancel getFont() hands back `initial`, so only `ok` tells a cancel from choosing the same
    // font again.
    if (!ok)
        return std::nullopt;
    return font;
}

std::optional<FileChoice> DialogPrompts::chooseOpenOption(const QStringList& paths) {
    return ChooseOpenOption(paths, m_parent);
}

bool DialogPrompts::askCloseForDrop(const QStringList& paths) {
    // One path gets the open question, three get the batch question; an empty list would get the
    // batch one too.
    QMessageBox box(
        QMessageBox::Question, QStringLiteral("確認"),
        QString::fromUtf8(paths.size() == 1 ? kCloseForOpenQuestion : kCloseForBatchQuestion),
        QMessageBox::Yes | QMessageBox::No, m_parent);
    box.setObjectName(QStringLiteral("CloseForDropBox"));
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

void DialogPrompts::showError(int code, const QString& argument) {
    ShowError(code, argument);
}

void DialogPrompts::showSystemError(const QString& text) {
    ShowSystemError(text);
}

void DialogPrompts::showInformation(const QString& text) {
    QMessageBox box(QMessageBox::Information, QCoreApplication::applicationName(), text,
                    QMessageBox::Ok, m_parent);
    box.setObjectName(QStringLiteral("InformationBox"));
    // OK is the only button, so the result is dropped.
    box.exec();
}

void DialogPrompts::showErrorText(const QString& text) {
    ShowErrorText(text);
}

} // namespace quillon
