/*
 * Holds the effect of a tried step while it stays applied to the records, and answers what differs
 * from before. start() takes the effect and derives the counts, the sorted order and the changed
 * rows; the queries then read these together with the effect. countAddresses() lifts the step off
 * the table for a moment, and finish() hands the effect out, after which the queries report no
 * change.
 */
#include "document/step_preview.h"

#include "core/messages.h"
#include "processing/field_list.h"

#include <algorithm>

namespace quillon {

void StepPreview::start(int index, StepEffect effect, const TCsvList& table, double seconds) {
    m_effect = std::move(effect);
    m_index = index;
    m_seconds = seconds;
    m_addressCounts.reset();
    m_counts = CountEffect(*m_effect, table, table.columnCount());
    // Sorting gives the order the kept records would have without a move. Order 3, 1, 0 sorts to
    // 0, 1, 3: rows 0 and 2 moved, row 1 did not, and the removed record 2 causes no false move.
    m_keptOrder = m_effect->order();
    std::sort(m_keptOrder.begin(), m_keptOrder.end());
    m_changedRows.clear();
    for (const RewrittenRecord& entry : m_effect->rewritten())
        m_changedRows.push_back(entry.index);
    for (std::size_t j = 0; j < m_keptOrder.size(); ++j)
        if (m_effect->order()[j] != m_keptOrder[j])
            m_changedRows.push_back(j);
    // A field the step left because it could not read it is shown with the changed ones.
    for (const FlaggedField& entry : m_effect->flagged())
        m_changedRows.push_back(entry.index);
    // unique() drops only neighbouring duplicates, so the sort comes first; a record both
    // rewritten and moved is then listed once.
    std::sort(m_changedRows.begin(), m_changedRows.end());
    m_changedRows.erase(std::unique(m_changedRows.begin(), m_changedRows.end()),
                        m_changedRows.end());
}

void StepPreview::countAddresses(const TProcDef& def, TCsvList& table, const StepEnv& env) {
    m_addressCounts.reset();
    if (!m_effect || def.ProcKind != kProcAddress)
        return;
    m_effect->undo(table);
    FieldMarks marks;
    AddressCounts counts;
    if (ParseFieldList(def.Fields, table.columnCount(), marks) == kOk &&
        CountAddresses(def, marks, table, env, counts) == kOk)
        m_addressCounts = std::move(counts);
    // Reached whether or not the count succeeded, because the other methods expect the step to be
    // applied.
    m_effect->redo(table);
}

std::optional<StepEffect> StepPreview::finish() {
    std::optional<StepEffect> effect = std::move(m_effect);
    // A moved-from optional still holds a value, so without the reset isShowing() would stay true.
    m_effect.reset();
    m_changedRows.clear();
    m_keptOrder.clear();
    m_index = -1;
    return effect;
}

const std::vector<RemovedRecord>& StepPreview::removed() const noexcept {
    static const std::vector<RemovedRecord> none;
    return m_effect ? m_effect->removed() : none;
}

const std::vector<FlaggedField>& StepPreview::flagged() const noexcept {
    static const std::vector<FlaggedField> none;
    return m_effect ? m_effect->flagged() : none;
}

bool StepPreview::moved(std::size_t record) const {
    return m_effect && record < m_keptOrder.size() &&
           m_effect->order()[record] != m_keptOrder[record];
}

std::size_t StepPreview::placeBefore(std::size_t record) const {
    return m_effect && record < m_effect->order().size() ? m_effect->order()[record] : record;
}

const RewrittenRecord* StepPreview::rewrittenAt(std::size_t record) const {
    if (!m_effect)
        return nullptr;
    const std::vector<RewrittenRecord>& rewritten = m_effect->rewritten();
    // The binary search needs the rewritten entries in increasing record order.
    auto at = std::lower_bound(
        rewritten.begin(), rewritten.end(), record,
        [](const RewrittenRecord& entry, std::size_t index) { return entry.index < index; });
    return at != rewritten.end() && at->index == record ? &*at : nullptr;
}

bool StepPreview::flaggedAt(std::size_t record, std::size_t field) const {
    const std::vector<FlaggedField>& all = flagged();
    auto at = std::lower_bound(
        all.begin(), all.end(), record,
        [](const FlaggedField& entry, std::size_t index) { return entry.index < index; });
    // One record may have several flagged fields, so the whole run of its entries is looked
    // through.
    for (; at != all.end() && at->index == record; ++at)
        if (at->field == field)
            return true;
    return false;
}

bool StepPreview::changedField(const TCsvList& table, std::size_t record, std::size_t field) const {
    if (flaggedAt(record, field))
        return true;
    const RewrittenRecord* entry = rewrittenAt(record);
    if (!entry)
        return false;
    const Record& now = table[record];
    const auto& old = entry->record;
    // A field that only one version has counts as changed: with 3 fields now and 5 before, field 4
    // is changed and field 5, in neither, is not.
    if (field >= now.fieldCount() || field >= old.fieldCount())
        return field < now.fieldCount() || field < old.fieldCount();
    return now.field(field) != old.field(field);
}

} // namespace quillon
