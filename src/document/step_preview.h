// A step tried on the document's records and not yet kept: what it changed, in the terms the
// views ask for (changed cells, their old text, moved records, the counts), until it is kept or
// taken back.
#pragma once

#include "processing/address_step.h"
#include "processing/history.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace quillon {

/// The effect of one previewed step on the records and what the views show of it. Holds the
/// effect while it is applied to the records; the owner takes it back or keeps it.
class StepPreview {
public:
    /// Shows `effect`, which step `index` has just left applied on `table`, made in `seconds`:
    /// works out the counts and the records it rewrote, moved or flagged.
    void start(int index, StepEffect effect, const TCsvList& table, double seconds);
    /// Counts the levels of the addresses of `table` as they were before the address step `def`:
    /// the trial is taken back for the count (record handles swapped, nothing copied) and put in
    /// place again. Leaves no counts for another kind, or when the count fails.
    void countAddresses(const TProcDef& def, TCsvList& table, const StepEnv& env);
    /// Ends the preview and hands over its effect, still applied, for the owner to keep or take
    /// back; nothing when no preview shows.
    std::optional<StepEffect> finish();

    bool isShowing() const noexcept { return m_effect.has_value(); }
    /// Index of the previewed step, or -1.
    int stepIndex() const noexcept { return m_index; }
    /// What the preview changes (meaningful only while one shows).
    const EffectCounts& counts() const noexcept { return m_counts; }
    /// The levels of the addresses, when the step is an address step.
    const std::optional<AddressCounts>& addressCounts() const noexcept { return m_addressCounts; }
    /// Time the trial took.
    double seconds() const noexcept { return m_seconds; }
    /// The records removed, with their places before the step; empty when none shows.
    const std::vector<RemovedRecord>& removed() const noexcept;
    /// The fields left because the step could not read them, by increasing record.
    const std::vector<FlaggedField>& flagged() const noexcept;
    /// The records rewritten, moved or holding a flagged field, by increasing index.
    const std::vector<std::size_t>& changedRows() const noexcept { return m_changedRows; }

    /// True when record `record` of `table` (as the step left it) now stands somewhere else
    /// than it did.
    bool moved(std::size_t record) const;
    /// The place (0-based) before the step of record `record`, for a record that moved(); when
    /// the kept records stayed in their order, `record` itself.
    std::size_t placeBefore(std::size_t record) const;
    /// True when field `field` of record `record` of `table` differs from before the step, or
    /// the step left it because it could not read it.
    bool changedField(const TCsvList& table, std::size_t record, std::size_t field) const;
    /// True when the step left field `field` of record `record` because it could not read it.
    bool flaggedAt(std::size_t record, std::size_t field) const;
    /// The record `record` before the step rewrote it, or null when it did not.
    const RewrittenRecord* rewrittenAt(std::size_t record) const;

private:
    std::optional<StepEffect> m_effect; // present while a preview shows
    int m_index = -1;
    EffectCounts m_counts;
    std::optional<AddressCounts> m_addressCounts;
    double m_seconds = 0;
    std::vector<std::size_t> m_changedRows; // records rewritten, moved or flagged, increasing
    std::vector<std::uint32_t> m_keptOrder; // the order's entries sorted: who stood where
};

} // namespace quillon
