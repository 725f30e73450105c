// Inner helpers of the step operations, shared by their files; not for other modules.
#pragma once

#include "core/data_paths.h"
#include "core/file_path.h"
#include "core/messages.h"
#include "core/sjis.h"
#include "processing/apply_on_workers.h"
#include "processing/history.h"
#include "processing/prepared_step.h"
#include "processing/steps.h"

#include <algorithm>
#include <array>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace quillon::detail {

/// The path a step reads its data file `name` ("Itaiji.txt" or a list file) from.
inline std::string stepDataPath(const StepEnv& env, std::string_view name) {
    return StepDataPath(env, name);
}

/// How many records ahead a walk over the table asks for the next blocks.
inline constexpr std::size_t kPrefetchAhead = 8;

/// Releases `records` (taken out of a table that is whole again) in parts of many thousands, in
/// address order within each, with a report of done = total between parts: freeing a large share
/// of a big table takes long enough that a listener that keeps windows live must be called.
inline void releaseInParts(std::vector<Record>& records, ProgressSink& sink, std::size_t total) {
    constexpr std::size_t kPart = 65536;
    for (std::size_t begin = 0; begin < records.size(); begin += kPart) {
        if (begin > 0)
            DoProgress(sink, total, total - total % 100);
        const auto first = records.begin() + static_cast<std::ptrdiff_t>(begin);
        const auto last =
            records.begin() + static_cast<std::ptrdiff_t>(std::min(records.size(), begin + kPart));
        std::vector<Record> part(std::make_move_iterator(first), std::make_move_iterator(last));
        ReleaseRecords(part);
    }
    std::vector<Record>().swap(records);
}

/// The listener of `context`, or one that ignores everything when there is none.
inline ProgressSink& sinkOf(const ApplyContext& context) {
    static NullProgress quiet;
    return context.progress ? *context.progress : quiet;
}

/// The context in which a Do operation applies its prepared step to a whole table.
inline ApplyContext contextOf(const StepEnv& env) {
    ApplyContext context;
    context.progress = env.progress;
    context.errorArgument = env.errorArgument;
    context.effect = env.effect;
    return context;
}

/// What a Do operation does: `prepared` (the code of preparing `step`) when that failed, else
/// the step applied to the whole of `table` with the listener and effect of `env`.
inline int applyToTable(int prepared, const std::unique_ptr<PreparedStep>& step, TCsvList& table,
                        const StepEnv& env) {
    if (prepared != kOk)
        return prepared;
    const ApplyContext context = contextOf(env);
    std::optional<int> parted;
    if (env.pool && step->order() == StepOrder::Any)
        parted = ApplyOnWorkers(*step, table, context, *env.pool);
    const int result = parted ? *parted : step->apply(table.records(), context);
    if (result == kOk)
        if (const ColumnInsertion* insertion = step->insertedColumns())
            InsertColumns(table, *insertion, context.effect);
    return result;
}

/// Calls `visit(index, record)` for the records from the first to the last, fetching a few ahead
/// (after a sort they lie scattered in memory) and reporting progress to `sink` after each with
/// its index, as the conversion steps do. Stops when `visit` returns false, and returns false
/// then.
template <class Visit>
bool forEachRecord(std::vector<Record>& records, ProgressSink& sink, Visit&& visit) {
    const std::size_t count = records.size();
    for (std::size_t r = 0; r < count; ++r) {
        if (r + kPrefetchAhead < count)
            records[r + kPrefetchAhead].prefetch();
        if (!visit(r, records[r]))
            return false;
        DoProgress(sink, count, r);
    }
    return true;
}

/// Calls `visit(field, text)` for each field of `record` that `marks` marks, in order; stops when
/// `visit` returns false, and returns false then.
template <class Visit>
bool forEachMarkedField(const Record& record, const FieldMarks& marks, Visit&& visit) {
    const std::size_t targets = std::min(record.fieldCount(), marks.size());
    for (std::size_t f = 0; f < targets; ++f)
        if (marks[f] != 0 && !visit(f, record.field(f)))
            return false;
    return true;
}

