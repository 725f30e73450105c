// The comma rules of one line, shared by every file format of the program: splitting a line into
// its items by the comma rules, the standard reading or TABs, and joining items back.
#pragma once

#include "core/record.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

/// Splits `line` by the comma rules (blank runs and commas separate, double quotes quote) and
/// returns its items; an empty or all-blank line gives none.
std::vector<std::string> SplitCommaRules(std::string_view line);

/// Splits `line` by the standard reading (only commas separate, blanks are data, quotes group and
/// a doubled quote stands for one); an empty line gives one empty item.
std::vector<std::string> SplitStandardCsv(std::string_view line);

/// Splits `line` at TAB bytes; a trailing empty rest is not a field.
std::vector<std::string> SplitTabs(std::string_view line);

/// Appends the comma-rules line (no line end) of `fields` to `out`.
void AppendCommaRulesLine(std::string& out, std::span<const std::string_view> fields);
/// The comma-rules line (no line end) of `fields`.
std::string JoinCommaRules(std::span<const std::string> fields);

/// The items of a file's first line (header names, column widths) by the separator code's own
/// reading rule, as its records are split: TABs only for code 1, the whole line for codes 2 and 3.
std::vector<std::string> SplitFirstLine(std::string_view line, int separatorCode);

/// Appends the header line (no line end) of the column names `names` by the separator code's
/// writing rule; with codes 2 and 3 one name is written as it stands, as it was read.
void AppendHeaderLine(std::string& out, const Record& names, int separatorCode);

/// Splits `line` into a record by the separator code's reading rule.
Record SplitLine(std::string_view line, int separatorCode);

/// Appends the line of `record` (no line end) by the separator code's writing rule.
void AppendRecordLine(std::string& out, const Record& record, int separatorCode);

} // namespace quillon
