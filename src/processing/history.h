// What a step did to a table, kept so that it can be taken back and done again, and the list of
// such effects that undo and redo walk.
#pragma once

#include "core/csv_list.h"
#include "processing/proc_def.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace quillon {

/// A record the step took out of the table, with its position before the step.
struct RemovedRecord {
    std::size_t index; ///< position in the table before the step
    Record record;     ///< the record while the effect is applied; empty once it is undone
};

/// A record the step rewrote in place: while the effect is applied `record` holds the bytes from
/// before the step, while it is undone the bytes the step wrote. Undo and redo swap them.
struct RewrittenRecord {
    std::size_t index; ///< position of the record before and after the rewrite
    Record record;
};

/// A field the step read and left as it was because it could not make sense of it (a phone
/// number that is not valid), so that the preview can list it.
struct FlaggedField {
    std::size_t index; ///< position of the record before and after the step
    std::size_t field; ///< 0-based field index
};

/// The effect of one step on a table, in terms of the table alone, so that it does not matter
/// how a step went about its work: the records it rewrote (with their other bytes), the order it
/// left the kept records in, and the records it removed with their places. A step that rewrites
/// does so before it reorders; none of the six steps does both. Starts empty and applied: an
/// effect that records nothing undoes and redoes to the same table.
class StepEffect {
public:
    StepEffect() = default;
    StepEffect(StepEffect&&) noexcept = default;
    StepEffect& operator=(StepEffect&&) noexcept = default;
    StepEffect(const StepEffect&) = delete;
    StepEffect& operator=(const StepEffect&) = delete;

    /// The step is about to rewrite record `index`, whose bytes are `old`; called at most once per
    /// record and in increasing index order, before the record changes.
    void keepRewritten(std::size_t index, Record old);
    /// The step has left the table as `order` says (entry j the position before the step of the
    /// record now at j; empty when the kept records stayed in their order) and has taken out
    /// `removed` (in increasing position). Called once, after the table is whole again.
    void keepReorder(std::vector<std::uint32_t> order, std::vector<RemovedRecord> removed);
    /// The step left field `field` of record `index` because it could not read it; called in
    /// increasing record order. Flagged fields change nothing that undo or redo replay.
    void keepFlagged(std::size_t index, std::size_t field) { m_flagged.push_back({index, field}); }

    /// The step has changed the column count and names of the table from `columns` and
    /// `names`; undo puts them back, redo takes the step's again.
    void keepLayout(int columns, std::vector<std::string> names);

    /// True while `table` is in the state the step left it (the effect holds the old bytes).
    bool applied() const noexcept { return m_applied; }
    /// True when the step changed nothing it records.
    bool empty() const noexcept {
        return m_rewritten.empty() && m_order.empty() && m_removed.empty() && !m_layout;
    }
    /// Puts `table`, as the step left it, back as it was before the step; does nothing when the
    /// effect is undone already. Moves record handles only; never copies a record.
    void undo(TCsvList& table);
    /// Does the step again on `table` as it was before the step; does nothing when applied.
    void redo(TCsvList& table);

    /// Bytes held: the records kept and the lists, as the allocator counts them.
    std::size_t memoryBytes() const noexcept;

    const std::vector<RewrittenRecord>& rewritten() const noexcept { return m_rewritten; }
    const std::vector<std::uint32_t>& order() const noexcept { return m_order; }
    const std::vector<RemovedRecord>& removed() const noexcept { return m_removed; }
    const std::vector<FlaggedField>& flagged() const noexcept { return m_flagged; }

private:
    std::vector<RewrittenRecord> m_rewritten; // increasing index
    std::vector<std::uint32_t> m_order;
    std::vector<RemovedRecord> m_removed; // increasing index
    std::vector<FlaggedField> m_flagged;  // increasing index
    bool m_applied = true;
    struct Layout {
        int columns;
        std::vector<std::string> names;
    };
    std::optional<Layout> m_layout; // the layout that undo or redo puts in place next

    void swapRewritten(TCsvList& table);
    void swapLayout(TCsvList& table);
};

/// Heap bytes a record's block takes, as the allocator hands it out.
std::size_t RecordFootprint(const Record& record) noexcept;

/// What a step did, in counts: for the preview.
struct EffectCounts {
    std::size_t recordsChanged = 0;         ///< records with at least one field changed
    std::vector<std::size_t> fieldsChanged; ///< per column (index 0 for field 1)
    std::size_t recordsRemoved = 0;
    std::size_t recordsMoved = 0;  ///< kept records that no longer follow in their order
    std::size_t fieldsFlagged = 0; ///< fields the step could not read and left
};

/// Counts `effect`, which must be applied to `table`; `columns` sizes the per-column list.
EffectCounts CountEffect(const StepEffect& effect, const TCsvList& table, int columns);

/// One step that changed the document, as undo and redo name and replay it.
struct HistoryEntry {
    TProcDef step;         ///< the step as it ran
    StepEffect effect;     ///< applied while the entry is undoable, undone while it is redoable
    std::size_t bytes = 0; ///< effect.memoryBytes() as last counted
};

/// The undo list of one document: entries before position() are applied and can be undone, those
/// after it can be redone. Its memory stays within a limit by dropping the oldest entries.
class TableHistory {
public:
    static constexpr std::size_t kDefaultLimit = std::size_t{512} << 20;

    /// Most bytes the entries may hold together; lowering it drops the oldest at once.
    void setLimit(std::size_t bytes);
    std::size_t limit() const noexcept { return m_limit; }

    /// Adds the effect of `step`, just applied, as the newest entry: the redoable entries go, and
    /// then the oldest ones while the whole is over the limit (the new one too, if it alone is).
    void push(TProcDef step, StepEffect effect);
    /// Takes back the newest applied entry on `table`; false when there is none.
    bool undo(TCsvList& table);
    /// Does the oldest undone entry again on `table`; false when there is none.
    bool redo(TCsvList& table);
    /// Forgets every entry (a document opened or closed); the saved state is the empty one.
    void clear();

    /// The step undo would take back, or null.
    const TProcDef* undoStep() const noexcept;
    /// The step redo would do again, or null.
    const TProcDef* redoStep() const noexcept;
    std::size_t undoCount() const noexcept { return m_position; }
    std::size_t redoCount() const noexcept { return m_entries.size() - m_position; }
    /// Entries dropped for the limit since the last clear.
    std::size_t droppedCount() const noexcept { return m_dropped; }
    std::size_t memoryBytes() const noexcept { return m_bytes; }

    /// The table as it stands is the one saved in its file.
    void markSaved() noexcept { m_saved = m_position; }
    /// True when undo and redo have brought the table back to what was last saved (or opened).
    bool atSavedState() const noexcept { return m_saved && *m_saved == m_position; }

private:
    std::deque<HistoryEntry> m_entries;
    std::size_t m_position = 0;             // entries before it are applied
    std::optional<std::size_t> m_saved = 0; // position of the saved table; none once unreachable
    std::size_t m_limit = kDefaultLimit;
    std::size_t m_bytes = 0;
    std::size_t m_dropped = 0;

    void recount(HistoryEntry& entry);
    void enforceLimit();
};

} // namespace quillon
