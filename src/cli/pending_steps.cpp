// Stand-ins for the step operations, linked only while the real ones cannot be: every step
// ends as a step that does nothing.
#include "processing/steps.h"

namespace quillon {

#define QUILLON_PENDING [[gnu::weak]]

QUILLON_PENDING int DoCode(TCsvList&, const TProcDef&, const FieldMarks&, const StepEnv&) {
    return 0;
}
QUILLON_PENDING int DoKigouToZen(TCsvList&, const TProcDef&, const FieldMarks&, const StepEnv&) {
    return 0;
}
QUILLON_PENDING int DoKanji(TCsvList&, const TProcDef&, const FieldMarks&, KanjiMode,
                            const StepEnv&) {
    return 0;
}
QUILLON_PENDING int DoSpKanji(TCsvList&, const TProcDef&, const FieldMarks&, const StepEnv&) {
    return 0;
}
QUILLON_PENDING int DoPattern(TCsvList&, const TProcDef&, const FieldMarks&, const StepEnv&) {
    return 0;
}
QUILLON_PENDING int DoSort(TCsvList&, const TProcDef&, const FieldMarks&, const StepEnv&) {
    return 0;
}
QUILLON_PENDING int DoSelect(TCsvList&, const TProcDef&, const FieldMarks&, const StepEnv&) {
    return 0;
}

} // namespace quillon
