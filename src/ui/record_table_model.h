// The grid's model: the rows of the document's record table, produced on demand.
#pragma once

#include "core/csv_list.h"
#include "text/text_encoding.h"

#include <QAbstractTableModel>
#include <QStringList>

#include <optional>
#include <string_view>
#include <vector>

namespace quillon {

/// The most bytes of a field that the grid decodes and shows; a field may hold megabytes, of
/// which no cell can show more than a few thousand characters.
inline constexpr std::size_t kShownFieldBytes = 4096;

/// The text a cell shows for the field `bytes`: all of it when it has at most kShownFieldBytes
/// bytes, otherwise its characters within the first kShownFieldBytes bytes followed by "…".
QString ShownFieldText(std::string_view bytes);
/// As above, showing the codes that stand for a character of `chars` as that character.
QString ShownFieldText(std::string_view bytes, const ForeignChars& chars);

/// The number of leading bytes of `bytes` that ShownFieldText decodes: all of them, or the
/// whole characters within the first kShownFieldBytes.
std::size_t ShownFieldBytes(std::string_view bytes);

/// What a preview marks in the grid. `column` is the grid's: 0 the record number, i field i-1.
class CellMarks {
public:
    virtual ~CellMarks() = default;
    /// True when the cell of record `record` (its index in the table) is to be highlighted.
    virtual bool marked(std::size_t record, int column) const = 0;
    /// The text shown on hover over a marked cell (its text before the step).
    virtual QString note(std::size_t record, int column) const = 0;
};

/// Column 0 holds the record number (from 1) and column i field i-1 of each record, decoded from
/// code page 932 only when the view asks, and only as much of it as a cell can show. Nothing is
/// copied or kept per row, so a table of any size costs nothing here. The table is not owned and
/// must outlive its use by the model.
class RecordTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit RecordTableModel(QObject* parent = nullptr);

    /// Shows `table` with `captions` naming columns 1 to n, and as many rows as it has records.
    void rebuild(const TCsvList* table, QStringList captions);
    /// Sets the number of rows; rows beyond the table's records are empty.
    void setItemCount(std::size_t count);
    /// Drops every row and the table, keeping the columns until the next rebuild.
    void removeAllRows();
    /// The table shown, or nullptr after removeAllRows.
    const TCsvList* table() const noexcept { return m_table; }
    /// The bytes of the field at `row` and grid `column` (1 for the first field); nothing when
    /// that cell shows no field.
    std::optional<std::string_view> fieldAt(int row, int column) const;
    /// Highlights the cells `marks` names (null: none); the marks must outlive their use.
    void setCellMarks(const CellMarks* marks);
    /// Shows only the records at `rows` (indexes in the table, increasing), or every record when
    /// null; the record-number column keeps each record's own number.
    void setRowFilter(std::optional<std::vector<std::size_t>> rows);
    /// Index in the table of the record shown in `row`.
    std::size_t recordAt(int row) const;

    /// From now until thaw(), rows [first, first + count) show copies of their records as they
    /// are now and every other row shows nothing; the table is not read at all meanwhile, so
    /// that a step may change it on other threads while the grid paints.
    void freeze(int first, int count);
    /// Shows the table's records again.
    void thaw();
    bool frozen() const noexcept { return m_frozen.has_value(); }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    /// Shows the codes that stand for a character of `chars` (which must outlive the model, or
    /// be replaced first) as that character; null shows every code as the code page has it.
    void setForeignChars(const ForeignChars* chars) noexcept { m_foreign = chars; }

private:
    const TCsvList* m_table = nullptr;
    const ForeignChars* m_foreign = nullptr;
    QStringList m_captions; // captions of columns 1 to n
    int m_itemCount = 0;
    const CellMarks* m_marks = nullptr;
    std::optional<std::vector<std::size_t>> m_rows; // the records shown, when filtered
    struct Frozen {
        int first = 0;                    // the first row copied
        std::vector<std::size_t> indexes; // each copied row's record index in the table
        std::vector<Record> records;      // the copies
    };
    std::optional<Frozen> m_frozen;

    /// The record shown at `row` and its index in the table, or null when the row shows none.
    const Record* shownRecord(int row, std::size_t& index) const;
};

} // namespace quillon
