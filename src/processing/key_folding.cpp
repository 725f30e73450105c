// Folded and reading-order forms of code page 932 text.
#include "processing/key_folding.h"

#include "core/sjis.h"
#include "text/char_convert.h"
#include "text/cp932_codec.h"
#include "text/text_encoding.h"

#include <array>
#include <unordered_map>
#include <vector>

namespace quillon {

namespace {

// Lead bytes 0x81-0x9F then 0xE0-0xEF, packed, by trail byte: the codes the variant rows index.
constexpr std::size_t kLeadCount = 31 + 16;
std::size_t slotOf(unsigned lead, unsigned trail) noexcept {
    const std::size_t row = lead <= 0x9F ? lead - 0x81 : lead - 0xE0 + 31;
    return row << 8 | trail;
}

// Full-width symbols and the ASCII character each folds to. ＼ and ￥ both fold to 0x5C, which
// the code page shows as either.
constexpr std::array<std::pair<std::uint16_t, char>, 29> kSymbols{{
    {0x8149, '!'}, {0x8194, '#'}, {0x8190, '$'},  {0x8193, '%'}, {0x8195, '&'},  {0x8169, '('},
    {0x816A, ')'}, {0x8196, '*'}, {0x817B, '+'},  {0x8143, ','}, {0x8144, '.'},  {0x815E, '/'},
    {0x8146, ':'}, {0x8147, ';'}, {0x8183, '<'},  {0x8181, '='}, {0x8184, '>'},  {0x8148, '?'},
    {0x8197, '@'}, {0x816D, '['}, {0x815F, '\\'}, {0x816E, ']'}, {0x814F, '^'},  {0x8151, '_'},
    {0x814D, '`'}, {0x816F, '{'}, {0x8162, '|'},  {0x8170, '}'}, {0x818F, '\\'},
}};

// ー ― ‐ －: written for one another in names and addresses, folded with '-'.
constexpr bool isHyphen(std::uint16_t code) noexcept {
    return code == 0x815B || code == 0x815C || code == 0x815D || code == 0x817C;
}

// The katakana in reading order: each plain kana followed by its small, voiced and semi-voiced
// forms, ヰ and ヱ in the row of ワ.
// アァイィウゥヴエェオォカヵガキギクグケヶゲコゴサザシジスズセゼソゾタダチヂツッヅテデトド
// ナニヌネノハバパヒビピフブプヘベペホボポマミムメモヤャユュヨョラリルレロワヮヰヱヲン
constexpr std::array<std::uint16_t, 86> kGojuon{
    0x8341, 0x8340, 0x8343, 0x8342, 0x8345, 0x8344, 0x8394, 0x8347, 0x8346, 0x8349, 0x8348,
    0x834A, 0x8395, 0x834B, 0x834C, 0x834D, 0x834E, 0x834F, 0x8350, 0x8396, 0x8351, 0x8352,
    0x8353, 0x8354, 0x8355, 0x8356, 0x8357, 0x8358, 0x8359, 0x835A, 0x835B, 0x835C, 0x835D,
    0x835E, 0x835F, 0x8360, 0x8361, 0x8363, 0x8362, 0x8364, 0x8365, 0x8366, 0x8367, 0x8368,
    0x8369, 0x836A, 0x836B, 0x836C, 0x836D, 0x836E, 0x836F, 0x8370, 0x8371, 0x8372, 0x8373,
    0x8374, 0x8375, 0x8376, 0x8377, 0x8378, 0x8379, 0x837A, 0x837B, 0x837C, 0x837D, 0x837E,
    0x8380, 0x8381, 0x8382, 0x8384, 0x8383, 0x8386, 0x8385, 0x8388, 0x8387, 0x8389, 0x838A,
    0x838B, 0x838C, 0x838D, 0x838F, 0x838E, 0x8390, 0x8391, 0x8392, 0x8393};

// Reading weight (1 up) of the katakana 0x8340-0x8396 by trail byte - 0x40; 0 for none.
const std::array<std::uint8_t, 0x57>& gojuonWeights() {
    static const std::array<std::uint8_t, 0x57> weights = [] {
        std::array<std::uint8_t, 0x57> w{};
        for (std::size_t i = 0; i < kGojuon.size(); ++i)
            w[(kGojuon[i] & 0xFF) - 0x40] = static_cast<std::uint8_t>(i + 1);
        return w;
    }();
    return weights;
}

// The standard code of each IBM extension code, by code - 0xFA40.
using IbmMap = std::array<std::uint16_t, 0xFCFC - 0xFA40 + 1>;

// One character's code by itself, if the code page defines it as one character.
char16_t decodedChar(std::uint16_t code) {
    const char pair[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
    const std::u16string text = DecodeCp932(std::string_view(pair, 2));
    if (text.size() != 1 || (text[0] >= kByteEscapeBase && text[0] < kByteEscapeBase + 256))
        return 0;
    return text[0];
}

// Worked out once by decoding: the extension's characters are held a second time elsewhere in
// the code page, which the variant rows index, and Windows writes the extension's codes for
// them (髙 as 0xFBFC where the table knows 0xEEE0).
const IbmMap& ibmMap() {
    static const IbmMap map = [] {
        IbmMap m{};
        if (!Cp932ConverterAvailable())
            return m;
        std::unordered_map<char16_t, std::uint16_t> standard;
        const std::pair<unsigned, unsigned> ranges[] = {
            {0x81, 0x84}, {0x87, 0x87}, {0x88, 0x9F}, {0xE0, 0xEA}, {0xED, 0xEE}};
        for (const auto& [first, last] : ranges)
            for (unsigned lead = first; lead <= last; ++lead)
                for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
                    if (trail == 0x7F)
                        continue;
                    const auto code = static_cast<std::uint16_t>(lead << 8 | trail);
                    if (const char16_t c = decodedChar(code); c != 0)
                        standard.emplace(c, code); // the first range that holds it wins
                }
        for (unsigned code = 0xFA40; code <= 0xFCFC; ++code) {
            if ((code & 0xFF) < 0x40 || (code & 0xFF) == 0x7F)
                continue;
            if (const char16_t c = decodedChar(static_cast<std::uint16_t>(code)); c != 0)
                if (const auto found = standard.find(c); found != standard.end())
                    m[code - 0xFA40] = found->second;
        }
        return m;
    }();
    return map;
}

// True when `text` has a double-byte character at `pos` by the code page's rule.
bool pairAt(std::string_view text, std::size_t pos) noexcept {
    return pos + 1 < text.size() && sjis::isLeadByte(static_cast<unsigned char>(text[pos])) &&
           sjis::isTrailByte(static_cast<unsigned char>(text[pos + 1]));
}

std::uint16_t codeAt(std::string_view text, std::size_t pos) noexcept {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(text[pos]) << 8 |
                                      static_cast<unsigned char>(text[pos + 1]));
}

// `value` with its kana of one width and as katakana, letters and digits half-width: the part
// of the folding that the conversions of the character-type step already do.
std::string kanaAndWidth(std::string_view value) {
    std::string text(value);
    std::string scratch;
    for (const CharConversion kind :
         {CharConversion::KanaToZen, CharConversion::AlnumToHan, CharConversion::HiraToKata})
        if (ConvertChars(kind, text, scratch))
            text.swap(scratch);
    return text;
}

void appendCode(std::string& out, std::uint16_t code) {
    out += static_cast<char>(code >> 8);
    out += static_cast<char>(code & 0xFF);
}

} // namespace

