/*
 * Builds the edit menu and turns its commands into moves through the document's history. Each
 * click slot hands one Document member function to walk, which checks that a move may start, keeps
 * input out while it runs, then places the step marker and reports an error. Captions and enabled
 * states come from refresh, which reads the history afresh; the constructor calls it once, and the
 * main window calls it again when its document reports a changed history.
 */
#include "ui/history_commands.h"

#include "ui/app_setup.h"
#include "ui/cp932_text.h"
#include "ui/definition_editor.h"
#include "ui/input_blocker.h"
#include "ui/main_window.h"
#include "ui/my_list_view.h"
#include "ui/window_runner.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>

namespace quillon {

QString StepCaption(const TProcDef& step) {
    const QString kind = ProcKindName(step.ProcKind);
    // Decoded before the comparison below, so that the comment and the kind's name are compared as
    // the same sort of text.
    const QString comment = DecodeText(step.Comment);
    // A new step's comment is its kind's name, which need not be said twice.
    return comment.isEmpty() || comment == kind ? kind : kind + QLatin1Char(' ') + comment;
}

HistoryCommands::HistoryCommands(TFVReg& window) : QObject(&window), m_window(window) {
    MenuEdit = new QMenu(QStringLiteral("編集(&E)"), &window);
    MenuEdit->setObjectName(QStringLiteral("MenuEdit"));
    // The menu and the action that stands for it in the menu bar are two objects; both get the
    // name, so that either is found by it.
    MenuEdit->menuAction()->setObjectName(QStringLiteral("MenuEdit"));
    MenuUndo = MenuEdit->addAction(QStringLiteral("元に戻す(&U)"));
    MenuUndo->setObjectName(QStringLiteral("MenuUndo"));
    MenuUndo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    MenuRedo = MenuEdit->addAction(QStringLiteral("やり直し(&R)"));
    MenuRedo->setObjectName(QStringLiteral("MenuRedo"));
    MenuRedo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Y));
    MenuEdit->addSeparator();
    // Created without text: refresh at the end of the constructor fills in the caption, as it does
    // for the redo entry and the count.
    MenuUndoRun = MenuEdit->addAction(QString());
    MenuUndoRun->setObjectName(QStringLiteral("MenuUndoRun"));
    MenuRedoRun = MenuEdit->addAction(QString());
    MenuRedoRun->setObjectName(QStringLiteral("MenuRedoRun"));
    MenuRevert = MenuEdit->addAction(QStringLiteral("最初の状態に戻す"));
    MenuRevert->setObjectName(QStringLiteral("MenuRevert"));
    MenuEdit->addSeparator();
    MenuUndoCount = MenuEdit->addAction(QString());
    MenuUndoCount->setObjectName(QStringLiteral("MenuUndoCount"));
    // This entry is a line to read rather than a command, so it has no slot and stays disabled;
    // refresh changes just its text.
    MenuUndoCount->setEnabled(false);
    // The shortcuts work while the menu is closed: the actions belong to the window too.
    window.addAction(MenuUndo);
    window.addAction(MenuRedo);
    connect(MenuUndo, &QAction::triggered, this, &HistoryCommands::MenuUndoClick);
    connect(MenuRedo, &QAction::triggered, this, &HistoryCommands::MenuRedoClick);
    connect(MenuUndoRun, &QAction::triggered, this, &HistoryCommands::MenuUndoRunClick);
    connect(MenuRedoRun, &QAction::triggered, this, &HistoryCommands::MenuRedoRunClick);
    connect(MenuRevert, &QAction::triggered, this, &HistoryCommands::MenuRevertClick);
    refresh();
}

// A move needs a table, and no step, batch or other holder of an InputBlocker at work. The enabled
// states set by refresh don't cover the running cases, so walk asks here each time.
bool HistoryCommands::available() const {
    return m_window.isDocumentOpen() && m_window.table() && !m_window.isRunning() &&
           !InputBlocker::active();
}

const TableHistory& HistoryCommands::history() const {
    return m_window.document().history();
}

void HistoryCommands::refresh() {
    const TableHistory& entries = history();
    const TProcDef* undo = entries.undoStep();
    const TProcDef* redo = entries.redoStep();
    const bool open = m_window.isDocumentOpen();
    MenuUndo->setText(undo ? QStringLiteral("元に戻す(&U): ") + StepCaption(*undo)
                           : QStringLiteral("元に戻す(&U)"));
    MenuRedo->setText(redo ? QStringLiteral("やり直し(&R): ") + StepCaption(*redo)
                           : QStringLiteral("やり直し(&R)"));
    MenuUndo->setEnabled(open && undo);
    MenuRedo->setEnabled(open && redo);
    // A count of 3 gives "元に戻す: 実行 (3 処理)"; a count of 0 gives the caption without a number and
    // disables the entry.
    const std::size_t undoRun = entries.undoRunCount();
    const std::size_t redoRun = entries.redoRunCount();
    MenuUndoRun->setText(undoRun ? QStringLiteral("元に戻す: 実行 (%1 処理)").arg(undoRun)
                                 : QStringLiteral("元に戻す: 実行"));
    MenuRedoRun->setText(redoRun ? QStringLiteral("やり直し: 実行 (%1 処理)").arg(redoRun)
                                 : QStringLiteral("やり直し: 実行"));
    MenuUndoRun->setEnabled(open && undoRun > 0);
    MenuRedoRun->setEnabled(open && redoRun > 0);
    MenuRevert->setEnabled(m_window.document().canRevert());
    MenuUndoCount->setText(QStringLiteral("元に戻せる処理: %1").arg(entries.undoCount()));
}

void HistoryCommands::walk(bool (Document::*move)()) {
    if (!available())
        return;
    m_window.dropPreview();
    Document& document = m_window.document();
    // Comparing this with the count afterwards tells which way the move went: 5 before and 3 after
    // means two steps were taken back. When the counts are equal the marker stays where it is.
    const std::size_t before = document.history().undoCount();
    {
        BusyCursor busy;
        // Between the steps of a Run taken back the windows repaint; no command gets in.
        const InputBlocker blocker;
        // Installed for this one move and cleared after it. It processes events, so it relies on
        // the blocker above to drop the user's input.
        document.setBetweenSteps([] { QCoreApplication::processEvents(); });
        (document.*move)();
        document.setBetweenSteps({});
    }
    // The marker goes where Step goes on from: the oldest step taken back, or after the newest
    // done again.
    const TableHistory& entries = document.history();
    // After an undo, the next entry to redo is the step taken back last, so the marker goes on it.
    // After a redo, the next entry to undo is the step done last, and the marker goes behind it.
    if (entries.undoCount() < before) {
        if (const HistoryEntry* undone = entries.redoEntry())
            m_window.runHost().markStepAt(undone->origin.stepIndex, undone->step, false);
    } else if (entries.undoCount() > before) {
        if (const HistoryEntry* done = entries.undoEntry())
            m_window.runHost().markStepAt(done->origin.stepIndex, done->step, true);
    }
    // Reported last, so that a move that stopped partway has already set the marker to the place
    // it reached.
    if (document.historyError())
        m_window.runHost().reportError(document.historyError(), document.historyErrorArgument());
}

void HistoryCommands::MenuUndoClick() {
    walk(&Document::undo);
}

void HistoryCommands::MenuRedoClick() {
    walk(&Document::redo);
}

void HistoryCommands::MenuUndoRunClick() {
    walk(&Document::undoRun);
}

void HistoryCommands::MenuRedoRunClick() {
    walk(&Document::redoRun);
}

void HistoryCommands::MenuRevertClick() {
    walk(&Document::revert);
}

} // namespace quillon
