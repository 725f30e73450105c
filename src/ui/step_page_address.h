// The definition editor's page for the address step: the address fields, the form, the postal-code
// and level fields.
#pragma once

#include "ui/step_pages.h"

namespace quillon {

/// The captions of the address step's choices (TProcDef::CnvKind 0 to 4), in the order of its
/// radio group; empty for any other choice.
QString AddressChoiceCaption(int choice);

/// A new page for address steps, owned by the caller.
StepPage* MakeAddressPage(StepPageHost& host);

/// A new address step's values beyond its kind: the first field, the canonical form, and the
/// step's name as its comment.
void AddressStartValues(TProcDef& def);

} // namespace quillon
