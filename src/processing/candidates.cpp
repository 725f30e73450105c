#include "processing/candidates.h"

#include "core/csv_list.h"
#include "core/messages.h"
#include "core/sjis.h"
#include "processing/sorted_runs.h"
#include "processing/thread_pool.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <optional>
#include <string_view>

namespace quillon {

namespace {

// 64-bit FNV-1a: equal keys give equal hashes; distinct keys collide with odds of 2^-64 a pair.
std::uint64_t hashOf(std::string_view bytes) noexcept {
    std::uint64_t h = 1469598103934665603ull;
    for (const char c : bytes) {
        h ^= static_cast<unsigned char>(c);
        h *= 1099511628211ull;
    }
    return h;
}

// The folded field, its blank-separated tokens sorted, so that 田中 太郎 and 太郎 田中 agree.
std::string fingerprintOf(std::string_view value, const KeyFolding& folding) {
    std::vector<std::string> tokens;
    std::size_t begin = 0;
    for (std::size_t i = 0; i <= value.size();) {
        const bool end = i == value.size();
        std::size_t blank = 0;
        if (!end && (value[i] == ' ' || value[i] == '\t'))
            blank = 1;
        else if (!end && value.substr(i, 2) == "\x81\x40")
            blank = 2;
        if (end || blank) {
            if (i > begin)
                tokens.push_back(folding.folded(value.substr(begin, i - begin)));
            if (end)
                break;
            i += blank;
            begin = i;
            continue;
        }
        i += sjis::charLength(value, i);
    }
    std::sort(tokens.begin(), tokens.end());
    std::string out;
    for (const std::string& token : tokens)
        out += token;
    return out;
}

// The character pairs of `text` (characters by the code page's rule), each as a 32-bit value.
std::vector<std::uint32_t> bigramsOf(std::string_view text) {
    std::vector<std::uint16_t> chars;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = sjis::charLength(text, i);
        std::uint16_t c = static_cast<unsigned char>(text[i]);
        if (n == 2)
            c = static_cast<std::uint16_t>(c << 8 | static_cast<unsigned char>(text[i + 1]));
        chars.push_back(c);
        i += n;
    }
    std::vector<std::uint32_t> pairs;
    for (std::size_t i = 0; i + 1 < chars.size(); ++i)
        pairs.push_back(static_cast<std::uint32_t>(chars[i]) << 16 | chars[i + 1]);
    if (chars.size() == 1)
        pairs.push_back(chars[0]);
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    return pairs;
}

// Dice overlap of two sorted sets.
double overlap(const std::vector<std::uint32_t>& a, const std::vector<std::uint32_t>& b) {
    if (a.empty() && b.empty())
        return 1.0;
    std::size_t common = 0;
    for (std::size_t i = 0, j = 0; i < a.size() && j < b.size();) {
        if (a[i] == b[j]) {
            ++common;
            ++i;
            ++j;
        } else if (a[i] < b[j]) {
            ++i;
        } else {
            ++j;
        }
    }
    return 2.0 * static_cast<double>(common) / static_cast<double>(a.size() + b.size());
}

// The folded text of each chosen field of `record`: its tokens sorted for the keys, as it
// stands (blanks removed) for nearness, where a blank put between two words must not move them.
std::vector<std::string> foldedFields(const Record& record, const CandidateOptions& options,
                                      const KeyFolding& folding) {
    std::vector<std::string> out;
    for (const std::size_t f : options.fields) {
        if (f >= record.fieldCount())
            out.emplace_back();
        else if (options.method == CandidateMethod::Nearest)
            out.push_back(folding.folded(record.field(f)));
        else
            out.push_back(fingerprintOf(record.field(f), folding));
    }
    return out;
}

// The key of a record by which the method groups or blocks; empty when every chosen field folds
// to nothing, for such a record is no candidate: a field left empty in much of a file would
// otherwise make one group of all those records, held whole until it ends. By nearness it is
// empty too when the first field is: such a record has nothing to be near to, and the records
// without a name that share the other fields (a town, a year of birth) would all meet in one
// block where their empty names overlap whole.
std::string keyOf(const Record& record, const CandidateOptions& options,
                  const KeyFolding& folding) {
    const std::vector<std::string> fields = foldedFields(record, options, folding);
    if (std::all_of(fields.begin(), fields.end(),
                    [](const std::string& field) { return field.empty(); }))
        return {};
    if (options.method == CandidateMethod::Nearest && fields.front().empty())
        return {};
    std::string key;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        switch (options.method) {
        case CandidateMethod::Fingerprint:
            key += fields[i];
            break;
        case CandidateMethod::Bigram:
            for (const std::uint32_t pair : bigramsOf(fields[i])) {
                key.append(reinterpret_cast<const char*>(&pair), sizeof pair);
            }
            break;
        case CandidateMethod::Nearest:
            // The first field's first character, and the later fields whole.
            if (i == 0)
                key += fields[i].substr(0, fields[i].empty() ? 0 : sjis::charLength(fields[i], 0));
            else
                key += fields[i];
            break;
        }
        key += '\x1F';
    }
    return key;
}

