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

/// The menu that walks the document's history. Undo and redo act only while a document is open
/// and no step runs; the document then tells the window to read the rows again and whether the
/// table differs from what was last saved.
class HistoryCommands final : public QObject {
    Q_OBJECT
public:
    /// Builds the menu `MenuEdit` with `MenuUndo` (Ctrl+Z), `MenuRedo` (Ctrl+Y) and the count
    /// `MenuUndoCount`, for `window`'s document.
    explicit HistoryCommands(TFVReg& window);

    QMenu* menu() const noexcept { return MenuEdit; }
    /// The document's history the menu walks.
    const TableHistory& history() const;

    /// Sets the captions and enabled states from the history and the window.
    void refresh();

public slots:
    void MenuUndoClick();
    void MenuRedoClick();

private:
    TFVReg& m_window;
    QMenu* MenuEdit;
    QAction* MenuUndo;
    QAction* MenuRedo;
    QAction* MenuUndoCount;

    bool available() const;
};

} // namespace quillon
