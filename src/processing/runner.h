// The step runner: runs one step or every step of a snapshot of the definition over a table,
// telling an observer what happens (or nobody who looks, for a command line without windows).
#pragma once

#include "core/csv_io.h"
#include "core/csv_list.h"
#include "processing/history.h"
#include "processing/proc_def.h"
#include "processing/progress.h"
#include "processing/steps.h"
#include "processing/thread_pool.h"

#include <memory>

#include <string>
#include <vector>

namespace quillon {

/// Prepares `def` (PrepareStep) and applies it to the whole of `table` with the listener, effect
/// and error argument of `env`; returns the code of whichever failed, or 0. A kind that
/// StepKinds() lacks does nothing.
int DispatchStep(TCsvList& table, const TProcDef& def, const FieldMarks& marks, const StepEnv& env);

/// An operation that runs one step over a table, with DispatchStep's contract.
using StepOperation = int (*)(TCsvList& table, const TProcDef& def, const FieldMarks& marks,
                              const StepEnv& env);

/// What a run tells as it goes. Every call comes from the runner while it runs; the defaults do
/// nothing, so an observer overrides only what it shows.
class RunObserver {
public:
    virtual ~RunObserver() = default;
    /// Where the running step's progress goes, and whether the user asked it to stop.
    virtual ProgressSink& progress() = 0;
    /// Step `index` of the definition begins.
    virtual void stepStarted(int index) { static_cast<void>(index); }
    /// Step `index`, whose values were `def`, ended with `result`. For a step that succeeded and
    /// is no trial `effect` is what it changed (empty unless effects are recorded), which the
    /// observer may move away to keep; null otherwise (a failure, or a preview, whose effect
    /// goes to its caller). Returns 0, or a code that refuses the step that succeeded: the
    /// observer has taken it back with its effect, and the run stops as if the step had failed
    /// with that code and `argument`.
    virtual int stepFinished(int index, const TProcDef& def, int result, StepEffect* effect,
                             std::string& argument) {
        static_cast<void>(index);
        static_cast<void>(def);
        static_cast<void>(result);
        static_cast<void>(effect);
        static_cast<void>(argument);
        return 0;
    }
    /// A run of every step stopped with `code` (-12 when the definition has no steps), whose
    /// message is to be shown with `argument` (empty, or the place of the field it failed on).
    virtual void failed(int code, const std::string& argument) {
        static_cast<void>(code);
        static_cast<void>(argument);
    }
};

/// Runs steps over tables. While it runs (running() is true) a window that handles input must
/// not let commands change the table or start another run; the runner itself ignores (and
/// returns 0 for) a run, step or preview that starts while another one runs.
class Runner {
public:
    /// A runner whose steps go to `operation` (the dispatch table unless given; a default
    /// argument, so that only the callers who use it link every step operation).
    explicit Runner(StepOperation operation = &DispatchStep) : m_operation(operation) {}

    /// Most passes of a repeated pattern replacement (default 256).
    void setRepeatLimit(int limit) noexcept { m_repeatLimit = limit; }
    int repeatLimit() const noexcept { return m_repeatLimit; }
    /// Folder of "Itaiji.txt" and of relative list files; empty: the working directory.
    void setTableFolder(std::string folder) { m_tableFolder = std::move(folder); }
    /// When not empty, the folders searched in turn for those files in place of the table folder.
    void setDataFolders(std::vector<std::string> folders) { m_dataFolders = std::move(folders); }
    /// The characters code page 932 lacks that the document carries (null: none), by which a
    /// sort orders them; `chars` must outlive the runner's runs.
    void setForeignChars(const ForeignChars* chars) noexcept { m_foreign = chars; }
    /// Whether every step records what it changes, so that a step that fails, is cancelled or
    /// runs out of memory leaves the table as it found it, and a step can be undone (default
    /// off).
    void setRecordsEffects(bool on) noexcept { m_recordsEffects = on; }
    /// Threads that a step taking records in any order shares a large table out to while it
    /// records its effect (1, the default: every step on the calling thread, which reports its
    /// progress either way).
    void setWorkers(int workers);

    /// What a step of this runner reads besides its definition: the repetition limit and the
    /// folders of the data files; no listener, effect or error argument.
    StepEnv stepEnv() const;

    /// True while a run, step or preview is in progress.
    bool running() const noexcept { return m_running; }

    /// Runs step `index` of `steps` on `table` and returns 0, its field list's code (-8, -9,
    /// -10) or its operation's (-23 when it was cancelled, -21 when it ran out of memory), with
    /// the failure's message argument in `argument` when given; tells `observer` that the step
    /// started and finished, never that it failed. An index out of range runs nothing.
    int runStep(const ProcDefinition& steps, int index, TCsvList& table, RunObserver& observer,
                std::string* argument = nullptr);
    /// Runs step `index` as runStep does, but as a trial: the effect is recorded whatever the
    /// setting and on success handed over in `effect`, never to the observer.
    int preview(const ProcDefinition& steps, int index, TCsvList& table, RunObserver& observer,
                StepEffect& effect, std::string* argument = nullptr);
    /// Runs every step of `steps` in order on `table`, stopping at the first that fails, and
    /// tells the observer that code (or -12 when there are no steps); returns it, or 0.
    int run(const ProcDefinition& steps, TCsvList& table, RunObserver& observer);

private:
    StepOperation m_operation;
    int m_repeatLimit = 256;
    std::string m_tableFolder;
    std::vector<std::string> m_dataFolders;
    const ForeignChars* m_foreign = nullptr;
    bool m_recordsEffects = false;
    std::unique_ptr<ThreadPool> m_pool; // null with one worker
    bool m_running = false;

    int runStepOn(const TProcDef& def, int index, TCsvList& table, RunObserver& observer,
                  std::string& argument, StepEffect* trial);
    int runOperation(TCsvList& table, const TProcDef& def, const FieldMarks& marks,
                     ProgressSink& progress, StepEffect* effect, std::string& argument);
};

} // namespace quillon
