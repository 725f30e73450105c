#include "processing/pipeline_plan_internal.h"

#include <algorithm>

namespace quillon::detail {

namespace {

// Decides the order step `i` runs in and gives it a prepared step per worker when it may see
// the blocks in any order.
void chooseOrder(PlannedStep& planned, std::size_t i, const PlanInput& input, Plan& plan) {
    PreparedStep& step = *planned.shared;
    planned.order = step.order();
    // A step applies its Do operation to each run, whose search state starts afresh, so a step
    // whose results depend on the records before runs on the whole table; and so does a step
    // that stopped part-way before, so that it stops where the whole-table path stops and names
    // that record.
    if (planned.order == StepOrder::InOrder || i == input.wholeStep)
        planned.order = StepOrder::Whole;
    plan.mayRestart = plan.mayRestart || step.mayStopPartWay();
    if (planned.order == StepOrder::Any) {
        for (int w = 0; w < input.workers; ++w)
            planned.perWorker.push_back(step.clone());
        planned.shared.reset();
    }
    planned.insertion = planned.shared ? planned.shared->insertedColumns()
                                       : planned.perWorker.front()->insertedColumns();
}

// Step `i` planned from its preparation, or its code when it cannot run.
int planStep(const PreparedDefinition& steps, std::size_t i, const PlanInput& input, Plan& plan) {
    const TProcDef& def = steps.steps()[i];
    int result = steps.fieldListCode(i);
    if (result == kOk) {
        FieldMarks exactMarks;
        result = ParseFieldList(def.Fields, ColumnsBefore(plan, i, input.columns), exactMarks);
        if (result != kOk && !input.exact)
            plan.uncertain = true;
    }
    auto planned = std::make_unique<PlannedStep>();
    planned->def = &def;
    if (result == kOk && def.ProcKind == kProcSort) {
        // Its keys are made when it runs, from the table's own column count.
        planned->order = StepOrder::Whole;
    } else if (result == kOk) {
        result = steps.code(i);
        if (result == kOk)
            planned->shared = steps.copy(i);
    }
    if (result != kOk)
        return result;
    if (planned->order != StepOrder::Whole)
        chooseOrder(*planned, i, input, plan);
    plan.steps.push_back(std::move(planned));
    return kOk;
}

} // namespace

void Turn::wait(std::size_t block) {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_next == block; });
}

void Turn::pass() {
    {
        std::lock_guard lock(m_mutex);
        ++m_next;
    }
    m_changed.notify_all();
}

void Turn::reset() {
    std::lock_guard lock(m_mutex);
    m_next = 0;
}

Plan MakePlan(const PreparedDefinition& steps, const PlanInput& input) {
    Plan plan;
    const std::size_t count = std::min(input.limit, steps.size());
    for (std::size_t i = 0; i < count; ++i) {
        if (const int code = planStep(steps, i, input, plan); code != kOk) {
            plan.code = code;
            break;
        }
    }
    const auto whole = std::find_if(plan.steps.begin(), plan.steps.end(), [](const auto& step) {
        return step->order == StepOrder::Whole;
    });
    plan.firstWhole = static_cast<std::size_t>(whole - plan.steps.begin());
    const bool forColumns = plan.uncertain || (plan.streamsOut() && input.header && !input.exact);
    plan.restartSeldom = plan.mayRestart && !forColumns;
    plan.mayRestart = plan.mayRestart || forColumns;
    return plan;
}

int ColumnsBefore(const Plan& plan, std::size_t i, int columns) {
    for (std::size_t s = 0; s < std::min(i, plan.steps.size()); ++s)
        if (const ColumnInsertion* insertion = plan.steps[s]->insertion)
            columns = ColumnsAfter(*insertion, columns);
    return columns;
}

std::vector<std::string> NamesAfterSteps(const Plan& plan, std::size_t count,
                                         std::vector<std::string> names) {
    for (std::size_t s = 0; s < std::min(count, plan.steps.size()); ++s)
        if (const ColumnInsertion* insertion = plan.steps[s]->insertion)
            names = NamesAfter(*insertion, std::move(names));
    return names;
}

} // namespace quillon::detail
