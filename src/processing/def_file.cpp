#include "processing/def_file.h"

#include "core/csv_io.h"
#include "core/csv_list.h"
#include "core/int_parse.h"
#include "core/line_walker.h"
#include "core/messages.h"
#include "core/system_error.h"
#include "core/whole_file.h"
#include "processing/prepared_step.h"

#include <array>
#include <cerrno>
#include <optional>
#include <vector>

namespace quillon {

namespace {

constexpr std::size_t kValueCount = 7;

// The record that the comma-rules writer turns into the step's line: the same writer as the data
// files, so definition values are quoted by exactly the same rule.
Record recordOf(const TProcDef& step) {
    const std::string kind = std::to_string(unsigned{step.ProcKind});
    const std::string choice = std::to_string(unsigned{step.CnvKind});
    const std::string flags = std::to_string(unsigned{step.Flags});
    const std::array<std::string_view, kValueCount> values = {
        kind, choice, flags, step.Fields, step.Param1, step.Param2, step.Comment};
    return Record(std::span<const std::string_view>(values));
}

TCsvList tableOf(const ProcDefinition& steps) {
    TCsvList table;
    for (const TProcDef& step : steps)
        table.append(recordOf(step));
    table.setColumnCount(static_cast<int>(kValueCount));
    return table;
}

} // namespace

bool ParseDefinitionLine(std::string_view line, TProcDef& step) {
    std::vector<std::string> values = SplitCommaRules(line);
    // The writer leaves an empty last value as a trailing comma, which the comma rules drop.
    if (values.size() < kValueCount)
        values.resize(kValueCount);
    const std::optional<std::int32_t> kind = ParseInt32(values[0]);
    const std::optional<std::int32_t> choice = ParseInt32(values[1]);
    const std::optional<std::int32_t> flags = ParseInt32(values[2]);
    if (!kind || !choice || !flags)
        return false;
    // Wider values keep their low bits, as a stored file written elsewhere expects.
    step.ProcKind = static_cast<std::uint8_t>(static_cast<std::uint32_t>(*kind) & 0xFFu);
    step.CnvKind = static_cast<std::uint8_t>(static_cast<std::uint32_t>(*choice) & 0xFFu);
    step.Flags = static_cast<std::uint16_t>(static_cast<std::uint32_t>(*flags) & 0xFFFFu);
    step.Fields = std::move(values[3]);
    step.Param1 = std::move(values[4]);
    step.Param2 = std::move(values[5]);
    step.Comment = std::move(values[6]);
    // A line is a step of a kind this program runs; every kind has the same seven values.
    return FindStepKind(step.ProcKind) != nullptr;
}

std::string DefinitionLine(const TProcDef& step) {
    std::string line;
    AppendRecordLine(line, recordOf(step), kSeparatorComma);
    return line;
}

namespace {

// The line ends a definition file uses: this platform's editors end lines with LF alone, and
// read as input lines such a file would be one line, silently keeping its first step only.
LineEnds lineEndsOf(std::string_view bytes) {
    const std::string_view text = bytes.substr(0, InputEnd(bytes, 0, LineEnds::Input));
    return text.find('\r') == std::string_view::npos ? LineEnds::Lf : LineEnds::Input;
}

} // namespace

DefinitionRead ParseDefinition(std::string_view bytes, const std::string& name) {
    DefinitionRead result;
    LineWalker lines(bytes, lineEndsOf(bytes));
    int number = 0;
    for (std::string_view line; lines.next(line);) {
        ++number;
        TProcDef step;
        if (!ParseDefinitionLine(line, step)) {
            result.error = kErrDefinitionFormat;
            result.argument = name;
            result.line = number;
            return result;
        }
        result.steps.push_back(std::move(step));
    }
    return result;
}

DefinitionRead ReadDefinitionFile(const std::string& path) {
    std::string bytes;
    const ReadStatus status = ReadRegularFile(path, bytes);
    if (status == ReadStatus::Ok)
        return ParseDefinition(bytes, path);
    const int reason = errno;
    DefinitionRead result;
    if (status == ReadStatus::OutOfMemory) {
        result.error = kErrFileOutOfMemory;
        result.argument = path;
        return result;
    }
    if (status == ReadStatus::ReadFailed) {
        // Only the lines that ended before the failure were read; a line cut short is not a step.
        result = ParseDefinition(EndedLines(bytes, lineEndsOf(bytes)), path);
    }
    if (result.error == kOk) {
        result.error = kErrFileOpen;
        result.argument = PathWithReasonInParentheses(path, reason);
    }
    return result;
}

std::string DefinitionBytes(const ProcDefinition& steps) {
    return SaveToBuffer(tableOf(steps), kSeparatorComma);
}

bool SaveDefinitionFile(const std::string& path, const ProcDefinition& steps) {
    return SaveToFile(path, kSeparatorComma, tableOf(steps));
}

} // namespace quillon
