// The definition editor's page for the phone-number step, and the values a new one starts with.
#pragma once

#include "processing/proc_def.h"
#include "ui/step_pages.h"

namespace quillon {

/// The page that edits phone-number steps (kind 8): the phone fields, the form, the region and
/// the field that marks invalid numbers.
StepPage* MakePhonePage(StepPageHost& host);

/// A new phone-number step's values beyond its kind: no field yet (the phone fields must be
/// named, since every other field would read as an invalid number), Japan, and a comment.
void PhoneStartValues(TProcDef& def);

} // namespace quillon
