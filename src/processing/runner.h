// The step runner: runs one step, the whole definition or the next step on the open document,
// through a host that stands for the windows (or for a command line without any).
#pragma once

#include "core/csv_io.h"
#include "core/csv_list.h"
#include "core/system_error.h"
#include "processing/history.h"
#include "processing/proc_def.h"
#include "processing/progress.h"
#include "processing/steps.h"

#include <string>
#include <vector>

namespace quillon {

/// The label shown beside the gauge while a step runs (the program's own spelling).
inline constexpr const char* kRunningLabel = "Proccesing...";

/// Prepares `def` (PrepareStep) and applies it to the whole of `table` with the listener, effect
/// and error argument of `env`; returns the code of whichever failed, or 0. A kind that
/// StepKinds() lacks does nothing.
int DispatchStep(TCsvList& table, const TProcDef& def, const FieldMarks& marks, const StepEnv& env);

/// An operation that runs one step over a table, with DispatchStep's contract.
using StepOperation = int (*)(TCsvList& table, const TProcDef& def, const FieldMarks& marks,
                              const StepEnv& env);

/// What the runner needs of its surroundings: the definition (the editor's step list), the
/// document, and the places where it shows what happens. Every call comes from the runner while
/// it runs; the defaults do nothing, so a host overrides only what it has.
class RunnerHost {
public:
    virtual ~RunnerHost() = default;

    /// Number of steps of the definition.
    virtual int stepCount() const = 0;
    /// The step at `index` (0 to stepCount() - 1); the runner copies it before running it.
    virtual const TProcDef& step(int index) const = 0;
    /// Index of the selected step, or -1 when no step is selected.
    virtual int selectedStep() const { return -1; }
    /// Makes `index` the only selected step and shows its settings; this removes every step
    /// marker (the editor's item-click handler).
    virtual void selectStep(int index) { static_cast<void>(index); }
    /// Writes the edits pending on the editor's property page into the selected step.
    virtual void commitEdits() {}
    /// Shows (`on`) or removes the step marker of the step at `index`.
    virtual void setStepMarker(int index, bool on) {
        static_cast<void>(index);
        static_cast<void>(on);
    }

    /// The open document's table, or null when no document is open.
    virtual TCsvList* document() { return nullptr; }
    /// The document's records changed (or may have): the grid must read its rows again.
    virtual void tableChanged() {}
    /// A step succeeded on the open document: set its modified flag.
    virtual void setModified() {}
    /// True when every step should record what it changes, so that a cancelled or failed step
    /// can be taken back and a step on the document can be undone.
    virtual bool recordsEffects() const { return false; }
    /// A step succeeded on the open document with `effect` (empty unless recordsEffects());
    /// the host keeps it for undo or drops it. Not called for a preview.
    virtual void stepApplied(int index, const TProcDef& def, StepEffect effect) {
        static_cast<void>(index);
        static_cast<void>(def);
        static_cast<void>(effect);
    }

    /// Shows the message of `code` with `argument` (a file's path; for the codes of steps empty,
    /// or the place of the field the step failed on).
    virtual void reportError(int code, const std::string& argument) = 0;
    /// Shows -6, -7 or -22 for the batch's file at `path`, whose operation failed with the
    /// system's error number `errorNumber` (0 when none is known). The default shows the path
    /// followed by the reason (PathWithReason) through reportError; a window may lay them out
    /// its own way.
    virtual void reportFileError(int code, const std::string& path, int errorNumber) {
        reportError(code, errorNumber != 0 ? PathWithReason(path, errorNumber) : path);
    }
    /// Where the running step's progress goes.
    virtual ProgressSink& progress() = 0;

    /// A step begins (busy cursor, gauge 0, label kRunningLabel).
    virtual void stepStarted(int index) { static_cast<void>(index); }
    /// A step ended with `result` (gauge 100, empty label, normal cursor).
    virtual void stepEnded(int index, int result) {
        static_cast<void>(index);
        static_cast<void>(result);
    }
    /// A batch begins (the grid is hidden) and ends (shown again, modified flag clear); the end
    /// is reported however the batch ends, also when it ends by an exception.
    virtual void batchStarted() {}
    virtual void batchEnded() {}
};

/// Runs steps for one host. While it runs (running() is true) a host that handles input must
/// not let commands change the document or the definition; the runner itself ignores (and
/// returns 0 for) a RunStep, run, step or batch that starts while another one runs.
class Runner {
public:
    /// A runner for `host` whose steps go to `operation` (the dispatch table unless given; a
    /// default argument, so that only the callers who use it link every step operation).
    explicit Runner(RunnerHost& host, StepOperation operation = &DispatchStep)
        : m_host(host), m_operation(operation) {}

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

    /// What a step of this runner reads besides its definition: the repetition limit and the
    /// folders of the data files; no listener, effect or error argument.
    StepEnv stepEnv() const;

    /// True while a step, Run, Step or batch is in progress.
    bool running() const noexcept { return m_running; }

    /// Runs step `index` on the document and returns 0, its field list's code (-8, -9, -10) or
    /// its operation's (-23 when it was cancelled, -21 when it ran out of memory); shows nothing.
    /// With no document it runs over an empty table. A step that fails, is cancelled or runs out
    /// of memory leaves the table as it found it when the host records effects.
    int RunStep(int index);
    /// Runs step `index` on the open document as RunStep does, but as a trial: on success the
    /// table is as the step leaves it and `effect` says how, the modified flag is not set and the
    /// host is not told (the caller keeps the result with keepPreview or undoes `effect`).
    /// Returns 0 or the step's code, shown to nobody (its message's argument, when it has one,
    /// in `argument`); with no document it does nothing.
    int preview(int index, StepEffect& effect, std::string* argument = nullptr);
    /// Keeps a preview of step `index` as Step would have left it: the host gets the effect, the
    /// document is modified, and the selection and the marker move to the next step.
    void keepPreview(int index, StepEffect effect);
    /// Runs every step in order on the document, stopping at the first that fails, and shows
    /// that code (or -12 when there are no steps); returns the code shown, or 0.
    int run();
    /// Runs the selected step (the first when none is) and moves the selection and the marker
    /// to the next one; shows and returns a failure's code, or 0.
    int step();

private:
    RunnerHost& m_host;
    StepOperation m_operation;
    int m_repeatLimit = 256;
    std::string m_tableFolder;
    std::vector<std::string> m_dataFolders;
    const ForeignChars* m_foreign = nullptr;
    bool m_running = false;

    // Runs step `index` on `table`; a failing step may put its message's argument in
    // `argument`. With `trial` the step's effect goes there instead of to the host.
    int runStepOn(int index, TCsvList& table, bool document, std::string& argument,
                  StepEffect* trial = nullptr);
    int runOperation(TCsvList& table, const TProcDef& def, const FieldMarks& marks,
                     StepEffect* effect, std::string& argument);
    void moveToNext(int index);
    int runAll(TCsvList& table, bool document);
};

} // namespace quillon
