// What a step did to a table, kept so that it can be taken back and done again, and the list of
// such effects that undo and redo walk.
#pragma once

#include "core/csv_list.h"
#include "processing/history_journal.h"
#include "processing/proc_def.h"
#include "processing/record_arena.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace quillon {

class ThreadPool;

/// A record the step took out of the table, with its position before the step.
struct RemovedRecord {
    std::size_t index; ///< position in the table before the step
    Record record;     ///< the record while the effect is applied; empty once it is undone
};

/// A record the step rewrote in place: while the effect is applied `record` reads the bytes from
/// before the step, while it is undone the bytes the step wrote. Undo and redo swap them; the
/// bytes live in the effect's arena.
struct RewrittenRecord {
    std::size_t index; ///< position of the record before and after the rewrite
    BorrowedRecord record;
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

    /// The step is about to rewrite record `index`, whose bytes are `old`, where it stands (its
    /// fields keep their lengths); called at most once per record and in increasing index
    /// order, before the record changes. The bytes are copied into the effect's arena, so the
    /// step may overwrite `old` at once; throws std::bad_alloc. A record that gets another block
    /// instead goes through keepReplaced(), or undo has to make a record of its old bytes.
    void keepRewritten(std::size_t index, const Record& old);
    /// Record `index` of the table, `place`, becomes `next`: its old bytes are kept (unless
    /// keepRewritten() kept them already) in a place with room for `next`, and `next` is given
    /// room for them, so that undo and a failed step trade the two in place and need no memory.
    /// Called in increasing index order; throws std::bad_alloc, and `place` is then as it was.
    void keepReplaced(std::size_t index, Record& place, Record&& next);
    /// As keepReplaced() with the record of `bytes` and `ends` (as Record takes them), made here
    /// with room for the old bytes, so that it never has to grow.
    void keepRebuilt(std::size_t index, Record& place, std::string_view bytes,
                     std::span<const std::uint32_t> ends);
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
    /// Takes over `part`, the effect of the same step on the records from `offset` on, run as a
    /// table of their own, as if it had been recorded over this effect's table. The parts come in
    /// table order, each applied, without a reorder or a layout, and neither undone nor redone
    /// yet. The kept bytes move with their chunks; `part` is left empty.
    void append(StepEffect&& part, std::size_t offset);
    /// Takes over every effect of `parts` (in table order, part k from `offsets[k]` on) as
    /// append() takes them one after another, their entries copied on the workers of `pool`:
    /// a step over a large table has a million of them. Throws std::bad_alloc with no part's
    /// entries taken; their kept bytes may have moved here, where they stay readable for as
    /// long as this effect lives.
    void appendParts(std::span<StepEffect* const> parts, std::span<const std::size_t> offsets,
                     ThreadPool& pool);

    /// True while `table` is in the state the step left it (the effect holds the old bytes).
    bool applied() const noexcept { return m_applied; }
    /// True when the step changed nothing it records.
    bool empty() const noexcept {
        return m_rewritten.empty() && m_order.empty() && m_removed.empty() && !m_layout;
    }
    /// Puts `table`, as the step left it, back as it was before the step; does nothing when the
    /// effect is undone already. Rewritten records trade bytes with their kept ones in place and
    /// moved records move as handles within the table's list, so the undo of an effect just
    /// recorded (a failed or cancelled step put back) needs no memory. Only a list shorter than
    /// the records to put back, or a record a step replaced without keepReplaced(), takes some;
    /// when that is lacking it throws std::bad_alloc, and the table and the effect are then as
    /// they were.
    void undo(TCsvList& table);
    /// Does the step again on `table` as it was before the step; does nothing when applied.
    /// Throws as undo does.
    void redo(TCsvList& table);

    /// Bytes held: the arena, the records kept and the lists, as the allocator counts them.
    std::size_t memoryBytes() const noexcept;

    /// Writes the whole effect as one piece on top of `journal` and then lets go of it (the
    /// effect is empty afterwards); 0, or the system's error number, and the effect is then
    /// kept whole and the journal as it was.
    int moveTo(HistoryJournal& journal);
    /// Replaces the effect by the journal's top piece, which moveTo() wrote, and takes the piece
    /// off; 0, or the error number (ENOMEM when memory ran out), and nothing then changes.
    int moveFrom(HistoryJournal& journal);

