#include "ui/editor_prompts.h"

#include "ui/user_prompts.h"

#include <QFileDialog>
#include <QMessageBox>

namespace quillon {

SaveAnswer DialogEditorPrompts::askSaveDefinition() {
    QMessageBox box(QMessageBox::Question, QStringLiteral("確認"),
                    QString::fromUtf8(kSaveDefinitionQuestion),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, m_parent);
    box.setObjectName(QStringLiteral("SaveDefinitionBox"));
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
    case QMessageBox::Yes:
        return SaveAnswer::Yes;
    case QMessageBox::No:
        return SaveAnswer::No;
    default:
        return SaveAnswer::Cancel;
    }
}

std::optional<QString> DialogEditorPrompts::chooseOpenFile(const QString& filter) {
    QFileDialog dialog(m_parent);
    dialog.setObjectName(QStringLiteral("OpenDlg"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::ReadOnly, false);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(filter);
    dialog.setDefaultSuffix(QStringLiteral("def"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

std::optional<QString> DialogEditorPrompts::chooseSaveFile(const QString& fileName) {
    QFileDialog dialog(m_parent);
    dialog.setObjectName(QStringLiteral("SaveDlg"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QString::fromUtf8(kDefinitionFilter));
    dialog.setDefaultSuffix(QStringLiteral("def"));
    dialog.selectFile(fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

} // namespace quillon
