#include "ui/record_table_model.h"

#include "ui/cp932_text.h"

#include <climits>

namespace quillon {

namespace {
int clampCount(std::size_t count) {
    return count > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(count);
}
} // namespace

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
    return DecodeText(record.field(field));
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
