// The batch conversion: each file read, run through every step and written back in one step,
// whoever asks for it (quillon-batch or the window). Files in code page 932 with CR LF line ends
// stream through the pipeline on every core; other encodings are read whole and run as a table.
#pragma once

#include "processing/pipeline.h"
#include "processing/proc_def.h"
#include "processing/progress.h"
#include "text/text_file.h"

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillon {

/// The batch's choices about files.
struct FileOptions {
    ReadChoice input;                           ///< how every file is read
    std::optional<TextEncoding> outputEncoding; ///< none: each file's own
    Lacking lacking = Lacking::Refuse;          ///< Geta writes "〓"
    bool check = false;                         ///< replace nothing unless every file goes through
    std::optional<std::string> backupSuffix;    ///< keep each original as its path + this
};

/// One file of a batch: read from `source`, written to `target` (the same path for a batch in
/// place); "-" is standard input or standard output.
struct BatchFile {
    std::string source;
    std::string target;
};

/// A failure of a file's system call, as a value: what the batch shows as -6, -7 or -22.
struct BatchError {
    int code = 0;        ///< the message code; 0 when nothing failed
    int errorNumber = 0; ///< the system's reason for the call that failed; 0 when none was made
    std::string path;    ///< the file it concerns
    bool uncreatable = false; ///< the file could not be created at all (its folder, its rights)
};

/// Where a batch shows what happens. Every call comes on the thread that runs the batch.
class BatchReporter {
public:
    virtual ~BatchReporter() = default;
    /// Shows the message of `code` with `argument` (a path, or the place of a failing field).
    virtual void message(int code, const std::string& argument) = 0;
    /// Shows a remark that is no message of the table (standard input kept in a temporary file);
    /// the default shows nothing.
    virtual void notice(const std::string& text);
    /// Shows a file's failure; the default shows the path with the system's reason, if any.
    virtual void fileError(const BatchError& error);
    /// A file's conversion begins.
    virtual void fileStarted(const std::string& source) { static_cast<void>(source); }
    /// A step of a file read whole begins (`index` from 0 of `count`).
    virtual void stepStarted(int index, int count) {
        static_cast<void>(index);
        static_cast<void>(count);
    }
    /// Step `index` stopped the current file's run; the step's message comes next.
    virtual void stepFailed(int index) { static_cast<void>(index); }
    /// `records` of the current streamed file have been converted; may throw StepCancelled to
    /// end the batch before that file is written.
    virtual void recordsRead(std::size_t records) { static_cast<void>(records); }
    /// Where the steps of a file read whole report their progress (and are cancelled).
    virtual ProgressSink& progress();

private:
    NullProgress m_none;
};

/// What a batch is asked to do.
struct BatchRequest {
    ProcDefinition steps;
    std::vector<BatchFile> files;
    int openOption = 0; ///< separator code and header flag
    FileOptions fileOptions;
    int jobs = 1;                                  ///< threads that convert a streamed file
    std::size_t chunkBytes = std::size_t{1} << 20; ///< input bytes per chunk of a streamed file
    int repeatLimit = 256;
    std::string tableFolder; ///< folder of "Itaiji.txt" and relative lists; empty: the working one
    std::vector<std::string> dataFolders; ///< when not empty, searched in turn for those files

    // For a driver that splits one file among several runs (streamed files only):
    std::size_t leastColumns = 0;
    bool wireIn = false;
    bool wireOut = false;
    std::optional<TProcDef> keysOf; ///< the sort step whose keys lead each line
    bool quietWithoutSteps = false; ///< no -12 for a part of a definition without steps
};

/// How a batch ended.
struct BatchResult {
    int filesWritten = 0;     ///< files written back (or, with the check, put in place)
    bool stepFailed = false;  ///< some file's run stopped at a failing step (or had no steps)
    bool fileFailed = false;  ///< a file could not be read or written, which ended the batch
    bool cancelled = false;   ///< the user stopped the batch before a file was written
    bool notPrepared = false; ///< a step's table or list could not be read: no file was touched
    std::string firstFailed;  ///< the source of the first file whose run stopped at a step
    BatchError error;         ///< the failure that ended the batch, when one did
};

/// True when files read and written by `options` stream through the pipeline.
bool Streams(const FileOptions& options);

/// Converts each file of `request` in order, showing what happens through `reporter`. Every step
/// is prepared first, and a table or list that cannot be read ends the batch before any file is
/// read. A failing step shows its message and the file is written with what the
/// steps before it did. A file that cannot be read (-6), written (-7) or held (-22) ends the
/// batch, its target as it was; so does a cancel. With the check, every file is written beside
/// its target first and all are put in place only when every one went through ("nothing
/// replaced" otherwise); a backup is made of each original just before it is replaced. Never
/// throws for a file: a target that cannot be created is a -7 with the system's reason.
BatchResult RunBatch(const BatchRequest& request, BatchReporter& reporter);

/// The item count of the first line and the most fields of any record of `source` read by
/// `options`, or nothing when it cannot be read.
std::optional<std::pair<std::size_t, std::size_t>> CountColumns(const std::string& source,
                                                                const PipelineOptions& options);

} // namespace quillon
