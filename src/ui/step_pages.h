// The property pages of the definition editor, one for each step kind, and the table of step
// kinds the editor offers: a kind's row caption, its add command and the page that edits it.
#pragma once

#include "processing/proc_def.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <vector>

class QButtonGroup;
class QCheckBox;
class QGridLayout;
class QGroupBox;
class QLineEdit;
class QPushButton;

namespace quillon {

class EditorPrompts;
struct LastFolders;

/// What a step's page needs of the editor it sits in.
class StepPageHost {
public:
    virtual ~StepPageHost() = default;
    /// The dialogs and message boxes in use.
    virtual EditorPrompts& prompts() = 0;
    /// True while a step runs: no command of a page may start then.
    virtual bool commandsBlocked() const = 0;
    /// Most passes of a repeated pattern replacement, for the hint window's trial.
    virtual int repeatLimit() const = 0;
    /// The editor's command that adds a step of `kind` and shows it.
    virtual void addStep(int kind) = 0;
    /// The window that owns the page's dialogs.
    virtual QWidget* dialogOwner() = 0;
    /// Where the list dialog was last confirmed, kept for the settings; null when not kept.
    virtual LastFolders* lastFolders() { return nullptr; }
};

/// The page that edits the steps of one kind. The editor fills it from the selected step and
/// stores it back when the selection moves, a run starts or the definition is saved.
class StepPage : public QWidget {
    Q_OBJECT
public:
    explicit StepPage(StepPageHost& host) : m_host(host) {}

    /// Shows the values of `def`; false when they cannot be shown (a list file that cannot be
    /// read, reported already), and the editor then keeps the page it showed.
    virtual bool fill(const TProcDef& def) = 0;
    /// Writes the page's values into `def`, keeping the values the page does not show.
    virtual void store(TProcDef& def) const = 0;

signals:
    /// A value of the page changed, by the user or by filling.
    void valueChanged();
    /// The comment box now holds `text` (the row shows it at once).
    void commentChanged(const QString& text);

protected:
    StepPageHost& host() const noexcept { return m_host; }
    /// Reports every change of `edit`, `box` or `group` (a button turned on) as valueChanged.
    void watch(QLineEdit* edit);
    void watch(QCheckBox* box);
    void watch(QButtonGroup* group);
    /// Reports every change of the comment box `edit` as valueChanged and commentChanged.
    void watchComment(QLineEdit* edit);

private:
    StepPageHost& m_host;
};

/// One step kind as the editor offers it. A new kind is one more entry in EditorStepKinds().
struct EditorStepKind {
    int kind;                ///< TProcDef::ProcKind
    const char* name;        ///< the caption of its rows (UTF-8)
    const char* pageName;    ///< objectName of its page
    const char* buttonName;  ///< objectName of its add button in the tool bar
    const char* hint;        ///< the add button's tool tip (UTF-8)
    const char* itemName;    ///< objectName of its add item in the list's menu
    const char* itemCaption; ///< the add item's caption (UTF-8)
    int picture;             ///< StepImage index of the add button
    StepPage* (*makePage)(StepPageHost& host);
    void (*startValues)(TProcDef& def); ///< a new step's values beyond its kind, or null
};

/// The step kinds in the order of their add commands.
const std::vector<EditorStepKind>& EditorStepKinds();
/// The entry of `kind`, or null for a kind the editor does not offer.
const EditorStepKind* FindEditorStepKind(int kind);

/// The caption of a step's row: the name of `kind`, empty for a kind the editor does not offer.
QString ProcKindName(int kind);
/// The caption of character-type choice `choice` (0 to 9), empty for any other.
QString CnvKindCaption(int choice);
/// A step of `kind` with the values every new step of that kind starts with.
TProcDef NewProcDef(int kind);

// Building blocks of a page, so that every page is laid out alike.

/// A line edit named `name`.
QLineEdit* MakePageEdit(QWidget* parent, const char* name);
/// A push button named `name`.
QPushButton* MakePageButton(QWidget* parent, const char* name, const QString& caption);
/// A check box named `name`.
QCheckBox* MakePageCheck(QWidget* parent, const char* name, const QString& caption);
/// Puts `widget` in row `row` of `grid`, across `columns` columns from the second, after a label
/// with `caption` for it in the first.
void AddLabelled(QGridLayout* grid, int row, const QString& caption, QWidget* widget,
                 int columns = 1);
/// A radio group: a framed box of exclusive buttons with ids 0, 1, ... in `columns` columns, the
/// first one chosen. Its buttons are named after the group with "Item" and their index.
QGroupBox* MakeRadioGroup(QWidget* parent, const char* name, const QString& caption,
                          const QStringList& items, int columns, QButtonGroup*& group);
/// The bytes (code page 932) of `edit`'s text, and the other way round.
std::string PageBytes(const QLineEdit* edit);
void SetPageBytes(QLineEdit* edit, const std::string& bytes);

} // namespace quillon
