// UTF-8 <-> code page 932 by two tables built once from the code page codec, with the characters
// the code page lacks carried on codes of its user-defined area.
#include "text/text_encoding.h"

#include "core/messages.h"
#include "core/sjis.h"
#include "text/cp932_codec.h"

#include <algorithm>
#include <array>
#include <memory>
#include <unordered_set>

namespace quillon {

namespace {

constexpr char32_t kNoChar = 0xFFFFFFFF;
constexpr std::uint32_t kNoCode = 0;
constexpr std::uint32_t kHasCode = 0x10000;    // an encode entry is kHasCode | code
constexpr char32_t kUserAreaFirst = 0xE000;    // 0xF040 decodes to it, 0xF9FC to U+E757
constexpr std::string_view kGeta = "\x81\xAC"; // 〓
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

// What the code page's converter makes of every byte and byte pair, and the inverse restricted
// to the codes that decode back to the same character. A character the code page holds twice
// (NEC and IBM codes) encodes to the code the converter prefers; the other code still decodes to
// it, so a code page 932 file never needs the inverse for its own bytes.
struct Tables {
    std::array<char32_t, 256> single{};
    std::vector<char32_t> pair = std::vector<char32_t>(0x10000, kNoChar); // by lead * 256 + trail
    std::vector<std::uint32_t> encode = std::vector<std::uint32_t>(0x10000, kNoCode);

    Tables() {
        single.fill(kNoChar);
        for (unsigned b = 0; b < 256; ++b) {
            const std::u16string text = DecodeCp932(std::string(1, static_cast<char>(b)));
            if (text.size() == 1 && !isEscape(text[0]))
                single[b] = text[0];
        }
        for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
            if (!sjis::isLeadByte(static_cast<unsigned char>(lead)))
                continue;
            for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
                if (!sjis::isTrailByte(static_cast<unsigned char>(trail)))
                    continue;
                const char bytes[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                const std::u16string text = DecodeCp932(std::string_view(bytes, 2));
                if (text.size() == 1 && !isEscape(text[0]))
                    pair[lead * 256 + trail] = text[0];
            }
        }
        auto learn = [&](char32_t c) {
            if (c == kNoChar || encode[c] != kNoCode)
                return;
            const std::string bytes = EncodeCp932(std::u16string(1, static_cast<char16_t>(c)));
            std::uint32_t code = 0;
            if (bytes.size() == 1 && single[static_cast<unsigned char>(bytes[0])] == c)
                code = static_cast<unsigned char>(bytes[0]);
            else if (bytes.size() == 2 && pair[codeOf(bytes[0], bytes[1])] == c)
                code = codeOf(bytes[0], bytes[1]);
            else
                return;
            encode[c] = kHasCode | code;
        };
        for (char32_t c : single)
            learn(c);
        for (char32_t c : pair)
            learn(c);
    }

