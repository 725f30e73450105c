// The character-type conversion step: width, kana and case of the marked fields.
#include "core/messages.h"
#include "core/sjis.h"
#include "processing/step_kinds.h"
#include "processing/step_support.h"
#include "text/char_convert.h"

#include <array>
#include <optional>

namespace quillon {

namespace {

// The first byte at or after `p` that is an ASCII letter from `From` on; a double-byte character,
// found by the code page's own lead bytes, is stepped over whole, so a trail byte in the letter
// range (ア is 0x83 0x41) is never one.
template <char From> std::size_t nextLetter(std::string_view text, std::size_t p) {
    while (p < text.size()) {
        const auto b = static_cast<unsigned char>(text[p]);
        if (sjis::isLeadByte(b))
            p += 2;
        else if (b >= From && b <= From + 25)
            return p;
        else
            ++p;
    }
    return text.size();
}

// ASCII letters from `From` become the same letters from `To`; nothing else changes.
template <char From, char To> bool convertCase(std::string_view text, std::string& out) {
    std::size_t p = nextLetter<From>(text, 0);
    if (p >= text.size())
        return false;
    out.assign(text);
    for (; p < text.size(); p = nextLetter<From>(text, p + 1))
        out[p] = static_cast<char>(out[p] + (To - From));
    return true;
}

// The width and kana conversion of each choice 0 to 9: none for the table-based choices 1 and 6
// and for the case choices 3 and 8.
constexpr std::array<std::optional<CharConversion>, 10> kConversionOfChoice = {
    CharConversion::AlnumToHan,
    std::nullopt,
    CharConversion::KanaToHan,
    std::nullopt,
    CharConversion::KataToHira,
    CharConversion::AlnumToZen,
    std::nullopt,
    CharConversion::KanaToZen,
    std::nullopt,
    CharConversion::HiraToKata};

std::optional<CharConversion> conversionOf(int cnvKind) {
    if (cnvKind < 0 || cnvKind >= static_cast<int>(kConversionOfChoice.size()))
        return std::nullopt;
    return kConversionOfChoice[static_cast<std::size_t>(cnvKind)];
}

} // namespace

int PrepareCharTypeStep(int choice, const FieldMarks& marks, std::unique_ptr<PreparedStep>& step) {
    if (choice == 3)
        return detail::prepareFieldConversion(marks, convertCase<'A', 'a'>, step);
    if (choice == 8)
        return detail::prepareFieldConversion(marks, convertCase<'a', 'A'>, step);
    if (auto kind = conversionOf(choice))
        return detail::prepareFieldConversion(
            marks,
            [k = *kind](std::string_view in, std::string& out) { return ConvertChars(k, in, out); },
            step);
    // Any other choice leaves the fields alone, but the walk and its progress still happen.
    return detail::prepareFieldConversion(marks, detail::keepField, step);
}

int PrepareCodeStep(const TProcDef& def, const FieldMarks& marks, const StepEnv& env,
                    std::unique_ptr<PreparedStep>& step) {
    if (def.CnvKind == 1)
        return PrepareTableStep(marks, KanjiMode::Symbol, env, step);
    if (def.CnvKind == 6)
        return PrepareFullWidthSymbolStep(marks, env, step);
    return PrepareCharTypeStep(def.CnvKind, marks, step);
}

int DoCode(TCsvList& table, const TProcDef& def, const FieldMarks& marks, const StepEnv& env) {
    std::unique_ptr<PreparedStep> step;
    return detail::applyToTable(PrepareCharTypeStep(def.CnvKind, marks, step), step, table, env);
}

} // namespace quillon
