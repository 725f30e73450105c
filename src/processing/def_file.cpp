#include "processing/def_file.h"

#include "core/csv_io.h"
#include "core/csv_list.h"
#include "core/int_parse.h"
#include "core/messages.h"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <unistd.h>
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

// Reads the whole file; false on a read failure, with the bytes read before it in `bytes`.
bool readAll(int fd, std::string& bytes) {
    char buffer[1 << 16];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (got == 0)
            return true;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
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
    return step.ProcKind >= kProcCode && step.ProcKind <= kProcSelect;
}

std::string DefinitionLine(const TProcDef& step) {
    std::string line;
    AppendRecordLine(line, recordOf(step), kSeparatorComma);
    return line;
}

DefinitionRead ParseDefinition(std::string_view bytes, const std::string& name) {
    DefinitionRead result;
    if (const std::size_t end = bytes.find('\x1A'); end != std::string_view::npos)
        bytes = bytes.substr(0, end);
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        std::size_t cr = bytes.find('\r', pos);
        std::string_view line =
            bytes.substr(pos, cr == std::string_view::npos ? std::string_view::npos : cr - pos);
        pos = cr == std::string_view::npos ? bytes.size() : cr + 1;
        if (pos < bytes.size() && bytes[pos] == '\n')
            ++pos;
        TProcDef step;
        if (!ParseDefinitionLine(line, step)) {
            result.error = kErrDefinitionFormat;
            result.argument = name;
            return result;
        }
        result.steps.push_back(std::move(step));
    }
    return result;
}

DefinitionRead ReadDefinitionFile(const std::string& path) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        DefinitionRead failed;
        failed.error = kErrFileOpen;
        failed.argument = path;
        return failed;
    }
    std::string bytes;
    bool ok = readAll(fd, bytes);
    ok = ::close(fd) == 0 && ok;
    if (ok)
        return ParseDefinition(bytes, path);

    // Only the lines that ended before the failure were read; a line cut short is not a step.
    if (const std::size_t cr = bytes.rfind('\r'); cr != std::string::npos)
        bytes.resize(cr + 1);
    else
        bytes.clear();
    DefinitionRead result = ParseDefinition(bytes, path);
    if (result.error == kOk) {
        result.error = kErrFileOpen;
        result.argument = path;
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
