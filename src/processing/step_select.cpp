// The record selection step: keeps the records whose tested fields match the search pattern (or
// those that do not) and removes the others.
#include "core/messages.h"
#include "processing/step_kinds.h"
#include "processing/step_support.h"
#include "regex/reg.h"

#include <algorithm>

namespace quillon {

namespace {

class PreparedSelect final : public PreparedStep {
public:
    PreparedSelect(TRegNodeList pattern, const TProcDef& def, FieldMarks marks)
        : m_pattern(std::move(pattern)), m_marks(std::move(marks)),
          m_allFields((def.Flags & kFlagAllFields) != 0),
          m_keepUnmatched((def.Flags & kFlagKeepUnmatched) != 0) {}

    bool mayStopPartWay() const override { return true; } // a field's search may run out
    std::unique_ptr<PreparedStep> clone() const override {
        return std::make_unique<PreparedSelect>(*this);
    }
    int apply(std::vector<Record>& records, const ApplyContext& context) override;

private:
    TRegNodeList m_pattern;
    FieldMarks m_marks;
    bool m_allFields;
    bool m_keepUnmatched;
};

int PreparedSelect::apply(std::vector<Record>& records, const ApplyContext& context) {
    const bool allFields = m_allFields;
    const bool keepUnmatched = m_keepUnmatched;
    ProgressSink& sink = detail::sinkOf(context);
    const std::size_t total = records.size();

    // Decide every record first and remove afterwards in one pass, so the work stays linear and
    // whatever the progress listener reads meanwhile is the whole, unchanged table. The records
    // are examined from the last to the first, as the step defines.
    std::vector<bool> keep(total);
    for (std::size_t examined = 1; examined <= total; ++examined) {
        const std::size_t r = total - examined;
        if (r >= detail::kPrefetchAhead)
            records[r - detail::kPrefetchAhead].prefetch();
        const Record& record = records[r];
        bool matched = allFields;
        RegLimit stopped = RegLimit::none;
        detail::forEachMarkedField(record, m_marks, [&](std::size_t f, std::string_view text) {
            RegBudget budget;
            const bool found = RegMatch(m_pattern, text, &budget);
            stopped = budget.stopped;
            if (stopped != RegLimit::none && context.errorArgument)
                *context.errorArgument = FieldPlace(r + 1, f + 1);
            if (stopped == RegLimit::none && found == allFields)
                return true;
            matched = !allFields;
            return false;
        });
        if (stopped != RegLimit::none)
            return RegLimitCode(stopped); // no record has been removed yet
        keep[r] = matched != keepUnmatched;
        DoProgress(sink, total, examined);
    }

    // Room for every removed record first: once records start to move, nothing may fail.
    std::vector<Record> removed;
    std::vector<RemovedRecord> taken; // with an effect the removed records are kept there
    const auto removedCount = static_cast<std::size_t>(std::count(keep.begin(), keep.end(), false));
    if (context.effect)
        taken.reserve(removedCount);
    else
        removed.reserve(removedCount);
    std::size_t kept = 0;
    for (std::size_t r = 0; r < total; ++r) {
        if (!keep[r]) {
            if (context.effect)
                taken.push_back({r, std::move(records[r])});
            else
                removed.push_back(std::move(records[r]));
        } else if (kept++ != r) {
            records[kept - 1] = std::move(records[r]);
        }
    }
    records.resize(kept);
    if (context.effect)
        context.effect->keepReorder({}, std::move(taken));
    // The table is whole again; the removed records go in parts, with reports between.
    detail::releaseInParts(removed, sink, total);
    return kOk;
}

} // namespace

int PrepareSelectStep(const TProcDef& def, const FieldMarks& marks, const StepEnv&,
                      std::unique_ptr<PreparedStep>& step) {
    TRegNodeList pattern;
    if (RegCompile(def.Param1, false, pattern) != 0)
        return kErrStepPattern;
    step = std::make_unique<PreparedSelect>(std::move(pattern), def, marks);
    return kOk;
}

int DoSelect(TCsvList& table, const TProcDef& def, const FieldMarks& marks, const StepEnv& env) {
    std::unique_ptr<PreparedStep> step;
    return detail::applyToTable(PrepareSelectStep(def, marks, env, step), step, table, env);
}

} // namespace quillon
