#include "ui/table_editor.h"

#include "core/file_replace.h"
#include "core/messages.h"
#include "core/sjis.h"
#include "core/system_error.h"
#include "text/char_convert.h"
#include "ui/app_setup.h"
#include "ui/cp932_text.h"
#include "ui/io_error_box.h"
#include "ui/message_sink.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QStyledItemDelegate>
#include <QTableWidget>

#include <cerrno>
#include <functional>

namespace quillon {

namespace {

constexpr int kGridSide = 10; // columns and rows of each grid
// A grid has 100 cells, so grid row 9, column 3 is cell 94, the last usable one, and column 4
// begins the spare cells.
constexpr int kRowCells = 94; // characters of a JIS row; the grid's last six cells are spare
constexpr int kFirstKanjiRow = 16;

// The cell number (1-100) of a grid cell.
int cellNumber(int row, int column) {
    return row * kGridSide + column + 1;
}

// Row and cell both count from 1. Row 16, cell 1 gives 15 * 94 + 0 = 1410, and row 94, cell 94
// gives 8835. Callers must rule out spare cells first, since cell 95 would land on the first entry
// of the next row.
std::size_t tableIndex(int row, int cell) {
    return static_cast<std::size_t>((row - 1) * kRowCells + (cell - 1));
}

// The replacement code of a target text's bytes: its first character, the lead byte in the low
// byte; 0 for an empty text.
std::uint16_t codeOf(std::string_view bytes) {
    if (bytes.empty())
        return 0;
    // The bytes 88 9F become 0x9F88, and the single byte 41 becomes 0x0041. Anything after the
    // first character is ignored.
    const auto first = static_cast<unsigned char>(bytes[0]);
    if (sjis::isLeadByte(first) && bytes.size() > 1)
        return static_cast<std::uint16_t>(first | static_cast<unsigned char>(bytes[1]) << 8);
    return first;
}

// The target character that a replacement code names, as bytes.
std::string bytesOf(std::uint16_t code) {
    std::string bytes;
    if (code == 0)
        return bytes;
    bytes += static_cast<char>(code & 0xFF);
    // A zero high byte means a single-byte target, so 0x0041 yields one byte and 0x9F88 yields 88
    // followed by 9F.
    if (code >> 8)
        bytes += static_cast<char>(code >> 8);
    return bytes;
}

// The arrow between the labels: one way for the kanji rows, both ways for the symbol rows,
// whose single-byte targets also convert back.
QPixmap arrowPixmap(bool bothWays) {
    QPixmap pixmap(32, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 2));
    // The line stops inside the arrowhead at the right, and for two-way arrows starts inside the
    // one at the left, so its square ends do not show beyond the tips.
    painter.drawLine(bothWays ? 6 : 2, 8, 25, 8);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawPolygon(QPolygonF({{31, 8}, {22, 2.5}, {22, 13.5}}));
    if (bothWays)
        painter.drawPolygon(QPolygonF({{1, 8}, {10, 2.5}, {10, 13.5}}));
    return pixmap;
}

// Reports the start of an edit in a cell, every change of the text being edited, and an edit
// given up with Escape, so the working table follows what is typed as it is typed.
class EditTextDelegate final : public QStyledItemDelegate {
public:
    std::function<void(const QModelIndex&)> started;
    std::function<void(const QModelIndex&, const QString&)> edited;
    std::function<void()> reverted;

