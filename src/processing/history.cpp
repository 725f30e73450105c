#include "processing/history.h"

#include <malloc.h>

#include <algorithm>
#include <utility>

namespace quillon {

std::size_t RecordFootprint(const Record& record) noexcept {
    const void* block = record.blockAddress();
    if (!block)
        return 0;
    // The allocator's own word before each block counts too: it is what a kept record costs.
    return malloc_usable_size(const_cast<void*>(block)) + sizeof(std::size_t);
}

void StepEffect::keepRewritten(std::size_t index, Record old) {
    m_rewritten.push_back({index, std::move(old)});
}

void StepEffect::keepReorder(std::vector<std::uint32_t> order, std::vector<RemovedRecord> removed) {
    // Kept records still in their order need no list: a sort of sorted records costs nothing.
    if (std::is_sorted(order.begin(), order.end()))
        order = {};
    m_order = std::move(order);
    m_removed = std::move(removed);
}

void StepEffect::swapRewritten(TCsvList& table) {
    for (RewrittenRecord& entry : m_rewritten)
        std::swap(table[entry.index], entry.record);
}

void StepEffect::keepLayout(int columns, std::vector<std::string> names) {
    m_layout = Layout{columns, std::move(names)};
}

void StepEffect::swapLayout(TCsvList& table) {
    if (!m_layout)
        return;
    Layout other{table.columnCount(), table.columnNames()};
    table.setColumnCount(m_layout->columns);
    table.setColumnNames(std::move(m_layout->names));
    m_layout = std::move(other);
}

void StepEffect::undo(TCsvList& table) {
    if (!m_applied)
        return;
    if (!m_order.empty() || !m_removed.empty()) {
        std::vector<Record>& after = table.records();
        std::vector<Record> before(after.size() + m_removed.size());
        if (!m_order.empty()) {
            for (std::size_t j = 0; j < after.size(); ++j)
                before[m_order[j]] = std::move(after[j]);
            for (RemovedRecord& removed : m_removed)
                before[removed.index] = std::move(removed.record);
        } else {
            std::size_t kept = 0;
            std::size_t next = 0;
            for (std::size_t i = 0; i < before.size(); ++i) {
                if (next < m_removed.size() && m_removed[next].index == i)
                    before[i] = std::move(m_removed[next++].record);
                else
                    before[i] = std::move(after[kept++]);
            }
        }
        after.swap(before); // what is left in `before` are empty handles
    }
    swapRewritten(table);
    swapLayout(table);
    m_applied = false;
}

void StepEffect::redo(TCsvList& table) {
    if (m_applied)
        return;
    swapRewritten(table);
    swapLayout(table);
    if (!m_order.empty() || !m_removed.empty()) {
        std::vector<Record>& before = table.records();
        for (RemovedRecord& removed : m_removed)
            removed.record = std::move(before[removed.index]);
        std::vector<Record> after;
        after.reserve(before.size() - m_removed.size());
        if (!m_order.empty()) {
            for (std::uint32_t from : m_order)
                after.push_back(std::move(before[from]));
        } else {
            // A record without fields has no block either, so the removed places are found by
            // their indexes, not by empty handles.
            std::size_t next = 0;
            for (std::size_t i = 0; i < before.size(); ++i) {
                if (next < m_removed.size() && m_removed[next].index == i)
                    ++next;
                else
                    after.push_back(std::move(before[i]));
            }
        }
        before.swap(after);
    }
    m_applied = true;
}

std::size_t StepEffect::memoryBytes() const noexcept {
    std::size_t bytes = m_rewritten.capacity() * sizeof(RewrittenRecord) +
                        m_order.capacity() * sizeof(std::uint32_t) +
                        m_removed.capacity() * sizeof(RemovedRecord) +
                        m_flagged.capacity() * sizeof(FlaggedField);
    for (const RewrittenRecord& entry : m_rewritten)
        bytes += RecordFootprint(entry.record);
    for (const RemovedRecord& entry : m_removed)
        bytes += RecordFootprint(entry.record);
    return bytes;
}

EffectCounts CountEffect(const StepEffect& effect, const TCsvList& table, int columns) {
    EffectCounts counts;
    counts.fieldsChanged.assign(static_cast<std::size_t>(std::max(columns, 0)), 0);
    counts.fieldsFlagged = effect.flagged().size();
    for (const RewrittenRecord& entry : effect.rewritten()) {
        const Record& now = table[entry.index];
        const Record& old = entry.record;
        bool changed = false;
        const std::size_t fields = std::max(now.fieldCount(), old.fieldCount());
        for (std::size_t f = 0; f < fields; ++f) {
            const bool differs =
                f >= now.fieldCount() || f >= old.fieldCount() || now.field(f) != old.field(f);
            if (!differs)
                continue;
            changed = true;
            if (f < counts.fieldsChanged.size())
                ++counts.fieldsChanged[f];
        }
        if (changed)
            ++counts.recordsChanged;
    }
    counts.recordsRemoved = effect.removed().size();
    // A kept record has moved when the record before it in the table stood after it before.
    const std::vector<std::uint32_t>& order = effect.order();
    if (!order.empty()) {
        // The places of the kept records, in their old order, are the ones the order lists.
        std::vector<std::uint32_t> kept(order);
        std::sort(kept.begin(), kept.end());
        for (std::size_t j = 0; j < order.size(); ++j)
            if (order[j] != kept[j])
                ++counts.recordsMoved;
    }
    return counts;
}

// --- TableHistory ------------------------------------------------------------------------------

void TableHistory::setLimit(std::size_t bytes) {
    m_limit = bytes;
    enforceLimit();
}

void TableHistory::recount(HistoryEntry& entry) {
    m_bytes -= entry.bytes;
    entry.bytes = entry.effect.memoryBytes();
    m_bytes += entry.bytes;
}

void TableHistory::push(TProcDef step, StepEffect effect) {
    while (m_entries.size() > m_position) {
        m_bytes -= m_entries.back().bytes;
        m_entries.pop_back();
    }
    if (m_saved && *m_saved > m_position)
        m_saved.reset(); // the saved table was one of the redoable ones
    HistoryEntry& entry = m_entries.emplace_back();
    entry.step = std::move(step);
    entry.effect = std::move(effect);
    recount(entry);
    ++m_position;
    enforceLimit();
}

void TableHistory::enforceLimit() {
    while (!m_entries.empty() && m_bytes > m_limit) {
        if (m_position == 0) {
            // Only redoable entries are left, and redo cannot skip the oldest: they all go.
            m_dropped += m_entries.size();
            m_entries.clear();
            m_bytes = 0;
            if (m_saved && *m_saved > 0)
                m_saved.reset();
            return;
        }
        m_bytes -= m_entries.front().bytes;
        m_entries.pop_front();
        ++m_dropped;
        --m_position;
        if (m_saved)
            m_saved = *m_saved == 0 ? std::nullopt : std::optional<std::size_t>(*m_saved - 1);
    }
}

bool TableHistory::undo(TCsvList& table) {
    if (m_position == 0)
        return false;
    HistoryEntry& entry = m_entries[m_position - 1];
    entry.effect.undo(table);
    --m_position;
    recount(entry);
    enforceLimit();
    return true;
}

bool TableHistory::redo(TCsvList& table) {
    if (m_position >= m_entries.size())
        return false;
    HistoryEntry& entry = m_entries[m_position];
    entry.effect.redo(table);
    ++m_position;
    recount(entry);
    enforceLimit();
    return true;
}

void TableHistory::clear() {
    m_entries.clear();
    m_position = 0;
    m_saved = 0;
    m_bytes = 0;
    m_dropped = 0;
}

const TProcDef* TableHistory::undoStep() const noexcept {
    return m_position > 0 ? &m_entries[m_position - 1].step : nullptr;
}

const TProcDef* TableHistory::redoStep() const noexcept {
    return m_position < m_entries.size() ? &m_entries[m_position].step : nullptr;
}

} // namespace quillon
