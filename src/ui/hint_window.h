// The pattern hint window: example conversions read from the hint file, tried on a sample and
// copied into the definition editor's pattern page.
#pragma once

#include <QDialog>
#include <QString>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QCheckBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace quillon {

class MessageSink;

/// The definition editor's pattern page, which Copy fills.
struct PatternPageControls {
    QLineEdit* Pat3Edit = nullptr;      ///< search pattern
    QLineEdit* RepEdit = nullptr;       ///< replacement
    QCheckBox* RepCB = nullptr;         ///< repeat until no match
    QLineEdit* Comm3Edit = nullptr;     ///< comment
    std::function<void()> MenuPatClick; ///< the editor's "add a pattern step" command
    QLineEdit* Fld3Edit = nullptr;      ///< field list, which a new step takes from the page
};

/// The hint window, created for one modal showing; reads the hint file when it is created.
class TFHint : public QDialog {
    Q_OBJECT
public:
    /// Reads `hintPath` into the list, showing error -13 through `messages` when that fails
    /// (the window works all the same); `target` is filled by Copy, `repeatLimit` bounds Test.
    TFHint(QWidget* owner, PatternPageControls target, int repeatLimit, MessageSink& messages,
           QString hintPath = QStringLiteral("Hint.txt"));

    /// Fills the list from the hint file.
    void FormCreate();
    /// Shows the selected entry in the edits and the memo; nothing when none is selected.
    void HintLBClick();
    /// Runs the search pattern on the sample as a pattern step would, case always distinguished.
    void TestBtnClick();
    /// Copies pattern, replacement, repeat mark and title into the editor's pattern page, first
    /// adding a new pattern step there when the page already holds a pattern; the new step takes
    /// the field list of the step that was shown.
    void CopyBtnClick();

private:
    PatternPageControls m_target;
    int m_repeatLimit;
    MessageSink& m_messages;
    QString m_hintPath;
    std::vector<std::string> m_hintLines; // FHintLines: line i is entry i of the list

    QListWidget* HintLB;
    QPlainTextEdit* HintMemo;
    QLineEdit* PatEdit;
    QLineEdit* RepEdit;
    QCheckBox* RepCB;
    QLineEdit* InEdit;
    QLineEdit* OutEdit;
    QPushButton* CopyBtn;
    QPushButton* CloseBtn;
    QPushButton* TestBtn;
};

} // namespace quillon