    explicit EditTextDelegate(QObject* owner) : QStyledItemDelegate(owner) {
        // Qt's delegate closes the editor with RevertModelCache on Escape. Other hints mean the
        // edit was not abandoned, so they leave the table as typed.
        connect(this, &QAbstractItemDelegate::closeEditor, this,
                [this](QWidget*, QAbstractItemDelegate::EndEditHint hint) {
                    if (hint == QAbstractItemDelegate::RevertModelCache && reverted)
                        reverted();
                });
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (started)
            started(index);
        if (auto* line = qobject_cast<QLineEdit*>(editor)) {
            // The callback can run long after this call returns, so the cell is held by a
            // persistent index, which a plain QModelIndex is not meant for.
            const QPersistentModelIndex at(index);
            // textEdited fires for user input but not for setText(), so filling the new editor
            // with the cell's present text does not count as a change. Using the line edit as
            // context ends the connection together with the editor.
            connect(line, &QLineEdit::textEdited, line, [this, at](const QString& text) {
                if (edited && at.isValid())
                    edited(at, text);
            });
        }
        return editor;
    }
};

// Builds either grid: the source grid is read-only with single selection, and the editable one
// starts an edit on a double click, the edit key or any typed key. Each cell receives an item
// here, which lets DisplayKuList() use item() without a null check.
QTableWidget* makeGrid(QWidget* owner, const char* name, int x, bool editable) {
    auto* grid = new QTableWidget(kGridSide, kGridSide, owner);
    grid->setObjectName(QString::fromLatin1(name));
    grid->setGeometry(x, 28, 253, 253);
    grid->setFont(GothicFont(16));
    grid->horizontalHeader()->hide();
    grid->verticalHeader()->hide();
    for (QHeaderView* header : {grid->horizontalHeader(), grid->verticalHeader()}) {
        // The minimum is lowered so that a style's own larger minimum cannot widen the fixed
        // 25-pixel sections.
        header->setMinimumSectionSize(1);
        // 24 pixels of cell and the grid line that Qt draws inside each section.
        header->setDefaultSectionSize(25);
        header->setSectionResizeMode(QHeaderView::Fixed);
    }
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid->setShowGrid(editable);
    grid->setSelectionMode(editable ? QAbstractItemView::ContiguousSelection
                                    : QAbstractItemView::SingleSelection);
    grid->setEditTriggers(editable ? QAbstractItemView::DoubleClicked |
                                         QAbstractItemView::EditKeyPressed |
                                         QAbstractItemView::AnyKeyPressed
                                   : QAbstractItemView::NoEditTriggers);
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    for (int row = 0; row < kGridSide; ++row) {
        for (int column = 0; column < kGridSide; ++column) {
            auto* item = new QTableWidgetItem;
            Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
            // The spare cells name no character, so there is nothing to type into them.
            if (editable && cellNumber(row, column) <= kRowCells)
                flags |= Qt::ItemIsEditable;
            item->setFlags(flags);
            grid->setItem(row, column, item);
        }
    }
    return grid;
}

QPushButton* makeButton(QWidget* owner, const char* name, const char* caption, int x) {
    auto* button = new QPushButton(QString::fromUtf8(caption), owner);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(x, 296, 75, 25);
    // Enter while moving over the grids must not close the window.
    button->setAutoDefault(false);
    return button;
}

QLabel* makeLabel(QWidget* owner, const char* name, int x, int y) {
    auto* label = new QLabel(owner);
    label->setObjectName(QString::fromLatin1(name));
    label->move(x, y);
    return label;
}

} // namespace

TFTable::TFTable(QWidget* owner, int startRow, std::string tablePath, MessageSink& messages,
                 std::string savePath)
    : QDialog(owner, TitleAndCloseOnly(Qt::Dialog)), m_startRow(startRow),
      m_tablePath(std::move(tablePath)),
      m_savePath(savePath.empty() ? m_tablePath : std::move(savePath)), m_messages(messages) {
    setObjectName(QStringLiteral("FTable"));
    setWindowTitle(QStringLiteral("字体変換ﾃｰﾌﾞﾙ"));
    setFont(GothicFont(12));
    setFixedSize(555, 329);
    buildGrids();
    buildControls();
    connectCommands();
    FormCreate();
    DisplayKuList(kFirstKanjiRow);
}

// The two grids; the second is edited, and its delegate keeps the entry a cell had when its
// edit began so that Escape can put it back.
void TFTable::buildGrids() {
    StringGrid1 = makeGrid(this, "StringGrid1", 4, false);
    StringGrid2 = makeGrid(this, "StringGrid2", 297, true);
    auto* delegate = new EditTextDelegate(StringGrid2);
    delegate->started = [this](const QModelIndex& at) {
        const int cell = cellNumber(at.row(), at.column());
        m_editStart = {cell <= kRowCells ? static_cast<int>(tableIndex(m_shownRow, cell)) : -1, 0,
                       m_changed};
        if (m_editStart.index >= 0)
            m_editStart.code = m_table[static_cast<std::size_t>(m_editStart.index)];
    };
    delegate->edited = [this](const QModelIndex& at, const QString& text) {
        StringGrid2SetEditText(at.column(), at.row(), text);
    };
    // Escape leaves the cell as it was, so its entry and the changed mark go back too.
    delegate->reverted = [this] {
        if (m_editStart.index < 0)
            return;
        m_table[static_cast<std::size_t>(m_editStart.index)] = m_editStart.code;
        m_changed = m_editStart.changed;
        m_editStart.index = -1;
    };
    StringGrid2->setItemDelegate(delegate);
}

