// The table of step kinds, PrepareStep over it, and DispatchStep: a step prepared and applied to
// a whole table.
#include "processing/step_kinds.h"

#include "core/messages.h"
#include "processing/history.h"
#include "processing/runner.h"
#include "processing/step_support.h"

#include <algorithm>
#include <array>

namespace quillon {

namespace {

// Every kind of step, by ascending number: a new kind adds its line here.
constexpr std::array kStepKinds = {
    StepKind{kProcCode, &PrepareCodeStep},           StepKind{kProcVariant, &PrepareVariantStep},
    StepKind{kProcKanjiList, &PrepareKanjiListStep}, StepKind{kProcPattern, &PreparePatternStep},
    StepKind{kProcSort, &PrepareSortStep},           StepKind{kProcSelect, &PrepareSelectStep},
    StepKind{kProcAddress, &PrepareAddressStep},     StepKind{kProcPhone, &PreparePhoneStep},
    StepKind{kProcValue, &PrepareValueStep},
};

// The codes with which a kind's preparing says that a file it reads cannot be read.
constexpr std::array kFileFailures = {kErrVariantTable, kErrKanjiList, kErrAddressTable,
                                      kErrValueList};

// The step of a kind this program does not know: stored definitions may hold one, and it
// changes nothing.
class NoChange final : public PreparedStep {
public:
    std::unique_ptr<PreparedStep> clone() const override { return std::make_unique<NoChange>(); }
    int apply(std::vector<Record>&, const ApplyContext&) override { return kOk; }
};

} // namespace

std::string StepDataPath(const StepEnv& env, std::string_view name) {
    return env.dataFolders.empty() ? JoinPath(env.tableFolder, name)
                                   : FindInFolders(env.dataFolders, name);
}

std::span<const StepKind> StepKinds() noexcept {
    return kStepKinds;
}

const StepKind* FindStepKind(std::uint8_t kind) noexcept {
    const auto found = std::find_if(kStepKinds.begin(), kStepKinds.end(),
                                    [kind](const StepKind& entry) { return entry.kind == kind; });
    return found == kStepKinds.end() ? nullptr : &*found;
}

bool IsFileFailure(int code) noexcept {
    return std::find(kFileFailures.begin(), kFileFailures.end(), code) != kFileFailures.end();
}

int PrepareStep(const TProcDef& def, const FieldMarks& marks, const StepEnv& env,
                std::unique_ptr<PreparedStep>& step) {
    step.reset();
    const StepKind* kind = FindStepKind(def.ProcKind);
    if (!kind) {
        step = std::make_unique<NoChange>();
        return kOk;
    }
    const int code = kind->prepare(def, marks, env, step);
    if (code != kOk)
        step.reset();
    return code;
}

int ColumnsAfter(const ColumnInsertion& insertion, int columns) {
    if (columns < 0 || insertion.after >= static_cast<std::size_t>(columns))
        return columns;
    return columns + static_cast<int>(insertion.names.size());
}

std::vector<std::string> NamesAfter(const ColumnInsertion& insertion,
                                    std::vector<std::string> names) {
    if (insertion.after >= names.size())
        return names;
    names.insert(names.begin() + static_cast<std::ptrdiff_t>(insertion.after) + 1,
                 insertion.names.begin(), insertion.names.end());
    // Without a header line the columns are named by their numbers, which must follow them.
    const std::size_t moved = insertion.after + 1 + insertion.names.size();
    for (std::size_t i = moved; i < names.size(); ++i)
        if (names[i] == std::to_string(i + 1 - insertion.names.size()))
            names[i] = std::to_string(i + 1);
    return names;
}

void InsertColumns(TCsvList& table, const ColumnInsertion& insertion, StepEffect* effect) {
    const int columns = ColumnsAfter(insertion, table.columnCount());
    if (columns == table.columnCount())
        return;
    std::vector<std::string> names = table.columnNames();
    if (effect)
        effect->keepLayout(table.columnCount(), names);
    table.setColumnNames(NamesAfter(insertion, std::move(names)));
    table.setColumnCount(columns);
}

int DispatchStep(TCsvList& table, const TProcDef& def, const FieldMarks& marks,
                 const StepEnv& env) {
    std::unique_ptr<PreparedStep> step;
    const int prepared = PrepareStep(def, marks, env, step);
    return detail::applyToTable(prepared, step, table, env);
}

} // namespace quillon
