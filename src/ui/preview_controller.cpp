/*
 * Runs one step of the definition as a preview, shows what it changes, then keeps or drops the
 * result. MenuPreviewClick() gets the step's effect from the run host and hands it to the
 * document's StepPreview, which feeds the removed-records table, the marks and notes in the list
 * and the counts in the editor's box. ApplyClick() takes the effect out again and passes it to the
 * run host; DiscardClick() has the document discard it and brings the list's row count up to date.
 * Both call hidePreview(), which detaches the views from the preview.
 */
#include "ui/preview_controller.h"

#include "core/messages.h"
#include "processing/runner.h"
#include "ui/cp932_text.h"
#include "ui/definition_editor_link.h"
#include "ui/history_commands.h"
#include "ui/main_window.h"
#include "ui/my_list_view.h"
#include "ui/preview_box.h"
#include "ui/user_prompts.h"
#include "ui/window_runner.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QDockWidget>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

namespace quillon {

/// The records a previewed step removes, with their numbers before the step.
class RemovedRecordsModel final : public QAbstractTableModel {
public:
    using QAbstractTableModel::QAbstractTableModel;

    // Keeps the pointer without copying the records, so the vector must stay alive and unchanged
    // until the next call; null empties the table. The swap sits inside a model reset because the
    // row and column counts can both change.
    void show(const std::vector<RemovedRecord>* removed, QStringList captions) {
        beginResetModel();
        m_removed = removed;
        m_captions = std::move(captions);
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = {}) const override {
        // A valid parent means a cell, and cells in a flat table have no children.
        return parent.isValid() || !m_removed ? 0 : static_cast<int>(m_removed->size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        // One more than the captions, for the leading column with the record's number before the
        // step.
        return parent.isValid() ? 0 : static_cast<int>(m_captions.size()) + 1;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !m_removed || index.row() >= rowCount())
            return {};
        const RemovedRecord& removed = (*m_removed)[static_cast<std::size_t>(index.row())];
        if (index.column() == 0)
            return QString::number(removed.index + 1);
        const auto field = static_cast<std::size_t>(index.column() - 1);
        // A record can have fewer fields than there are captions; the cells past its end stay
        // empty.
        if (field >= removed.record.fieldCount())
            return {};
        return DecodeText(removed.record.field(field));
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
            return QAbstractTableModel::headerData(section, orientation, role);
        if (section == 0)
            return QStringLiteral("元の行");
        // Section 0 is the number column, so captions are shifted by one: with 3 captions,
        // sections 1 to 3 read entries 0 to 2 and section 4 gives an empty text.
        return section <= m_captions.size() ? m_captions.at(section - 1) : QString();
    }

private:
    // Borrowed from the document's preview; hidePreview() sets it back to null.
    const std::vector<RemovedRecord>* m_removed = nullptr;
    QStringList m_captions;
};

namespace {

// The cast settles on one overload of QString::number, whatever type std::size_t is on the
// platform.
QString number(std::size_t n) {
    return QString::number(static_cast<qulonglong>(n));
}

} // namespace

PreviewController::PreviewController(TFVReg& window) : QObject(&window), m_window(window) {
    PreviewPanel = new QDockWidget(QStringLiteral("ﾌﾟﾚﾋﾞｭｰ"), &window);
    PreviewPanel->setObjectName(QStringLiteral("PreviewPanel"));
    PreviewPanel->setFeatures(QDockWidget::NoDockWidgetFeatures);
    auto* body = new QWidget(PreviewPanel);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(4, 2, 4, 2);
    ChangedOnlyCB = new QCheckBox(QStringLiteral("変更されるﾚｺｰﾄﾞのみ表示"), body);
    ChangedOnlyCB->setObjectName(QStringLiteral("ChangedOnlyCB"));
    layout->addWidget(ChangedOnlyCB);
    layout->addWidget(new QLabel(QStringLiteral("削除されるﾚｺｰﾄﾞ"), body));
    RemovedList = new QTableView(body);
    RemovedList->setObjectName(QStringLiteral("RemovedList"));
    // The view is the model's parent, so the two are destroyed together.
    m_removedModel = new RemovedRecordsModel(RemovedList);
    RemovedList->setModel(m_removedModel);
    RemovedList->verticalHeader()->hide();
    RemovedList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    RemovedList->setMaximumHeight(120);
    layout->addWidget(RemovedList);
    PreviewPanel->setWidget(body);
    window.addDockWidget(Qt::BottomDockWidgetArea, PreviewPanel);
    PreviewPanel->hide();
    connect(ChangedOnlyCB, &QCheckBox::toggled, this, &PreviewController::changedOnlyToggled);
}

PreviewController::~PreviewController() = default;

// A null editor is accepted: the preview then works without the counts box, as showPreview() and
// hidePreview() test m_editor. Otherwise the editor gets two handlers, one to start a preview and
// one to drop it.
void PreviewController::attach(DefinitionEditorLink* editor) {
    m_editor = editor;
    if (!editor)
        return;
    editor->setPreviewHandlers([this] { MenuPreviewClick(); }, [this] { drop(); });
    if (PreviewBox* box = editor->previewBox()) {
        connect(box->applyButton(), &QPushButton::clicked, this, &PreviewController::ApplyClick);
        connect(box->discardButton(), &QPushButton::clicked, this,
                &PreviewController::DiscardClick);
    }
}

void PreviewController::MenuPreviewClick() {
    if (m_window.isRunning() || !m_window.isDocumentOpen() || !m_window.table())
        return;
    // An earlier preview goes first, so that the new one is computed from the records without it
    // and never on top of it.
    drop();
    DefinitionSteps* steps = m_window.definitionSteps();
    if (!steps || steps->stepCount() == 0) {
        m_window.prompts().showError(kErrNoSteps, {});
        return;
    }
    // With no valid selection the first step is previewed: of 3 steps, a selected index of -1 or 3
    // becomes 0.
    int index = steps->selectedStep();
    if (index < 0 || index >= steps->stepCount())
        index = 0;
    StepEffect effect;
    // Times previewStep() alone; the address counting further down is not in the seconds shown.
    // The steady clock is unaffected by changes to the system time.
    const auto start = std::chrono::steady_clock::now();
    std::string argument; // the place of the field a step failed on, when it names one
    const int result = m_window.runHost().previewStep(index, effect, &argument);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (result != kOk) {
        m_window.prompts().showError(result, QString::fromStdString(argument));
        return;
    }
    StepPreview& preview = m_window.document().preview();
    TCsvList& table = *m_window.table();
    // The effect is moved into the document's preview here, so everything after this line reads it
    // from there. This must come before countAddresses() and showPreview().
    preview.start(index, std::move(effect), table, seconds);
    if (index < steps->stepCount())
        preview.countAddresses(steps->step(index), table, m_window.runHost().runner().stepEnv());
    showPreview();
}

const StepPreview& PreviewController::preview() const noexcept {
    return m_window.document().preview();
}

void PreviewController::showPreview() {
    const TCsvList& table = *m_window.table();
    QStringList captions;
    for (const std::string& name : table.columnNames())
        captions << DecodeText(name);
    m_removedModel->show(&preview().removed(), captions);
    // The list asks this object for its cell marks and notes, through marked() and note(), until
    // hidePreview() resets it.
    m_window.listView()->recordModel()->setCellMarks(this);
    {
        // Unchecking the box would otherwise emit toggled and run changedOnlyToggled() while the
        // preview is still being set up.
        const QSignalBlocker quiet(ChangedOnlyCB);
        ChangedOnlyCB->setChecked(false);
    }
    PreviewPanel->show();
    if (m_editor) {
        if (PreviewBox* box = m_editor->previewBox()) {
            box->countsLabel()->setText(countsText());
            box->show();
        }
    }
}

// Resets the views only: marks, row filter, removed records, panel and counts box. The effect in
// the document is left to the caller, which finishes or discards it.
void PreviewController::hidePreview() {
    RecordTableModel* model = m_window.listView()->recordModel();
    model->setCellMarks(nullptr);
    model->setRowFilter(std::nullopt);
    m_removedModel->show(nullptr, {});
    PreviewPanel->hide();
    if (m_editor)
        if (PreviewBox* box = m_editor->previewBox())
            box->hide();
}

QString PreviewController::countsText() const {
    const TCsvList& table = *m_window.table();
    const EffectCounts& counts = preview().counts();
    const int index = preview().stepIndex();
    QString text = QStringLiteral("ﾌﾟﾚﾋﾞｭｰ: ");
    if (DefinitionSteps* steps = m_window.definitionSteps(); steps && index < steps->stepCount())
        text += StepCaption(steps->step(index));
    text += QStringLiteral("\n変更されるﾚｺｰﾄﾞ: %1 件").arg(number(counts.recordsChanged));
    QStringList perColumn;
    for (std::size_t f = 0; f < counts.fieldsChanged.size(); ++f) {
        if (counts.fieldsChanged[f] == 0)
            continue;
        // A field beyond the column names is called by its number counted from 1, so index 4
        // without a name appears as "5".
        const QString name = f < table.columnNames().size() ? DecodeText(table.columnNames()[f])
                                                            : QString::number(f + 1);
        perColumn << name + QLatin1Char(' ') + number(counts.fieldsChanged[f]);
    }
    if (!perColumn.isEmpty())
        text += QStringLiteral("\nﾌｨｰﾙﾄﾞ別: ") + perColumn.join(QStringLiteral(", "));
    if (counts.fieldsFlagged > 0) {
        // The first places of the fields left as they were, so that they can be found.
        constexpr std::size_t kPlacesShown = 10;
        const std::vector<FlaggedField>& flagged = preview().flagged();
        QStringList places;
        // Record and field are counted from 1 here: index 0, field 2 is passed as 1 and 3. With 12
        // flagged fields, ten places are listed and "..." follows, while the count above still
        // gives the full number.
        for (std::size_t i = 0; i < std::min(flagged.size(), kPlacesShown); ++i)
            places << QString::fromStdString(
                FieldPlace(flagged[i].index + 1, flagged[i].field + 1));
        if (flagged.size() > kPlacesShown)
            places << QStringLiteral("...");
        text += QStringLiteral("\n無効な電話番号 (書き換えない): %1 件  ")
                    .arg(number(counts.fieldsFlagged)) +
                places.join(QStringLiteral(" / "));
    }
    text += QStringLiteral("\n削除されるﾚｺｰﾄﾞ: %1 件  移動するﾚｺｰﾄﾞ: %2 件")
                .arg(number(counts.recordsRemoved), number(counts.recordsMoved));
    // Present only when address counts were made for the step; otherwise these lines are left out.
    if (preview().addressCounts()) {
        const AddressCounts& a = *preview().addressCounts();
        QStringList levels;
        for (std::size_t level = 0; level < a.levels.size(); ++level)
            levels << QStringLiteral("%1: %2 件").arg(level).arg(number(a.levels[level]));
        text += QStringLiteral("\n照合ﾚﾍﾞﾙ ") + levels.join(QStringLiteral("  "));
        text += QStringLiteral("\n郵便番号 補完: %1 件  不一致: %2 件")
                    .arg(number(a.codesFilled), number(a.codesContradicting));
        if (!a.lowest.empty()) {
            QStringList records;
            for (std::size_t i = 0; i < std::min<std::size_t>(a.lowest.size(), 10); ++i)
                records << number(a.lowest[i] + 1);
            if (a.lowest.size() > 10)
                records << QStringLiteral("...");
            text += QStringLiteral("\n最も低いﾚﾍﾞﾙのﾚｺｰﾄﾞ: ") + records.join(QStringLiteral(", "));
        }
    }
    text += QStringLiteral("\n時間: %1 秒").arg(preview().seconds(), 0, 'f', 3);
    return text;
}

void PreviewController::changedOnlyToggled(bool on) {
    if (!isShowing())
        return;
    RecordTableModel* model = m_window.listView()->recordModel();
    // The filter narrows the rows shown and leaves the table alone; std::nullopt brings every row
    // back.
    if (on)
        model->setRowFilter(preview().changedRows());
    else
        model->setRowFilter(std::nullopt);
}

void PreviewController::ApplyClick() {
    if (!isShowing() || m_window.isRunning())
        return;
    // Read before finish() takes the effect out of the preview, as keepPreview() needs the index
    // along with the effect.
    const int index = stepIndex();
    std::optional<StepEffect> effect = m_window.document().preview().finish();
    hidePreview();
    m_window.runHost().keepPreview(index, std::move(*effect));
    m_window.listView()->requestRepaint();
}

void PreviewController::DiscardClick() {
    if (!isShowing() || m_window.isRunning())
        return;
    // The views let go first, because the removed-records table points into the preview that is
    // about to be discarded.
    hidePreview();
    m_window.document().discardPreview();
    // Discarding can change the number of records or columns; setItemCount() takes over the new
    // count and rebuilds the columns when theirs no longer matches.
    if (const TCsvList* table = m_window.table())
        m_window.listView()->setItemCount(table->count());
    m_window.listView()->requestRepaint();
}

// Has the same guards as the button, so it does nothing when no preview shows or while a run is in
// progress.
void PreviewController::drop() {
    DiscardClick();
}

bool PreviewController::marked(std::size_t record, int column) const {
    if (!isShowing())
        return false;
    // Column 0 is the record number, marked when the record has moved; column 3 stands for field
    // 2.
    if (column == 0)
        return preview().moved(record);
    return preview().changedField(*m_window.table(), record, static_cast<std::size_t>(column - 1));
}

QString PreviewController::note(std::size_t record, int column) const {
    if (!isShowing())
        return {};
    if (column == 0)
        return QStringLiteral("元の行: %1")
            .arg(number(preview().placeBefore(record) + std::size_t{1}));
    const auto field = static_cast<std::size_t>(column - 1);
    // Tested before the rewritten records, so a flagged field gets this note even if its record
    // has an old version stored.
    if (preview().flaggedAt(record, field))
        return QStringLiteral("無効な電話番号 (書き換えない)");
    const RewrittenRecord* entry = preview().rewrittenAt(record);
    // No note when the record was not rewritten, or when its old version was too short to have
    // this field.
    if (!entry || field >= entry->record.fieldCount())
        return {};
    return QStringLiteral("変更前: ") + DecodeText(entry->record.field(field));
}

} // namespace quillon