void TFTable::buildControls() {
    Label1 = makeLabel(this, "Label1", 216, 8);
    Label2 = makeLabel(this, "Label2", 304, 8);
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(262, 6, 32, 16);
    Image1->setPixmap(arrowPixmap(false));
    Image2 = new QLabel(this);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setGeometry(262, 6, 32, 16);
    Image2->setPixmap(arrowPixmap(true));
    Image2->hide();

    KuEdit = new QLineEdit(this);
    KuEdit->setObjectName(QStringLiteral("KuEdit"));
    KuEdit->setGeometry(261, 28, 33, 20);
    KuEdit->setReadOnly(true);

    ScrollBar = new QScrollBar(Qt::Vertical, this);
    ScrollBar->setObjectName(QStringLiteral("ScrollBar"));
    ScrollBar->setGeometry(270, 56, 16, 225);
    ScrollBar->setRange(1, 94);
    ScrollBar->setSingleStep(1);
    ScrollBar->setPageStep(10);
    ScrollBar->setValue(kFirstKanjiRow);
    ScrollBar->setFocusPolicy(Qt::NoFocus);

    OKBtn = makeButton(this, "OKBtn", "OK", 184);
    CancelBtn = makeButton(this, "CancelBtn", "ｷｬﾝｾﾙ", 296);

    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    MenuCopy = PopupMenu->addAction(QStringLiteral("ｺﾋﾟｰ(&C)"));
    MenuCopy->setObjectName(QStringLiteral("MenuCopy"));
    MenuPaste = PopupMenu->addAction(QStringLiteral("貼り付け(&P)"));
    MenuPaste->setObjectName(QStringLiteral("MenuPaste"));
}

void TFTable::connectCommands() {
    connect(ScrollBar, &QScrollBar::valueChanged, this, &TFTable::ScrollBarChange);
    for (QTableWidget* grid : {StringGrid1, StringGrid2}) {
        connect(grid, &QTableWidget::cellClicked, this,
                [this, grid](int row, int column) { StringGridClick(grid, row, column); });
        connect(grid, &QWidget::customContextMenuRequested, this,
                [this, grid](const QPoint& position) { openPopupMenu(grid, position); });
    }
    connect(PopupMenu, &QMenu::aboutToShow, this, &TFTable::PopupMenuPopup);
    connect(MenuCopy, &QAction::triggered, this, &TFTable::MenuCopyClick);
    connect(MenuPaste, &QAction::triggered, this, &TFTable::MenuPasteClick);
    connect(OKBtn, &QPushButton::clicked, this, &TFTable::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
}

void TFTable::FormCreate() {
    // A missing or unreadable file is an empty table; OK after an edit creates the file.
    LoadItaiji(m_tablePath, m_table);
    m_changed = false;
}

void TFTable::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Shown by the opener, not restored from the task bar: a restore keeps the row in view.
    if (!event->spontaneous())
        FormActivate();
}

void TFTable::FormActivate() {
    const int row = m_startRow == kFirstKanjiRow ? kFirstKanjiRow : 1;
    // QScrollBar emits valueChanged only when the value really changes. The constructor leaves it
    // at 16, so opening on row 16 needs the direct call below, while opening on row 1 goes through
    // the signal.
    if (ScrollBar->value() != row)
        ScrollBar->setValue(row); // shows the row through ScrollBarChange
    else
        ScrollBarChange(row);
}

void TFTable::ScrollBarChange(int position) {
    DisplayKuList(position);
    // The row number is padded to two digits, so 5 appears as 05区.
    KuEdit->setText(QString::asprintf("%.2d", position) + QStringLiteral("区"));
    const bool kanjiRow = position >= kFirstKanjiRow;
    Label1->setText(kanjiRow ? QStringLiteral("旧字体") : QStringLiteral("　全角"));
    Label2->setText(kanjiRow ? QStringLiteral("新字体") : QStringLiteral("半角"));
    // The labels are placed by hand and not by a layout, so they must be resized to fit each new
    // text.
    Label1->adjustSize();
    Label2->adjustSize();
    Image1->setVisible(kanjiRow);
    Image2->setVisible(!kanjiRow);
}

