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
    std::shared_ptr<const KanjiListTable> list;
    std::shared_ptr<const detail::PairFilter> listed; // the characters the list names

    bool mayChange(std::string_view bytes) const { return listed->mayHold(bytes); }

    bool operator()(std::string_view text, std::string& out) const {
        if (!mayChange(text))
            return false;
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

int PrepareKanjiListStep(const TProcDef& def, const FieldMarks& marks, const StepEnv& env,
                         std::unique_ptr<PreparedStep>& step) {
    if (def.Param1.empty())
        return kErrKanjiList;
    std::string bytes;
    // A folder, device or pipe is refused rather than read without end.
    if (const ReadStatus status = ReadRegularFile(detail::stepDataPath(env, def.Param1), bytes);
        status != ReadStatus::Ok)
        return status == ReadStatus::OutOfMemory ? kErrOutOfMemory : kErrKanjiList;
    auto list = std::make_shared<const KanjiListTable>(std::move(bytes));
    if (list->empty())
        return detail::prepareFieldConversion(marks, detail::keepField, step);
    auto listed = std::make_shared<detail::PairFilter>();
    for (unsigned lead = 0; lead < 256; ++lead)
        for (unsigned trail = 0; trail < 256; ++trail)
            if (list->find(static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)))
                listed->add(static_cast<unsigned char>(lead), static_cast<unsigned char>(trail));
    return detail::prepareFieldConversion(marks, ByList{std::move(list), std::move(listed)}, step);
}

int DoSpKanji(TCsvList& table, const TProcDef& def, const FieldMarks& marks, const StepEnv& env) {
    std::unique_ptr<PreparedStep> step;
    return detail::applyToTable(PrepareKanjiListStep(def, marks, env, step), step, table, env);
}

} // namespace quillon
