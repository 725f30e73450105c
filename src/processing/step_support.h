// Inner helpers of the step operations, shared by their files; not for other modules.
#pragma once

#include "processing/steps.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace quillon::detail {

/// The listener of `env`, or one that ignores everything when there is none.
inline ProgressSink& sinkOf(const StepEnv& env) {
    static NullProgress quiet;
    return env.progress ? *env.progress : quiet;
}

/// Walks the records from the first to the last and, in each, the marked fields it has, calling
/// `convert(text, out)` with `out` empty; when it returns true the field is replaced by `out`.
/// Progress is reported after each record with the record's index, as the conversion steps do.
/// The output buffer is reused, so unchanged fields cost no allocation.
template <class Convert>
void convertMarkedFields(TCsvList& table, const FieldMarks& marks, const StepEnv& env,
                         Convert&& convert) {
    ProgressSink& sink = sinkOf(env);
    std::string out;
    const std::size_t count = table.count();
    for (std::size_t r = 0; r < count; ++r) {
        Record& record = table[r];
        const std::size_t fields = std::min(record.fieldCount(), marks.size());
        for (std::size_t f = 0; f < fields; ++f) {
            if (marks[f] == 0)
                continue;
            out.clear();
            if (convert(record.field(f), out))
                record.setField(f, out);
        }
        DoProgress(sink, count, r);
    }
}

/// `folder`/`name`, or `name` itself when it is absolute or the folder is empty.
inline std::string resolvePath(std::string_view folder, std::string_view name) {
    if (folder.empty() || (!name.empty() && name.front() == '/'))
        return std::string(name);
    std::string path(folder);
    if (path.back() != '/')
        path += '/';
    path += name;
    return path;
}

} // namespace quillon::detail
