// Code page 932 <-> UTF-16 over the system's iconv "CP932", with byte escapes for everything it
// cannot decode.
#include "text/cp932_codec.h"

#include "core/sjis.h"

#include <bit>
#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace quillon {

namespace {

constexpr const char* kUtf16Name =
    std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// One pair of descriptors per thread: iconv keeps conversion state in the descriptor, so two
// threads must never share one, and opening one per call would cost more than most conversions.
class Converters {
public:
    Converters()
        : m_decode(iconv_open(kUtf16Name, "CP932")), m_encode(iconv_open("CP932", kUtf16Name)) {}
    ~Converters() {
        if (m_decode != kNoConverter)
            iconv_close(m_decode);
        if (m_encode != kNoConverter)
            iconv_close(m_encode);
    }
    Converters(const Converters&) = delete;
    Converters& operator=(const Converters&) = delete;

    iconv_t decoder() const noexcept { return m_decode; }
    iconv_t encoder() const noexcept { return m_encode; }

private:
    iconv_t m_decode;
    iconv_t m_encode;
};

Converters& converters() {
    thread_local Converters instance;
    return instance;
}

// How many bytes at `p` form the undecodable unit that starts there: a lead byte and a byte that
// may trail it stay together, anything else is one byte.
std::size_t undecodableLength(const unsigned char* p, std::size_t left) {
    return (sjis::isLeadByte(p[0]) && left >= 2 && sjis::isTrailByte(p[1])) ? 2 : 1;
}

char16_t escapeOf(unsigned char b) {
    return static_cast<char16_t>(kByteEscapeBase + b);
}

bool isEscape(char16_t u) {
    return u >= kByteEscapeBase && u <= kByteEscapeBase + 0xFF;
}

bool isHighSurrogate(char16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool isLowSurrogate(char16_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

// Decoding without the system converter: ASCII stays, everything else is escaped.
void decodeWithoutConverter(const unsigned char* p, std::size_t n, char16_t* w,
                            std::size_t& units) {
    std::size_t i = 0;
    units = 0;
    while (i < n) {
        if (p[i] < 0x80) {
            w[units++] = p[i++];
            continue;
        }
        std::size_t length = undecodableLength(p + i, n - i);
        for (std::size_t k = 0; k < length; ++k)
            w[units++] = escapeOf(p[i++]);
    }
}

} // namespace

void DecodeCp932(std::string_view bytes, std::u16string& out) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    // Every code page 932 character is one UTF-16 unit and every escape one unit per byte, so
    // the text never has more units than bytes.
    out.resize(n);
    if (n == 0)
        return;
    iconv_t cd = converters().decoder();
    if (cd == kNoConverter) {
        std::size_t units = 0;
        decodeWithoutConverter(p, n, out.data(), units);
        out.resize(units);
        return;
    }
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(bytes.data());
    std::size_t inLeft = n;
    char* w = reinterpret_cast<char*>(out.data());
    std::size_t outLeft = n * sizeof(char16_t);
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &w, &outLeft) != static_cast<std::size_t>(-1))
            break;
        if (errno != EILSEQ && errno != EINVAL)
            break; // E2BIG cannot happen with the room reserved above
        const auto* bad = reinterpret_cast<const unsigned char*>(in);
        std::size_t length = undecodableLength(bad, inLeft);
        for (std::size_t k = 0; k < length; ++k) {
            char16_t escape = escapeOf(bad[k]);
            std::memcpy(w, &escape, sizeof escape);
            w += sizeof escape;
            outLeft -= sizeof escape;
        }
        in += length;
        inLeft -= length;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    out.resize(static_cast<std::size_t>(w - reinterpret_cast<char*>(out.data())) /
               sizeof(char16_t));
}

std::u16string DecodeCp932(std::string_view bytes) {
    std::u16string out;
    DecodeCp932(bytes, out);
    return out;
}

std::size_t EncodeCp932(std::u16string_view text, std::string& out) {
    const std::size_t n = text.size();
    // At most two bytes per unit: a double-byte character, a byte escape or '?' each come from
    // at least one unit.
    out.resize(n * 2);
    std::size_t replaced = 0;
    char* const begin = out.data();
    char* w = begin;
    iconv_t cd = converters().encoder();
    std::size_t i = 0;
    if (cd != kNoConverter)
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    while (i < n) {
        char16_t u = text[i];
        if (cd != kNoConverter && !isEscape(u)) {
            // Hand the converter the run up to the next escape; it stops at the first unit it
            // cannot encode.
            std::size_t end = i;
            while (end < n && !isEscape(text[end]))
                ++end;
            char* in = reinterpret_cast<char*>(const_cast<char16_t*>(text.data() + i));
            std::size_t inLeft = (end - i) * sizeof(char16_t);
            std::size_t outLeft = static_cast<std::size_t>(begin + out.size() - w);
            iconv(cd, &in, &inLeft, &w, &outLeft);
            i = end - inLeft / sizeof(char16_t);
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            if (i == end)
                continue;
            u = text[i];
        }
        if (isEscape(u)) {
            *w++ = static_cast<char>(u - kByteEscapeBase);
            ++i;
        } else if (u < 0x80) { // only reached without the converter
            *w++ = static_cast<char>(u);
            ++i;
        } else {
            *w++ = '?';
            ++replaced;
            i += (isHighSurrogate(u) && i + 1 < n && isLowSurrogate(text[i + 1])) ? 2u : 1u;
        }
    }
    out.resize(static_cast<std::size_t>(w - begin));
    return replaced;
}

std::string EncodeCp932(std::u16string_view text) {
    std::string out;
    EncodeCp932(text, out);
    return out;
}

bool Cp932ConverterAvailable() {
    return converters().decoder() != kNoConverter && converters().encoder() != kNoConverter;
}

} // namespace quillon
