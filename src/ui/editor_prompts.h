// The questions the definition editor asks the user, behind one interface so that a test can
// answer them without a modal dialog.
#pragma once

#include "ui/message_sink.h"

#include <QString>

#include <optional>

class QWidget;

namespace quillon {

enum class SaveAnswer;

/// The question of the editor's close prompt.
inline constexpr char kSaveDefinitionQuestion[] = "処理定義を保存しますか ?";
/// Filter of the definition file dialogs.
inline constexpr char kDefinitionFilter[] = "定義ﾌｧｲﾙ (*.def)";
/// Filter of the list file dialog.
inline constexpr char kListFileFilter[] = "ﾃｷｽﾄﾌｧｲﾙ (*.txt);;すべてのﾌｧｲﾙ (*)";

/// The dialogs and message boxes of the definition editor.
class EditorPrompts : public MessageSink {
public:
    /// Asks whether the changed definition is to be saved before the editor closes.
    virtual SaveAnswer askSaveDefinition() = 0;
    /// The open dialog with `filter` (default extension "def", existing files only), started at
    /// `start` (a folder, or a file whose folder and name it proposes); nothing when cancelled.
    virtual std::optional<QString> chooseOpenFile(const QString& filter, const QString& start) = 0;
    /// The definition save dialog started at `start` as above (asks before overwriting); nothing
    /// when cancelled.
    virtual std::optional<QString> chooseSaveFile(const QString& start) = 0;
};

/// The real dialogs, modal, owned by `parent`.
class DialogEditorPrompts final : public EditorPrompts {
public:
    explicit DialogEditorPrompts(QWidget* parent) : m_parent(parent) {}
    SaveAnswer askSaveDefinition() override;
    std::optional<QString> chooseOpenFile(const QString& filter, const QString& start) override;
    std::optional<QString> chooseSaveFile(const QString& start) override;
    void showError(int code, const QString& argument) override { ShowError(code, argument); }
    void showSystemError(const QString& text) override { ShowSystemError(text); }

private:
    QWidget* m_parent;
};

} // namespace quillon
