// The step operations: each rewrites, reorders or thins out the records of one table.
#pragma once

#include "core/csv_list.h"
#include "processing/proc_def.h"
#include "processing/progress.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

class ForeignChars;
class StepEffect;
class ThreadPool;

/// One mark per column, entry 0 for field 1: 0 not a target, 1 a target (ascending sort key),
/// 2 a target written with a minus sign (descending sort key).
using FieldMarks = std::vector<std::uint8_t>;

/// What a step needs from its surroundings besides the table and its own definition.
struct StepEnv {
    ProgressSink* progress = nullptr; ///< never null while a step runs; NullProgress when unused
    int repeatLimit = 256;            ///< most passes of a repeated pattern replacement
    std::string tableFolder;          ///< folder of "Itaiji.txt" and relative list files; empty:
                                      ///< the current working directory
    std::vector<std::string> dataFolders;  ///< when not empty, searched in turn for those files
                                           ///< in place of tableFolder ("" the working directory)
    StepEffect* effect = nullptr;          ///< when set, the step records there what it changes
    std::string* errorArgument = nullptr;  ///< where a failing step puts its message's argument
                                           ///< (the field it failed on); may be null
    const ForeignChars* foreign = nullptr; ///< the characters code page 932 lacks that the table
                                           ///< carries (one read from UTF-8), by which the sort
                                           ///< orders them; read while preparing only
    ThreadPool* pool = nullptr; ///< workers that a step taking records in any order may share a
                                ///< large table out to while it records its effect; may be null
};

/// The path a step run with `env` reads its data file `name` ("Itaiji.txt" or a list file) from,
/// so that whoever writes such a file for a step writes it where the step will look.
std::string StepDataPath(const StepEnv& env, std::string_view name);

/// Which table DoKanji converts by.
enum class KanjiMode {
    Symbol,  ///< symbols to half width: rows 1 to 15 of the double-byte table
    Variant, ///< variant kanji: rows 16 to 94 of the double-byte table
};

// Every operation may throw std::bad_alloc or std::length_error when memory runs out; the runner
// turns that into -21, and with an effect to record into, puts back what the step changed.

/// Character-type conversion (choices 0, 2 to 5, 7 to 9) of the marked fields; returns 0.
int DoCode(TCsvList& table, const TProcDef& def, const FieldMarks& marks, const StepEnv& env);
/// Symbols to full width by the single-byte table; returns 0 or -15 (no record touched then).
int DoKigouToZen(TCsvList& table, const TProcDef& def, const FieldMarks& marks, const StepEnv& env);
/// Table-based conversion in `mode`; returns 0 or -15 (no record touched then).
int DoKanji(TCsvList& table, const TProcDef& def, const FieldMarks& marks, KanjiMode mode,
            const StepEnv& env);
/// Kanji-list conversion by the list file def.Param1; returns 0 or -18 (nothing touched then).
int DoSpKanji(TCsvList& table, const TProcDef& def, const FieldMarks& marks, const StepEnv& env);
/// Pattern replacement of def.Param1 by def.Param2; returns 0, -11, or -19 or -20 for a field
/// whose searches ran out of steps or whose result grew too long (its place in
/// env.errorArgument). Nothing is touched unless it returns 0.
int DoPattern(TCsvList& table, const TProcDef& def, const FieldMarks& marks, const StepEnv& env);
/// Stable sort by the marked keys, optionally keeping only the first of equal records; returns 0.
int DoSort(TCsvList& table, const TProcDef& def, const FieldMarks& marks, const StepEnv& env);
/// Keeps the records that match def.Param1 (or those that do not); returns 0, -11, or -19 for a
/// field whose search ran out of steps (its place in env.errorArgument). Nothing is touched
/// unless it returns 0.
int DoSelect(TCsvList& table, const TProcDef& def, const FieldMarks& marks, const StepEnv& env);
/// Phone numbers of the marked fields written in the form def.CnvKind, read in the region
/// def.Param1; a field holding no valid number stays, is flagged in env.effect and marks the
/// field def.Param2 names. Returns 0, or -34 (nothing touched) for an unknown region or a marker
/// field that is no field number.
int DoPhone(TCsvList& table, const TProcDef& def, const FieldMarks& marks, const StepEnv& env);

} // namespace quillon