struct Keyed {
    std::uint64_t hash;
    std::uint32_t index;
    bool none; // no candidate: its key is empty
};

// Joins the groups of union-find `parent`.
std::uint32_t rootOf(std::vector<std::uint32_t>& parent, std::uint32_t i) {
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

// The folded first chosen field of `record`, whose character pairs nearness compares.
std::string nearText(const Record& record, const CandidateOptions& options,
                     const KeyFolding& folding) {
    const std::size_t f = options.fields.empty() ? 0 : options.fields.front();
    return f < record.fieldCount() ? folding.folded(record.field(f)) : std::string();
}

// The groups of one block of `size` records that share a key, in the order of their record
// numbers, as positions in the block. By a key method the block is one group; by nearness each
// run of options.largestBlock records gives the groups of its pairs whose overlap of
// `bigrams` (one set per record) reaches the threshold, each record scored by its best pair.
void groupsOfBlock(std::size_t size, std::span<const std::vector<std::uint32_t>> bigrams,
                   const CandidateOptions& options, std::vector<CandidateGroup>& out) {
    if (size < 2)
        return;
    if (options.method != CandidateMethod::Nearest) {
        CandidateGroup& group = out.emplace_back();
        group.records.resize(size);
        std::iota(group.records.begin(), group.records.end(), 0u);
        group.scores.assign(size, 1.0);
        return;
    }
    const std::size_t largest = std::max<std::size_t>(options.largestBlock, 2);
    for (std::size_t at = 0; at < size; at += largest) {
        const auto run = static_cast<std::uint32_t>(std::min(size - at, largest));
        std::vector<std::uint32_t> parent(run);
        std::iota(parent.begin(), parent.end(), 0u);
        std::vector<double> best(run, -1.0); // -1: joined to none
        for (std::uint32_t i = 0; i < run; ++i)
            for (std::uint32_t j = i + 1; j < run; ++j) {
                const double score = overlap(bigrams[at + i], bigrams[at + j]);
                if (score < options.threshold)
                    continue;
                parent[rootOf(parent, i)] = rootOf(parent, j);
                best[i] = std::max(best[i], score);
                best[j] = std::max(best[j], score);
            }
        std::vector<std::uint32_t> groupOf(run, UINT32_MAX);
        const std::size_t first = out.size();
        for (std::uint32_t i = 0; i < run; ++i) {
            if (best[i] < 0)
                continue;
            std::uint32_t& slot = groupOf[rootOf(parent, i)];
            if (slot == UINT32_MAX) {
                slot = static_cast<std::uint32_t>(out.size() - first);
                out.emplace_back();
            }
            CandidateGroup& group = out[first + slot];
            group.records.push_back(static_cast<std::uint32_t>(at + i));
            group.scores.push_back(best[i]);
        }
    }
}

// A search in memory: the threads it shares its work among, and the watcher that hears how far
// it is and may stop it.
struct Search {
    ThreadPool* pool;
    CandidateWatch* watch;

    // The watcher hears of a thousand records at a time, and a cancel is seen as often.
    static constexpr std::size_t kReport = 1024;

    bool stopped() const { return watch && watch->cancel.load(std::memory_order_relaxed); }
    void report(std::size_t count) const {
        if (watch)
            watch->done.fetch_add(count, std::memory_order_relaxed);
    }
    void forEach(std::size_t count, const std::function<void(std::size_t)>& task) const {
        if (pool)
            pool->forEach(count, [&](std::size_t i, int) { task(i); });
        else
            for (std::size_t i = 0; i < count; ++i)
                task(i);
    }
};

// The key of every record, in record order, on the search's threads; as far as it came when the
// search was stopped.
std::vector<Keyed> keysOf(std::span<const Record> records, const CandidateOptions& options,
                          const KeyFolding& folding, const Search& search) {
    const std::size_t n = records.size();
    std::vector<Keyed> keyed(n);
    const std::size_t parts = search.pool ? static_cast<std::size_t>(search.pool->size()) * 4 : 1;
    search.forEach(parts, [&](std::size_t part) {
        const std::size_t begin = n * part / parts;
        const std::size_t end = n * (part + 1) / parts;
        for (std::size_t i = begin; i < end && !search.stopped(); ++i) {
            const std::string key = keyOf(records[i], options, folding);
            keyed[i] = {hashOf(key), static_cast<std::uint32_t>(i), key.empty()};
            if ((i - begin) % Search::kReport == Search::kReport - 1)
                search.report(Search::kReport);
        }
        search.report((end - begin) % Search::kReport);
    });
    return keyed;
}

// The runs [begin, end) of two or more equal keys in `keyed`, sorted by key.
std::vector<std::pair<std::size_t, std::size_t>> blocksOf(const std::vector<Keyed>& keyed) {
    std::vector<std::pair<std::size_t, std::size_t>> blocks;
    for (std::size_t i = 0; i < keyed.size();) {
        std::size_t j = i + 1;
        while (j < keyed.size() && keyed[j].hash == keyed[i].hash)
            ++j;
        if (j - i > 1)
            blocks.emplace_back(i, j);
        i = j;
    }
    return blocks;
}

// The groups of every block, each block on one of the search's threads, their records numbered
// as in `records`; in block order.
std::vector<CandidateGroup>
groupsOfBlocks(std::span<const Record> records, const std::vector<Keyed>& keyed,
               const std::vector<std::pair<std::size_t, std::size_t>>& blocks,
               const CandidateOptions& options, const KeyFolding& folding, const Search& search) {
    std::vector<std::vector<CandidateGroup>> found(blocks.size());
    search.forEach(blocks.size(), [&](std::size_t b) {
        const auto [begin, end] = blocks[b];
        if (search.stopped())
            return;
        search.report(end - begin);
        std::vector<std::vector<std::uint32_t>> bigrams;
        if (options.method == CandidateMethod::Nearest)
            for (std::size_t k = begin; k < end; ++k)
                bigrams.push_back(bigramsOf(nearText(records[keyed[k].index], options, folding)));
        groupsOfBlock(end - begin, bigrams, options, found[b]);
        for (CandidateGroup& group : found[b])
            for (std::uint32_t& record : group.records)
                record = keyed[begin + record].index;
    });
    std::vector<CandidateGroup> groups;
    for (std::vector<CandidateGroup>& some : found)
        std::move(some.begin(), some.end(), std::back_inserter(groups));
    return groups;
}

// Largest first, then by first record; the groups are disjoint, so the order is total.
bool comesFirst(const CandidateGroup& a, const CandidateGroup& b) {
    return a.records.size() != b.records.size() ? a.records.size() > b.records.size()
                                                : a.records.front() < b.records.front();
}

// Appends one line of the groups file: group number and size, the record number counting from
// 1, the chosen fields already written by the comma rules, and the score.
void appendGroupLine(std::string& out, std::size_t group, std::size_t size, std::size_t record,
                     std::string_view fields, double score) {
    const std::string numbers[] = {std::to_string(group), std::to_string(size),
                                   std::to_string(record + 1)};
    out += JoinCommaRules(numbers);
    out += ',';
    out += fields;
    char text[24];
    std::snprintf(text, sizeof text, ",%.3f\r\n", score);
    out += text;
}

// The chosen fields of `record` by the comma rules, as the groups file writes them.
std::string chosenFields(const Record& record, const CandidateOptions& options) {
    std::vector<std::string> fields;
    for (const std::size_t f : options.fields)
        fields.emplace_back(f < record.fieldCount() ? record.field(f) : std::string_view());
    // The writer gives one empty field alone as "", which amid other fields is written bare.
    if (fields.size() == 1 && fields.front().empty())
        return {};
    return JoinCommaRules(fields);
}

// Big-endian numbers, whose bytes sort as the numbers do.
void putBig(std::string& out, std::uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i)
        out += static_cast<char>(value >> (8 * i) & 0xFF);
}

