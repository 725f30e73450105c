// DispatchStep: the step operation that each kind of step, and each choice of the character-type
// step, runs.
#include "processing/runner.h"

#include "core/messages.h"

namespace quillon {

int DispatchStep(TCsvList& table, const TProcDef& def, const FieldMarks& marks,
                 const StepEnv& env) {
    switch (def.ProcKind) {
    case kProcCode:
        if (def.CnvKind == 1)
            return DoKanji(table, def, marks, KanjiMode::Symbol, env);
        if (def.CnvKind == 6)
            return DoKigouToZen(table, def, marks, env);
        return DoCode(table, def, marks, env);
    case kProcVariant:
        return DoKanji(table, def, marks, KanjiMode::Variant, env);
    case kProcSpecial:
        return DoSpKanji(table, def, marks, env);
    case kProcPattern:
        return DoPattern(table, def, marks, env);
    case kProcSort:
        return DoSort(table, def, marks, env);
    case kProcSelect:
        return DoSelect(table, def, marks, env);
    default:
        return kOk;
    }
}

} // namespace quillon