void TFTable::DisplayKuList(int row) {
    // Keeps every index computed below inside the table.
    if (row < 1 || row > kRowCells)
        return;
    // An edit still open belongs to the row shown so far: end it there before the cells change.
    if (QWidget* editor = StringGrid2->indexWidget(StringGrid2->currentIndex())) {
        // Were the editor left open, its later commit would put the old row's text into a cell of
        // the new row. NoHint keeps the closing from being taken for Escape, so what was typed
        // stays in the table.
        QAbstractItemDelegate* delegate = StringGrid2->itemDelegate();
        emit delegate->commitData(editor);
        emit delegate->closeEditor(editor, QAbstractItemDelegate::NoHint);
    }
    // From here on edits are stored under the new row, which is why the open editor had to be
    // closed first.
    m_shownRow = row;
    for (int cell = 1; cell <= kRowCells; ++cell) {
        // Cell 11 falls on grid row 1, column 0, and cell 94 on row 9, column 3. The spare cells
        // are not visited and stay empty.
        const int gridRow = (cell - 1) / kGridSide;
        const int gridColumn = (cell - 1) % kGridSide;
        StringGrid1->item(gridRow, gridColumn)->setText(DecodeText(JisToSjis(row, cell)));
        // A code of 0 becomes an empty byte string, so a character without a target shows a blank
        // cell.
        StringGrid2->item(gridRow, gridColumn)
            ->setText(DecodeText(bytesOf(m_table[tableIndex(row, cell)])));
    }
}

void TFTable::StringGrid2SetEditText(int column, int row, const QString& text) {
    const int cell = cellNumber(row, column);
    // The column is checked by itself because the cell number alone would hide an overrun: row 0,
    // column 10 also computes to cell 11, which belongs to the next grid row.
    if (row < 0 || column < 0 || column >= kGridSide || cell < 1 || cell > kRowCells)
        return;
    // An empty text stores 0, which removes the character's target. The changed mark is set even
    // if the code comes out the same as before.
    m_table[tableIndex(m_shownRow, cell)] = codeOf(EncodeText(text));
    m_changed = true;
}

void TFTable::StringGridClick(QTableWidget* grid, int row, int column) {
    QTableWidget* other = grid == StringGrid1 ? StringGrid2 : StringGrid1;
    // cellClicked reports mouse clicks, not changes of the current cell made by code, so the two
    // grids do not keep triggering each other.
    other->setCurrentCell(row, column);
}

void TFTable::openPopupMenu(QTableWidget* grid, const QPoint& position) {
    // Must be set before the menu opens, since PopupMenuPopup() reads it while the menu is about
    // to show. popup() returns at once, and the copy command uses the same value later.
    m_popupGrid = grid;
    // For a scrolling view such as QTableWidget, the requested position is relative to the
    // viewport, not to the widget's outer frame.
    PopupMenu->popup(grid->viewport()->mapToGlobal(position));
}

void TFTable::PopupMenuPopup() {
    MenuPaste->setEnabled(m_popupGrid == StringGrid2);
}

void TFTable::MenuCopyClick() {
    if (!m_popupGrid)
        return;
    if (const QTableWidgetItem* item = m_popupGrid->currentItem())
        QApplication::clipboard()->setText(item->text());
}

void TFTable::MenuPasteClick() {
    const QMimeData* clip = QApplication::clipboard()->mimeData();
    if (!clip || !clip->hasText())
        return;
    QTableWidgetItem* item = StringGrid2->currentItem();
    // Setting an item's text from code ignores its editable flag, so the spare cells have to be
    // refused here as well.
    if (!item || cellNumber(item->row(), item->column()) > kRowCells)
        return;
    const std::string bytes = EncodeText(clip->text());
    std::string target;
    // The length is tested first, so a lead byte without its second byte is not taken. Clipboard
    // text "亜B" encodes to 88 9F 42 and keeps 88 9F, while "A" leaves the target empty.
    if (bytes.size() > 1 && sjis::isLeadByte(static_cast<unsigned char>(bytes[0])))
        target = bytes.substr(0, 2);
    const QString text = DecodeText(target);
    item->setText(text);
    // Setting the item's text does not pass through the delegate, so the table entry and the
    // changed mark need this explicit call.
    StringGrid2SetEditText(item->column(), item->row(), text);
}

void TFTable::OKBtnClick() {
    if (m_changed) {
        // Kept open with its edits after any failure: the user can make room or cancel, and
        // nothing typed is lost on the way.
        if (ShowFileFailure(m_messages, WriteWithFolders(m_savePath, [&] {
                                return SaveItaiji(m_savePath, m_table);
                            })))
            return;
        m_changed = false;
    }
    accept();
}

} // namespace quillon