/// Rewrites fields of one record after another: a field of the same length in place, and a
/// record whose fields change length rebuilt once, when it is finished, not once per field. Its
/// buffers serve every record, so it stops allocating once they have grown.
class RecordRewriter {
public:
    /// Starts on `record`, record `index` of its table, which must stay where it is until
    /// finish(). With an `effect`, the record's old bytes are copied into its arena before the
    /// record first changes (with room for the rebuilt one, so that undo trades them in place),
    /// and a rebuilt record's old block is freed for the next one.
    void start(Record& record, std::size_t index, StepEffect* effect) {
        m_record = &record;
        m_index = index;
        m_effect = effect;
        m_kept = effect == nullptr;
        m_rebuilding = false;
    }

    /// Field `f` becomes `text`; fields are changed in ascending order, each at most once.
    void change(std::size_t f, std::string_view text) {
        if (!m_rebuilding) {
            if (text.size() == m_record->field(f).size()) {
                if (!m_kept) {
                    m_effect->keepRewritten(m_index, *m_record);
                    m_kept = true;
                }
                m_record->setField(f, text);
                return;
            }
            m_rebuilding = true;
            m_bytes.clear();
            m_ends.clear();
            m_next = 0;
        }
        copyUpTo(f);
        append(text);
        m_next = f + 1;
    }

    /// Ends the record: a rebuilt one takes its new fields.
    void finish() {
        if (!m_rebuilding)
            return;
        copyUpTo(m_record->fieldCount());
        // With nothing to keep, shorter fields go into the record's own block.
        if (!m_effect && m_record->fitsInPlace(m_ends)) {
            m_record->assign(m_bytes, m_ends);
            return;
        }
        if (m_effect)
            m_effect->keepRebuilt(m_index, *m_record, m_bytes, m_ends);
        else
            *m_record = Record(m_bytes, m_ends);
    }

private:
    Record* m_record = nullptr;
    std::size_t m_index = 0;
    StepEffect* m_effect = nullptr;
    bool m_kept = true; // the old bytes are in the effect, or need not be kept
    bool m_rebuilding = false;
    std::size_t m_next = 0;            // the first field not yet in m_bytes
    std::string m_bytes;               // the rebuilt record's fields end to end
    std::vector<std::uint32_t> m_ends; // and the end of each

    // The kept fields before `f` lie end to end in the record: one copy takes them all.
    void copyUpTo(std::size_t f) {
        if (m_next >= f)
            return;
        const char* const all = m_record->bytes().data();
        const std::string_view first = m_record->field(m_next);
        const auto from = static_cast<std::size_t>(first.data() - all);
        std::size_t to = from + first.size();
        const std::size_t base = m_bytes.size();
        m_ends.push_back(static_cast<std::uint32_t>(base + to - from));
        for (++m_next; m_next < f; ++m_next) {
            const std::string_view field = m_record->field(m_next);
            to = static_cast<std::size_t>(field.data() - all) + field.size();
            m_ends.push_back(static_cast<std::uint32_t>(base + to - from));
        }
        if (base + (to - from) > std::numeric_limits<std::uint32_t>::max())
            throw std::length_error("record larger than 4 GiB");
        m_bytes.append(all + from, to - from);
    }
    void append(std::string_view text) {
        m_bytes.append(text);
        if (m_bytes.size() > std::numeric_limits<std::uint32_t>::max())
            throw std::length_error("record larger than 4 GiB");
        m_ends.push_back(static_cast<std::uint32_t>(m_bytes.size()));
    }
};

/// A conversion that can tell, from a run of bytes alone, that it changes no field lying within
/// them: `convert.mayChange(bytes)` is false only then. Records whose marked fields all lie in
/// one run are then passed over with one test instead of a walk per field.
template <class Convert>
concept TestsBytes = requires(const Convert& convert, std::string_view bytes) {
    { convert.mayChange(bytes) } -> std::convertible_to<bool>;
};

/// The number of fields from the first that `marks` marks without a gap: a record with no more
/// fields than that has every field marked.
inline std::size_t markedPrefix(const FieldMarks& marks) noexcept {
    std::size_t count = 0;
    while (count < marks.size() && marks[count] != 0)
        ++count;
    return count;
}