    static bool isEscape(char16_t u) { return u >= kByteEscapeBase && u <= kByteEscapeBase + 0xFF; }
    static unsigned codeOf(char lead, char trail) {
        return static_cast<unsigned char>(lead) * 256u + static_cast<unsigned char>(trail);
    }
};

const Tables& tables() {
    static const Tables instance;
    return instance;
}

// The user-defined codes in the order they are handed out. Codes whose trail byte is harmless
// when read alone come first, so that a program that splits such a code at the code page's
// narrower lead bytes still leaves it alone (the steps here keep every 0xF0-0xF9 code whole).
const std::vector<std::uint16_t>& userCodes() {
    static const std::vector<std::uint16_t> codes = [] {
        std::vector<std::uint16_t> list;
        auto harmless = [](unsigned t) { return t == 0x80 || t == 0xA0 || t >= 0xF0; };
        for (int pass = 0; pass < 2; ++pass)
            for (unsigned lead = 0xF0; lead <= 0xF9; ++lead)
                for (unsigned trail = 0x40; trail <= 0xFC; ++trail)
                    if (sjis::isTrailByte(static_cast<unsigned char>(trail)) &&
                        harmless(trail) == (pass == 0))
                        list.push_back(static_cast<std::uint16_t>(lead * 256 + trail));
        return list;
    }();
    return codes;
}

// The index (0 to 1879) of a user-defined code in the code page's own order, which is also the
// order of the private-use characters it decodes to.
std::size_t userIndex(std::uint16_t code) {
    const unsigned lead = code >> 8;
    const unsigned trail = code & 0xFF;
    return (lead - 0xF0) * 188 + (trail < 0x80 ? trail - 0x40 : trail - 0x41);
}

// The user-defined code at index `index` (0 to 1879), the other way from userIndex.
std::uint16_t userCodeAt(std::size_t index) {
    const std::size_t cell = index % 188;
    return static_cast<std::uint16_t>((0xF0 + index / 188) * 256 +
                                      (cell < 0x3F ? 0x40 + cell : 0x41 + cell));
}

// Decodes one UTF-8 sequence at `p` (strictly: no overlong form, no surrogate, nothing past
// U+10FFFF); returns its length, or 0 when the bytes there are not UTF-8.
std::size_t decodeUtf8(const unsigned char* p, std::size_t left, char32_t& c) {
    const unsigned b = p[0];
    std::size_t length = 0;
    char32_t min = 0;
    if (b < 0x80) {
        c = b;
        return 1;
    }
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
        c = b & 0x1F;
        min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        c = b & 0x0F;
        min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        c = b & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    if (left < length)
        return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((p[k] & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (p[k] & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    return length;
}

void appendUtf8(char32_t c, std::string& out) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The line number (from 1) of the byte at `offset`, counting lines as the reader splits them
// when the file has CRs, else at LFs.
std::size_t lineAt(std::string_view text, std::size_t offset) {
    const char end = text.find('\r') != std::string_view::npos ? '\r' : '\n';
    std::size_t line = 1;
    for (std::size_t i = 0; i < offset; ++i)
        line += text[i] == end;
    return line;
}

std::uint32_t encodeEntry(char32_t c) {
    return c < 0x10000 ? tables().encode[c] : kNoCode;
}

// The length of the character at `i` by the code page's own rule, as the codec splits it.
std::size_t charLengthAt(std::string_view bytes, std::size_t i) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    return sjis::isLeadByte(b) && i + 1 < bytes.size() &&
                   sjis::isTrailByte(static_cast<unsigned char>(bytes[i + 1]))
               ? 2
               : 1;
}

std::uint16_t pairCode(std::string_view bytes, std::size_t i) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[i]) * 256u +
                                      static_cast<unsigned char>(bytes[i + 1]));
}

// Rewrites `bytes` with "〓" in place of each character for which `replace(offset, length)` is
// true.
template <class Predicate> void replaceChars(std::string& bytes, Predicate&& replace) {
    std::string out;
    std::size_t copied = 0;
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t length = charLengthAt(bytes, i);
        if (replace(i, length)) {
            out.append(bytes, copied, i - copied);
            out.append(kGeta);
            copied = i + length;
        }
        i += length;
    }
    if (copied == 0)
        return;
    out.append(bytes, copied, std::string::npos);
    bytes = std::move(out);
}

} // namespace

TextEncoding DetectEncoding(std::string_view bytes) noexcept {
    if (bytes.starts_with(kUtf8Bom))
        return TextEncoding::Utf8Bom;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    bool high = false;
    for (std::size_t i = 0; i < bytes.size();) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        char32_t c = 0;
        const std::size_t length = decodeUtf8(p + i, bytes.size() - i, c);
        if (length == 0)
            return TextEncoding::Cp932;
        high = true;
        i += length;
    }
    return high ? TextEncoding::Utf8 : TextEncoding::Cp932;
}

