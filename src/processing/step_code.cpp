// The character-type conversion step: width, kana and case of the marked fields.
#include "core/messages.h"
#include "core/sjis.h"
#include "processing/step_support.h"
#include "text/char_convert.h"

#include <optional>

namespace quillon {

namespace {

// ASCII letters only change case; a double-byte character, found by the code page's own lead
// bytes, is stepped over whole, so a trail byte in the letter range (ア is 0x83 0x41) stays.
template <char From, char To> bool convertCase(std::string_view text, std::string& out) {
    constexpr int kShift = To - From;
    const std::size_t n = text.size();
    std::size_t p = 0;
    while (p < n) {
        auto b = static_cast<unsigned char>(text[p]);
        if (sjis::isLeadByte(b)) {
            p += 2;
            continue;
        }
        if (b >= From && b <= From + 25)
            break;
        ++p;
    }
    if (p >= n)
        return false;
    out.assign(text);
    while (p < n) {
        auto b = static_cast<unsigned char>(out[p]);
        if (sjis::isLeadByte(b)) {
            p += 2;
            continue;
        }
        if (b >= From && b <= From + 25)
            out[p] = static_cast<char>(b + kShift);
        ++p;
    }
    return true;
}

std::optional<CharConversion> conversionOf(int cnvKind) {
    switch (cnvKind) {
    case 0:
        return CharConversion::AlnumToHan;
    case 2:
        return CharConversion::KanaToHan;
    case 4:
        return CharConversion::KataToHira;
    case 5:
        return CharConversion::AlnumToZen;
    case 7:
        return CharConversion::KanaToZen;
    case 9:
        return CharConversion::HiraToKata;
    default:
        return std::nullopt;
    }
}

} // namespace

int DoCode(TCsvList& table, const TProcDef& def, const FieldMarks& marks, const StepEnv& env) {
    if (def.CnvKind == 3) {
        detail::convertMarkedFields(table, marks, env, convertCase<'A', 'a'>);
    } else if (def.CnvKind == 8) {
        detail::convertMarkedFields(table, marks, env, convertCase<'a', 'A'>);
    } else if (auto kind = conversionOf(def.CnvKind)) {
        detail::convertMarkedFields(table, marks, env,
                                    [k = *kind](std::string_view in, std::string& out) {
                                        return ConvertChars(k, in, out);
                                    });
    } else {
        // Any other choice leaves the fields alone, but the walk and its progress still happen.
        detail::convertMarkedFields(table, marks, env, detail::keepField);
    }
    return kOk;
}

} // namespace quillon