/// Walks the records from the first to the last and, in each, the marked fields it has, calling
/// `convert(text, out)` with `out` empty; when it returns true the field becomes `out`.
/// Progress is reported after each record with the record's index, as the conversion steps do.
/// Unchanged fields cost nothing, and a record is rewritten as RecordRewriter does, its old bytes
/// going to the effect of `context` when there is one.
template <class Convert>
void convertMarkedFields(std::vector<Record>& records, const FieldMarks& marks,
                         const ApplyContext& context, Convert&& convert) {
    std::string out;
    RecordRewriter rewriter;
    [[maybe_unused]] const std::size_t allMarked = markedPrefix(marks);
    forEachRecord(records, sinkOf(context), [&](std::size_t r, Record& record) {
        // Every field marked: the record's bytes lie end to end, so one test covers them all.
        if constexpr (TestsBytes<std::remove_cvref_t<Convert>>)
            if (record.fieldCount() <= allMarked && !convert.mayChange(record.bytes()))
                return true;
        rewriter.start(record, r, context.effect);
        forEachMarkedField(record, marks, [&](std::size_t f, std::string_view text) {
            out.clear();
            if (convert(text, out))
                rewriter.change(f, out);
            return true;
        });
        rewriter.finish();
        return true;
    });
}

/// A prepared step that rewrites the marked fields by `convert(text, out)`, called as
/// convertMarkedFields calls it. `Convert` holds only what it reads (a table shared by pointer),
/// so that clones share it.
template <class Convert> class FieldConversion final : public PreparedStep {
public:
    FieldConversion(FieldMarks marks, Convert convert)
        : m_marks(std::move(marks)), m_convert(std::move(convert)) {}

    std::unique_ptr<PreparedStep> clone() const override {
        return std::make_unique<FieldConversion>(*this);
    }
    int apply(std::vector<Record>& records, const ApplyContext& context) override {
        convertMarkedFields(records, m_marks, context, m_convert);
        return kOk;
    }

private:
    FieldMarks m_marks;
    Convert m_convert;
};

/// Puts into `step` a FieldConversion of `marks` by `convert` and returns 0.
template <class Convert>
int prepareFieldConversion(FieldMarks marks, Convert convert, std::unique_ptr<PreparedStep>& step) {
    step = std::make_unique<FieldConversion<Convert>>(std::move(marks), std::move(convert));
    return kOk;
}

/// New texts of fields of a table, worked out before any is applied, so that a step that fails
/// part-way leaves the table as it was. Kept in parts that never move once written, so a large
/// set of changes is never copied while it grows.
class FieldChanges {
public:
    /// Field `field` of record `record` is to become `text`; changes come in table order.
    void add(std::size_t record, std::size_t field, std::string_view text) {
        if (m_parts.empty() || m_parts.back().capacity() - m_parts.back().size() < text.size()) {
            m_parts.emplace_back();
            m_parts.back().reserve(std::max(kPartBytes, text.size()));
        }
        m_parts.back().append(text);
        m_changes.push_back(
            {record, static_cast<std::uint32_t>(field), static_cast<std::uint32_t>(text.size())});
    }

    /// Applies every change to `records`, the old bytes of each changed record going to
    /// `effect` when there is one, and reports to `sink` with done = total between parts of many
    /// thousand records, so that a listener keeps windows live.
    void applyTo(std::vector<Record>& records, ProgressSink& sink, StepEffect* effect) const {
        constexpr std::size_t kRecordsPerReport = 65536;
        const std::size_t total = records.size();
        RecordRewriter rewriter;
        std::size_t part = 0;
        std::size_t offset = 0;
        std::size_t rewritten = 0;
        for (auto change = m_changes.begin(); change != m_changes.end();) {
            const std::size_t r = change->record;
            rewriter.start(records[r], r, effect);
            for (; change != m_changes.end() && change->record == r; ++change) {
                // A text that did not fit where the part before ended opened the next part.
                if (offset + change->length > m_parts[part].size()) {
                    ++part;
                    offset = 0;
                }
                rewriter.change(change->field,
                                std::string_view(m_parts[part]).substr(offset, change->length));
                offset += change->length;
            }
            rewriter.finish();
            if (++rewritten % kRecordsPerReport == 0)
                DoProgress(sink, total, total - total % 100);
        }
    }

private:
    static constexpr std::size_t kPartBytes = std::size_t{1} << 20;
    struct Change {
        std::size_t record;
        std::uint32_t field;
        std::uint32_t length; ///< bytes of the new text, which follows those of the change before
    };
    std::deque<Change> m_changes;
    std::vector<std::string> m_parts; // the new texts end to end, each part filled in turn
};