void EncodingDetector::feed(std::string_view piece) noexcept {
    const auto* p = reinterpret_cast<const unsigned char*>(piece.data());
    for (std::size_t k = 0; k < piece.size() && m_seen + k < sizeof m_start; ++k)
        m_start[m_seen + k] = p[k];
    m_seen += piece.size();
    if (m_seen >= sizeof m_start)
        m_bom =
            std::string_view(reinterpret_cast<const char*>(m_start), sizeof m_start) == kUtf8Bom;
    if (m_invalid)
        return;
    std::size_t i = 0;
    // A sequence cut at the end of the last piece is finished with this one's first bytes.
    while (m_pendingSize > 0 && i < piece.size()) {
        m_pending[m_pendingSize++] = p[i++];
        char32_t c = 0;
        if (decodeUtf8(m_pending, m_pendingSize, c) != 0) {
            m_high = true;
            m_pendingSize = 0;
        } else if (m_pendingSize == sizeof m_pending || (p[i - 1] & 0xC0) != 0x80) {
            m_invalid = true;
            return;
        }
    }
    while (i < piece.size()) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        char32_t c = 0;
        const std::size_t length = decodeUtf8(p + i, piece.size() - i, c);
        if (length == 0) {
            // Short of the piece's end it is no UTF-8; at the end it may go on in the next.
            const std::size_t left = piece.size() - i;
            bool cut = left < 4;
            for (std::size_t k = 1; cut && k < left; ++k)
                cut = (p[i + k] & 0xC0) == 0x80;
            if (!cut || (p[i] < 0xC2 || p[i] > 0xF4)) {
                m_invalid = true;
                return;
            }
            std::copy(p + i, p + piece.size(), m_pending);
            m_pendingSize = left;
            return;
        }
        m_high = true;
        i += length;
    }
}

TextEncoding EncodingDetector::result() const noexcept {
    if (m_bom)
        return TextEncoding::Utf8Bom;
    if (m_invalid || m_pendingSize > 0)
        return TextEncoding::Cp932;
    return m_high ? TextEncoding::Utf8 : TextEncoding::Cp932;
}

char32_t ForeignChars::charOf(std::uint16_t code) const noexcept {
    const auto found = m_chars.find(code);
    return found == m_chars.end() ? 0 : found->second;
}

std::uint16_t ForeignChars::codeOf(char32_t c) const noexcept {
    const auto found = m_codes.find(c);
    return found == m_codes.end() ? 0 : found->second;
}

void ForeignChars::add(std::uint16_t code, char32_t c) {
    m_chars.emplace(code, c);
    m_codes.emplace(c, code);
}

void ForeignChars::addOwn(std::uint16_t code) {
    if (m_own.empty())
        m_own.resize(kCapacity);
    m_own[userIndex(code)] = true;
    m_fromReader = true;
}

bool ForeignChars::handedOut(std::uint16_t code) const noexcept {
    if (m_chars.count(code) != 0)
        return true;
    return !m_own.empty() && m_own[userIndex(code)];
}

namespace {

// What a UTF-8 text asks of the code page: the user-defined codes it uses itself, and the
// characters the code page lacks, in the order they first appear.
struct Utf8Survey {
    std::vector<bool> used = std::vector<bool>(ForeignChars::kCapacity, false);
    std::vector<char32_t> lacking;
};

// Checks `utf8` as UTF-8 and fills `survey`; -24 with the line of the first bad sequence.
EncodingProblem surveyUtf8(std::string_view utf8, Utf8Survey& survey) {
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t n = utf8.size();
    std::unordered_set<char32_t> seen;
    for (std::size_t i = 0; i < n;) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        char32_t c = 0;
        const std::size_t length = decodeUtf8(p + i, n - i, c);
        if (length == 0)
            return {kErrNotUtf8, std::to_string(lineAt(utf8, i)) + "行目"};
        if (c >= kUserAreaFirst && c < kUserAreaFirst + ForeignChars::kCapacity &&
            encodeEntry(c) != kNoCode)
            survey.used[c - kUserAreaFirst] = true;
        else if (encodeEntry(c) == kNoCode && seen.insert(c).second)
            survey.lacking.push_back(c);
        i += length;
    }
    return {};
}

// Gives each lacking character of `survey` a user-defined code that the text does not use
// itself, in order; -25 naming how many were lacking and how many codes were free when they
// run out (and `chars` is then empty).
EncodingProblem assignForeign(const Utf8Survey& survey, ForeignChars& chars) {
    chars.setFromReader();
    for (std::size_t u = 0; u < survey.used.size(); ++u)
        if (survey.used[u])
            chars.addOwn(userCodeAt(u));
    std::size_t next = 0;
    const std::vector<std::uint16_t>& codes = userCodes();
    for (char32_t c : survey.lacking) {
        while (next < codes.size() && survey.used[userIndex(codes[next])])
            ++next;
        if (next == codes.size()) {
            chars = ForeignChars();
            std::size_t free = 0;
            for (bool u : survey.used)
                free += !u;
            return {kErrTooManyForeign, std::to_string(survey.lacking.size()) + "字 (空き " +
                                            std::to_string(free) + ")"};
        }
        chars.add(codes[next++], c);
    }
    return {};
}

} // namespace

