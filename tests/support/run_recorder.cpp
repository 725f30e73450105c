#include "support/run_recorder.h"

namespace quillon::testing {

void RunRecorder::stepFinished(int, const TProcDef& def, int result, StepEffect* effect) {
    results.push_back(result);
    if (effect) {
        ++kept;
        history.push(def, std::move(*effect));
    }
}

} // namespace quillon::testing
