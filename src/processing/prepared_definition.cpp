#include "processing/prepared_definition.h"

#include "core/messages.h"
#include "processing/field_list.h"

#include <utility>

namespace quillon {

namespace {

// The columns a step that sees records chunk by chunk is prepared for: "All" then marks every
// field any record can have, whatever the whole file's column count turns out to be.
constexpr int kManyColumns = 1 << 16;

} // namespace

int MarksForAnyColumns(const TProcDef& def, FieldMarks& marks) {
    const int result = ParseFieldList(def.Fields, kManyColumns, marks);
    while (!marks.empty() && marks.back() == 0)
        marks.pop_back();
    return result;
}

PreparedDefinition::PreparedDefinition(ProcDefinition steps, const StepEnv& env)
    : m_steps(std::move(steps)), m_entries(m_steps.size()) {
    for (std::size_t i = 0; i < m_steps.size(); ++i) {
        Entry& entry = m_entries[i];
        FieldMarks marks;
        entry.fieldListCode = MarksForAnyColumns(m_steps[i], marks);
        entry.code = entry.fieldListCode;
        if (entry.code != kOk)
            continue;
        StepEnv own = env;
        own.progress = nullptr;
        own.effect = nullptr;
        own.errorArgument = &entry.argument;
        entry.code = PrepareStep(m_steps[i], marks, own, entry.step);
    }
}

std::unique_ptr<PreparedStep> PreparedDefinition::copy(std::size_t i, const FieldMarks* marks,
                                                       const ForeignChars* foreign) const {
    const PreparedStep* step = m_entries[i].step.get();
    if (!step)
        return nullptr;
    return marks ? step->forTable(*marks, foreign) : step->clone();
}

} // namespace quillon