std::uint64_t bigAt(std::string_view in, std::size_t at, int bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = value << 8 | static_cast<unsigned char>(in[at + static_cast<std::size_t>(i)]);
    return value;
}

void putLength(std::string& out, std::size_t length) {
    const auto value = static_cast<std::uint32_t>(length);
    out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

std::uint32_t lengthAt(std::string_view in, std::size_t at) {
    std::uint32_t value;
    std::memcpy(&value, in.data() + at, sizeof value);
    return value;
}

// A keyed record of a bounded search: its key's hash and its number (the sort key), then the
// length of its chosen fields as the groups file writes them, those fields, and for nearness
// the folded text it compares.
struct KeyedEntry {
    std::string_view bytes;

    std::uint64_t hash() const { return bigAt(bytes, 0, 8); }
    std::uint32_t record() const { return static_cast<std::uint32_t>(bigAt(bytes, 8, 4)); }
    std::string_view fields() const { return bytes.substr(16, lengthAt(bytes, 12)); }
    std::string_view nearText() const { return bytes.substr(16 + lengthAt(bytes, 12)); }
};

// Appends nothing for a record that is no candidate.
void appendKeyedEntry(std::string& out, const Record& record, std::uint32_t number,
                      const CandidateOptions& options, const KeyFolding& folding) {
    const std::string key = keyOf(record, options, folding);
    if (key.empty())
        return;
    const std::string fields = chosenFields(record, options);
    const std::string near = options.method == CandidateMethod::Nearest
                                 ? nearText(record, options, folding)
                                 : std::string();
    putLength(out, SortedRuns::kKeyBytes + 4 + fields.size() + near.size());
    putBig(out, hashOf(key), 8);
    putBig(out, number, 4);
    putLength(out, fields.size());
    out += fields;
    out += near;
}

// The blocks of keyed entries of a bounded search, gathered so that their nearness work spreads
// over the pool, and handed on as the entries of their groups: the group's size (from the
// largest, as 2^32 - 1 - size), its first record and the record (the sort key), the score, the
// fields.
class BlockBatch {
public:
    static constexpr std::size_t kEntries = 65536;

    BlockBatch(const CandidateOptions& options, ThreadPool* pool)
        : m_options(options), m_pool(pool) {}

    // Takes the next entry in key order.
    void add(KeyedEntry entry) {
        const std::uint64_t hash = entry.hash();
        const bool sameBlock = !m_starts.empty() && hash == m_hash &&
                               // Nearness compares within runs of largestBlock records alone, so
                               // a long block is cut there and never held whole.
                               (m_options.method != CandidateMethod::Nearest ||
                                m_offsets.size() - m_starts.back() < m_options.largestBlock);
        if (!sameBlock) {
            dropLoneBlock();
            m_starts.push_back(m_offsets.size());
        }
        m_hash = hash;
        m_offsets.push_back(m_arena.size());
        m_arena += entry.bytes;
        m_lengths.push_back(entry.bytes.size());
    }
    // Enough entries before the block that may still grow: that block alone is never handed on
    // (its size is not known until it ends), so one long block must not ask for a flush at
    // every entry, which would make the search quadratic in its length.
    bool full() const noexcept { return !m_starts.empty() && m_starts.back() >= kEntries; }

    // Hands the groups of the blocks gathered so far to `grouped`, keeping a block that may
    // still grow; false when it could not take them.
    bool flush(SortedRuns& grouped, bool last) {
        // The last block is kept whole until the entries end: dropped here while it holds one
        // entry, it would leave its key behind, and its next entry would join the block before.
        if (last)
            dropLoneBlock();
        std::size_t blocks = m_starts.size();
        if (!last && blocks > 0)
            --blocks;
        std::vector<std::vector<CandidateGroup>> found(blocks);
        auto work = [&](std::size_t b, int) {
            const std::size_t begin = m_starts[b];
            const std::size_t end = b + 1 < m_starts.size() ? m_starts[b + 1] : m_offsets.size();
            std::vector<std::vector<std::uint32_t>> bigrams;
            if (m_options.method == CandidateMethod::Nearest)
                for (std::size_t k = begin; k < end; ++k)
                    bigrams.push_back(bigramsOf(entry(k).nearText()));
            groupsOfBlock(end - begin, bigrams, m_options, found[b]);
        };
        if (m_pool && m_options.method == CandidateMethod::Nearest)
            m_pool->forEach(blocks, work);
        else
            for (std::size_t b = 0; b < blocks; ++b)
                work(b, 0);
        std::string out;
        for (std::size_t b = 0; b < blocks; ++b)
            for (const CandidateGroup& group : found[b]) {
                const std::uint32_t first = entry(m_starts[b] + group.records.front()).record();
                for (std::size_t k = 0; k < group.records.size(); ++k) {
                    const KeyedEntry member = entry(m_starts[b] + group.records[k]);
                    out.clear();
                    putBig(out, UINT32_MAX - group.records.size(), 4);
                    putBig(out, first, 4);
                    putBig(out, member.record(), 4);
                    out.append(reinterpret_cast<const char*>(&group.scores[k]), sizeof(double));
                    out += member.fields();
                    if (!grouped.add(out))
                        return false;
                }
            }
        keepFrom(blocks);
        return true;
    }

private:
    const CandidateOptions& m_options;
    ThreadPool* m_pool;
    std::string m_arena;                // the entries
    std::vector<std::size_t> m_offsets; // where each begins in the arena
    std::vector<std::size_t> m_lengths;
    std::vector<std::size_t> m_starts; // the first entry of each block
    std::uint64_t m_hash = 0;          // the key of the last block

    KeyedEntry entry(std::size_t k) const {
        return {std::string_view(m_arena).substr(m_offsets[k], m_lengths[k])};
    }
    // A block of one record groups nothing and goes at once.
    void dropLoneBlock() {
        if (m_starts.empty() || m_offsets.size() - m_starts.back() != 1)
            return;
        m_arena.resize(m_offsets.back());
        m_offsets.pop_back();
        m_lengths.pop_back();
        m_starts.pop_back();
    }
    // Forgets the first `blocks` blocks.
    void keepFrom(std::size_t blocks) {
        if (blocks == m_starts.size()) {
            m_arena.clear();
            m_offsets.clear();
            m_lengths.clear();
            m_starts.clear();
            return;
        }
        const std::size_t from = m_starts[blocks];
        const std::size_t bytes = m_offsets[from];
        m_arena.erase(0, bytes);
        m_offsets.erase(m_offsets.begin(), m_offsets.begin() + static_cast<std::ptrdiff_t>(from));
        m_lengths.erase(m_lengths.begin(), m_lengths.begin() + static_cast<std::ptrdiff_t>(from));
        for (std::size_t& offset : m_offsets)
            offset -= bytes;
        m_starts.erase(m_starts.begin(), m_starts.begin() + static_cast<std::ptrdiff_t>(blocks));
        for (std::size_t& start : m_starts)
            start -= from;
    }
};

// How a stage of a bounded search failed: the system's reason, and whether it was the output's.
struct StageFailure {
    int errorNumber = 0;
    bool output = false;
};

// Keys every record that `next` yields, numbered in that order, into `keyed` (sorted by key and
// number); the records of no candidate are dropped at once.
std::optional<StageFailure> keyChunks(const RecordChunks& next, const CandidateOptions& options,
                                      const KeyFolding& folding, ThreadPool* pool,
                                      SortedRuns& keyed) {
    std::vector<Record> chunk;
    std::uint64_t numbered = 0;
    while (next(chunk)) {
        if (numbered + chunk.size() > UINT32_MAX)
            return StageFailure{EFBIG}; // record numbers are 32 bits wide
        const std::size_t parts =
            pool && chunk.size() > 4096 ? static_cast<std::size_t>(pool->size()) * 4 : 1;
        std::vector<std::string> entries(parts);
        auto work = [&](std::size_t part, int) {
            const std::size_t end = chunk.size() * (part + 1) / parts;
            for (std::size_t i = chunk.size() * part / parts; i < end; ++i)
                appendKeyedEntry(entries[part], chunk[i], static_cast<std::uint32_t>(numbered + i),
                                 options, folding);
        };
        if (parts > 1)
            pool->forEach(parts, work);
        else
            work(0, 0);
        for (const std::string& part : entries)
            for (std::size_t at = 0; at < part.size();) {
                const std::uint32_t length = lengthAt(part, at);
                if (!keyed.add(std::string_view(part).substr(at + 4, length)))
                    return StageFailure{keyed.error()};
                at += 4 + length;
            }
        numbered += chunk.size();
    }
    return std::nullopt;
}

// The entries of the groups of the blocks of `keyed` into `grouped`, sorted by size from the
// largest, first record and record.
std::optional<StageFailure> groupKeyed(SortedRuns& keyed, const CandidateOptions& options,
                                       ThreadPool* pool, SortedRuns& grouped) {
    BlockBatch batch(options, pool);
    for (std::string_view entry; keyed.next(entry);) {
        batch.add(KeyedEntry{entry});
        if (batch.full() && !batch.flush(grouped, false))
            return StageFailure{grouped.error()};
    }
    if (keyed.error())
        return StageFailure{keyed.error()};
    if (!batch.flush(grouped, true))
        return StageFailure{grouped.error()};
    return std::nullopt;
}

// The groups file's lines of the entries of `grouped`, through `write` a megabyte at a time.
std::optional<StageFailure> writeGroupLines(SortedRuns& grouped,
                                            const std::function<bool(std::string_view)>& write) {
    std::string lines;
    std::size_t group = 0;
    std::string lastGroup; // the size and first record of the group of the last line
    for (std::string_view entry; grouped.next(entry);) {
        if (group == 0 || entry.substr(0, 8) != lastGroup) {
            ++group;
            lastGroup.assign(entry.substr(0, 8));
        }
        double score;
        std::memcpy(&score, entry.data() + SortedRuns::kKeyBytes, sizeof score);
        appendGroupLine(lines, group, UINT32_MAX - bigAt(entry, 0, 4), bigAt(entry, 8, 4),
                        entry.substr(SortedRuns::kKeyBytes + sizeof score), score);
        if (lines.size() >= std::size_t{1} << 20) {
            errno = 0;
            if (!write(lines))
                return StageFailure{errno, true};
            lines.clear();
        }
    }
    if (grouped.error())
        return StageFailure{grouped.error()};
    errno = 0;
    if (!lines.empty() && !write(lines))
        return StageFailure{errno, true};
    return std::nullopt;
}

} // namespace

