/*
 * Merges a group's values by extending a list file and making sure the definition has a step that
 * applies it. Checks run first, on the values, the steps and then the file's present content, and
 * each failure returns at once. The list is written next and the definition changed last, so an
 * early return leaves no half-made merge.
 */
#include "document/value_merge.h"

#include "core/messages.h"
#include "core/whole_file.h"
#include "document/list_file.h"
#include "processing/value_list.h"
#include "regex/reg.h"
#include "text/cp932_codec.h"

#include <cerrno>

namespace quillon {

namespace {

MergeResult failed(std::string reason, std::size_t line = 0) {
    MergeResult result;
    result.status = kErrValueList;
    result.line = line;
    result.reason = std::move(reason);
    return result;
}

// Why no list line can hold `value`, or nothing when one can.
const char* unwritable(const std::string& value) {
    if (value.find_first_of(",\"") != std::string::npos)
        return "値にｶﾝﾏか引用符があります";
    if (value.size() > kRegMaxResult)
        return "値がﾌｨｰﾙﾄﾞの長さの上限を超えています";
    return nullptr;
}

// The value-replacement step of `definition` that reads `listName` for exactly `fields`, or -1;
// `shared` tells whether a step reads it for other fields.
int stepOf(const DefinitionDocument& definition, const std::string& fields,
           const std::string& listName, bool& shared) {
    int found = -1;
    shared = false;
    // The scan goes on after a match, because a later step may still read the list for other
    // fields. Fields are compared as text, so with "3" wanted, a step for "3,4" sets shared.
    for (int i = 0; i < definition.count(); ++i) {
        const TProcDef& def = definition.step(i);
        if (def.ProcKind != kProcValue || def.Param1 != listName)
            continue;
        if (def.Fields != fields)
            shared = true;
        else if (found < 0)
            found = i;
    }
    return found;
}

int appendStep(DefinitionDocument& definition, const std::string& fields,
               const std::string& listName) {
    TProcDef def;
    def.ProcKind = kProcValue;
    def.Fields = fields;
    def.Param1 = listName;
    def.Comment = EncodeCp932(u"値の置換");
    return definition.append(std::move(def));
}

} // namespace

MergeResult MergeValues(DefinitionDocument& definition, const ValueMerge& merge,
                        const std::string& listPath) {
    if (merge.listName.empty())
        return failed({});
    const char* why = unwritable(merge.keep);
    for (auto value = merge.values.begin(); !why && value != merge.values.end(); ++value)
        why = unwritable(*value);
    if (why)
        return failed(why);
    // Steps count fields from 1 and the merge from 0, so field 2 is looked up and written as "3".
    const std::string fields = std::to_string(merge.field + 1);
    bool shared = false;
    const int existing = stepOf(definition, fields, merge.listName, shared);
    // A line of the list would change the values of those fields too.
    if (shared)
        return failed("ほかのﾌｨｰﾙﾄﾞの値の置換も読むﾘｽﾄです");
    std::string bytes;
    // Cleared so that an ENOENT left by an earlier call cannot make another open failure pass for
    // a missing file.
    errno = 0;
    const ReadStatus status = ReadRegularFile(listPath, bytes);
    if (status != ReadStatus::Ok && !(status == ReadStatus::OpenFailed && errno == ENOENT))
        return failed({});
    ValueList::Problem problem;
    // The parsed list is dropped; only problem matters here, to stop before a file with a bad line
    // is rewritten.
    ValueList::parse(bytes, problem);
    if (!problem.reason.empty())
        return failed(problem.reason, problem.line);
    const std::string written = ValueList::merged(bytes, merge.values, merge.keep);
    MergeResult result;
    result.file = SaveListFile(listPath, written);
    if (!result.file.ok()) {
        result.status = result.file.status;
        return result;
    }
    // Appended only after the write succeeded, so no new step names a list that was not saved.
    result.step = existing >= 0 ? existing : appendStep(definition, fields, merge.listName);
    return result;
}

} // namespace quillon
