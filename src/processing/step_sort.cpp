// The sort step: a stable sort of the records by their key fields, with optional removal of
// every record whose keys repeat those of an earlier one.
#include "core/messages.h"
#include "processing/prepared_step.h"
#include "processing/sort_key.h"
#include "processing/step_kinds.h"
#include "processing/step_support.h"
#include "processing/thread_pool.h"
#include "text/text_encoding.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <memory>
#include <span>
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
void settleTies(std::vector<Entry>& entries, std::span<std::uint8_t> repeats, Report&& settled) {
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

// Runs `task(i)` for every i below `count`: on the workers of the pool when there is one, else on
// the calling thread in order.
class Spread {
public:
    explicit Spread(ThreadPool* pool) noexcept : m_pool(pool) {}

    std::size_t workers() const noexcept {
        return m_pool ? static_cast<std::size_t>(m_pool->size()) : 1;
    }
    template <class Task> void forEach(std::size_t count, Task&& task) {
        if (!m_pool || count < 2) {
            for (std::size_t i = 0; i < count; ++i)
                task(i);
            return;
        }
        m_pool->forEach(count, [&](std::size_t i, int) { task(i); });
    }

private:
    ThreadPool* m_pool;
};

// The table's sorted order: the table position of the record at each sorted position, and
// whether its key equals the one before it.
struct SortedOrder {
    std::vector<std::uint32_t> order;
    std::vector<std::uint8_t> repeats;
};

// Buckets the entries are split into by the 16 bits that follow the bits all prefixes share.
constexpr std::size_t kBuckets = 1 << 16;

// The bucket of `prefix` when every prefix shares its first `common` bits (64: all are equal).
std::size_t bucketOf(std::uint64_t prefix, unsigned common) noexcept {
    return common >= 64 ? 0 : static_cast<std::size_t>((prefix << common) >> 48);
}

// Keys of records [begin, end) appended to `out`, their entries filled in, reporting with
// `made(records done)` every kReportEvery records. The buffer is given room for the keys at once,
// by the length of the first ones, so that it seldom grows by copying itself: room never written
// is never touched, so it costs address space, not memory.
template <class Made>
void makeKeys(const std::vector<Record>& records, std::size_t begin, std::size_t end,
              const SortKeyPlan& keys, std::string& out, std::vector<Entry>& entries, Made&& made) {
    constexpr std::size_t kSample = 256;
    for (std::size_t i = begin; i < end; ++i) {
        if (i == begin + kSample)
            out.reserve(out.size() / kSample * (end - begin) * 5 / 4 + 4096);
        const std::size_t at = out.size();
        AppendSortKey(out, records[i], keys);
        const std::size_t length = out.size() - at;
        if (length > std::numeric_limits<std::uint32_t>::max())
            throw std::length_error("sort key larger than 4 GiB");
        // The key's place in the buffer waits in `prefix` until the buffer is done growing.
        entries[i] = {at, nullptr, static_cast<std::uint32_t>(length),
                      static_cast<std::uint32_t>(i)};
        if ((i - begin) % kReportEvery == 0)
            made(i - begin);
    }
}

// Orders the records by their keys. The keys are made in parts, one per worker, each in a buffer
// of its own; the entries are split into buckets by the bits after those all keys share (so that
// keys alike in their first bytes, as a field present in every record makes them, still spread
// over many buckets), and each bucket is sorted on its own, the largest first. Only the table
// positions move between buckets; a bucket's entries are copied, sorted in place and settled.
// Equal keys have equal prefixes, so a bucket holds every record that a record repeats. The
// records themselves are only read. `report(permille)` is called on the calling thread alone, and
// only without workers.
template <class Report>
SortedOrder orderRecords(const std::vector<Record>& records, const SortKeyPlan& keys, Spread spread,
                         Report&& report) {
    const std::size_t n = records.size();
    const std::size_t parts = std::min(spread.workers(), std::max<std::size_t>(n / 4096, 1));
    const bool reports = spread.workers() == 1;
    auto partBegin = [&](std::size_t part) { return n * part / parts; };

    std::vector<std::string> partKeys(parts);
    std::vector<Entry> entries(n);
    spread.forEach(parts, [&](std::size_t part) {
        makeKeys(records, partBegin(part), partBegin(part + 1), keys, partKeys[part], entries,
                 [&](std::size_t done) {
                     if (reports)
                         report(done * 300 / n);
                 });
    });
    std::vector<std::uint64_t> lowest(parts, ~std::uint64_t{0});
    std::vector<std::uint64_t> highest(parts, 0);
    spread.forEach(parts, [&](std::size_t part) {
        for (std::size_t i = partBegin(part); i < partBegin(part + 1); ++i) {
            Entry& e = entries[i];
            e.key = partKeys[part].data() + e.prefix;
            e.prefix = prefixOf(std::string_view(e.key, e.length));
            lowest[part] = std::min(lowest[part], e.prefix);
            highest[part] = std::max(highest[part], e.prefix);
        }
    });
    report(300);
    const std::uint64_t low = *std::min_element(lowest.begin(), lowest.end());
    const std::uint64_t high = *std::max_element(highest.begin(), highest.end());
    const auto common = static_cast<unsigned>(low == high ? 64 : std::countl_zero(low ^ high));

    std::vector<std::vector<std::uint32_t>> counts(parts, std::vector<std::uint32_t>(kBuckets, 0));
    spread.forEach(parts, [&](std::size_t part) {
        for (std::size_t i = partBegin(part); i < partBegin(part + 1); ++i)
            ++counts[part][bucketOf(entries[i].prefix, common)];
    });
    // Bucket by bucket, part by part: each part's entries go after those of the parts before it,
    // so a bucket holds its entries in table order.
    std::vector<std::size_t> bucketBegin(kBuckets + 1, 0);
    std::uint32_t at = 0;
    for (std::size_t b = 0; b < kBuckets; ++b) {
        bucketBegin[b] = at;
        for (std::size_t part = 0; part < parts; ++part) {
            const std::uint32_t here = counts[part][b];
            counts[part][b] = at;
            at += here;
        }
    }
    bucketBegin[kBuckets] = at;
    SortedOrder sorted;
    sorted.order.resize(n);
    spread.forEach(parts, [&](std::size_t part) {
        std::vector<std::uint32_t>& next = counts[part];
        for (std::size_t i = partBegin(part); i < partBegin(part + 1); ++i)
            sorted.order[next[bucketOf(entries[i].prefix, common)]++] =
                static_cast<std::uint32_t>(i);
    });
    std::vector<std::vector<std::uint32_t>>().swap(counts);
    report(400);

    std::vector<std::uint32_t> buckets;
    for (std::size_t b = 0; b < kBuckets; ++b)
        if (bucketBegin[b + 1] - bucketBegin[b] > 1)
            buckets.push_back(static_cast<std::uint32_t>(b));
    // The largest first, so that no worker is left with a big one at the end.
    std::stable_sort(buckets.begin(), buckets.end(), [&](std::uint32_t a, std::uint32_t b) {
        return bucketBegin[a + 1] - bucketBegin[a] > bucketBegin[b + 1] - bucketBegin[b];
    });
    sorted.repeats.assign(n, 0);
    std::size_t settled = 0; // entries in the buckets done, when reporting
    spread.forEach(buckets.size(), [&](std::size_t bucket) {
        const std::size_t begin = bucketBegin[buckets[bucket]];
        const std::size_t end = bucketBegin[buckets[bucket] + 1];
        std::vector<Entry> part;
        part.reserve(end - begin);
        for (std::size_t k = begin; k < end; ++k)
            part.push_back(entries[sorted.order[k]]);
        // Unstable, in place: settleTies puts every run of equal prefixes back in table order.
        std::sort(part.begin(), part.end(),
                  [](const Entry& a, const Entry& b) { return a.prefix < b.prefix; });
        std::span<std::uint8_t> repeats(sorted.repeats.data() + begin, end - begin);
        std::size_t reported = 0;
        settleTies(part, repeats, [&](std::size_t done) {
            // A bucket may hold most of the table: it reports as it goes.
            if (reports && done - reported >= kReportEvery * 16) {
                reported = done;
                report(400 + std::min(settled + done, n) * 500 / n);
            }
        });
        for (std::size_t k = begin; k < end; ++k)
            sorted.order[k] = part[k - begin].index;
        if (reports) {
            settled += end - begin;
            report(400 + settled * 500 / n);
        }
    });
    return sorted;
}

// The sort on the workers of `pool`, for a table without a listener or an effect: the order
// worked out by orderRecords, then the records moved in parts.
void sortOnWorkersImpl(std::vector<Record>& records, const SortKeyPlan& keys, bool unique,
                       ThreadPool& pool) {
    const std::size_t n = records.size();
    SortedOrder sorted = orderRecords(records, keys, Spread(&pool), [](std::size_t) {});
    const std::vector<std::uint32_t>& order = sorted.order;
    const std::vector<std::uint8_t>& repeats = sorted.repeats;
    const auto parts = static_cast<std::size_t>(pool.size());
    auto partBegin = [&](std::size_t part) { return n * part / parts; };

    // Where each kept record goes, then the moves in parts.
    std::vector<std::uint32_t> target(n);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < n; ++i) {
        target[i] = static_cast<std::uint32_t>(kept);
        if (!(unique && repeats[i]))
            ++kept;
    }
    std::vector<Record> moved(kept);
    std::vector<Record> removed;
    removed.reserve(n - kept); // before any record moves, as on the calling thread
    pool.forEach(parts, [&](std::size_t part, int) {
        for (std::size_t i = partBegin(part); i < partBegin(part + 1); ++i) {
            if (i + kHandlesAhead < partBegin(part + 1))
                __builtin_prefetch(&records[order[i + kHandlesAhead]]);
            if (!(unique && repeats[i]))
                moved[target[i]] = std::move(records[order[i]]);
        }
    });
    if (unique)
        for (std::size_t i = 0; i < n; ++i)
            if (repeats[i])
                removed.push_back(std::move(records[order[i]]));
    records.swap(moved);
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

    SortedOrder sorted = orderRecords(records, keys, Spread(nullptr), report);
    report(900);
    const std::vector<std::uint8_t>& repeats = sorted.repeats;
    std::vector<std::uint32_t>& order = sorted.order;

    // Room for every record first: once records start to move, nothing may fail, or the
    // records moved out so far would go with the lists they were moved to.
    std::vector<Record> moved;
    std::vector<Record> removed;
    std::vector<RemovedRecord> taken; // with an effect: the removed records themselves
    moved.reserve(n);
    if (unique) {
        const auto repeated = static_cast<std::size_t>(
            std::count_if(repeats.begin(), repeats.end(), [](std::uint8_t r) { return r != 0; }));
        if (effect)
            taken.reserve(repeated);
        else
            removed.reserve(repeated);
    }
    // With an effect, `order` becomes where each kept record stood, written over itself: the
    // kept records up to a place are never more than the places.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < n; ++i) {
        // The records are taken in key order, which jumps about the table: ask for the handles
        // a little ahead, or every one is a cache miss.
        if (i + kHandlesAhead < n)
            __builtin_prefetch(&records[order[i + kHandlesAhead]]);
        // Equal records lie together in their old order, so the first of each run is the one
        // that stood first in the table.
        const std::uint32_t from = order[i];
        if (unique && repeats[i]) {
            if (effect)
                taken.push_back({from, std::move(records[from])});
            else
                removed.push_back(std::move(records[from]));
        } else {
            moved.push_back(std::move(records[from]));
            order[kept++] = from;
        }
    }
    records.swap(moved);
    std::vector<Record>().swap(moved);
    order.resize(kept);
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
    std::unique_ptr<PreparedStep> forTable(const FieldMarks& marks,
                                           const ForeignChars* foreign) const override {
        SortKeyPlan keys = m_keys; // the folding table and the mapped characters shared
        keys.fields = SortKeyFields(marks);
        if (foreign && !foreign->empty())
            keys.mapped = SortKeyPlanOf(marks, foreign).mapped;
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
