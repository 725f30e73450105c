#include "processing/candidates.h"

#include "core/csv_list.h"
#include "core/sjis.h"
#include "processing/thread_pool.h"

#include <algorithm>
#include <cstdio>
#include <numeric>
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

// The key of a record by which the method groups or blocks.
std::string keyOf(const Record& record, const CandidateOptions& options,
                  const KeyFolding& folding) {
    const std::vector<std::string> fields = foldedFields(record, options, folding);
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
};

// Joins the groups of union-find `parent`.
std::uint32_t rootOf(std::vector<std::uint32_t>& parent, std::uint32_t i) {
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

// Nearest neighbours within one block [begin, end) of `keyed`: pairs at or above the threshold
// are joined, each record's best score kept.
void nearestInBlock(std::span<const Record> records, const CandidateOptions& options,
                    const KeyFolding& folding, std::span<const Keyed> block,
                    std::vector<std::pair<std::uint32_t, std::uint32_t>>& joined,
                    std::vector<std::pair<std::uint32_t, double>>& scores) {
    std::vector<std::vector<std::uint32_t>> pairs;
    for (const Keyed& k : block) {
        const std::vector<std::string> fields = foldedFields(records[k.index], options, folding);
        pairs.push_back(bigramsOf(fields.empty() ? std::string() : fields[0]));
    }
    for (std::size_t i = 0; i < block.size(); ++i)
        for (std::size_t j = i + 1; j < block.size(); ++j) {
            const double score = overlap(pairs[i], pairs[j]);
            if (score >= options.threshold) {
                joined.emplace_back(block[i].index, block[j].index);
                scores.emplace_back(block[i].index, score);
                scores.emplace_back(block[j].index, score);
            }
        }
}

} // namespace

std::vector<CandidateGroup> FindCandidates(std::span<const Record> records,
                                           const CandidateOptions& options,
                                           const KeyFolding& folding, ThreadPool* pool,
                                           CandidateWatch* watch) {
    const std::size_t n = records.size();
    // The watcher hears of a thousand records at a time, and a cancel is seen as often.
    constexpr std::size_t kReport = 1024;
    auto stopped = [watch] { return watch && watch->cancel.load(std::memory_order_relaxed); };
    auto report = [watch](std::size_t count) {
        if (watch)
            watch->done.fetch_add(count, std::memory_order_relaxed);
    };
    std::vector<Keyed> keyed(n);
    const std::size_t parts = pool ? static_cast<std::size_t>(pool->size()) * 4 : 1;
    auto forParts = [&](const std::function<void(std::size_t, std::size_t)>& task) {
        auto run = [&](std::size_t part, int) { task(n * part / parts, n * (part + 1) / parts); };
        if (pool)
            pool->forEach(parts, run);
        else
            run(0, 0);
    };
    forParts([&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end && !stopped(); ++i) {
            keyed[i] = {hashOf(keyOf(records[i], options, folding)), static_cast<std::uint32_t>(i)};
            if ((i - begin) % kReport == kReport - 1)
                report(kReport);
        }
        report((end - begin) % kReport);
    });
    if (stopped())
        return {};
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        return a.hash != b.hash ? a.hash < b.hash : a.index < b.index;
    });

    std::vector<std::uint32_t> parent(n);
    std::iota(parent.begin(), parent.end(), 0u);
    std::vector<double> best(n, 0.0);
    std::vector<std::pair<std::size_t, std::size_t>> blocks;
    for (std::size_t i = 0; i < n;) {
        std::size_t j = i + 1;
        while (j < n && keyed[j].hash == keyed[i].hash)
            ++j;
        if (j - i > 1)
            blocks.emplace_back(i, j);
        i = j;
    }
    if (options.method != CandidateMethod::Nearest) {
        for (const auto& [begin, end] : blocks)
            for (std::size_t k = begin; k < end; ++k) {
                parent[keyed[k].index] = keyed[begin].index;
                best[keyed[k].index] = 1.0;
            }
    } else {
        std::vector<std::vector<std::pair<std::uint32_t, std::uint32_t>>> joined(blocks.size());
        std::vector<std::vector<std::pair<std::uint32_t, double>>> scores(blocks.size());
        auto work = [&](std::size_t b, int) {
            const auto [begin, end] = blocks[b];
            if (stopped())
                return;
            report(end - begin);
            for (std::size_t at = begin; at < end; at += options.largestBlock) {
                const std::size_t stop = std::min(end, at + options.largestBlock);
                nearestInBlock(records, options, folding,
                               std::span<const Keyed>(keyed.data() + at, stop - at), joined[b],
                               scores[b]);
            }
        };
        if (pool)
            pool->forEach(blocks.size(), work);
        else
            for (std::size_t b = 0; b < blocks.size(); ++b)
                work(b, 0);
        for (std::size_t b = 0; b < blocks.size(); ++b) {
            for (const auto& [x, y] : joined[b])
                parent[rootOf(parent, x)] = rootOf(parent, y);
            for (const auto& [x, score] : scores[b])
                best[x] = std::max(best[x], score);
        }
        if (stopped())
            return {};
    }

    std::vector<std::uint32_t> rootIndex(n, UINT32_MAX);
    std::vector<CandidateGroup> groups;
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t root = rootOf(parent, i);
        if (root == i && best[i] == 0.0)
            continue;
        if (rootIndex[root] == UINT32_MAX) {
            rootIndex[root] = static_cast<std::uint32_t>(groups.size());
            groups.emplace_back();
        }
        CandidateGroup& group = groups[rootIndex[root]];
        group.records.push_back(i);
        group.scores.push_back(best[i]);
    }
    groups.erase(std::remove_if(groups.begin(), groups.end(),
                                [](const CandidateGroup& g) { return g.records.size() < 2; }),
                 groups.end());
    std::stable_sort(groups.begin(), groups.end(),
                     [](const CandidateGroup& a, const CandidateGroup& b) {
                         return a.records.size() > b.records.size();
                     });
    return groups;
}

std::string CandidateLines(std::span<const Record> records, const CandidateOptions& options,
                           const std::vector<CandidateGroup>& groups) {
    std::string out;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const CandidateGroup& group = groups[g];
        for (std::size_t k = 0; k < group.records.size(); ++k) {
            const Record& record = records[group.records[k]];
            std::vector<std::string> fields{std::to_string(g + 1),
                                            std::to_string(group.records.size()),
                                            std::to_string(group.records[k] + 1)};
            for (const std::size_t f : options.fields)
                fields.emplace_back(f < record.fieldCount() ? record.field(f) : std::string_view());
            char score[16];
            std::snprintf(score, sizeof score, "%.3f", group.scores[k]);
            fields.emplace_back(score);
            out += JoinCommaRules(fields);
            out += "\r\n";
        }
    }
    return out;
}

} // namespace quillon
