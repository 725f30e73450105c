// The sort step: a stable sort of the records by their key fields, with optional removal of
// every record whose keys repeat those of an earlier one.
#include "core/messages.h"
#include "processing/prepared_step.h"
#include "processing/sort_key.h"
#include "processing/step_kinds.h"
#include "processing/step_support.h"
#include "processing/thread_pool.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>

namespace quillon {

namespace {

// The first eight bytes of a key, big-endian and padded with zeros, so most comparisons are
// settled by one integer comparison.
std::uint64_t prefixOf(std::string_view key) noexcept {
    std::uint64_t prefix = 0;
    for (std::size_t i = 0; i < 8; ++i)
        prefix = prefix << 8 | (i < key.size() ? static_cast<unsigned char>(key[i]) : 0u);
    return prefix;
}

// Tables smaller than this are sorted on the calling thread: handing out the work costs more.
constexpr std::size_t kWorkersFrom = 1 << 16;
// Records between two reports of a phase that goes record by record.
constexpr std::size_t kReportEvery = 4096;
// How far ahead, in sorted order, the record handles are fetched when the table is reordered.
constexpr std::size_t kHandlesAhead = 16;

struct Entry {
    std::uint64_t prefix;
    const char* key;      ///< the record's key, in a buffer that outlives the sort
    std::uint32_t length; ///< the key's length in bytes
    std::uint32_t index;  ///< position before the sort; breaks ties, which makes the sort stable
};

// Sorts the entries by prefix, stably, one byte at a time from the lowest (bytes that are alike
// in every entry cost no pass). The entries start in table order, so equal prefixes stay in it.
template <class Report> void sortByPrefix(std::vector<Entry>& entries, Report&& passDone) {
    const std::size_t n = entries.size();
    std::vector<std::array<std::size_t, 256>> counts(8);
    for (const Entry& e : entries)
        for (unsigned b = 0; b < 8; ++b)
            ++counts[b][(e.prefix >> (8 * b)) & 0xFF];
    std::vector<Entry> scratch(n);
    for (unsigned b = 0; b < 8; ++b) {
        std::array<std::size_t, 256>& count = counts[b];
        if (std::find(count.begin(), count.end(), n) != count.end())
            continue;
        std::size_t sum = 0;
        for (std::size_t& c : count) {
            std::size_t here = c;
            c = sum;
            sum += here;
        }
        for (const Entry& e : entries)
            scratch[count[(e.prefix >> (8 * b)) & 0xFF]++] = e;
        entries.swap(scratch);
        passDone(b + 1);
    }
}

// The first eight bytes from `depth` of an entry's key, big-endian and padded with zeros.
std::uint64_t prefixAt(const Entry& e, std::size_t depth) noexcept {
    std::size_t rest = e.length > depth ? e.length - depth : 0;
    return prefixOf(std::string_view(e.key + depth, std::min<std::size_t>(rest, 8)));
}

// How a key goes on after `depth` + 8 bytes when its bytes up to there, padded, equal another's:
// a key that ends there (0 to 8 bytes left) is a prefix of any longer one, so it sorts first and
// by length; 9 stands for every key that goes on, whose order the next eight bytes decide.
unsigned tailOf(const Entry& e, std::size_t depth) noexcept {
    std::size_t rest = e.length > depth ? e.length - depth : 0;
    return static_cast<unsigned>(std::min<std::size_t>(rest, 9));
}

// Orders every run of entries with equal prefixes by the rest of their keys, eight bytes at a
// time, keeping table order among equal keys, and marks each entry whose key equals the one
// before it. A work list instead of recursion: keys may be long.
template <class Report>
void settleTies(std::vector<Entry>& entries, std::vector<std::uint8_t>& repeats, Report&& settled) {
    struct Run {
        std::size_t begin, end, depth; // entries share the padded bytes up to depth + 8
    };
    std::vector<Run> work;
    auto split = [&](std::size_t begin, std::size_t end, std::size_t depth) {
        auto first = entries.begin() + static_cast<std::ptrdiff_t>(begin);
        auto last = entries.begin() + static_cast<std::ptrdiff_t>(end);
        std::sort(first, last, [depth](const Entry& a, const Entry& b) {
            unsigned ta = tailOf(a, depth), tb = tailOf(b, depth);
            return ta != tb ? ta < tb : a.index < b.index;
        });
        for (std::size_t i = begin; i < end;) {
            std::size_t j = i + 1;
            const unsigned tail = tailOf(entries[i], depth);
            while (j < end && tailOf(entries[j], depth) == tail)
                ++j;
            if (tail < 9) {
                for (std::size_t k = i + 1; k < j; ++k)
                    repeats[k] = 1;
            } else if (j - i > 1) {
                work.push_back({i, j, depth + 8});
            }
            i = j;
        }
    };
    // Entries [begin, end) are ordered by their prefixes at `depth`; each run of equal ones is
    // split further.
    auto splitRuns = [&](std::size_t begin, std::size_t end, std::size_t depth) {
        for (std::size_t i = begin; i < end;) {
            std::size_t j = i + 1;
            while (j < end && entries[j].prefix == entries[i].prefix)
                ++j;
            if (j - i > 1)
                split(i, j, depth);
            i = j;
        }
    };
    splitRuns(0, entries.size(), 0);
    std::size_t done = 0; // entries ordered further, counted once per depth
    while (!work.empty()) {
        Run run = work.back();
        work.pop_back();
        done += run.end - run.begin;
        settled(done);
        for (std::size_t i = run.begin; i < run.end; ++i)
            entries[i].prefix = prefixAt(entries[i], run.depth);
        std::sort(entries.begin() + static_cast<std::ptrdiff_t>(run.begin),
                  entries.begin() + static_cast<std::ptrdiff_t>(run.end),
                  [](const Entry& a, const Entry& b) {
                      return a.prefix != b.prefix ? a.prefix < b.prefix : a.index < b.index;
                  });
        splitRuns(run.begin, run.end, run.depth);
    }
}

// The sort on the workers of `pool`, for a table without a listener or an effect: the keys made
// in parts, the entries split stably by their first two key bytes, each part sorted by the
// sequential sort (which skips those two bytes, alike in the part), the records moved in parts.
// Equal keys share their first bytes, so a part holds every record that a record repeats.
void sortOnWorkersImpl(std::vector<Record>& records, const SortKeyPlan& keys, bool unique,
                       ThreadPool& pool) {
    const std::size_t n = records.size();
    const auto parts = static_cast<std::size_t>(pool.size());
    auto partBegin = [&](std::size_t part) { return n * part / parts; };

    std::vector<std::string> partKeys(parts);
    std::vector<Entry> entries(n);
    pool.forEach(parts, [&](std::size_t part, int) {
        std::string& out = partKeys[part];
        for (std::size_t i = partBegin(part); i < partBegin(part + 1); ++i) {
            const std::size_t begin = out.size();
            AppendSortKey(out, records[i], keys);
            const std::size_t length = out.size() - begin;
            if (length > std::numeric_limits<std::uint32_t>::max())
                throw std::length_error("sort key larger than 4 GiB");
            // The key's place in the part's buffer waits in `prefix` until the buffer is done
            // growing.
            entries[i] = {begin, nullptr, static_cast<std::uint32_t>(length),
                          static_cast<std::uint32_t>(i)};
        }
    });
    constexpr std::size_t kBuckets = 1 << 16;
    std::vector<std::vector<std::size_t>> counts(parts, std::vector<std::size_t>(kBuckets, 0));
    pool.forEach(parts, [&](std::size_t part, int) {
        for (std::size_t i = partBegin(part); i < partBegin(part + 1); ++i) {
            Entry& e = entries[i];
            e.key = partKeys[part].data() + e.prefix;
            e.prefix = prefixOf(std::string_view(e.key, e.length));
            ++counts[part][e.prefix >> 48];
        }
    });

    // Bucket by bucket, part by part: each part's entries go after those of the parts before it,
    // so the split keeps table order within a bucket.
    std::vector<std::size_t> bucketBegin(kBuckets + 1, 0);
    std::size_t at = 0;
    for (std::size_t b = 0; b < kBuckets; ++b) {
        bucketBegin[b] = at;
        for (std::size_t part = 0; part < parts; ++part) {
            const std::size_t here = counts[part][b];
            counts[part][b] = at;
            at += here;
        }
    }
    bucketBegin[kBuckets] = at;
    // Only the table positions move: the entries stay where they are, read by every bucket.
    std::vector<std::uint32_t> order(n);
    pool.forEach(parts, [&](std::size_t part, int) {
        std::vector<std::size_t>& next = counts[part];
        for (std::size_t i = partBegin(part); i < partBegin(part + 1); ++i)
            order[next[entries[i].prefix >> 48]++] = static_cast<std::uint32_t>(i);
    });
    counts.clear();

    std::vector<std::size_t> buckets;
    for (std::size_t b = 0; b < kBuckets; ++b)
        if (bucketBegin[b + 1] - bucketBegin[b] > 1)
            buckets.push_back(b);
    // The largest first, so that no worker is left with a big one at the end.
    std::sort(buckets.begin(), buckets.end(), [&](std::size_t a, std::size_t b) {
        return bucketBegin[a + 1] - bucketBegin[a] > bucketBegin[b + 1] - bucketBegin[b];
    });
    std::vector<std::uint8_t> repeats(n);
    pool.forEach(buckets.size(), [&](std::size_t bucket, int) {
        const std::size_t begin = bucketBegin[buckets[bucket]];
        const std::size_t end = bucketBegin[buckets[bucket] + 1];
        std::vector<Entry> part;
        part.reserve(end - begin);
        for (std::size_t k = begin; k < end; ++k)
            part.push_back(entries[order[k]]);
        sortByPrefix(part, [](unsigned) {});
        std::vector<std::uint8_t> partRepeats(part.size());
        settleTies(part, partRepeats, [](std::size_t) {});
        for (std::size_t k = begin; k < end; ++k) {
            order[k] = part[k - begin].index;
            repeats[k] = partRepeats[k - begin];
        }
    });
    std::vector<std::string>().swap(partKeys);
    std::vector<Entry>().swap(entries);

    // Where each kept record goes, then the moves in parts.
    std::vector<std::uint32_t> target(n);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < n; ++i) {
        target[i] = static_cast<std::uint32_t>(kept);
        if (!(unique && repeats[i]))
            ++kept;
    }
    std::vector<Record> sorted(kept);
    std::vector<Record> removed;
    pool.forEach(parts, [&](std::size_t part, int) {
        for (std::size_t i = partBegin(part); i < partBegin(part + 1); ++i) {
            if (i + kHandlesAhead < partBegin(part + 1))
                __builtin_prefetch(&records[order[i + kHandlesAhead]]);
            if (!(unique && repeats[i]))
                sorted[target[i]] = std::move(records[order[i]]);
        }
    });
    if (unique)
        for (std::size_t i = 0; i < n; ++i)
            if (repeats[i])
                removed.push_back(std::move(records[order[i]]));
    records.swap(sorted);
    ReleaseRecords(removed);
}

// sortOnWorkersImpl when the table is large enough for that to pay and there are workers.
bool sortOnWorkers(std::vector<Record>& records, const SortKeyPlan& keys, bool unique,
                   ThreadPool& pool) {
    if (pool.size() < 2 || records.size() < kWorkersFrom ||
        records.size() > std::numeric_limits<std::uint32_t>::max())
        return false;
    sortOnWorkersImpl(records, keys, unique, pool);
    return true;
}

// The sort on the calling thread, reporting to `sink` and recording into `effect` when set.
void sortRecords(std::vector<Record>& records, const SortKeyPlan& keys, bool unique,
                 ProgressSink& sink, StepEffect* const effect) {
    const std::size_t n = records.size();
    // The work goes in phases, not record by record, so the reports give the share of the
    // records that a phase stands for. The records are not touched until the last phase, so
    // whatever the listener reads meanwhile is the whole table.
    // The phases report as they go, a few times in each, so that a listener that keeps windows
    // live is called often on a large table.
    auto report = [&](std::size_t permille) {
        std::size_t done = n * std::min<std::size_t>(permille, 1000) / 1000;
        DoProgress(sink, n, done - done % 100);
    };
    report(0);
    if (n < 2)
        return;
    if (n > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("too many records to sort");

    std::string keyBytes;
    std::vector<Entry> entries(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t begin = keyBytes.size();
        AppendSortKey(keyBytes, records[i], keys);
        const std::size_t length = keyBytes.size() - begin;
        if (length > std::numeric_limits<std::uint32_t>::max())
            throw std::length_error("sort key larger than 4 GiB");
        entries[i].prefix = begin; // the key's place, until the buffer is done growing
        entries[i].length = static_cast<std::uint32_t>(length);
        entries[i].index = static_cast<std::uint32_t>(i);
        if (i % kReportEvery == 0)
            report(i * 300 / n);
    }
    for (Entry& e : entries) {
        e.key = keyBytes.data() + e.prefix;
        e.prefix = prefixOf(std::string_view(e.key, e.length));
    }

    report(300);
    sortByPrefix(entries, [&](unsigned pass) { report(300 + pass * 300 / 8); });
    report(600);
    std::vector<std::uint8_t> repeats(n); // by sorted position: the key equals the one before
    std::size_t reported = 0;
    settleTies(entries, repeats, [&](std::size_t settled) {
        if (settled - reported >= kReportEvery * 16) {
            reported = settled;
            report(600 + settled * 300 / n);
        }
    });
    report(900);
    std::string().swap(keyBytes); // the keys are done with; keep the peak down

    std::vector<Record> sorted;
    std::vector<Record> removed;
    std::vector<std::uint32_t> order; // with an effect: where each kept record stood
    std::vector<RemovedRecord> taken; // and the removed records themselves
    sorted.reserve(n);
    if (effect)
        order.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        // The records are taken in key order, which jumps about the table: ask for the handles
        // a little ahead, or every one is a cache miss.
        if (i + kHandlesAhead < n)
            __builtin_prefetch(&records[entries[i + kHandlesAhead].index]);
        // Equal records lie together in their old order, so the first of each run is the one
        // that stood first in the table.
        const std::uint32_t from = entries[i].index;
        if (unique && repeats[i]) {
            if (effect)
                taken.push_back({from, std::move(records[from])});
            else
                removed.push_back(std::move(records[from]));
        } else {
            sorted.push_back(std::move(records[from]));
            if (effect)
                order.push_back(from);
        }
    }
    records.swap(sorted);
    std::vector<Record>().swap(sorted);
    if (effect) {
        std::sort(taken.begin(), taken.end(),
                  [](const RemovedRecord& a, const RemovedRecord& b) { return a.index < b.index; });
        effect->keepReorder(std::move(order), std::move(taken));
    }
    DoProgress(sink, records.size(), records.size());
    // The table is whole again; the duplicates go in parts, with reports between.
    detail::releaseInParts(removed, sink, records.size());
}

// The sort with its keys worked out: on the workers of the context's pool when the table is
// large and nothing listens or records, else on the calling thread.
class PreparedSort final : public PreparedStep {
public:
    PreparedSort(SortKeyPlan keys, bool unique) : m_keys(std::move(keys)), m_unique(unique) {}

