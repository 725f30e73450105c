/*
 * Joins folder and file names by plain text, without asking the file system, and escapes control
 * characters byte by byte for messages.
 */
#include "core/file_path.h"

#include <cstdio>

namespace quillon {

namespace {

void appendEscaped(std::string& out, unsigned char byte) {
    char escaped[5];
    // Four characters and the closing zero fill the buffer; the unsigned byte keeps %02X to two
    // digits, so 0x1B gives "\x1B".
    std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
    out += escaped;
}

} // namespace

std::string JoinPath(std::string_view folder, std::string_view name) {
    if (folder.empty() || (!name.empty() && name.front() == '/'))
        return std::string(name);
    std::string path(folder);
    // The folder is not empty here, so back() is valid; "/" and "a" give "/a", not "//a".
    if (path.back() != '/')
        path += '/';
    path += name;
    return path;
}

std::string PrintableName(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto byte = static_cast<unsigned char>(name[i]);
        if (byte < 0x20 || byte == 0x7F) {
            appendEscaped(out, byte);
        } else if (byte == 0xC2 && i + 1 < name.size() &&
                   static_cast<unsigned char>(name[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(name[i + 1]) <= 0x9F) {
            // U+0080 to U+009F: a terminal reading UTF-8 takes U+009B as the start of a command.
            appendEscaped(out, byte);
            // Takes the second byte along, so C2 9B becomes "\xC2\x9B".
            appendEscaped(out, static_cast<unsigned char>(name[++i]));
        } else {
            out += name[i];
        }
    }
    return out;
}

} // namespace quillon
