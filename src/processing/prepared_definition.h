// A definition's steps prepared once for all the files of a batch and every start of their runs,
// so that each table and list file is read once, before any data file, and every file is
// converted by the same version of it.
#pragma once

#include "processing/prepared_step.h"
#include "processing/proc_def.h"
#include "processing/steps.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace quillon {

/// The marks of the field list of `def` for records of any column count, trimmed to the last
/// marked field; returns the list's own code (-9, -10, or -8 for a number below 1).
int MarksForAnyColumns(const TProcDef& def, FieldMarks& marks);

/// The steps of a definition, each prepared (PrepareStep) for records of any column count.
class PreparedDefinition {
public:
    PreparedDefinition() = default;
    /// Prepares every step of `steps` with `env` (whose progress, effect and error argument are
    /// not used); a step that cannot be prepared keeps its code and its message's argument, and
    /// the steps after it are prepared all the same.
    PreparedDefinition(ProcDefinition steps, const StepEnv& env);

    const ProcDefinition& steps() const noexcept { return m_steps; }
    std::size_t size() const noexcept { return m_steps.size(); }
    bool empty() const noexcept { return m_steps.empty(); }

    /// The code of step `i`'s field list read for any column count.
    int fieldListCode(std::size_t i) const { return m_entries[i].fieldListCode; }
    /// The code of preparing step `i`: 0, or why it failed (its field list's code first).
    int code(std::size_t i) const { return m_entries[i].code; }
    /// The argument of that failure's message (a list's bad line), empty when there is none.
    const std::string& argument(std::size_t i) const { return m_entries[i].argument; }
    /// A step `i` of its own for one thread, applied to the fields `marks` gives when it is
    /// given (a field list read for a table's own column count) over a table that carries the
    /// characters `foreign` (may be null); null when it was not prepared. Reads no file.
    std::unique_ptr<PreparedStep> copy(std::size_t i, const FieldMarks* marks = nullptr,
                                       const ForeignChars* foreign = nullptr) const;

private:
    struct Entry {
        std::unique_ptr<PreparedStep> step;
        int fieldListCode = 0;
        int code = 0;
        std::string argument;
    };
    ProcDefinition m_steps;
    std::vector<Entry> m_entries;
};

} // namespace quillon
