// Answers for the main window's questions, given in advance by a test, and a record of what the
// window asked and showed.
#pragma once

#include "ui/user_prompts.h"

#include <QList>
#include <QPair>
#include <QStringList>

#include <deque>

namespace quillon::testing {

class FakePrompts final : public UserPrompts {
public:
    std::deque<SaveAnswer> saveAnswers; // answers to the save prompt, in order
    int saveQuestions = 0;              // how often it was asked
    std::deque<FileChoice> choices;     // answers to the file dialog, in order; no paths cancels
    QList<QPair<FileDialogMode, bool>> fileDialogs; // the dialogs asked for
    QStringList dialogStarts;                       // where each of them started
    std::optional<QFont> font;                      // answer to the font dialog
    std::deque<std::optional<int>> openOptions;     // answers to the drop dialog; none cancels
    ReadChoice dropRead{TextEncoding::Auto, std::nullopt}; // the drop dialog's other answers
    QList<QStringList> optionDialogs;                      // the files each drop dialog asked about
    bool dropCheck = false;                                // the drop dialog's batch answers
    QString dropBackupSuffix;
    std::deque<bool> closeForDropAnswers;     // answers to the question before a drop closes
    QList<QStringList> closeForDropQuestions; // the files each of them asked about
    QList<QPair<int, QString>> errors;        // codes and arguments shown
    QStringList systemErrors;                 // system texts shown

    SaveAnswer askSaveChanges() override {
        ++saveQuestions;
        if (saveAnswers.empty())
            return SaveAnswer::Cancel;
        SaveAnswer a = saveAnswers.front();
        saveAnswers.pop_front();
        return a;
    }
    std::optional<FileChoice> chooseFiles(FileDialogMode mode, bool multiple,
                                          const QString& start) override {
        fileDialogs.push_back({mode, multiple});
        dialogStarts.push_back(start);
        if (choices.empty())
            return std::nullopt;
        FileChoice c = std::move(choices.front());
        choices.pop_front();
        if (c.paths.isEmpty())
            return std::nullopt;
        return std::optional<FileChoice>(std::move(c));
    }
    std::optional<QFont> chooseFont(const QFont&) override { return font; }
    std::optional<FileChoice> chooseOpenOption(const QStringList& paths) override {
        optionDialogs.push_back(paths);
        if (openOptions.empty())
            return std::nullopt;
        std::optional<int> answer = openOptions.front();
        openOptions.pop_front();
        if (!answer)
            return std::nullopt;
        return FileChoice{paths,
                          *answer,
                          dropRead.encoding,
                          dropRead.newline,
                          dropCheck && paths.size() > 1,
                          paths.size() > 1 ? dropBackupSuffix : QString()};
    }
    bool askCloseForDrop(const QStringList& paths) override {
        closeForDropQuestions.push_back(paths);
        if (closeForDropAnswers.empty())
            return false;
        const bool answer = closeForDropAnswers.front();
        closeForDropAnswers.pop_front();
        return answer;
    }
    std::deque<bool> lackingAnswers; // answers to the question about lacking characters
    QStringList lackingQuestions;    // the messages it showed
    bool askReplaceLacking(const QString& message) override {
        lackingQuestions.push_back(message);
        if (lackingAnswers.empty())
            return false;
        const bool answer = lackingAnswers.front();
        lackingAnswers.pop_front();
        return answer;
    }
    void showError(int code, const QString& argument) override {
        errors.push_back({code, argument});
    }
    void showSystemError(const QString& text) override { systemErrors.push_back(text); }
    QStringList informations; // texts of the information boxes shown
    QStringList errorTexts;   // texts of the error boxes that gathered several messages
    void showInformation(const QString& text) override { informations.push_back(text); }
    void showErrorText(const QString& text) override { errorTexts.push_back(text); }
};

} // namespace quillon::testing
