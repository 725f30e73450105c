/*
 * Searches the grid's records for the typed pattern and moves the current cell to a match. A
 * change of the pattern or of the case box recompiles it into m_finder at once, while the table is
 * scanned only when a search needs it, or again when the records change under a visible bar that
 * had a scan. The grid's cell delegate is handed a pointer to the same finder to mark matches, so
 * markMatches has to follow changes of both the pattern and the bar's visibility.
 */
#include "ui/find_bar.h"

#include "core/messages.h"
#include "ui/app_setup.h"
#include "ui/cp932_text.h"
#include "ui/my_list_view.h"
#include "ui/record_cell_delegate.h"
#include "ui/record_status_bar.h"
#include "ui/record_table_model.h"

#include <QAction>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <QToolButton>

namespace quillon {

namespace {

QToolButton* makeButton(QWidget* parent, const char* name, const QString& text,
                        const QString& hint) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(text);
    button->setToolTip(hint);
    button->setAutoRaise(true);
    return button;
}

} // namespace

FindBar::FindBar(TMyListView* view, QWidget* window) : QToolBar(window), m_view(view) {
    setObjectName(QStringLiteral("FindBar"));
    setMovable(false);
    setFloatable(false);
    setContextMenuPolicy(Qt::PreventContextMenu);

    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("FindEdit"));
    m_edit->setPlaceholderText(QStringLiteral("検索ﾊﾟﾀｰﾝ"));
    // Narrow enough that the bar, messages included, fits the window's first-run width.
    m_edit->setFixedWidth(140);
    // Lets eventFilter see Enter and Escape before the edit handles them.
    m_edit->installEventFilter(this);
    m_ignoreCase = new QCheckBox(QStringLiteral("Aa"), this);
    m_ignoreCase->setObjectName(QStringLiteral("ICaseCB"));
    m_ignoreCase->setToolTip(QStringLiteral("大文字/小文字(半角)を区別しない"));
    m_next =
        makeButton(this, "FindNextBtn", QStringLiteral("次へ"), QStringLiteral("次を検索 (F3)"));
    m_previous = makeButton(this, "FindPrevBtn", QStringLiteral("前へ"),
                            QStringLiteral("前を検索 (Shift+F3)"));
    m_info = new QLabel(this);
    m_info->setObjectName(QStringLiteral("FindInfoLbl"));
    m_info->setContentsMargins(6, 0, 6, 0);
    m_close = makeButton(this, "FindCloseBtn", QString(), QStringLiteral("閉じる (Esc)"));
    m_close->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    // The count and the messages take the room the buttons leave, so that the buttons stay
    // where they are whatever is shown; a message longer than the room is cut, and its whole
    // text is the label's tip.
    m_info->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // An explicit minimum replaces the one QLabel derives from its text, so that a long message
    // cannot widen the bar.
    m_info->setMinimumWidth(1);
    for (QWidget* w :
         std::initializer_list<QWidget*>{m_edit, m_previous, m_next, m_ignoreCase, m_info, m_close})
        addWidget(w);

    connect(m_edit, &QLineEdit::textChanged, this, &FindBar::patternChanged);
    connect(m_ignoreCase, &QCheckBox::toggled, this, &FindBar::patternChanged);
    connect(m_next, &QToolButton::clicked, this, &FindBar::findNext);
    connect(m_previous, &QToolButton::clicked, this, &FindBar::findPrevious);
    connect(m_close, &QToolButton::clicked, this, &FindBar::closeBar);
    connect(view, &TMyListView::recordsChanged, this, &FindBar::recordsChanged);

    // Window-wide, also while the 編集 menu is not open; the menu shows them with their keys.
    auto command = [window](const char* name, const QString& caption, QKeySequence key) {
        auto* action = new QAction(caption, window);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(key);
        action->setShortcutContext(Qt::WindowShortcut);
        // A shortcut works only once its action belongs to a widget, so the window gets it whether
        // or not a menu does.
        window->addAction(action);
        return action;
    };
    m_findAction = command("MenuFind", QStringLiteral("検索(&F)..."), QKeySequence::Find);
    m_nextAction =
        command("MenuFindNext", QStringLiteral("次を検索(&N)"), QKeySequence(Qt::Key_F3));
    m_previousAction = command("MenuFindPrev", QStringLiteral("前を検索(&V)"),
                               QKeySequence(Qt::SHIFT | Qt::Key_F3));
    connect(m_findAction, &QAction::triggered, this, &FindBar::openBar);
    // F3 on a hidden bar opens it first, which also moves the focus to the edit; on a visible bar
    // the focus stays where it is.
    connect(m_nextAction, &QAction::triggered, this, [this] {
        if (!isVisible())
            openBar();
        findNext();
    });
    connect(m_previousAction, &QAction::triggered, this, [this] {
        if (!isVisible())
            openBar();
        findPrevious();
    });
    hide();
}

void FindBar::openBar() {
    show();
    // Closing took the marks off but kept the pattern, so they are put back here.
    markMatches(true);
    m_edit->setFocus(Qt::ShortcutFocusReason);
    m_edit->selectAll();
}

void FindBar::closeBar() {
    hide();
    markMatches(false);
    m_view->setFocus(Qt::OtherFocusReason);
}