KeyFolding::KeyFolding(const DoubleByteTable* variants) {
    if (!variants)
        return;
    auto codes = std::make_shared<std::vector<std::uint16_t>>(kLeadCount * 256, 0);
    bool any = false;
    for (unsigned lead = 0; lead < 256; ++lead) {
        if (!sjis::isStepLeadByte(static_cast<unsigned char>(lead)))
            continue;
        for (unsigned trail = 0; trail < 256; ++trail) {
            const int index =
                SjisToIndex(static_cast<unsigned char>(lead), static_cast<unsigned char>(trail));
            if (index < 0 || static_cast<std::size_t>(index) < kKanjiRowsBegin)
                continue;
            if (const std::uint16_t target = (*variants)[static_cast<std::size_t>(index)]) {
                (*codes)[slotOf(lead, trail)] = target;
                any = true;
            }
        }
    }
    if (any)
        m_variants = std::move(codes);
}

void KeyFolding::appendFolded(std::string& out, std::string_view value) const {
    const std::string text = kanaAndWidth(value);
    for (std::size_t i = 0; i < text.size();) {
        if (!pairAt(text, i)) {
            const char c = text[i++];
            if (c == ' ' || c == '\t')
                continue;
            out += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
            continue;
        }
        std::uint16_t code = codeAt(text, i);
        i += 2;
        // ｳﾞ is left as ウﾞ by the width conversion, which folds only the pairs that have a
        // voiced form of their own in the half-width set.
        if (code == 0x8345 && i < text.size() && text[i] == '\xDE') {
            code = 0x8394;
            ++i;
        }
        if (code >= 0xFA40)
            if (const std::uint16_t standard = StandardCodeOf(code))
                code = standard;
        if (code == 0x8140)
            continue;
        if (isHyphen(code)) {
            out += '-';
            continue;
        }
        if (code == 0x8396) // ヶ, read ケ in place names; ヵ stays small
            code = 0x8350;
        bool symbol = false;
        for (const auto& [full, ascii] : kSymbols)
            if (full == code) {
                out += ascii;
                symbol = true;
                break;
            }
        if (symbol)
            continue;
        const auto lead = static_cast<unsigned char>(code >> 8);
        if (m_variants && sjis::isStepLeadByte(lead))
            if (const std::uint16_t target = (*m_variants)[slotOf(lead, code & 0xFFu)]) {
                out += static_cast<char>(target & 0xFF);
                if (target >> 8)
                    out += static_cast<char>(target >> 8);
                continue;
            }
        appendCode(out, code);
    }
}

