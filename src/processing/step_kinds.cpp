// The table of step kinds, PrepareStep over it, and DispatchStep: a step prepared and applied to
// a whole table.
#include "processing/step_kinds.h"

#include "core/messages.h"
#include "processing/runner.h"
#include "processing/step_support.h"

#include <algorithm>
#include <array>

namespace quillon {

namespace {

// Every kind of step, by ascending number: a new kind adds its line here.
constexpr std::array kStepKinds = {
    StepKind{kProcCode, &PrepareCodeStep},       StepKind{kProcVariant, &PrepareVariantStep},
    StepKind{kProcSpecial, &PrepareSpecialStep}, StepKind{kProcPattern, &PreparePatternStep},
    StepKind{kProcSort, &PrepareSortStep},       StepKind{kProcSelect, &PrepareSelectStep},
};

// The step of a kind this program does not know: stored definitions may hold one, and it
// changes nothing.
class NoChange final : public PreparedStep {
public:
    std::unique_ptr<PreparedStep> clone() const override { return std::make_unique<NoChange>(); }
    int apply(std::vector<Record>&, const ApplyContext&) override { return kOk; }
};

} // namespace

std::span<const StepKind> StepKinds() noexcept {
    return kStepKinds;
}

const StepKind* FindStepKind(std::uint8_t kind) noexcept {
    const auto found = std::find_if(kStepKinds.begin(), kStepKinds.end(),
                                    [kind](const StepKind& entry) { return entry.kind == kind; });
    return found == kStepKinds.end() ? nullptr : &*found;
}

int PrepareStep(const TProcDef& def, const FieldMarks& marks, const StepEnv& env,
                std::unique_ptr<PreparedStep>& step) {
    step.reset();
    const StepKind* kind = FindStepKind(def.ProcKind);
    if (!kind) {
        step = std::make_unique<NoChange>();
        return kOk;
    }
    const int code = kind->prepare(def, marks, env, step);
    if (code != kOk)
        step.reset();
    return code;
}

int DispatchStep(TCsvList& table, const TProcDef& def, const FieldMarks& marks,
                 const StepEnv& env) {
    std::unique_ptr<PreparedStep> step;
    const int prepared = PrepareStep(def, marks, env, step);
    return detail::applyToTable(prepared, step, table, env);
}

} // namespace quillon
