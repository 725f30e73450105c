// Steps split in two: preparing (tables loaded, list read, pattern compiled, keys worked out),
// which is where a step can fail, and applying over any run of records, which cannot fail for a
// reason the preparing could have found.
//
// Preparing is the only time a step reads a file: PrepareStep reads the table file and the list
// file, compiles the patterns and works out the sort keys once, and apply() then runs over block
// after block (or the whole table, as the Do operations of steps.h do) without touching the file
// system, so every block of a run is converted by the same version of every file, however the
// files change meanwhile. Applying fails only when a search runs out of its budget or memory runs
// out.
//
// Each kind of step is one entry of StepKinds(): its number and its prepare function. A new kind
// writes its PreparedStep subclass and its prepare function (with the PrepareFunction signature)
// in a file of its own, declares the function in processing/step_kinds.h and adds one line to the
// table in step_kinds.cpp (and, when it reads a file, the code it fails with to kFileFailures);
// from then on definition files with that number read (the definition line's seven values are the
// same for every kind), and the runner, the pipeline and the batch run the kind with no other
// change.
#pragma once

#include "core/record.h"
#include "processing/proc_def.h"
#include "processing/progress.h"
#include "processing/sort_key.h"
#include "processing/steps.h"
#include "regex/reg.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillon {

class ThreadPool;

/// Where an apply reports its progress, the place of a failure and what it changed.
struct ApplyContext {
    ProgressSink* progress = nullptr;     ///< null: no reports
    ThreadPool* pool = nullptr;           ///< workers a Whole step may share its work out to
    std::string* errorArgument = nullptr; ///< where a failing apply puts its message's argument
    StepEffect* effect = nullptr; ///< when set, what the step changes goes there, by the indices
                                  ///< of the run it was given (a whole table's, for undo)
};

/// How the records of one step may be shared out among threads.
enum class StepOrder : std::uint8_t {
    Any,     ///< any run on any thread: a record's result depends on that record alone
    InOrder, ///< one instance over the runs in table order: results depend on the records before
    Whole,   ///< only the whole table at once (the sort)
};

/// Columns that a step inserts after field `after` (0-based) of every record that has that
/// field, so that the table's layout changes for the steps after it.
struct ColumnInsertion {
    std::size_t after = 0;
    std::vector<std::string> names; ///< the new columns' names in a header line, in order
};

/// A step ready to run. Applying changes only the run it is given; one instance serves one
/// thread at a time, and clone() gives another thread its own. A run gives exactly what the
/// step's Do operation gives over a table of those records; a pattern's groups keep their
/// positions from one run to the next, as from one record to the next.
class PreparedStep {
public:
    virtual ~PreparedStep() = default;

    /// How the runs may be shared out; Any unless the step says otherwise.
    virtual StepOrder order() const { return StepOrder::Any; }
    /// True when apply() may stop part-way (a search budget), so that a run over a whole file
    /// must be able to start over without this step.
    virtual bool mayStopPartWay() const { return false; }
    /// The columns the step inserts, or null when it keeps the layout.
    virtual const ColumnInsertion* insertedColumns() const { return nullptr; }
    /// A copy with scratch space of its own (a compiled pattern keeps its search state), sharing
    /// what is only read (the conversion tables, the list).
    virtual std::unique_ptr<PreparedStep> clone() const = 0;
    /// A copy (as clone()) applied to the fields `marks` gives, a field list read for one table's
    /// column count, where the step was prepared for any column count, over a table that carries
    /// the characters `foreign` (may be null) that code page 932 lacks: the same as clone() unless
    /// the kind works something out from its fields or those characters (the sort its keys).
    /// Reads no file.
    virtual std::unique_ptr<PreparedStep> forTable(const FieldMarks& marks,
                                                   const ForeignChars* foreign) const {
        static_cast<void>(marks);
        static_cast<void>(foreign);
        return clone();
    }
    /// Applies the step to `records`, a run of consecutive records of the table in table order,
    /// and returns 0; a code other than 0 says that it stopped part-way and left `records` as
    /// they were.
    virtual int apply(std::vector<Record>& records, const ApplyContext& context) = 0;
};

/// Prepares `def` with `marks` (made from its field list) into `step` and returns 0, or the code
/// of what failed (-11, -15, -18, -21 for a file too large to hold) with `step` null. A kind
/// that StepKinds() lacks prepares a step that changes nothing.
int PrepareStep(const TProcDef& def, const FieldMarks& marks, const StepEnv& env,
                std::unique_ptr<PreparedStep>& step);

/// The column count after `insertion` over a table of `columns` columns: more by its names when
/// the table has its field, the same otherwise.
int ColumnsAfter(const ColumnInsertion& insertion, int columns);

/// `names` (one per column, index 0 naming column 1) after `insertion` over a table of
/// names.size() columns: the new names after the field's, and names that were column numbers
/// numbered again for their new places.
std::vector<std::string> NamesAfter(const ColumnInsertion& insertion,
                                    std::vector<std::string> names);

/// Gives `table`, whose records `insertion` has just changed, its new column count and names;
/// with an `effect`, the old ones go there so that undo puts them back.
void InsertColumns(TCsvList& table, const ColumnInsertion& insertion, StepEffect* effect);

/// How one kind of step is prepared, with PrepareStep's contract.
using PrepareFunction = int (*)(const TProcDef& def, const FieldMarks& marks, const StepEnv& env,
                                std::unique_ptr<PreparedStep>& step);

/// One kind of step: the number a definition line gives it (TProcDef::ProcKind) and its prepare
/// function.
struct StepKind {
    std::uint8_t kind;
    PrepareFunction prepare;
};

/// Every kind of step, by ascending number.
std::span<const StepKind> StepKinds() noexcept;

/// The entry of kind `kind` in StepKinds(), or null when there is none.
const StepKind* FindStepKind(std::uint8_t kind) noexcept;

/// True when `code`, from PrepareStep, says that a file the step reads (a table or a list) could
/// not be read: a failure alike for every file a batch converts, which therefore stops it before
/// it touches any. A pattern that does not compile is no such failure.
bool IsFileFailure(int code) noexcept;

/// Sorts `records` as DoSort does without a listener or an effect, on the workers of `pool`;
/// false (and nothing done) when the table is too small for that to pay, or there is one worker.
bool SortOnWorkers(std::vector<Record>& records, const FieldMarks& marks, bool unique,
                   ThreadPool& pool);

} // namespace quillon
