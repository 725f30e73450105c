/*
 * Serves the grid's cells on demand from a borrowed record table. A grid row goes through the
 * optional row filter to a table index, and shownRecord turns that into a record, or into the copy
 * taken by freeze while the table must not be read. data and fieldAt both go through shownRecord,
 * so the row limit, the filter and the freeze act alike on both. Changes of the row count, the
 * table or the filter are bracketed by Qt's begin and end calls, which keeps attached views in
 * step.
 */
#include "ui/record_table_model.h"

#include "core/sjis.h"
#include "ui/cp932_text.h"

#include <QColor>

#include <algorithm>
#include <climits>

namespace quillon {

namespace {
int clampCount(std::size_t count) {
    return count > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(count);
}
} // namespace

std::size_t ShownFieldBytes(std::string_view bytes) {
    if (bytes.size() <= kShownFieldBytes)
        return bytes.size();
    // Whole characters only, so a cut never leaves half of one to show as a stray byte.
    std::size_t end = 0;
    while (end < kShownFieldBytes) {
        const std::size_t next = end + sjis::charLength(bytes, end);
        // With the limit at 4096 and end at 4095, a two-byte character gives next = 4097, so the
        // loop stops and 4095 bytes are shown.
        if (next > kShownFieldBytes)
            break;
        end = next;
    }
    return end;
}

QString ShownFieldText(std::string_view bytes) {
    const std::size_t shown = ShownFieldBytes(bytes);
    if (shown == bytes.size())
        return DecodeText(bytes);
    return DecodeText(bytes.substr(0, shown)) + QChar(0x2026);
}

QString ShownFieldText(std::string_view bytes, const ForeignChars& chars) {
    const std::size_t shown = ShownFieldBytes(bytes);
    if (shown == bytes.size())
        return DecodeText(bytes, chars);
    return DecodeText(bytes.substr(0, shown), chars) + QChar(0x2026);
}

RecordTableModel::RecordTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void RecordTableModel::rebuild(const TCsvList* table, QStringList captions) {
    beginResetModel();
    // The filter, the frozen copies and the marks go by indexes of the previous table, so none of
    // them may outlast it.
    m_rows.reset();
    m_frozen.reset();
    m_marks = nullptr;
    m_table = table;
    m_captions = std::move(captions);
    m_itemCount = table ? clampCount(table->count()) : 0;
    endResetModel();
}

void RecordTableModel::setItemCount(std::size_t count) {
    const int wanted = clampCount(count);
    if (wanted < m_itemCount) {
        // Qt takes an inclusive range and wants the begin call before the count changes: going
        // from 10 rows to 7 removes rows 7 to 9.
        beginRemoveRows(QModelIndex(), wanted, m_itemCount - 1);
        m_itemCount = wanted;
        endRemoveRows();
    } else if (wanted > m_itemCount) {
        beginInsertRows(QModelIndex(), m_itemCount, wanted - 1);
        m_itemCount = wanted;
        endInsertRows();
    }
}

void RecordTableModel::removeAllRows() {
    setItemCount(0);
    m_frozen.reset();
    m_table = nullptr;
    m_rows.reset();
    m_marks = nullptr;
}

int RecordTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_itemCount;
}

int RecordTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_captions.size()) + 1;
}

void RecordTableModel::setCellMarks(const CellMarks* marks) {
    m_marks = marks;
    // An empty grid has no valid corner indexes to report. Otherwise every cell is reported, since
    // the old marks have to vanish as well as the new ones appear.
    if (m_itemCount > 0)
        emit dataChanged(index(0, 0), index(m_itemCount - 1, columnCount() - 1));
}

void RecordTableModel::setRowFilter(std::optional<std::vector<std::size_t>> rows) {
    beginResetModel();
    m_rows = std::move(rows);
    // An engaged but empty filter shows no rows, while nullopt shows the whole table.
    const std::size_t count = m_rows ? m_rows->size() : m_table ? m_table->count() : 0;
    m_itemCount = clampCount(count);
    endResetModel();
}

std::size_t RecordTableModel::recordAt(int row) const {
    const auto at = static_cast<std::size_t>(row);
    // A row past the filter's end gives SIZE_MAX, which shownRecord turns away by its check
    // against the table's count.
    return m_rows ? (at < m_rows->size() ? (*m_rows)[at] : SIZE_MAX) : at;
}

void RecordTableModel::freeze(int first, int count) {
    Frozen frozen;
    frozen.first = std::max(first, 0);
    // The range is clipped to the grid: freeze(-2, 5) copies rows 0 to 2 of a grid with at least
    // three rows.
    for (int row = frozen.first; row < std::min(first + count, m_itemCount); ++row) {
        std::size_t index = 0;
        const Record* record = shownRecord(row, index);
        // Stopping at the first row without a record keeps the copies contiguous, which
        // shownRecord needs to find one by row - first.
        if (!record)
            break;
        frozen.indexes.push_back(index);
        frozen.records.push_back(*record);
    }
    // Stored last, because shownRecord no longer reads the table once m_frozen is set.
    m_frozen = std::move(frozen);
}

void RecordTableModel::thaw() {
    m_frozen.reset();
}

const Record* RecordTableModel::shownRecord(int row, std::size_t& index) const {
    if (row < 0 || row >= m_itemCount)
        return nullptr;
    if (m_frozen) {
        const auto at = static_cast<std::size_t>(row - m_frozen->first);
        if (row < m_frozen->first || at >= m_frozen->records.size())
            return nullptr;
        index = m_frozen->indexes[at];
        return &m_frozen->records[at];
    }
    index = recordAt(row);
    if (!m_table || index >= m_table->count())
        return nullptr;
    return &m_table->at(index);
}

QVariant RecordTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    std::size_t row = 0;
    const Record* record = shownRecord(index.row(), row);
    if (!record)
        return {};
    if (m_marks && (role == Qt::BackgroundRole || role == Qt::ToolTipRole)) {
        // The marks read the table, which a frozen grid must leave alone.
        if (m_frozen || !m_marks->marked(row, index.column()))
            return {};
        if (role == Qt::BackgroundRole)
            return QColor(0xFF, 0xE0, 0x80);
        return m_marks->note(row, index.column());
    }
    if (role != Qt::DisplayRole)
        return {};
    // The number comes from the table index, not the grid row: with the filter {4, 9}, grid row 1
    // shows 10.
    if (index.column() == 0)
        return QString::number(row + 1);
    const auto field = static_cast<std::size_t>(index.column() - 1);
    // Records may differ in length; a short one leaves its remaining cells empty.
    if (field >= record->fieldCount())
        return {};
    if (m_foreign && !m_foreign->empty())
        return ShownFieldText(record->field(field), *m_foreign);
    return ShownFieldText(record->field(field));
}

std::optional<std::string_view> RecordTableModel::fieldAt(int row, int column) const {
    std::size_t r = 0;
    const Record* shown = column < 1 ? nullptr : shownRecord(row, r);
    if (!shown)
        return std::nullopt;
    const Record& record = *shown;
    const auto field = static_cast<std::size_t>(column - 1);
    if (field >= record.fieldCount())
        return std::nullopt;
    return record.field(field);
}

QVariant RecordTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (section <= 0 || section > m_captions.size())
        return QString();
    return m_captions.at(section - 1);
}

Qt::ItemFlags RecordTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

} // namespace quillon