void FindBar::markMatches(bool on) {
    // A pattern that is empty or did not compile is treated like switching the marks off: the
    // delegate gets null.
    RecordFinder* finder = on && m_finder.hasPattern() ? &m_finder : nullptr;
    // With `on` the grid is repainted even for an unchanged pointer, because the pattern behind it
    // may be a new one. Switching off what is already off costs no repaint.
    if (m_view->cellDelegate()->finder() != finder || on) {
        m_view->cellDelegate()->setFinder(finder);
        m_view->viewport()->update();
    }
}

bool FindBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_edit && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Shift turns the search backwards. Returning true keeps the key from going on to the
            // edit.
            find((key->modifiers() & Qt::ShiftModifier) == 0);
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            closeBar();
            return true;
        }
    }
    return QToolBar::eventFilter(watched, event);
}

void FindBar::patternChanged() {
    const QString text = m_edit->text();
    if (text.isEmpty()) {
        m_finder.clear();
        m_compileCode = 0;
        showInfo(QString());
    } else {
        // The pattern is encoded to bytes first, since it is matched against the records' bytes.
        // The code is kept so that find() can show the same message again.
        m_compileCode = m_finder.compile(EncodeText(text), m_ignoreCase->isChecked());
        if (m_compileCode != 0)
            showMessage(m_compileCode);
        else
            showInfo(QString());
    }
    // The pattern can also change while the bar is hidden, and then nothing may be marked.
    markMatches(isVisible());
}

void FindBar::showMessage(int code) {
    // The red stays on the label until showCount resets it; showInfo changes only the text and the
    // tip.
    m_info->setStyleSheet(QStringLiteral("color: #c00000;"));
    showInfo(QString::fromStdString(FormatMessage(code)));
}

void FindBar::showInfo(const QString& text) {
    m_info->setText(text);
    m_info->setToolTip(text);
}

void FindBar::showCount(std::optional<std::size_t> currentMatch) {
    m_info->setStyleSheet(QString());
    const qint64 count = static_cast<qint64>(m_finder.count());
    // The rank is shown only for a row that matched; without one, as after a rescan, the total
    // stands alone.
    if (currentMatch && m_finder.matched(*currentMatch))
        showInfo(QStringLiteral("%1 / %2 件")
                     .arg(GroupedNumber(static_cast<qint64>(m_finder.rankOf(*currentMatch))),
                          GroupedNumber(count)));
    else
        showInfo(QStringLiteral("%1 件").arg(GroupedNumber(count)));
}

void FindBar::findNext() {
    find(true);
}

void FindBar::findPrevious() {
    find(false);
}

void FindBar::find(bool forward) {
    if (m_edit->text().isEmpty()) {
        showMessage(kErrPatternEmpty);
        return;
    }
    if (!m_finder.hasPattern()) {
        showMessage(m_compileCode);
        return;
    }
    const TCsvList* table = m_view->recordModel()->table();
    // An earlier scan is reused, so repeated searches do not go through the whole table again.
    if (!m_finder.scanned()) {
        if (!table) {
            showCount(std::nullopt);
            return;
        }
        BusyCursor busy;
        m_finder.scan(*table);
    }
    const QModelIndex current = m_view->currentIndex();
    // The largest std::size_t stands for "no current row" when the grid has none.
    const std::size_t from =
        current.isValid() ? static_cast<std::size_t>(current.row()) : static_cast<std::size_t>(-1);
    const std::optional<std::size_t> row = m_finder.following(from, forward);
    // The finder numbers the table's records, so the row is checked against the model before an
    // index is made from it. A row beyond the model leaves the current cell alone, though the
    // count is still shown.
    if (row && *row < static_cast<std::size_t>(m_view->recordModel()->rowCount())) {
        const int column = matchingColumn(*row, current.isValid() ? current.column() : 0);
        const QModelIndex target = m_view->model()->index(static_cast<int>(*row), column);
        m_view->setCurrentIndex(target);
        m_view->scrollTo(target);
    }
    showCount(row);
    markMatches(true);
}

// Tries the given column first, so that repeated searches stay in it while it matches, then the
// fields from the left. Example: column 3 tests field 2; if that fails and field 0 matches, the
// result is column 1.
int FindBar::matchingColumn(std::size_t row, int column) {
    // Column 0 holds the record number; column f + 1 field f.
    const TCsvList* table = m_view->recordModel()->table();
    if (!table || row >= table->count())
        return column;
    const Record& record = table->records()[row];
    const auto matches = [&](int at) {
        // The lower bound is tested first, so that column 0 fails here instead of wrapping round
        // in the cast of at - 1.
        return at >= 1 && static_cast<std::size_t>(at) <= record.fieldCount() &&
               m_finder.matchIn(record.field(static_cast<std::size_t>(at - 1))).has_value();
    };
    if (matches(column))
        return column;
    for (std::size_t f = 0; f < record.fieldCount(); ++f)
        if (matches(static_cast<int>(f) + 1))
            return static_cast<int>(f) + 1;
    return column; // a match only at a field's end: no text to show
}

void FindBar::recordsChanged() {
    // Read before invalidate(), which discards the scan: a bar that has not searched yet has no
    // count to renew.
    const bool wasScanned = m_finder.scanned();
    m_finder.invalidate();
    if (!wasScanned)
        return;
    const TCsvList* table = m_view->recordModel()->table();
    if (table && isVisible()) {
        m_finder.scan(*table);
        showCount(std::nullopt);
    } else {
        // Hidden or without a table, the bar drops its outdated count, and the next search scans
        // anew.
        showInfo(QString());
    }
}

} // namespace quillon
