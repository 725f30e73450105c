// The pipeline's plan of one start: each step prepared once, with the order in which it may see
// the blocks of records (any, in order, or the whole table), up to the first that cannot run.
// Internal to the pipeline.
#pragma once

#include "core/messages.h"
#include "processing/field_list.h"
#include "processing/prepared_definition.h"
#include "processing/prepared_step.h"
#include "processing/proc_def.h"
#include "processing/steps.h"

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace quillon::detail {

/// Lets the blocks through one InOrder step one at a time, in block order.
class Turn {
public:
    /// Waits until block `block` may pass.
    void wait(std::size_t block);
    /// Lets the next block pass.
    void pass();
    /// Back to block 0, for another run over the table; no block may be waiting.
    void reset();

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::size_t m_next = 0;
};

/// One step as one start runs it.
struct PlannedStep {
    const TProcDef* def = nullptr;
    StepOrder order = StepOrder::Any;
    std::unique_ptr<PreparedStep> shared;                 ///< InOrder; Whole once the table is read
    std::vector<std::unique_ptr<PreparedStep>> perWorker; ///< Any: one per worker
    const ColumnInsertion* insertion = nullptr;           ///< the columns it inserts, if any
    Turn turn;
};

/// The steps of one start, up to the first that fails while preparing.
struct Plan {
    std::vector<std::unique_ptr<PlannedStep>> steps;
    int code = kOk;             ///< the failing step's code; its index is steps.size()
    bool uncertain = false;     ///< that code is -8 and more columns may make the list valid
    bool mayRestart = false;    ///< this start may be thrown away
    bool restartSeldom = false; ///< mayRestart only because a step may stop part-way
    std::size_t firstWhole = 0; ///< index of the first step on the whole table, else steps.size()

    /// True when no step needs the whole table, so records stream to the output.
    bool streamsOut() const noexcept { return firstWhole == steps.size(); }
};

/// What a plan is made for.
struct PlanInput {
    std::size_t limit = 0; ///< steps to plan at most
    int columns = 0;       ///< the column count guessed (or known) for the input
    bool exact = false;    ///< `columns` is the whole input's
    int workers = 1;       ///< threads that apply the Any steps
    std::size_t wholeStep = static_cast<std::size_t>(-1); ///< a step to run on the whole table
    bool header = false;                                  ///< the first input line is a header
};

/// The plan of the first `input.limit` steps of `steps`, each a copy of its preparation.
Plan MakePlan(const PreparedDefinition& steps, const PlanInput& input);

/// The column count that step `i` of `plan` sees when the input has `columns`: a step before it
/// may have inserted columns.
int ColumnsBefore(const Plan& plan, std::size_t i, int columns);

/// The column names after the first `count` steps of `plan`.
std::vector<std::string> NamesAfterSteps(const Plan& plan, std::size_t count,
                                         std::vector<std::string> names);

} // namespace quillon::detail
