// The 編集 menu: undo and redo of the steps that changed the open document, over its history.
#pragma once

#include "processing/history.h"

#include <QObject>
#include <QString>

class QAction;
class QMenu;

namespace quillon {

class TFVReg;

/// How a step is named in the menus: its kind's name, a blank and its comment
/// ("ﾊﾟﾀｰﾝ変換 電話番号"), or the kind's name alone when it has no comment.
QString StepCaption(const TProcDef& step);

/// Owns the document's history and the menu that walks it. Undo and redo act only while a
/// document is open and no step runs; after each, the grid reads its rows again and the modified
/// flag says whether the table differs from what was last saved.
class HistoryCommands final : public QObject {
    Q_OBJECT
public:
    /// Builds the menu `MenuEdit` with `MenuUndo` (Ctrl+Z), `MenuRedo` (Ctrl+Y) and the count
    /// `MenuUndoCount`, for `window`'s document.
    explicit HistoryCommands(TFVReg& window);

    QMenu* menu() const noexcept { return MenuEdit; }
    const TableHistory& history() const noexcept { return m_history; }

    /// A step has changed the document with `effect`: it becomes the newest entry.
    void push(const TProcDef& step, StepEffect effect);
    /// Forgets every entry (the document was opened, closed or replaced).
    void clear();
    /// The document was saved as it stands.
    void markSaved();
    /// The most bytes the history may hold.
    void setLimit(std::size_t bytes);
    /// Sets the captions and enabled states from the history and the window.
    void refresh();

public slots:
    void MenuUndoClick();
    void MenuRedoClick();

private:
    TFVReg& m_window;
    TableHistory m_history;
    QMenu* MenuEdit;
    QAction* MenuUndo;
    QAction* MenuRedo;
    QAction* MenuUndoCount;

    bool available() const;
    void changed();
};

} // namespace quillon
