/*
 * Converts between code page 932 bytes and QString by way of UTF-16. Where foreign characters are
 * given, the bytes are taken in stretches: the plain overload decodes what lies before each
 * foreign code, and the character it stands for is put in its place.
 */
#include "ui/cp932_text.h"

#include "text/cp932_codec.h"

namespace quillon {

QString DecodeText(std::string_view bytes) {
    // One buffer per thread: the grid decodes every visible cell on each paint.
    thread_local std::u16string buffer;
    DecodeCp932(bytes, buffer);
    return QString::fromUtf16(buffer.data(), static_cast<qsizetype>(buffer.size()));
}

QString DecodeText(std::string_view bytes, const ForeignChars& chars) {
    QString text;
    for (std::size_t at = FindForeign(bytes, chars); at != std::string_view::npos;
         at = FindForeign(bytes, chars)) {
        text += DecodeText(bytes.substr(0, at));
        // The lead byte is the high half: 0xF0 0x41 gives 0xF041. Without the unsigned casts,
        // bytes from 0x80 up could count as negative.
        const auto code = static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) * 256u +
                                                     static_cast<unsigned char>(bytes[at + 1]));
        const char32_t c = chars.charOf(code);
        text += QString::fromUcs4(&c, 1);
        bytes.remove_prefix(at + 2);
    }
    return text + DecodeText(bytes);
}

std::string EncodeText(const QString& text) {
    return EncodeCp932(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                           static_cast<std::size_t>(text.size())));
}

} // namespace quillon
