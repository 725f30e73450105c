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

int Runner::runOperation(TCsvList& table, const TProcDef& def, const FieldMarks& marks,
                         StepEffect* effect, std::string& argument) {
    StepEnv env = stepEnv();
    env.progress = &m_host.progress();
    env.effect = effect;
    env.errorArgument = &argument;
    if (!effect)
        return m_operation(table, def, marks, env);
    int result;
    try {
        result = m_operation(table, def, marks, env);
    } catch (const StepCancelled&) {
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

int Runner::runStepOn(int index, TCsvList& table, bool document, std::string& argument,
                      StepEffect* trial) {
    m_host.stepStarted(index);
    // The property page may hold edits of the selected step that were not written back yet;
    // every step must run with what the editor shows.
    m_host.commitEdits();
    m_host.setStepMarker(index, true);

    // A copy: the definition must not change under a running step, whatever the host allows.
    const TProcDef def = m_host.step(index);
    FieldMarks marks;
    int result;
    try {
        result = ParseFieldList(def.Fields, table.columnCount(), marks);
    } catch (const std::bad_alloc&) {
        result = kErrOutOfMemory; // one mark for each of very many columns
    }
    StepEffect effect;
    if (result == kOk) {
        const bool record = trial != nullptr || m_host.recordsEffects();
        try {
            result = runOperation(table, def, marks, record ? &effect : nullptr, argument);
        } catch (const std::bad_alloc&) {
            result = kErrOutOfMemory; // the effect, when recorded, has put the table back
        } catch (const std::length_error&) {
            result = kErrOutOfMemory; // a field or record beyond what a record can hold
        }
    }

    if (result == kOk) {
        m_host.setStepMarker(index, false);
        if (trial)
            *trial = std::move(effect);
        else if (document) {
            m_host.setModified();
            m_host.stepApplied(index, def, std::move(effect));
        }
    }
    if (document)
        m_host.tableChanged();
    m_host.stepEnded(index, result);
    return result;
}

int Runner::runAll(TCsvList& table, bool document) {
    if (m_host.stepCount() == 0) {
        m_host.reportError(kErrNoSteps, {});
        return kErrNoSteps;
    }
    if (const int selected = m_host.selectedStep(); selected >= 0)
        m_host.setStepMarker(selected, false);
    for (int i = 0; i < m_host.stepCount(); ++i) {
        std::string argument;
        if (const int result = runStepOn(i, table, document, argument); result != kOk) {
            m_host.reportError(result, argument);
            return result;
        }
    }
    return kOk;
}

int Runner::RunStep(int index) {
    if (m_running || index < 0 || index >= m_host.stepCount())
        return kOk;
    RunningScope scope(m_running);
    std::string argument;
    if (TCsvList* document = m_host.document())
        return runStepOn(index, *document, true, argument);
    TCsvList empty;
    return runStepOn(index, empty, false, argument);
}

int Runner::run() {
    if (m_running)
        return kOk;
    RunningScope scope(m_running);
    if (TCsvList* document = m_host.document())
        return runAll(*document, true);
    TCsvList empty;
    return runAll(empty, false);
}

int Runner::step() {
    if (m_running)
        return kOk;
    RunningScope scope(m_running);
    const int count = m_host.stepCount();
    int index = m_host.selectedStep();
    if (index < 0 || index >= count)
        index = 0;
    if (count == 0) {
        m_host.reportError(kErrNoSteps, {});
        return kErrNoSteps;
    }

    TCsvList empty;
    TCsvList* document = m_host.document();
    std::string argument;
    const int result =
        runStepOn(index, document ? *document : empty, document != nullptr, argument);
    if (result != kOk) {
        m_host.reportError(result, argument);
        return result;
    }
    moveToNext(index);
    return kOk;
}

void Runner::moveToNext(int index) {
    if (index + 1 < m_host.stepCount()) {
        m_host.selectStep(index + 1);
        m_host.setStepMarker(index + 1, true);
    }
}

int Runner::preview(int index, StepEffect& effect, std::string* argument) {
    if (m_running || index < 0 || index >= m_host.stepCount())
        return kOk;
    TCsvList* document = m_host.document();
    if (!document)
        return kOk;
    RunningScope scope(m_running);
    std::string place;
    const int result = runStepOn(index, *document, true, place, &effect);
    if (argument)
        *argument = std::move(place);
    return result;
}

void Runner::keepPreview(int index, StepEffect effect) {
    if (m_running || index < 0 || index >= m_host.stepCount() || !m_host.document())
        return;
    const TProcDef def = m_host.step(index);
    m_host.setModified();
    m_host.stepApplied(index, def, std::move(effect));
    moveToNext(index);
}

} // namespace quillon
