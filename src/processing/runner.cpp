/*
 * Runs one step, a trial of one step or a whole definition over a table, one command at a time.
 * The entry points hold the running flag, work on copies of the steps and pass each one to
 * runStepOn, which reads the field list, has runOperation call the step operation, and reports the
 * outcome to the observer. When an effect is recorded, runOperation uses it to put the table back
 * after a failure, so the codes and exceptions that reach runStepOn then come with the table
 * already restored.
 */
#include "processing/runner.h"

#include "core/messages.h"
#include "processing/field_list.h"

#include <cerrno>
#include <new>
#include <stdexcept>

namespace quillon {

namespace {

// Holds the running state for the length of one command, however the command ends.
class RunningScope {
public:
    explicit RunningScope(bool& flag) : m_flag(flag) { m_flag = true; }
    ~RunningScope() { m_flag = false; }
    RunningScope(const RunningScope&) = delete;
    RunningScope& operator=(const RunningScope&) = delete;

private:
    bool& m_flag;
};

} // namespace

StepEnv Runner::stepEnv() const {
    StepEnv env;
    env.repeatLimit = m_repeatLimit;
    env.tableFolder = m_tableFolder;
    env.dataFolders = m_dataFolders;
    env.foreign = m_foreign;
    return env;
}

void Runner::setWorkers(int workers) {
    // No pool counts as 1 worker, so asking for 1 again changes nothing. During a run the pool
    // must stay, because the step holds a plain pointer to it.
    if (m_running || workers == (m_pool ? m_pool->size() : 1))
        return;
    m_pool = workers > 1 ? std::make_unique<ThreadPool>(workers) : nullptr;
}

int Runner::runOperation(TCsvList& table, const TProcDef& def, const FieldMarks& marks,
                         ProgressSink& progress, StepEffect* effect, std::string& argument) {
    StepEnv env = stepEnv();
    env.progress = &progress;
    env.effect = effect;
    env.errorArgument = &argument;
    env.pool = m_pool.get();
    // Without an effect there is nothing to undo with: the table stays as the operation left it.
    if (!effect)
        return m_operation(table, def, marks, env);
    int result;
    try {
        result = m_operation(table, def, marks, env);
    } catch (const StepCancelled&) {
        // Turned into a code, a cancellation reaches the same undo below as an ordinary failure;
        // the other exceptions undo here because they leave at once.
        result = kErrCancelled;
    } catch (...) {
        // Whatever stopped the step, the table goes back whole to what it was before it.
        effect->undo(table);
        throw;
    }
    if (result != kOk)
        effect->undo(table);
    return result;
}

int Runner::runStepOn(const TProcDef& def, int index, TCsvList& table, RunObserver& observer,
                      std::string& argument, StepEffect* trial) {
    observer.stepStarted(index);
    FieldMarks marks;
    int result;
    try {
        // Read anew for each step, since an earlier step may have changed the column count.
        result = ParseFieldList(def.Fields, table.columnCount(), marks);
    } catch (const std::bad_alloc&) {
        result = kErrOutOfMemory; // one mark for each of very many columns
    }
    StepEffect effect;
    if (result == kOk) {
        const bool record = trial != nullptr || m_recordsEffects;
        try {
            result = runOperation(table, def, marks, observer.progress(),
                                  record ? &effect : nullptr, argument);
        } catch (const std::bad_alloc&) {
            result = kErrOutOfMemory; // the effect, when recorded, has put the table back
        } catch (const std::length_error&) {
            result = kErrOutOfMemory; // a field or record beyond what a record can hold
        }
    }
    StepEffect* kept = nullptr;
    if (result == kOk) {
        // A trial's effect goes only to the caller, and only on success. Otherwise the observer
        // gets a pointer to a local, which it must move from before stepFinished returns.
        if (trial)
            *trial = std::move(effect);
        else
            kept = &effect;
    }
    // The observer hears of failures too, but its code counts only after a success: a step that
    // failed with -15 still returns -15.
    const int refused = observer.stepFinished(index, def, result, kept, argument);
    return result == kOk ? refused : result;
}

int Runner::runStep(const ProcDefinition& steps, int index, TCsvList& table, RunObserver& observer,
                    std::string* argument) {
    if (m_running || index < 0 || index >= static_cast<int>(steps.size()))
        return kOk;
    RunningScope scope(m_running);
    // A copy: the step must not change under the run, whatever the caller's list does.
    const TProcDef def = steps[static_cast<std::size_t>(index)];
    std::string place;
    const int result = runStepOn(def, index, table, observer, place, nullptr);
    if (argument)
        *argument = std::move(place);
    return result;
}

int Runner::preview(const ProcDefinition& steps, int index, TCsvList& table, RunObserver& observer,
                    StepEffect& effect, std::string* argument) {
    if (m_running || index < 0 || index >= static_cast<int>(steps.size()))
        return kOk;
    RunningScope scope(m_running);
    const TProcDef def = steps[static_cast<std::size_t>(index)];
    std::string place;
    // The trial's changes stay in the table on success; the caller takes them back with the
    // effect.
    const int result = runStepOn(def, index, table, observer, place, &effect);
    if (argument)
        *argument = std::move(place);
    return result;
}

int Runner::run(const ProcDefinition& steps, TCsvList& table, RunObserver& observer) {
    if (m_running)
        return kOk;
    RunningScope scope(m_running);
    if (steps.empty()) {
        observer.failed(kErrNoSteps, {});
        return kErrNoSteps;
    }
    // A copy: the definition must not change under a run.
    const ProcDefinition definition = steps;
    for (std::size_t i = 0; i < definition.size(); ++i) {
        std::string argument;
        const int result =
            runStepOn(definition[i], static_cast<int>(i), table, observer, argument, nullptr);
        // With three steps and a failure in the second, the first one's changes remain and the
        // third never starts.
        if (result != kOk) {
            observer.failed(result, argument);
            return result;
        }
    }
    return kOk;
}

} // namespace quillon
