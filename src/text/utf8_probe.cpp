#include "text/utf8_probe.h"

namespace quillon {

namespace {

bool continuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The length of the well-formed sequence at the start of `p` (`size` bytes), 0 when it is none,
// or the negative count of bytes it still needs when `p` ends inside one.
int sequenceLength(const unsigned char* p, std::size_t size) {
    const unsigned char lead = p[0];
    int length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;  // no overlong form
        high = lead == 0xED ? 0x9F : 0xBF; // no surrogate
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF; // nothing above U+10FFFF
    } else {
        return 0;
    }
    for (int k = 1; k < length; ++k) {
        if (static_cast<std::size_t>(k) >= size)
            return -(length - k);
        const unsigned char byte = p[k];
        if (k == 1 ? (byte < low || byte > high) : !continuation(byte))
            return 0;
    }
    return length;
}

} // namespace

void Utf8Probe::feed(std::string_view piece) {
    if (m_carry.empty()) {
        walk(piece);
        return;
    }
    // A sequence cut at the end of the last piece is finished (or found broken) with this one.
    std::string joined = std::move(m_carry);
    m_carry.clear();
    joined.append(piece);
    walk(joined);
}

void Utf8Probe::walk(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char byte = p[i];
        if (byte < 0x80) {
            m_crs += byte == '\r';
            m_lfs += byte == '\n';
            ++i;
            continue;
        }
        const int length = sequenceLength(p + i, text.size() - i);
        if (length < 0) {
            m_carry.assign(text.substr(i));
            return;
        }
        if (length > 0) {
            ++m_valid;
            i += static_cast<std::size_t>(length);
            continue;
        }
        if (m_invalid++ == 0) {
            m_crsBefore = m_crs;
            m_lfsBefore = m_lfs;
        }
        ++i;
    }
}

std::optional<std::size_t> Utf8Probe::strayByteLine() const {
    const std::size_t invalid = m_invalid + (m_carry.empty() ? 0 : 1);
    if (invalid == 0 || m_valid <= invalid)
        return std::nullopt;
    if (m_invalid == 0) // only a sequence cut by the end of the text
        return 1 + (m_crs > 0 ? m_crs : m_lfs);
    return 1 + (m_crs > 0 ? m_crsBefore : m_lfsBefore);
}

} // namespace quillon
