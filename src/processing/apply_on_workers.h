// A step that takes records in any order, applied to a large table in parts on workers while
// the calling thread reports its progress.
#pragma once

#include "core/csv_list.h"
#include "processing/prepared_step.h"

#include <optional>

namespace quillon {

class ThreadPool;

/// Applies `step` (StepOrder::Any) to `table` in parts of consecutive records on the workers of
/// `pool`, each worker with its own copy of the step, recording into `context.effect` (which
/// must be set and empty) what one run over the whole table records, and reporting to
/// `context.progress` from the calling thread while the parts run. Returns the step's code, or
/// nothing when the parts cannot stand for one run (the table is small, a part stopped part-way,
/// or a part's effect reordered the records): the table and the effect are then as they were,
/// and the step is to be applied to the whole table. A cancel seen in a report, or an exception
/// a part threw, is thrown once every part has ended and the table is back as it was.
std::optional<int> ApplyOnWorkers(PreparedStep& step, TCsvList& table, const ApplyContext& context,
                                  ThreadPool& pool);

} // namespace quillon
