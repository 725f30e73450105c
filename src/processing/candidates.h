// Candidate duplicates: groups of records that probably stand for one person, found by keys that
// fold the ways this program cleans (see KeyFolding) or by nearness within blocks.
#pragma once

#include "core/record.h"
#include "processing/key_folding.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace quillon {

class ThreadPool;

/// How records are grouped.
enum class CandidateMethod {
    Fingerprint, ///< equal keys: each field folded, its blank-separated tokens sorted
    Bigram,      ///< equal sets of the folded fields' character pairs
    Nearest,     ///< within blocks of equal first character and equal later fields, pairs whose
                 ///< pair overlap (Dice) of the first field reaches the threshold; a record
                 ///< whose first field folds to nothing is no candidate
};

/// What to group by.
struct CandidateOptions {
    std::vector<std::size_t> fields; ///< 0-based, the fields that identify a person
    CandidateMethod method = CandidateMethod::Fingerprint;
    double threshold = 0.8;        ///< Nearest: the least overlap of two records, 0 to 1
    std::size_t largestBlock = 64; ///< Nearest: a larger block is split into runs of this size
};

/// One group of two or more records.
struct CandidateGroup {
    std::vector<std::uint32_t> records; ///< 0-based indices, increasing
    std::vector<double> scores;         ///< per record: its best overlap with another, 1 for keys
};

/// How far a search is, and the wish to stop it, shared with a thread that watches it.
struct CandidateWatch {
    std::atomic<std::size_t> done{0}; ///< records keyed plus records of blocks compared, at most 2n
    std::atomic<bool> cancel{false};  ///< set by the watcher: the search stops soon after
};

/// The groups of `records` by `options`, largest first (then by first record); records of no
/// group, and records whose chosen fields all fold to nothing (by nearness: whose first field
/// does), are left out. `pool` may be null
/// (the calling thread only); `watch` may be null, and a search it cancels returns no groups. Never
/// changes a record.
std::vector<CandidateGroup> FindCandidates(std::span<const Record> records,
                                           const CandidateOptions& options,
                                           const KeyFolding& folding, ThreadPool* pool,
                                           CandidateWatch* watch = nullptr);

/// The groups as lines of a comma-separated file: group number and size, the record number
/// counting from 1, the chosen fields (by the comma rules' writer) and the score.
std::string CandidateLines(std::span<const Record> records, const CandidateOptions& options,
                           const std::vector<CandidateGroup>& groups);

/// Gives a bounded search its records a chunk at a time: replaces `records` by the next ones;
/// false once there are none.
using RecordChunks = std::function<bool(std::vector<Record>& records)>;

/// How a bounded search ended.
struct CandidateRun {
    int status = 0;       ///< 0; kErrFileWrite when a temporary file or the output failed
    int errorNumber = 0;  ///< the system's reason of the failure
    bool output = false;  ///< the failure was the output's (`write` said no), not a temporary file
    std::size_t runs = 0; ///< sorted runs that went to temporary files
};

/// Writes through `write` the lines that CandidateLines gives for all the records `next` yields
/// (numbered in that order, those that FindCandidates leaves out dropped at once), holding at
/// most about `memoryBytes` in memory for each of its two sorts: the rest is sorted in runs in
/// unnamed temporary files of the temporary folder, which go when the search ends however it ends.
/// `write` returns false to stop (its errno is kept).
CandidateRun WriteCandidates(const RecordChunks& next, const CandidateOptions& options,
                             const KeyFolding& folding, ThreadPool* pool, std::size_t memoryBytes,
                             const std::function<bool(std::string_view)>& write);

} // namespace quillon
