/*
 * Presents the definition document's steps as a two-column table and keeps one marker flag per row
 * beside them. Step data is read from the document on demand, so only the flags in m_marked have
 * to follow its changes. Each structural change arrives as a pair of observer calls: the first
 * opens Qt's begin call, the second adjusts m_marked and closes with the matching end call. Views
 * rely on that order to keep their selection and indexes right.
 */
#include "ui/proc_list_model.h"

#include "ui/cp932_text.h"
#include "ui/step_images.h"
#include "ui/step_pages.h"

#include <QMimeData>

namespace quillon {

ProcListModel::ProcListModel(DefinitionDocument& definition, QObject* parent)
    : QAbstractTableModel(parent), m_definition(definition),
      m_marked(static_cast<std::size_t>(definition.count()), 0) {
    m_definition.addObserver(this);
}

// The document holds a pointer to this observer, so it must outlive the model.
ProcListModel::~ProcListModel() {
    m_definition.removeObserver(this);
}

int ProcListModel::rowCount(const QModelIndex& parent) const {
    // Counts the flags, not the document's steps, so the row count changes only between Qt's begin
    // and end calls.
    return parent.isValid() ? 0 : static_cast<int>(m_marked.size());
}

int ProcListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 2;
}

QVariant ProcListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_definition.count())
        return {};
    const TProcDef& def = m_definition.step(index.row());
    if (role == Qt::DisplayRole)
        return index.column() == 0 ? ProcKindName(def.ProcKind) : DecodeText(def.Comment);
    if (role == Qt::DecorationRole && index.column() == 0)
        return StepImage(isMarked(index.row()) ? kStepMarkerImage : kNoMarkerImage);
    return {};
}

QVariant ProcListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    if (section == 0)
        return QStringLiteral("処理");
    if (section == 1)
        return QStringLiteral("ｺﾒﾝﾄ");
    return {};
}

Qt::ItemFlags ProcListModel::flags(const QModelIndex& index) const {
    // The invalid index stands for the list itself; without this flag Qt would refuse drops
    // between rows or below the last one.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled |
           Qt::ItemIsDropEnabled | Qt::ItemNeverHasChildren;
}

QStringList ProcListModel::mimeTypes() const {
    return {QString::fromLatin1(kRowMimeType)};
}

QMimeData* ProcListModel::mimeData(const QModelIndexList& indexes) const {
    auto* mime = new QMimeData;
    // A selected row yields an index per column; the first is enough to name it. An empty list
    // gives -1.
    const int row = indexes.isEmpty() ? -1 : indexes.constFirst().row();
    // The model's address names the list, so that rows are only ever dropped within their own.
    mime->setData(QString::fromLatin1(kRowMimeType),
                  QByteArray::number(reinterpret_cast<quintptr>(this)) + ' ' +
                      QByteArray::number(row));
    return mime;
}

bool ProcListModel::isOwnRow(const QMimeData* mime) const {
    if (!mime)
        return false;
    const QByteArray data = mime->data(QString::fromLatin1(kRowMimeType));
    // Missing data splits into one empty part, which matches no address, so foreign drags give
    // false.
    return data.split(' ').constFirst() == QByteArray::number(reinterpret_cast<quintptr>(this));
}

void ProcListModel::setMarked(int row, bool on) {
    if (row < 0 || row >= static_cast<int>(m_marked.size()) || isMarked(row) == on)
        return;
    m_marked[static_cast<std::size_t>(row)] = on ? 1 : 0;
    const QModelIndex cell = index(row, 0);
    emit dataChanged(cell, cell, {Qt::DecorationRole});
}

bool ProcListModel::isMarked(int row) const {
    return row >= 0 && row < static_cast<int>(m_marked.size()) &&
           m_marked[static_cast<std::size_t>(row)] != 0;
}

void ProcListModel::beforeReset() {
    beginResetModel();
}

void ProcListModel::beforeInsert(int index) {
    beginInsertRows({}, index, index);
}

void ProcListModel::beforeRemove(int index) {
    beginRemoveRows({}, index, index);
}

void ProcListModel::beforeMove(int from, int to) {
    // Qt names the row a moved row lands before, counted before the move.
    beginMoveRows({}, from, from, {}, from < to ? to + 1 : to);
}

void ProcListModel::stepsReset() {
    // A reset drops every marker, even if the row count stays the same.
    m_marked.assign(static_cast<std::size_t>(m_definition.count()), 0);
    endResetModel();
}

void ProcListModel::stepInserted(int index) {
    m_marked.insert(m_marked.begin() + index, 0);
    endInsertRows();
}

void ProcListModel::stepRemoved(int index) {
    m_marked.erase(m_marked.begin() + index);
    endRemoveRows();
}

// `to` is the row's place after its removal. Moving 1 to 3 in a, b, c, d leaves a, c, d, then
// inserts b at 3: a, c, d, b. beforeMove names the same place to Qt as 4.
void ProcListModel::stepMoved(int from, int to) {
    const char mark = m_marked[static_cast<std::size_t>(from)];
    m_marked.erase(m_marked.begin() + from);
    m_marked.insert(m_marked.begin() + to, mark);
    endMoveRows();
}

void ProcListModel::stepChanged(int index) {
    // Only the texts depend on the step's content, so the marker's role is left out.
    emit dataChanged(this->index(index, 0), this->index(index, 1), {Qt::DisplayRole});
}

} // namespace quillon