    StepOrder order() const override { return StepOrder::Whole; }
    std::unique_ptr<PreparedStep> clone() const override {
        return std::make_unique<PreparedSort>(*this);
    }
    std::unique_ptr<PreparedStep> forFields(const FieldMarks& marks) const override {
        SortKeyPlan keys = m_keys; // the folding table and the mapped characters shared
        keys.fields = SortKeyFields(marks);
        return std::make_unique<PreparedSort>(std::move(keys), m_unique);
    }
    int apply(std::vector<Record>& records, const ApplyContext& context) override {
        if (context.pool && !context.progress && !context.effect &&
            sortOnWorkers(records, m_keys, m_unique, *context.pool))
            return kOk;
        sortRecords(records, m_keys, m_unique, detail::sinkOf(context), context.effect);
        return kOk;
    }

private:
    SortKeyPlan m_keys;
    bool m_unique;
};

} // namespace

int PrepareSortStep(const TProcDef& def, const FieldMarks& marks, const StepEnv& env,
                    std::unique_ptr<PreparedStep>& step) {
    SortKeyPlan keys;
    if (const int code = PrepareSortKeyPlan(def, marks, env, keys); code != kOk)
        return code;
    step = std::make_unique<PreparedSort>(std::move(keys), (def.Flags & kFlagUnique) != 0);
    return kOk;
}

int DoSort(TCsvList& table, const TProcDef& def, const FieldMarks& marks, const StepEnv& env) {
    std::unique_ptr<PreparedStep> step;
    return detail::applyToTable(PrepareSortStep(def, marks, env, step), step, table, env);
}

bool SortOnWorkers(std::vector<Record>& records, const FieldMarks& marks, bool unique,
                   ThreadPool& pool) {
    return sortOnWorkers(records, SortKeyPlanOf(marks, nullptr), unique, pool);
}

} // namespace quillon
