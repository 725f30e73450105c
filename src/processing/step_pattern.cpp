// The pattern replacement step: the leftmost match of the search pattern in each marked field
// replaced, once or pass after pass until the text stops changing.
#include "core/messages.h"
#include "processing/step_support.h"
#include "regex/reg.h"

namespace quillon {

int DoPattern(TCsvList& table, const TProcDef& def, const FieldMarks& marks, const StepEnv& env) {
    TRegNodeList pattern;
    if (RegCompile(def.Param1, (def.Flags & kFlagIgnoreCase) != 0, pattern) != 0)
        return kErrStepPattern;
    const bool repeat = (def.Flags & kFlagRepeat) != 0;
    const int limit = env.repeatLimit;
    const std::string_view replacement = def.Param2;
    if (limit < 1) {
        detail::convertMarkedFields(table, marks, env, detail::keepField);
        return kOk;
    }
    std::string out;
    std::string scratch;
    detail::FieldChanges changes;
    int result = kOk;
    // Every field is worked out before any is changed, so that a field whose searches stop
    // short fails the step with the table as it was. Records, fields and passes go in the order
    // the step defines: a group that took no part in a match keeps the positions of the search
    // before it, so the order shows in the results.
    detail::forEachRecord(table, env, [&](std::size_t r, const Record& record) {
        return detail::forEachMarkedField(record, marks, [&](std::size_t f, std::string_view text) {
            RegBudget budget;
            // The first pass reads the field where it lies; most fields end there.
            const bool matched = RegReplace(pattern, text, replacement, out, &budget);
            if (matched && repeat && limit > 1 && out != text)
                RegReplacePasses(pattern, out, replacement, true, limit - 1, scratch, &budget);
            if (budget.stopped != RegLimit::none) {
                result = RegLimitCode(budget.stopped);
                if (env.errorArgument)
                    *env.errorArgument = FieldPlace(r + 1, f + 1);
                return false;
            }
            if (matched && out != text)
                changes.add(r, f, out);
            return true;
        });
    });
    if (result != kOk)
        return result;
    changes.applyTo(table, detail::sinkOf(env), env.effect);
    return kOk;
}

} // namespace quillon
