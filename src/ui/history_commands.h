// The 編集 menu: undo and redo of the steps that changed the open document, over its history.
#pragma once

#include "processing/history.h"

#include <QObject>
#include <QString>

class QAction;
class QMenu;

namespace quillon {

class Document;
class TFVReg;

/// How a step is named in the menus: its kind's name, a blank and its comment
/// ("ﾊﾟﾀｰﾝ変換 電話番号"), or the kind's name alone when it has no comment.
QString StepCaption(const TProcDef& step);

/// The menu that walks the document's history: a step at a time, a whole Run at a time, or
/// back to what was opened or last saved. Its commands act only while a document is open and no
/// step runs; the document then tells the window to read the rows again and whether the table
/// differs from what was last saved, and the step marker moves to the step that Step would run
/// next.
class HistoryCommands final : public QObject {
    Q_OBJECT
public:
    /// Builds the menu `MenuEdit` with `MenuUndo` (Ctrl+Z), `MenuRedo` (Ctrl+Y), the whole Run's
    /// `MenuUndoRun` and `MenuRedoRun`, `MenuRevert` and the count `MenuUndoCount`, for
    /// `window`'s document.
    explicit HistoryCommands(TFVReg& window);

    QMenu* menu() const noexcept { return MenuEdit; }
    /// The document's history the menu walks.
    const TableHistory& history() const;

    /// Sets the captions and enabled states from the history and the window.
    void refresh();

public slots:
    void MenuUndoClick();
    void MenuRedoClick();
    void MenuUndoRunClick();
    void MenuRedoRunClick();
    void MenuRevertClick();

private:
    TFVReg& m_window;
    QMenu* MenuEdit;
    QAction* MenuUndo;
    QAction* MenuRedo;
    QAction* MenuUndoRun;
    QAction* MenuRedoRun;
    QAction* MenuRevert;
    QAction* MenuUndoCount;

    bool available() const;
    /// Runs `move` on the document, then shows its failure or moves the step marker.
    void walk(bool (Document::*move)());
};

} // namespace quillon
