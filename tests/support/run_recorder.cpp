/*
 * Records the result of each finished step and passes its effect, if there is one, on to the
 * history.
 */
#include "support/run_recorder.h"

namespace quillon::testing {

int RunRecorder::stepFinished(int, const TProcDef& def, int result, StepEffect* effect,
                              std::string&) {
    results.push_back(result);
    if (effect) {
        ++kept;
        history.push(def, std::move(*effect));
    }
    return 0;
}

} // namespace quillon::testing
