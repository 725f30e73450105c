// Answers for the definition editor's questions, given in advance by a test, and a record of what
// the editor asked and showed.
#pragma once

#include "ui/editor_prompts.h"
#include "ui/user_prompts.h"

#include <QList>
#include <QPair>
#include <QStringList>

#include <deque>

namespace quillon::testing {

class FakeEditorPrompts final : public EditorPrompts {
public:
    std::deque<SaveAnswer> saveAnswers; // answers to the close prompt; none left cancels
    int saveQuestions = 0;
    std::deque<QString> openFiles; // answers to the open dialog; an empty name cancels
    QStringList openFilters;       // the filters the open dialog was shown with
    QStringList openStarts;        // where the open dialog started
    std::deque<QString> saveFiles; // answers to the save dialog; an empty name cancels
    QStringList saveStarts;        // where the save dialog started
    QList<QPair<int, QString>> errors;
    QStringList systemErrors;

    SaveAnswer askSaveDefinition() override {
        ++saveQuestions;
        if (saveAnswers.empty())
            return SaveAnswer::Cancel;
        const SaveAnswer answer = saveAnswers.front();
        saveAnswers.pop_front();
        return answer;
    }
    std::optional<QString> chooseOpenFile(const QString& filter, const QString& start) override {
        openFilters << filter;
        openStarts << start;
        return next(openFiles);
    }
    std::optional<QString> chooseSaveFile(const QString& start) override {
        saveStarts << start;
        return next(saveFiles);
    }
    void showError(int code, const QString& argument) override {
        errors.push_back({code, argument});
    }
    void showSystemError(const QString& text) override { systemErrors << text; }

private:
    static std::optional<QString> next(std::deque<QString>& answers) {
        if (answers.empty())
            return std::nullopt;
        QString name = answers.front();
        answers.pop_front();
        if (name.isEmpty())
            return std::nullopt;
        return name;
    }
};

} // namespace quillon::testing
