// The conversion table editor: the pairs of the table file one JIS row at a time, the row's
// characters on the left and what each converts to on the right.
#pragma once

#include "processing/conversion_table.h"

#include <QDialog>

#include <string>

class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QPushButton;
class QScrollBar;
class QTableWidget;

namespace quillon {

class MessageSink;

/// The table editor, created for one modal showing. It loads the table file when created and
/// writes it only on OK after an edit; a write that fails is shown and keeps the window open.
class TFTable : public QDialog {
    Q_OBJECT
public:
    /// `startRow` 16 opens on the first kanji row, anything else on row 1; `tablePath` is the
    /// table file; failures to write it go to `messages`.
    TFTable(QWidget* owner, int startRow, std::string tablePath, MessageSink& messages,
            std::string savePath = {});

    /// Loads the working table from the file (a missing file is an empty table).
    void buildGrids();
    void buildControls();
    void connectCommands();
    void FormCreate();
    /// Shows the start row, also when the scroll bar already stands there.
    void FormActivate();
    /// Shows row `position` (1-94) in both grids, the row number, the labels and the arrow.
    void ScrollBarChange(int position);
    /// Takes the code of `text`'s first character as the target of the destination cell at
    /// `column`, `row` of the grid; cells past the row's 94th change nothing.
    void StringGrid2SetEditText(int column, int row, const QString& text);
    /// Moves the current cell of the grid other than `grid` to `row`, `column`.
    void StringGridClick(QTableWidget* grid, int row, int column);
    /// Enables Paste only when the menu was opened on the destination grid.
    void PopupMenuPopup();
    /// Puts the text of the current cell of the grid the menu was opened on on the clipboard.
    void MenuCopyClick();
    /// Puts the clipboard's first character, when it is double-byte, into the current
    /// destination cell; a single-byte first character empties the cell.
    void MenuPasteClick();
    /// Writes the table file when something was edited and closes with OK; when the file cannot
    /// be written, shows why and stays open with the edits.
    void OKBtnClick();

    /// The table as edited so far.
    const DoubleByteTable& workingTable() const noexcept { return m_table; }
    /// True once a destination cell was edited.
    bool tableChanged() const noexcept { return m_changed; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void DisplayKuList(int row);
    void openPopupMenu(QTableWidget* grid, const QPoint& position);

    int m_startRow;
    std::string m_tablePath;
    std::string m_savePath; // where OK writes the table: tablePath unless another was given
    MessageSink& m_messages;
    DoubleByteTable m_table{}; // the working table, by table index of the source character
    bool m_changed = false;    // the table changed mark
    int m_shownRow = 1;
    QTableWidget* m_popupGrid = nullptr; // the grid the menu was last opened on
    struct EditStart {
        int index = -1; // table index of the cell being edited, -1 for none or a spare cell
        std::uint16_t code = 0;
        bool changed = false; // the changed mark before the edit
    } m_editStart;

    QTableWidget* StringGrid1;
    QTableWidget* StringGrid2;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Image1;
    QLabel* Image2;
    QLineEdit* KuEdit;
    QScrollBar* ScrollBar;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    QMenu* PopupMenu;
    QAction* MenuCopy;
    QAction* MenuPaste;
};

} // namespace quillon
