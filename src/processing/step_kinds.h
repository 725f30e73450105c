// The prepare function of each kind of step, gathered in the table of kinds (step_kinds.cpp);
// each is defined in the file of its step. Not for other modules: they call PrepareStep.
#pragma once

#include "processing/prepared_step.h"
#include "processing/steps.h"

#include <memory>

namespace quillon {

/// Kind 1, by its choice def.CnvKind: choices 1 and 6 read the table file, the others none.
int PrepareCodeStep(const TProcDef& def, const FieldMarks& marks, const StepEnv& env,
                    std::unique_ptr<PreparedStep>& step);
/// Kind 2: the variant rows of the table file.
int PrepareVariantStep(const TProcDef& def, const FieldMarks& marks, const StepEnv& env,
                       std::unique_ptr<PreparedStep>& step);
/// Kind 3: the list file def.Param1.
int PrepareKanjiListStep(const TProcDef& def, const FieldMarks& marks, const StepEnv& env,
                         std::unique_ptr<PreparedStep>& step);
/// Kind 4: the pattern def.Param1 and its replacement def.Param2.
int PreparePatternStep(const TProcDef& def, const FieldMarks& marks, const StepEnv& env,
                       std::unique_ptr<PreparedStep>& step);
/// Kind 5: the sort keys of `marks`.
int PrepareSortStep(const TProcDef& def, const FieldMarks& marks, const StepEnv& env,
                    std::unique_ptr<PreparedStep>& step);
/// Kind 6: the pattern def.Param1.
int PrepareSelectStep(const TProcDef& def, const FieldMarks& marks, const StepEnv& env,
                      std::unique_ptr<PreparedStep>& step);
/// Kind 7: the postal table of env.tableFolder (read once while its file stays the same), and the
/// fields of def.Param1 (postal code) and def.Param2 (level).
int PrepareAddressStep(const TProcDef& def, const FieldMarks& marks, const StepEnv& env,
                       std::unique_ptr<PreparedStep>& step);
/// Kind 8: the region def.Param1 and the marker field def.Param2; -34 when either is wrong.
int PreparePhoneStep(const TProcDef& def, const FieldMarks& marks, const StepEnv& env,
                     std::unique_ptr<PreparedStep>& step);

/// Kind 9: the list file def.Param1; -35 when it cannot be read or holds a bad line (the file,
/// the line and why in env.errorArgument).
int PrepareValueStep(const TProcDef& def, const FieldMarks& marks, const StepEnv& env,
                     std::unique_ptr<PreparedStep>& step);

/// The character-type choices that need no table (0, 2 to 5, 7 to 9; any other keeps the fields).
int PrepareCharTypeStep(int choice, const FieldMarks& marks, std::unique_ptr<PreparedStep>& step);
/// The table file's double-byte rows of `mode`; -15 when the file cannot be read.
int PrepareTableStep(const FieldMarks& marks, KanjiMode mode, const StepEnv& env,
                     std::unique_ptr<PreparedStep>& step);
/// The table file's single-byte direction (symbols to full width); -15 when it cannot be read.
int PrepareFullWidthSymbolStep(const FieldMarks& marks, const StepEnv& env,
                               std::unique_ptr<PreparedStep>& step);

} // namespace quillon
