// The value-replacement step: each marked field whose whole value the list file names becomes
// the value the list gives it, so that merges chosen once run again on every later file.
#include "core/messages.h"
#include "core/whole_file.h"
#include "processing/step_kinds.h"
#include "processing/step_support.h"
#include "processing/value_list.h"

#include <memory>

namespace quillon {

namespace {

struct ByValue {
    std::shared_ptr<const ValueList> list;

    bool operator()(std::string_view text, std::string& out) const {
        const std::string* to = list->find(text);
        if (!to || *to == text)
            return false;
        out = *to;
        return true;
    }
};

int failed(const StepEnv& env, const std::string& argument) {
    if (env.errorArgument)
        *env.errorArgument = argument;
    return kErrValueList;
}

} // namespace

int PrepareValueStep(const TProcDef& def, const FieldMarks& marks, const StepEnv& env,
                     std::unique_ptr<PreparedStep>& step) {
    if (def.Param1.empty())
        return failed(env, {});
    std::string bytes;
    // A folder, device or pipe is refused rather than read without end.
    if (const ReadStatus status = ReadRegularFile(detail::stepDataPath(env, def.Param1), bytes);
        status != ReadStatus::Ok)
        return status == ReadStatus::OutOfMemory ? kErrOutOfMemory : failed(env, def.Param1);
    ValueList::Problem problem;
    auto list = std::make_shared<const ValueList>(ValueList::parse(bytes, problem));
    if (!problem.reason.empty())
        return failed(env, def.Param1 + " (" + std::to_string(problem.line) +
                               "行目: " + problem.reason + ")");
    if (list->empty())
        return detail::prepareFieldConversion(marks, detail::keepField, step);
    return detail::prepareFieldConversion(marks, ByValue{std::move(list)}, step);
}

} // namespace quillon
