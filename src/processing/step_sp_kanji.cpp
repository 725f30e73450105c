// The kanji-list step: double-byte characters replaced by texts of any length from a list file.
#include "core/file_path.h"
#include "core/messages.h"
#include "core/whole_file.h"
#include "processing/sp_kanji_list.h"
#include "processing/step_kinds.h"
#include "processing/step_support.h"

#include <memory>

namespace quillon {

namespace {

// The replacement of each listed character; the inserted text is never searched again.
struct ByList {
    std::shared_ptr<const SpecialKanjiList> list;

    bool operator()(std::string_view text, std::string& out) const {
        return detail::replaceDoubleByteChars(
            text, out,
            [&](unsigned char lead, unsigned char trail) -> std::optional<std::string_view> {
                if (const std::string_view* replacement = list->find(lead, trail))
                    return *replacement;
                return std::nullopt;
            });
    }
};

} // namespace

int PrepareSpecialStep(const TProcDef& def, const FieldMarks& marks, const StepEnv& env,
                       std::unique_ptr<PreparedStep>& step) {
    if (def.Param1.empty())
        return kErrSpecialKanjiList;
    std::string bytes;
    // A folder, device or pipe is refused rather than read without end.
    if (const ReadStatus status = ReadRegularFile(detail::stepDataPath(env, def.Param1), bytes);
        status != ReadStatus::Ok)
        return status == ReadStatus::OutOfMemory ? kErrOutOfMemory : kErrSpecialKanjiList;
    auto list = std::make_shared<const SpecialKanjiList>(std::move(bytes));
    if (list->empty())
        return detail::prepareFieldConversion(marks, detail::keepField, step);
    return detail::prepareFieldConversion(marks, ByList{std::move(list)}, step);
}

int DoSpKanji(TCsvList& table, const TProcDef& def, const FieldMarks& marks, const StepEnv& env) {
    std::unique_ptr<PreparedStep> step;
    return detail::applyToTable(PrepareSpecialStep(def, marks, env, step), step, table, env);
}

} // namespace quillon
