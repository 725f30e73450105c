#include "ui/cp932_text.h"

#include "text/cp932_codec.h"

namespace quillon {

QString DecodeText(std::string_view bytes) {
    // One buffer per thread: the grid decodes every visible cell on each paint.
    thread_local std::u16string buffer;
    DecodeCp932(bytes, buffer);
    return QString::fromUtf16(buffer.data(), static_cast<qsizetype>(buffer.size()));
}

std::string EncodeText(const QString& text) {
    return EncodeCp932(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                           static_cast<std::size_t>(text.size())));
}

} // namespace quillon