/// A conversion that keeps every field: the walk still reports its progress record by record.
inline bool keepField(std::string_view, std::string&) {
    return false;
}

/// The double-byte characters (lead and trail byte) that a step replaces, as a set that tells
/// quickly whether a text may hold one: most fields hold none of the few characters a list or a
/// table names, and are then passed without a walk character by character.
class PairFilter {
public:
    /// Adds the character `lead` `trail`.
    void add(unsigned char lead, unsigned char trail) noexcept {
        const unsigned pair = static_cast<unsigned>(lead) << 8 | trail;
        m_bits[pair / 64] |= std::uint64_t{1} << (pair % 64);
        if (!m_lead[lead]) {
            m_lead[lead] = true;
            if (m_leadCount < m_leads.size())
                m_leads[m_leadCount] = lead;
            ++m_leadCount;
        }
        m_rareLeads =
            m_leadCount <= m_leads.size() && isRareLead(lead) && (m_leadCount == 1 || m_rareLeads);
    }
    /// True when no character was added.
    bool empty() const noexcept { return m_leadCount == 0; }
    /// False only when no two neighbouring bytes of `text` make an added character, so that a
    /// walk of `text` by whole characters can meet none; true says the walk is needed. Only
    /// characters of a few rare lead bytes (a list of circled numbers and units) are looked for:
    /// the lead bytes of kana, full-width letters and kanji start most characters of any text,
    /// and looking for them first would only add to the walk.
    bool mayHold(std::string_view text) const noexcept {
        if (!m_rareLeads)
            return true;
        const auto* p = reinterpret_cast<const unsigned char*>(text.data());
        const std::size_t n = text.size();
        if (n < 2)
            return false;
        for (std::size_t k = 0; k < m_leadCount; ++k)
            for (const void* at = std::memchr(p, m_leads[k], n - 1); at;) {
                const auto* q = static_cast<const unsigned char*>(at);
                if (has(q[0], q[1]))
                    return true;
                const auto next = static_cast<std::size_t>(q + 1 - p);
                at = next < n - 1 ? std::memchr(q + 1, m_leads[k], n - 1 - next) : nullptr;
            }
        return false;
    }

private:
    std::array<std::uint64_t, 1024> m_bits{}; // one bit per pair of bytes
    std::array<bool, 256> m_lead{};           // the first bytes of the added characters
    std::array<unsigned char, 3> m_leads{};   // the first ones of them, in the order added
    std::size_t m_leadCount = 0;
    bool m_rareLeads = false; // every added character starts with one of a few rare lead bytes

    // The rows that the national standard leaves empty (lead bytes 0x85 to 0x87 and 0xEB to
    // 0xEF), where only the vendors' extra characters lie: few texts hold those bytes at all.
    static constexpr bool isRareLead(unsigned char lead) noexcept {
        return (lead >= 0x85 && lead <= 0x87) || (lead >= 0xEB && lead <= 0xEF);
    }
    bool has(unsigned char lead, unsigned char trail) const noexcept {
        const unsigned pair = static_cast<unsigned>(lead) << 8 | trail;
        return ((m_bits[pair / 64] >> (pair % 64)) & 1u) != 0;
    }
};

/// Rewrites `text` into `out` one double-byte character at a time, the lead bytes taken by the
/// steps' rule: `lookup(lead, trail)` gives the character's replacement, or nothing to keep it.
/// A replacement is never looked at again, a lead byte that ends the text stays, and a
/// user-defined code is kept whole. Returns true when the result differs from `text`; `out` is
/// only written once something is replaced.
template <class Lookup>
bool replaceDoubleByteChars(std::string_view text, std::string& out, Lookup&& lookup) {
    std::size_t copied = 0;
    std::size_t p = 0;
    while (p + 1 < text.size()) {
        const auto lead = static_cast<unsigned char>(text[p]);
        if (!sjis::isStepLeadByte(lead)) {
            p += sjis::isUserAreaCode(text, p) ? std::size_t{2} : std::size_t{1};
            continue;
        }
        if (const std::optional<std::string_view> replacement =
                lookup(lead, static_cast<unsigned char>(text[p + 1]))) {
            out.append(text.substr(copied, p - copied));
            out.append(*replacement);
            copied = p + 2;
        }
        p += 2;
    }
    if (copied == 0)
        return false;
    out.append(text.substr(copied));
    return out != text;
}

} // namespace quillon::detail
