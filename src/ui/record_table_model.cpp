#include "ui/record_table_model.h"

#include "core/sjis.h"
#include "ui/cp932_text.h"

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
    m_table = table;
    m_captions = std::move(captions);
    m_itemCount = table ? clampCount(table->count()) : 0;
    endResetModel();
}

void RecordTableModel::setItemCount(std::size_t count) {
    const int wanted = clampCount(count);
    if (wanted < m_itemCount) {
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
    m_table = nullptr;
}

int RecordTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_itemCount;
}

int RecordTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_captions.size()) + 1;
}

QVariant RecordTableModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= m_itemCount)
        return {};
    const auto row = static_cast<std::size_t>(index.row());
    if (!m_table || row >= m_table->count())
        return {};
    if (index.column() == 0)
        return QString::number(index.row() + 1);
    const Record& record = m_table->at(row);
    const auto field = static_cast<std::size_t>(index.column() - 1);
    if (field >= record.fieldCount())
        return {};
    if (m_foreign && !m_foreign->empty())
        return ShownFieldText(record.field(field), *m_foreign);
    return ShownFieldText(record.field(field));
}

std::optional<std::string_view> RecordTableModel::fieldAt(int row, int column) const {
    if (!m_table || row < 0 || row >= m_itemCount || column < 1)
        return std::nullopt;
    const auto r = static_cast<std::size_t>(row);
    if (r >= m_table->count())
        return std::nullopt;
    const Record& record = m_table->at(r);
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
