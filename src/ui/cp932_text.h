// Code page 932 bytes as Qt text: the records keep their bytes, and only what is shown or put on
// the clipboard is converted.
#pragma once

#include "text/text_encoding.h"

#include <QString>

#include <string>
#include <string_view>

namespace quillon {

/// The text of `bytes` for display; undecodable bytes become byte escapes that EncodeText turns
/// back into the same bytes.
QString DecodeText(std::string_view bytes);

/// As above, showing the codes that stand for a character of `chars` as that character.
QString DecodeText(std::string_view bytes, const ForeignChars& chars);

/// The code page 932 bytes of `text`; byte escapes become their bytes again.
std::string EncodeText(const QString& text);

} // namespace quillon
