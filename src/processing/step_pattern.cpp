// The pattern replacement step: the leftmost match of the search pattern in each marked field
// replaced, once or pass after pass until the text stops changing.
#include "core/messages.h"
#include "processing/step_kinds.h"
#include "processing/step_support.h"
#include "regex/reg.h"

namespace quillon {

namespace {

class PreparedPattern final : public PreparedStep {
public:
    PreparedPattern(TRegNodeList pattern, const TProcDef& def, FieldMarks marks, int limit)
        : m_pattern(std::move(pattern)), m_replacement(def.Param2), m_marks(std::move(marks)),
          m_repeat((def.Flags & kFlagRepeat) != 0), m_limit(limit),
          m_order(MayReadStaleGroup(m_pattern, GroupsRead(m_replacement)) ? StepOrder::InOrder
                                                                          : StepOrder::Any) {
        // A replacement that reads only groups every match sets never sees what a failed search
        // left, so the searches may pass over the attempts that would fail.
        if (m_order == StepOrder::Any)
            RegIgnoreStaleGroups(m_pattern);
    }

    StepOrder order() const override { return m_order; }
    bool mayStopPartWay() const override { return true; } // a field's searches may run out
    std::unique_ptr<PreparedStep> clone() const override {
        return std::make_unique<PreparedPattern>(*this);
    }

    int apply(std::vector<Record>& records, const ApplyContext& context) override {
        if (m_limit < 1) {
            detail::convertMarkedFields(records, m_marks, context, detail::keepField);
            return kOk;
        }
        detail::FieldChanges changes;
        int result = kOk;
        // Every field is worked out before any is changed, so that a field whose searches stop
        // short fails the step with the records as they were. Records, fields and passes go in
        // the order the step defines: a group that took no part in a match keeps the positions
        // of the search before it, so the order shows in the results.
        detail::forEachRecord(
            records, detail::sinkOf(context), [&](std::size_t r, const Record& record) {
                return detail::forEachMarkedField(
                    record, m_marks, [&](std::size_t f, std::string_view text) {
                        // Every pass draws from one allowance, by the field's own length.
                        RegBudget budget;
                        budget.allowance =
                            kRegStepsPerByte * static_cast<std::int64_t>(text.size());
                        // The first pass reads the field where it lies; most fields end there.
                        const bool changed =
                            RegReplaceField(m_pattern, text, m_replacement, m_repeat, m_limit,
                                            m_out, m_scratch, &budget);
                        if (budget.stopped != RegLimit::none) {
                            result = RegLimitCode(budget.stopped);
                            if (context.errorArgument)
                                *context.errorArgument = FieldPlace(r + 1, f + 1);
                            return false;
                        }
                        if (changed)
                            changes.add(r, f, m_out);
                        return true;
                    });
            });
        if (result != kOk)
            return result;
        changes.applyTo(records, detail::sinkOf(context), context.effect);
        return kOk;
    }

private:
    TRegNodeList m_pattern; // with the group positions of the latest search
    std::string m_replacement;
    FieldMarks m_marks;
    bool m_repeat;
    int m_limit;
    StepOrder m_order;
    std::string m_out; // scratch of each field's passes
    std::string m_scratch;
};

} // namespace

int PreparePatternStep(const TProcDef& def, const FieldMarks& marks, const StepEnv& env,
                       std::unique_ptr<PreparedStep>& step) {
    TRegNodeList pattern;
    if (RegCompile(def.Param1, (def.Flags & kFlagIgnoreCase) != 0, pattern) != 0)
        return kErrStepPattern;
    step = std::make_unique<PreparedPattern>(std::move(pattern), def, marks, env.repeatLimit);
    return kOk;
}

int DoPattern(TCsvList& table, const TProcDef& def, const FieldMarks& marks, const StepEnv& env) {
    std::unique_ptr<PreparedStep> step;
    return detail::applyToTable(PreparePatternStep(def, marks, env, step), step, table, env);
}

} // namespace quillon
