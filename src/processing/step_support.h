// Inner helpers of the step operations, shared by their files; not for other modules.
#pragma once

#include "core/sjis.h"
#include "processing/history.h"
#include "processing/steps.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::detail {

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
        const auto last = records.begin() +
                          static_cast<std::ptrdiff_t>(std::min(records.size(), begin + kPart));
        std::vector<Record> part(std::make_move_iterator(first), std::make_move_iterator(last));
        ReleaseRecords(part);
    }
    std::vector<Record>().swap(records);
}

/// The listener of `env`, or one that ignores everything when there is none.
inline ProgressSink& sinkOf(const StepEnv& env) {
    static NullProgress quiet;
    return env.progress ? *env.progress : quiet;
}

/// Walks the records from the first to the last and, in each, the marked fields it has, calling
/// `convert(text, out)` with `out` empty; when it returns true the field becomes `out`.
/// Progress is reported after each record with the record's index, as the conversion steps do.
/// Buffers are reused, so unchanged fields cost nothing; a field of the same length is
/// overwritten in place, and a record whose fields change length is rebuilt once, not once per
/// field. With an effect in `env`, each record's old bytes go there before it first changes (a
/// rebuilt record hands over its old block, so that costs no copy).
template <class Convert>
void convertMarkedFields(TCsvList& table, const FieldMarks& marks, const StepEnv& env,
                         Convert&& convert) {
    ProgressSink& sink = sinkOf(env);
    StepEffect* const effect = env.effect;
    std::string out;
    std::string bytes;               // the record being rebuilt: its fields end to end
    std::vector<std::uint32_t> ends; // and the end of each
    const std::size_t count = table.count();
    for (std::size_t r = 0; r < count; ++r) {
        // After a sort the records lie scattered in memory; fetching ahead hides the misses.
        if (r + kPrefetchAhead < count)
            table[r + kPrefetchAhead].prefetch();
        Record& record = table[r];
        const std::size_t fields = record.fieldCount();
        const std::size_t targets = std::min(fields, marks.size());
        bool rebuilding = false;
        bool kept = effect == nullptr; // the old bytes are in the effect (or need not be)
        for (std::size_t f = 0; f < fields; ++f) {
            const std::string_view text = record.field(f);
            bool changed = false;
            if (f < targets && marks[f] != 0) {
                out.clear();
                changed = convert(text, out);
            }
            if (!rebuilding) {
                if (f >= targets)
                    break;
                if (!changed)
                    continue;
                if (out.size() == text.size()) {
                    if (!kept) {
                        effect->keepRewritten(r, Record(record));
                        kept = true;
                    }
                    record.setField(f, out);
                    continue;
                }
                rebuilding = true;
                bytes.clear();
                ends.clear();
                for (std::size_t k = 0; k < f; ++k) {
                    bytes.append(record.field(k));
                    ends.push_back(static_cast<std::uint32_t>(bytes.size()));
                }
            }
            bytes.append(changed ? std::string_view(out) : text);
            if (bytes.size() > std::numeric_limits<std::uint32_t>::max())
                throw std::length_error("record larger than 4 GiB");
            ends.push_back(static_cast<std::uint32_t>(bytes.size()));
        }
        if (rebuilding) {
            Record rebuilt(bytes, ends);
            if (!kept)
                effect->keepRewritten(r, std::move(record));
            record = std::move(rebuilt);
        }
        DoProgress(sink, count, r);
    }
}

/// A conversion that keeps every field: the walk still reports its progress record by record.
inline bool keepField(std::string_view, std::string&) {
    return false;
}

/// Rewrites `text` into `out` one double-byte character at a time, the lead bytes taken by the
/// steps' rule: `lookup(lead, trail)` gives the character's replacement, or nothing to keep it.
/// A replacement is never looked at again, and a lead byte that ends the text stays. Returns
/// true when the result differs from `text`; `out` is only written once something is replaced.
template <class Lookup>
bool replaceDoubleByteChars(std::string_view text, std::string& out, Lookup&& lookup) {
    std::size_t copied = 0;
    std::size_t p = 0;
    while (p + 1 < text.size()) {
        const auto lead = static_cast<unsigned char>(text[p]);
        if (!sjis::isStepLeadByte(lead)) {
            ++p;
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