    const std::vector<RewrittenRecord>& rewritten() const noexcept { return m_rewritten; }
    const std::vector<std::uint32_t>& order() const noexcept { return m_order; }
    const std::vector<RemovedRecord>& removed() const noexcept { return m_removed; }
    const std::vector<FlaggedField>& flagged() const noexcept { return m_flagged; }

private:
    // What m_rewritten reads: places in the arena that undo and redo trade bytes with, or, once
    // a journal gave the effect back (or a record could not trade in place), records of their
    // own swapped whole.
    RecordArena m_arena;
    std::vector<Record> m_owned;              // empty, or one per entry of m_rewritten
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

    bool ownsWhole(std::size_t k) const noexcept;
    void replaceKept(std::size_t index, Record& place, Record&& next, bool roomMade);
    void swapRewritten(TCsvList& table);
    void swapLayout(TCsvList& table);
    void putBackOrder(std::vector<Record>& records);
    void takeOrderAgain(std::vector<Record>& records);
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

/// The most fields a record of `table` has, as `effect` (applied to it) left it, worked out from
/// the records the step changed and `before`, the most before the step; nothing when the step
/// may have lowered it (it rewrote to fewer fields, or removed, a record with that many), so
/// that only a walk of the table can tell.
std::optional<std::size_t> LargestFieldCountAfter(const StepEffect& effect, const TCsvList& table,
                                                  std::size_t before);

/// Where a step kept in the history came from, for the menus and the step marker.
struct StepOrigin {
    int stepIndex = -1;    ///< the step's row in its definition when it ran; -1 unknown
    std::uint64_t run = 0; ///< the Run it was one step of (see TableHistory::newRun); 0 alone
};

/// One step that changed the document, as undo and redo name and replay it.
struct HistoryEntry {
    TProcDef step; ///< the step as it ran
    StepOrigin origin;
    StepEffect effect;     ///< applied while the entry is undoable, undone while it is redoable;
                           ///< empty while it waits in a journal
    std::size_t bytes = 0; ///< effect.memoryBytes() as last counted
    bool journaled = false;
};

/// The undo list of one document: entries before position() are applied and can be undone, those
/// after it can be redone. No entry is ever dropped: what does not fit in the memory limit waits
/// in journal files of the journal folder, the entries farthest from the table first (the oldest
/// applied ones, the newest undone ones), and is read back when undo or redo reaches it.
class TableHistory {
public:
    static constexpr std::size_t kDefaultLimit = std::size_t{512} << 20;

    TableHistory() = default;
    /// Waits for a journal write still under way.
    ~TableHistory();
    TableHistory(const TableHistory&) = delete;
    TableHistory& operator=(const TableHistory&) = delete;

    /// Most bytes the entries may hold in memory; lowering it moves entries to the journal.
    void setLimit(std::size_t bytes);
    std::size_t limit() const noexcept { return m_limit; }
    /// The folder of the journal files (none unless set: a step that does not fit is refused).
    void setJournalFolder(const std::string& folder);
    /// How the journals write (pwrite unless set), for tests that run out of disk.
    void setJournalWrite(const JournalWrite& write);

    /// A number no entry carries yet, for the steps of one Run to share in their StepOrigin.
    std::uint64_t newRun() noexcept { return ++m_lastRun; }

    /// Adds the effect of `step`, just applied, as the newest entry, and the redoable entries go.
    /// When what memory cannot hold cannot be written to the journal (the disk is full, the
    /// folder cannot be written), nothing changes: the system's error number is returned and
    /// `effect` is left with the caller, still applied, to be taken back. Otherwise 0. When the
    /// entries come near the limit, the oldest applied ones but the newest go on being written
    /// to the journal on a thread of their own after it returns, making room for the next step
    /// while it runs; a write that fails there only leaves them in memory, and the next push
    /// that needs their room tries again and is refused as above.
    int push(TProcDef step, StepEffect&& effect, StepOrigin origin = {});
    /// Starts writing to the journal, on a thread of its own, the oldest applied entries whose
    /// room an effect of `bytes` (its memoryBytes()) needs, unless a write is under way; push()
    /// then waits for it. Failures show at push().
    void makeRoom(std::size_t bytes);
    /// True while push() of an effect of `bytes` would wait for a journal write under way, so
    /// that a caller who keeps windows live can handle their events and ask again.
    bool pushWouldWait(std::size_t bytes) const noexcept;
    /// Takes back the newest applied entry on `table`; false when there is none, or when it
    /// could not be read back or replayed (lastError() tells why, and nothing changed).
    bool undo(TCsvList& table);
    /// Does the oldest undone entry again on `table`; false as undo says.
    bool redo(TCsvList& table);
    /// The system's error number of the last undo or redo that failed, or 0.
    int lastError() const noexcept { return m_lastError; }
    /// Forgets every entry and lets the journals go (a document opened or closed); the saved
    /// state is the empty one.
    void clear();

