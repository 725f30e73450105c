// The conversion of a whole file by a definition in chunks of records: read, converted on a pool
// of threads and written in order, in memory that does not grow with the file unless a sort
// needs the whole table.
#pragma once

#include "core/whole_file.h"
#include "processing/cluster_part.h"
#include "processing/prepared_definition.h"
#include "processing/proc_def.h"
#include "processing/steps.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace quillon {

/// The two ends of a streamed conversion. A run may have to start over (a step whose field list
/// the column count of the whole file decides, a header line, a step that stopped part-way):
/// it then reads the input again from its start and throws away what it wrote.
class StreamEnds {
public:
    virtual ~StreamEnds() = default;
    /// A descriptor reading the input from its start, or -1 when it cannot be opened.
    virtual int openInput() = 0;
    /// Done with a descriptor from openInput().
    virtual void closeInput(int fd) = 0;
    /// Called once per start before the first write: `mayRestart` says whether this start may
    /// be thrown away, so that ends that cannot take back what they wrote hold it until the end;
    /// `seldom` that only a step stopping part-way (at its search budget, which hardly ever
    /// happens) would throw it away, so that such ends may write as they go and fail a restart.
    virtual void beginOutput(bool mayRestart, bool seldom) {
        static_cast<void>(mayRestart);
        static_cast<void>(seldom);
    }
    /// Appends `bytes` to the output; false when the write failed.
    virtual bool write(std::string_view bytes) = 0;
    /// Throws away everything written since beginOutput(); false when that failed.
    virtual bool restart() = 0;
};

/// How to run.
struct PipelineOptions {
    int openOption = 0; ///< separator code and header flag
    /// Threads that convert; 1 converts on the caller's, which also writes an input of one
    /// chunk (a longer one is written by a thread of its own that only waits on the output).
    int jobs = 1;
    std::size_t chunkBytes = std::size_t{1} << 20; ///< input bytes per chunk (whole lines)
    StepEnv env;                                   ///< repetition limit and table folder
    /// Told, on the calling thread, how many records have been read so far.
    std::function<void(std::size_t records)> recordsRead;

    ClusterPart part; ///< when the run is one part of a file split among several runs
};

/// How a streamed conversion ended.
struct PipelineResult {
    ReadStatus read = ReadStatus::Ok; ///< OpenFailed or ReadFailed: nothing usable was written
    int readError = 0;                ///< the system's reason when the open or a read failed
    bool written = true;              ///< false: a write failed
    int failedStep = -1;           ///< the step that failed, when one did; the steps before it ran
    int code = 0;                  ///< that step's code, -12 for a definition without steps, else 0
    std::string argument;          ///< its message's argument (the record and field it stopped on)
    bool stoppedAtEofByte = false; ///< an 0x1A byte that other bytes follow ended the input
    std::size_t columns = 0;       ///< the input's column count, once it was read to its end
    std::size_t firstLineItems = 0; ///< the first line's items (SplitFirstLine)
    std::size_t mostFields = 0;     ///< the most fields of any record
};

/// Converts the records of the input of `ends` by `steps` and writes them to its output, with
/// exactly the bytes that reading the whole file, running every step as the batch does (up to
/// the first that fails) and writing the table would give. Every start of the run applies copies
/// of the steps' preparation, so no table or list file is read here. Throws what the ends throw,
/// and std::bad_alloc or std::length_error when a chunk or the table cannot be held.
PipelineResult RunPipeline(const PreparedDefinition& steps, StreamEnds& ends,
                           const PipelineOptions& options);

/// The same with `steps` prepared first with `options.env`.
PipelineResult RunPipeline(const ProcDefinition& steps, StreamEnds& ends,
                           const PipelineOptions& options);

} // namespace quillon