EncodingProblem Utf8ToCp932(std::string_view utf8, std::string& out, ForeignChars& chars) {
    out.clear();
    chars = ForeignChars();
    if (utf8.starts_with(kUtf8Bom))
        utf8.remove_prefix(kUtf8Bom.size());
    Utf8Survey survey;
    if (EncodingProblem problem = surveyUtf8(utf8, survey))
        return problem;
    if (EncodingProblem problem = assignForeign(survey, chars))
        return problem;

    // Every character now has a code.
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t n = utf8.size();
    out.reserve(n);
    for (std::size_t i = 0; i < n;) {
        if (p[i] < 0x80) {
            out += static_cast<char>(p[i++]);
            continue;
        }
        char32_t c = 0;
        i += decodeUtf8(p + i, n - i, c);
        const std::uint32_t entry = encodeEntry(c);
        const unsigned code = entry != kNoCode ? entry & 0xFFFF : chars.codeOf(c);
        if (code > 0xFF)
            out += static_cast<char>(code >> 8);
        out += static_cast<char>(code & 0xFF);
    }
    return {};
}

bool Cp932ToUtf8(std::string_view bytes, const ForeignChars& chars, std::string& out) {
    const Tables& t = tables();
    out.reserve(out.size() + bytes.size() + bytes.size() / 2);
    bool faithful = true;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80 && t.single[b] == b) {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        const std::size_t length = charLengthAt(bytes, i);
        char32_t c = kNoChar;
        if (length == 2) {
            const std::uint16_t code = pairCode(bytes, i);
            const char32_t foreign = chars.empty() ? 0 : chars.charOf(code);
            c = foreign != 0 ? foreign : t.pair[code];
        } else {
            c = t.single[b];
        }
        if (c == kNoChar) {
            out.append(bytes.substr(i, length));
            faithful = false;
        } else {
            appendUtf8(c, out);
        }
        i += length;
    }
    return faithful;
}

std::size_t FindUndecodable(std::string_view bytes) {
    const Tables& t = tables();
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t length = charLengthAt(bytes, i);
        const char32_t c = length == 2 ? t.pair[pairCode(bytes, i)]
                                       : t.single[static_cast<unsigned char>(bytes[i])];
        if (c == kNoChar)
            return i;
        i += length;
    }
    return std::string_view::npos;
}

std::size_t FindForeign(std::string_view bytes, const ForeignChars& chars) {
    if (chars.empty())
        return std::string_view::npos;
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t length = charLengthAt(bytes, i);
        if (length == 2 && chars.charOf(pairCode(bytes, i)) != 0)
            return i;
        i += length;
    }
    return std::string_view::npos;
}

std::size_t FindStrayUserCode(std::string_view bytes, const ForeignChars& chars) {
    if (!chars.fromReader())
        return std::string_view::npos;
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t length = charLengthAt(bytes, i);
        if (length == 2 && sjis::isUserAreaLead(static_cast<unsigned char>(bytes[i])) &&
            !chars.handedOut(pairCode(bytes, i)))
            return i;
        i += length;
    }
    return std::string_view::npos;
}

void ReplaceStrayUserCodes(std::string& bytes, const ForeignChars& chars) {
    if (!chars.fromReader())
        return;
    replaceChars(bytes, [&](std::size_t i, std::size_t length) {
        return length == 2 && sjis::isUserAreaLead(static_cast<unsigned char>(bytes[i])) &&
               !chars.handedOut(pairCode(bytes, i));
    });
}

void ReplaceForeign(std::string& bytes, const ForeignChars& chars) {
    if (chars.empty())
        return;
    replaceChars(bytes, [&](std::size_t i, std::size_t length) {
        return length == 2 && chars.charOf(pairCode(bytes, i)) != 0;
    });
}

void ReplaceUndecodable(std::string& bytes) {
    const Tables& t = tables();
    replaceChars(bytes, [&](std::size_t i, std::size_t length) {
        return (length == 2 ? t.pair[pairCode(bytes, i)]
                            : t.single[static_cast<unsigned char>(bytes[i])]) == kNoChar;
    });
}

std::string Utf8Of(char32_t c) {
    std::string out;
    appendUtf8(c, out);
    return out;
}

} // namespace quillon
