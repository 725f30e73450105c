// A merge of candidate duplicates kept in the definition rather than made by hand: the list file
// of a value-replacement step extended and the step found or added, so that the same merge runs
// again on next month's file and in batch.
#pragma once

#include "document/definition_document.h"
#include "document/file_outcome.h"

#include <cstddef>
#include <string>
#include <vector>

namespace quillon {

/// One group's merge.
struct ValueMerge {
    std::size_t field = 0;           ///< 0-based field whose values become one
    std::vector<std::string> values; ///< the values the group's records hold (code page 932)
    std::string keep;                ///< the value each of them becomes
    std::string listName;            ///< the list file as the step names it
};

/// How a merge went.
struct MergeResult {
    int status = 0;       ///< 0, or the code of the failure (kErrValueList, or the write's)
    std::size_t line = 0; ///< the list's bad line, counting from 1; 0 for none
    std::string reason;   ///< UTF-8, why the list or a value cannot be used; empty when unknown
    FileOutcome file;     ///< the list's write, when it was tried and failed
    int step = -1;        ///< the definition's step that applies the list, once it is there
};

/// Extends the list file at `listPath` (as ValueList::merged; a missing file counts as empty)
/// and returns the index of the first value-replacement step of `definition` that reads
/// `merge.listName` for exactly that field, appending one when there is none. A list that a step
/// reads for other fields too (whose values the merge would change as well), a list that cannot
/// be read or holds a bad line, a value that no list line can hold, or a failed write leaves the
/// file and the definition as they were.
MergeResult MergeValues(DefinitionDocument& definition, const ValueMerge& merge,
                        const std::string& listPath);

} // namespace quillon
