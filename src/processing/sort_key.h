// The sort step's keys: which fields it compares, and the byte string of a record's keys whose
// plain byte order is the step's order of the records.
#pragma once

#include "core/record.h"
#include "processing/steps.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace quillon {

class ForeignChars;
class KeyFolding;

/// One key field of the sort step.
struct SortKeyField {
    std::size_t field; ///< 0-based field index
    bool descending;
};

/// What the sort's keys are made by: the key fields and, for a table read from UTF-8, the
/// characters code page 932 lacks that its records carry as user-defined codes, which then sort
/// by their own code points, after every character of the code page.
struct SortKeyPlan {
    std::vector<SortKeyField> fields;
    std::shared_ptr<const ForeignChars> mapped; ///< null when the table carries none
    std::shared_ptr<const KeyFolding> folding;  ///< null: the values compare as they are
    bool reading = false;                       ///< kana in reading order, before the rest
};

/// The sort step's key fields for `marks`, in field order (the order the comparison takes them).
std::vector<SortKeyField> SortKeyFields(const FieldMarks& marks);

/// The plan of the keys of `marks` over a table that carries the characters `foreign` (may be
/// null), which it copies.
SortKeyPlan SortKeyPlanOf(const FieldMarks& marks, const ForeignChars* foreign);

/// The plan of the sort step `def` (its folding and reading-order flags) over `marks`, the
/// variant table read from env's data folders when the keys are folded; kOk, or
/// kErrVariantTable when that table cannot be read (`plan` unchanged then).
int PrepareSortKeyPlan(const TProcDef& def, const FieldMarks& marks, const StepEnv& env,
                       SortKeyPlan& plan);

/// A sort step's keys prepared once for tables of any column count: the step's field list, read
/// for each table, and its plan with the variant table read when the keys are folded.
struct PreparedSortKeys {
    std::string fields; ///< the step's field list
    SortKeyPlan plan;   ///< fields left empty: they are the field list's for each table
};

/// Prepares the keys of the sort step `def` as PrepareSortKeyPlan does, for tables of any column
/// count: kOk, or kErrVariantTable when that table cannot be read (`keys` unchanged then).
int PrepareSortKeys(const TProcDef& def, const StepEnv& env, PreparedSortKeys& keys);

/// The plan of `keys` over a table of `columns` columns; reads no file.
SortKeyPlan SortKeyPlanFor(const PreparedSortKeys& keys, int columns);

/// Appends the encoded sort key of `record`: bytes whose plain byte order (memcmp, then the
/// shorter first) is the sort step's order of the records, and which are equal exactly when the
/// step counts the records as duplicates.
void AppendSortKey(std::string& out, const Record& record, const SortKeyPlan& plan);

/// AppendSortKey for a table without such characters.
void AppendSortKey(std::string& out, const Record& record, const std::vector<SortKeyField>& keys);

} // namespace quillon
