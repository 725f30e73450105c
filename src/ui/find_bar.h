// The find bar over the grid (Ctrl+F): a pattern of the program's own syntax tried on the
// records' bytes, as a step would test them, before it goes into a step.
#pragma once

#include "document/record_finder.h"

#include <QToolBar>

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QToolButton;

namespace quillon {

class TMyListView;

/// A tool bar with the pattern `FindEdit`, `FindPrevBtn`, `FindNextBtn`, the ignore-case box
/// `ICaseCB`, `FindInfoLbl` (the count of matching records, or the compiler's message for a
/// pattern that does not compile), which takes the room left so that nothing moves as it changes,
/// and `FindCloseBtn`. While it is shown, the leftmost match in every drawn field is marked;
/// Enter, F3 and Next go to the next matching record, Shift+Enter, Shift+F3 and Previous to the
/// one before, round the ends of the table, and the matching field is scrolled into view.
class FindBar : public QToolBar {
    Q_OBJECT
public:
    /// A hidden bar for the records of `view`; Ctrl+F and F3 in `window` open it.
    FindBar(TMyListView* view, QWidget* window);

    /// The finder with the bar's pattern.
    RecordFinder& finder() noexcept { return m_finder; }
    /// The commands for the 編集 menu: `MenuFind` "検索(&F)..." (Ctrl+F), `MenuFindNext`
    /// "次を検索(&N)" (F3) and `MenuFindPrev` "前を検索(&V)" (Shift+F3).
    QList<QAction*> menuActions() const { return {m_findAction, m_nextAction, m_previousAction}; }

public slots:
    /// Shows the bar with its pattern selected, ready for typing.
    void openBar();
    /// Hides the bar, stops marking matches and gives the grid the focus.
    void closeBar();
    /// Selects the next matching record after the current one.
    void findNext();
    /// Selects the matching record before the current one.
    void findPrevious();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TMyListView* m_view;
    RecordFinder m_finder;
    int m_compileCode = 0; // of the pattern in the edit; 0 when it compiled or is empty
    QLineEdit* m_edit;
    QCheckBox* m_ignoreCase;
    QToolButton* m_next;
    QToolButton* m_previous;
    QLabel* m_info;
    QToolButton* m_close;
    QAction* m_findAction;
    QAction* m_nextAction;
    QAction* m_previousAction;

    void patternChanged();
    void find(bool forward);
    void recordsChanged();
    void showCount(std::optional<std::size_t> currentMatch);
    void showMessage(int code);
    void showInfo(const QString& text);
    /// The column of record `row` to go to: `column` when its field matches, else the first
    /// field that does.
    int matchingColumn(std::size_t row, int column);
    void markMatches(bool on);
};

} // namespace quillon
