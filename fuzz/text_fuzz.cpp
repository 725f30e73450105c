// The six width and kana conversions and the code page 932 codec on arbitrary bytes: each
// conversion's forms agree with each other and never lose a byte they do not convert, and
// decoding what encoding gave back gives the same text again.
#include "fuzz_check.h"
#include "text/char_convert.h"
#include "text/cp932_codec.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using quillon::CharConversion;
    const std::string_view in(reinterpret_cast<const char*>(data), size);
    std::string out;
    for (CharConversion kind :
         {CharConversion::AlnumToHan, CharConversion::AlnumToZen, CharConversion::KanaToHan,
          CharConversion::KanaToZen, CharConversion::HiraToKata, CharConversion::KataToHira}) {
        const bool changed = quillon::ConvertChars(kind, in, out);
        FUZZ_CHECK(changed == quillon::WouldConvert(kind, in));
        FUZZ_CHECK(changed ? out != in : out.empty());
        // Widening takes at most two bytes for one; narrowing never lengthens.
        const bool widens = kind == CharConversion::AlnumToZen || kind == CharConversion::KanaToZen;
        FUZZ_CHECK(!changed || (widens ? out.size() <= 2 * in.size() : out.size() <= in.size()));
        std::string reused = "left over from before";
        quillon::ConvertChars(kind, in, reused);
        FUZZ_CHECK(reused == out);
    }
    FUZZ_CHECK(quillon::AlnumToHan(in) == (quillon::AlnumToHan(in, out) ? out : std::string(in)));

    if (!quillon::Cp932ConverterAvailable())
        return 0;
    const std::u16string text = quillon::DecodeCp932(in);
    std::string encoded;
    FUZZ_CHECK(quillon::EncodeCp932(text, encoded) == 0);
    FUZZ_CHECK(quillon::DecodeCp932(encoded) == text);
    FUZZ_CHECK(encoded.size() == in.size());
    return 0;
}