std::vector<CandidateGroup> FindCandidates(std::span<const Record> records,
                                           const CandidateOptions& options,
                                           const KeyFolding& folding, ThreadPool* pool,
                                           CandidateWatch* watch) {
    const Search search{pool, watch};
    std::vector<Keyed> keyed = keysOf(records, options, folding, search);
    if (search.stopped())
        return {};
    std::erase_if(keyed, [](const Keyed& k) { return k.none; });
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        return a.hash != b.hash ? a.hash < b.hash : a.index < b.index;
    });
    std::vector<CandidateGroup> groups =
        groupsOfBlocks(records, keyed, blocksOf(keyed), options, folding, search);
    if (search.stopped())
        return {};
    std::sort(groups.begin(), groups.end(), comesFirst);
    return groups;
}

std::string CandidateLines(std::span<const Record> records, const CandidateOptions& options,
                           const std::vector<CandidateGroup>& groups) {
    std::string out;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const CandidateGroup& group = groups[g];
        for (std::size_t k = 0; k < group.records.size(); ++k)
            appendGroupLine(out, g + 1, group.records.size(), group.records[k],
                            chosenFields(records[group.records[k]], options), group.scores[k]);
    }
    return out;
}

CandidateRun WriteCandidates(const RecordChunks& next, const CandidateOptions& options,
                             const KeyFolding& folding, ThreadPool* pool, std::size_t memoryBytes,
                             const std::function<bool(std::string_view)>& write) {
    SortedRuns keyed(memoryBytes);
    SortedRuns grouped(memoryBytes);
    std::optional<StageFailure> failure = keyChunks(next, options, folding, pool, keyed);
    if (!failure)
        failure = groupKeyed(keyed, options, pool, grouped);
    if (!failure)
        failure = writeGroupLines(grouped, write);
    CandidateRun result;
    if (failure) {
        result.status = kErrFileWrite;
        result.errorNumber = failure->errorNumber ? failure->errorNumber : EIO;
        result.output = failure->output;
        return result;
    }
    result.runs = keyed.runs() + grouped.runs();
    return result;
}

} // namespace quillon
