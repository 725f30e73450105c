// The definition editor's page for the value-replacement step: the fields and the list file.
#pragma once

#include "ui/step_pages.h"

namespace quillon {

/// A new page for value-replacement steps, owned by the caller.
StepPage* MakeValuePage(StepPageHost& host);

/// A new value-replacement step's values beyond its kind: the first field, the list file
/// "Values.txt", and the step's name as its comment.
void ValueStartValues(TProcDef& def);

} // namespace quillon
