// The questions the main window asks the user, behind one interface so that a test can answer
// them without a modal dialog.
#pragma once

#include "ui/csv_file_dialog.h"
#include "ui/message_sink.h"

#include <QFont>
#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

namespace quillon {

enum class SaveAnswer { Yes, No, Cancel };

/// Asks the UTF-8 `question` in a modal box named `objectName` and owned by `parent`, with Yes (the
/// default), No and Cancel (also Escape).
SaveAnswer AskSaveQuestion(QWidget* parent, const char* objectName, const char* question);

/// The dialogs and message boxes of the main window.
class UserPrompts : public MessageSink {
public:
    /// Asks whether the edited document is to be saved before it is closed.
    virtual SaveAnswer askSaveChanges() = 0;
    /// Shows the file dialog started at `start` (a folder, or a file whose folder and name it
    /// proposes); nothing when the user cancelled.
    virtual std::optional<FileChoice> chooseFiles(FileDialogMode mode, bool multiple,
                                                  const QString& start) = 0;
    /// Shows the font dialog starting at `initial`; nothing when the user cancelled.
    virtual std::optional<QFont> chooseFont(const QFont& initial) = 0;
    /// Asks how the files `paths` dropped on the window are to be read: the choice for them, or
    /// nothing when the user cancelled (also the answer of prompts that cannot ask).
    virtual std::optional<FileChoice> chooseOpenOption(const QStringList& paths) {
        static_cast<void>(paths);
        return std::nullopt;
    }
    /// Asks whether the open document is to be closed so that the files `paths` dropped on the
    /// window can be opened; false also for prompts that cannot ask.
    virtual bool askCloseForDrop(const QStringList& paths) {
        static_cast<void>(paths);
        return false;
    }
    /// Shows the save dialog started at `start`, from `format`'s encoding and line ends and from
    /// the separator, header and CSV form of `openOption`; nothing when the user cancelled.
    virtual std::optional<FileChoice> chooseSaveFile(const TextFormat& format, int openOption,
                                                     const QString& start) {
        static_cast<void>(format);
        static_cast<void>(openOption);
        return chooseFiles(FileDialogMode::Save, false, start);
    }
    /// Shows `message`, why a save would lose characters, and asks whether they are to be
    /// written as "〓"; true only when the user says so.
    virtual bool askReplaceLacking(const QString& message) {
        static_cast<void>(message);
        return false;
    }
    /// Shows `text`, how a command ended that did not fail (a batch that went through, a run the
    /// user stopped), in an information box.
    virtual void showInformation(const QString& text) = 0;
    /// Shows `text`, the messages of one command that failed gathered in one box, in the error
    /// box.
    virtual void showErrorText(const QString& text) = 0;
};

/// The real dialogs, modal, with `parent` as the owner of those that have one.
class DialogPrompts final : public UserPrompts {
public:
    explicit DialogPrompts(QWidget* parent) : m_parent(parent) {}
    SaveAnswer askSaveChanges() override;
    std::optional<FileChoice> chooseFiles(FileDialogMode mode, bool multiple,
                                          const QString& start) override;
    std::optional<QFont> chooseFont(const QFont& initial) override;
    std::optional<FileChoice> chooseOpenOption(const QStringList& paths) override;
    bool askCloseForDrop(const QStringList& paths) override;
    std::optional<FileChoice> chooseSaveFile(const TextFormat& format, int openOption,
                                             const QString& start) override;
    bool askReplaceLacking(const QString& message) override;
    void showError(int code, const QString& argument) override;
    void showSystemError(const QString& text) override;
    void showInformation(const QString& text) override;
    void showErrorText(const QString& text) override;

private:
    QWidget* m_parent;
};

/// The question of the save prompt.
inline constexpr char kSaveChangesQuestion[] = "ﾌｧｲﾙは編集されています。保存しますか ?";
/// The question before files dropped on an open document are opened, and before several are
/// converted.
inline constexpr char kCloseForOpenQuestion[] =
    "開いているﾌｧｲﾙを閉じて、ﾄﾞﾛｯﾌﾟしたﾌｧｲﾙを開きますか ?";
inline constexpr char kCloseForBatchQuestion[] =
    "開いているﾌｧｲﾙを閉じて、ﾄﾞﾛｯﾌﾟしたﾌｧｲﾙをﾊﾞｯﾁ変換しますか ?";

} // namespace quillon