    /// The entry undo would take back, or null.
    const HistoryEntry* undoEntry() const noexcept;
    /// The entry redo would do again, or null.
    const HistoryEntry* redoEntry() const noexcept;
    /// The step undo would take back, or null.
    const TProcDef* undoStep() const noexcept;
    /// The step redo would do again, or null.
    const TProcDef* redoStep() const noexcept;
    std::size_t undoCount() const noexcept { return m_position; }
    std::size_t redoCount() const noexcept { return m_entries.size() - m_position; }
    /// How many of the newest applied entries belong to the Run of the newest (0 when it ran
    /// alone): what undoing that Run takes back.
    std::size_t undoRunCount() const noexcept;
    /// How many of the oldest undone entries belong to the Run of the oldest (0 when alone).
    std::size_t redoRunCount() const noexcept;
    /// Bytes the entries hold in memory, as counted when the last journal write ended.
    std::size_t memoryBytes() const noexcept { return m_bytes; }
    /// Bytes the journals hold on disk, and how many entries wait there; both wait for a write
    /// under way.
    std::uint64_t journalBytes() const;
    std::size_t journaledCount() const;

    /// The table as it stands is the one saved in its file.
    void markSaved() noexcept { m_saved = m_position; }
    /// True when undo and redo have brought the table back to what was last saved (or opened).
    bool atSavedState() const noexcept { return m_saved && *m_saved == m_position; }
    /// The entry count undo must leave applied for the table to be the one last saved (or
    /// opened); none once a new step has replaced the undone steps that led there.
    std::optional<std::size_t> savedPosition() const noexcept { return m_saved; }

private:
    std::deque<HistoryEntry> m_entries;
    std::size_t m_position = 0;             // entries before it are applied
    std::optional<std::size_t> m_saved = 0; // position of the saved table; none once unreachable
    std::size_t m_limit = kDefaultLimit;
    std::size_t m_bytes = 0;
    int m_lastError = 0;
    std::uint64_t m_lastRun = 0;
    // The oldest applied entries wait in one journal, the newest undone ones in the other; each
    // journal's top piece is the entry nearest the table, the next that undo or redo reads.
    HistoryJournal m_undoJournal;
    HistoryJournal m_redoJournal;
    std::size_t m_undoJournaled = 0; // entries [0, m_undoJournaled) are in m_undoJournal
    std::size_t m_redoJournaled = 0; // the last m_redoJournaled entries are in m_redoJournal
    // While it runs, m_writer writes the oldest applied entries in memory to the undo journal;
    // nothing else reads their effects or that journal until it is settled.
    mutable std::thread m_writer;
    std::atomic<bool> m_writerDone = false; // set by the writer as its last act
    std::size_t m_aheadWritten = 0;         // set by the writer: how many entries it wrote whole

    void recount(HistoryEntry& entry);
    int moveOut(HistoryEntry& entry, HistoryJournal& journal);
    int bringBack(HistoryEntry& entry, HistoryJournal& journal);
    bool move(bool forward, TCsvList& table);
    void dropRedoable();
    void relieve();
    std::size_t appliedBytes() const noexcept;
    bool writerBusy() const noexcept;
    /// Starts the writer on the oldest applied entries in memory (all but the newest when
    /// `keepNewest`) until an effect of `room` bytes fits beside the rest.
    void writeAhead(std::size_t room, bool keepNewest);
    void waitForWriter() const;
    void settle();
};

} // namespace quillon
