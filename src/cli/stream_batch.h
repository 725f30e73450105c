// The batch of quillon-batch: each file converted in chunks through the pipeline, written back
// in one step, with the batch conversion's messages.
#pragma once

#include "processing/batch_io.h"
#include "processing/pipeline.h"
#include "processing/proc_def.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillon {

/// One file of the batch: read from `source`, written to `target`; "-" is standard input or
/// standard output.
struct StreamFile {
    std::string source;
    std::string target;
};

/// What the batch reports as it goes.
struct StreamReports {
    std::function<void(int code, const std::string& argument)> error;
    std::function<void(const std::string& file)> fileStarted;
    std::function<void(std::size_t records)> recordsRead;
    std::optional<std::string> backupSuffix; ///< keep each replaced file's original (--backup)
    bool quietWithoutSteps = false;          ///< no -12 for a run without steps
};

/// How the batch ended.
struct StreamBatchResult {
    int filesWritten = 0;
    bool stepFailed = false; ///< some file's run stopped at a failing step (or had no steps)
    bool fileFailed = false; ///< a file could not be read or written, which ended the batch
};

/// True when the files are read and written as StreamBatch does: code page 932 with the
/// program's own line ends, and no check of all files before any is replaced.
bool Streamable(const FileOptions& options);

/// Converts each file in order as the batch conversion does: a failing step shows its message
/// and the file is written with what the steps before it did; a file that cannot be read (-6)
/// or written (-7) ends the batch, and the target keeps its old contents. Throws IoError when a
/// target cannot be created.
StreamBatchResult StreamBatch(const ProcDefinition& steps, const std::vector<StreamFile>& files,
                              const PipelineOptions& options, const StreamReports& reports);

/// The item count of the first line and the most fields of any record of `source` read by
/// `options`, or nothing when it cannot be read.
std::optional<std::pair<std::size_t, std::size_t>> CountColumns(const std::string& source,
                                                                const PipelineOptions& options);

} // namespace quillon
