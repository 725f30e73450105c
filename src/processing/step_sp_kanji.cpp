// The special-kanji step: double-byte characters replaced by texts of any length from a list file.
#include "core/file_path.h"
#include "core/line_walker.h"
#include "core/messages.h"
#include "core/sjis.h"
#include "core/whole_file.h"
#include "processing/step_kinds.h"
#include "processing/step_support.h"

#include <memory>

namespace quillon {

namespace {

// The list keyed by the two bytes of the character to replace; only the first line for each
// character counts, as the list is searched from the top.
class SpecialKanjiList {
public:
    explicit SpecialKanjiList(std::string bytes) : m_bytes(std::move(bytes)), m_slot(1 << 16, -1) {
        std::string_view text(m_bytes);
        // The text ends at a zero byte; lines end at CR LF, a lone CR or a lone LF.
        text = text.substr(0, text.find('\0'));
        LineWalker lines(text, LineEnds::Any);
        for (std::string_view line; lines.next(line);)
            add(line);
    }

    bool empty() const noexcept { return m_replacements.empty(); }

    // The replacement of the character `lead` `trail`, or nullptr when no line names it.
    const std::string_view* find(unsigned char lead, unsigned char trail) const noexcept {
        int slot = m_slot[static_cast<std::size_t>(lead) << 8 | trail];
        return slot < 0 ? nullptr : &m_replacements[static_cast<std::size_t>(slot)];
    }

private:
    void add(std::string_view line) {
        // A line shorter than a character names none; one whose first byte starts no character
        // can never match, as the fields are searched at lead bytes only.
        if (line.size() < 2 || !sjis::isStepLeadByte(static_cast<unsigned char>(line[0])))
            return;
        std::size_t key = static_cast<std::size_t>(static_cast<unsigned char>(line[0])) << 8 |
                          static_cast<unsigned char>(line[1]);
        if (m_slot[key] >= 0)
            return;
        m_slot[key] = static_cast<int>(m_replacements.size());
        // Byte 3 is a separator that is never looked at; the replacement is the rest.
        m_replacements.push_back(line.size() > 3 ? line.substr(3) : std::string_view());
    }

    std::string m_bytes;
    std::vector<int> m_slot;
    std::vector<std::string_view> m_replacements;
};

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