std::string KeyFolding::folded(std::string_view value) const {
    std::string out;
    appendFolded(out, value);
    return out;
}

void AppendReadingUnits(std::string& out, std::string_view value, const ForeignChars* mapped) {
    const std::string text = kanaAndWidth(value);
    const auto& weights = gojuonWeights();
    for (std::size_t i = 0; i < text.size();) {
        if (!pairAt(text, i)) {
            out += '\x02';
            out += text[i++];
            out += '\0';
            out += '\0';
            continue;
        }
        const std::uint16_t code = codeAt(text, i);
        i += 2;
        if (code >= 0x8340 && code <= 0x8396 && weights[code - 0x8340] != 0) {
            out += '\x01';
            out += '\0';
            out += '\0';
            out += static_cast<char>(weights[code - 0x8340]);
            continue;
        }
        if (mapped && sjis::isUserAreaLead(static_cast<unsigned char>(code >> 8)))
            if (const char32_t c = mapped->charOf(code); c != 0) {
                out += '\x03';
                out += static_cast<char>(c >> 16 & 0xFF);
                out += static_cast<char>(c >> 8 & 0xFF);
                out += static_cast<char>(c & 0xFF);
                continue;
            }
        out += '\x02';
        appendCode(out, code);
        out += '\0';
    }
    out += '\0';
}

std::uint16_t StandardCodeOf(std::uint16_t ibmCode) {
    if (ibmCode < 0xFA40 || ibmCode > 0xFCFC)
        return 0;
    return ibmMap()[ibmCode - 0xFA40];
}

} // namespace quillon
