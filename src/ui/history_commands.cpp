#include "ui/history_commands.h"

#include "ui/app_setup.h"
#include "ui/cp932_text.h"
#include "ui/definition_editor.h"
#include "ui/input_blocker.h"
#include "ui/main_window.h"
#include "ui/my_list_view.h"

#include <QAction>
#include <QMenu>

namespace quillon {

QString StepCaption(const TProcDef& step) {
    const QString kind = ProcKindName(step.ProcKind);
    const QString comment = DecodeText(step.Comment);
    // A new step's comment is its kind's name, which need not be said twice.
    return comment.isEmpty() || comment == kind ? kind : kind + QLatin1Char(' ') + comment;
}

HistoryCommands::HistoryCommands(TFVReg& window) : QObject(&window), m_window(window) {
    MenuEdit = new QMenu(QStringLiteral("編集(&E)"), &window);
    MenuEdit->setObjectName(QStringLiteral("MenuEdit"));
    MenuEdit->menuAction()->setObjectName(QStringLiteral("MenuEdit"));
    MenuUndo = MenuEdit->addAction(QStringLiteral("元に戻す(&U)"));
    MenuUndo->setObjectName(QStringLiteral("MenuUndo"));
    MenuUndo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    MenuRedo = MenuEdit->addAction(QStringLiteral("やり直し(&R)"));
    MenuRedo->setObjectName(QStringLiteral("MenuRedo"));
    MenuRedo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Y));
    MenuEdit->addSeparator();
    MenuUndoCount = MenuEdit->addAction(QString());
    MenuUndoCount->setObjectName(QStringLiteral("MenuUndoCount"));
    MenuUndoCount->setEnabled(false);
    // The shortcuts work while the menu is closed: the actions belong to the window too.
    window.addAction(MenuUndo);
    window.addAction(MenuRedo);
    connect(MenuUndo, &QAction::triggered, this, &HistoryCommands::MenuUndoClick);
    connect(MenuRedo, &QAction::triggered, this, &HistoryCommands::MenuRedoClick);
    refresh();
}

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
    MenuUndoCount->setText(QStringLiteral("元に戻せる処理: %1").arg(entries.undoCount()));
}

void HistoryCommands::MenuUndoClick() {
    if (!available())
        return;
    m_window.dropPreview();
    BusyCursor busy;
    m_window.document().undo();
}

void HistoryCommands::MenuRedoClick() {
    if (!available())
        return;
    m_window.dropPreview();
    BusyCursor busy;
    m_window.document().redo();
}

} // namespace quillon
