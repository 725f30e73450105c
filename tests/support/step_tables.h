// The step definitions and the sample table that the tests of steps and their history share.
#pragma once

#include "core/csv_list.h"
#include "processing/proc_def.h"

#include <string>

namespace quillon::testing {

/// The shipped sample table, data/sample.csv in `dataFolder`, read with its header.
TCsvList SampleTable(const std::string& dataFolder);
/// `table` as a comma file writes it: what the tests compare byte for byte.
std::string TableBytes(const TCsvList& table);
/// A step of `kind` with its choice, fields, parameters and flags.
TProcDef StepOf(int kind, int choice, std::string fields, std::string param1 = {},
                std::string param2 = {}, int flags = 0);

} // namespace quillon::testing
