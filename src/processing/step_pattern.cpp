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
    std::string scratch;
    // Records, fields and passes go in the order the step defines: a group that took no part in
    // a match keeps the positions of the search before it, so the order shows in the results.
    detail::convertMarkedFields(table, marks, env, [&](std::string_view text, std::string& out) {
        if (limit < 1)
            return false;
        // The first pass reads the field where it lies; most fields end there without a copy.
        if (!RegReplace(pattern, text, replacement, out))
            return false;
        if (repeat && limit > 1 && out != text)
            RegReplacePasses(pattern, out, replacement, true, limit - 1, scratch);
        return out != text;
    });
    return kOk;
}

} // namespace quillon
