// The command-line options of quillon-batch that say how its files are read and written.
#pragma once

#include "processing/batch.h"

#include <string>
#include <string_view>

namespace quillon {

/// True when `name` (an option with its dashes) is one of the file options taking a value.
bool IsFileValueOption(std::string_view name);

/// Sets the file option `name` (see IsFileValueOption) to `value`; returns an empty text, or
/// the usage problem with the value.
std::string SetFileOption(std::string_view name, std::string_view value, FileOptions& options);

/// Sets the file option `name` that takes no value; false when `name` is no such option.
bool SetFileFlag(std::string_view name, FileOptions& options);

} // namespace quillon
