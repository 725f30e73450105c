/*
 * Asks the definition editor's questions in modal boxes and turns each outcome into a value its
 * caller can test. Both file choosers build their dialog anew, let StartDialogAt place it, and
 * return the first selected path or nothing. All three use the parent widget given at
 * construction.
 */
#include "ui/editor_prompts.h"

#include "ui/dialog_start.h"
#include "ui/user_prompts.h"

#include <QFileDialog>

namespace quillon {

SaveAnswer DialogEditorPrompts::askSaveDefinition() {
    return AskSaveQuestion(m_parent, "SaveDefinitionBox", kSaveDefinitionQuestion);
}

std::optional<QString> DialogEditorPrompts::chooseOpenFile(const QString& filter,
                                                           const QString& start) {
    QFileDialog dialog(m_parent);
    dialog.setObjectName(QStringLiteral("OpenDlg"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::ReadOnly, false);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(filter);
    dialog.setDefaultSuffix(QStringLiteral("def"));
    StartDialogAt(dialog, start);
    // An accepted dialog without a selection counts as cancelled, so constFirst() is never called
    // on an empty list.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

std::optional<QString> DialogEditorPrompts::chooseSaveFile(const QString& start) {
    QFileDialog dialog(m_parent);
    dialog.setObjectName(QStringLiteral("SaveDlg"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Unlike the open dialog, this one must accept the name of a file that does not exist yet.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QString::fromUtf8(kDefinitionFilter));
    // A name typed without an extension gets this one: "a" is returned as "a.def".
    dialog.setDefaultSuffix(QStringLiteral("def"));
    StartDialogAt(dialog, start);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

} // namespace quillon
