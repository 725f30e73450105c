/*
 * Locates line ends and the input's end by byte scans under a chosen rule. LineWalker cuts its
 * text once with InputEnd, then steps through it with FindLineEnd. Offsets count from the start of
 * the text, not from the search position, so `next` can be passed back as `from`.
 */
#include "core/line_walker.h"

#include <cstring>

namespace quillon {

LineEnd FindLineEnd(std::string_view text, std::size_t from, LineEnds rule) noexcept {
    const std::size_t size = text.size();
    std::size_t at = size;
    if (from < size) {
        if (rule == LineEnds::Input) {
            if (const void* cr = std::memchr(text.data() + from, '\r', size - from))
                at = static_cast<std::size_t>(static_cast<const char*>(cr) - text.data());
        } else if (rule == LineEnds::Lf) {
            if (const void* lf = std::memchr(text.data() + from, '\n', size - from))
                at = static_cast<std::size_t>(static_cast<const char*>(lf) - text.data());
        } else if (const std::size_t found = text.find_first_of("\r\n", from);
                   found != std::string_view::npos) {
            at = found;
        }
    }
    if (at == size)
        return {size, size};
    std::size_t next = at + 1;
    // "a\r\nb" gives {1, 3} here, but {2, 3} under Lf, where the CR stays in the line.
    if (rule != LineEnds::Lf && text[at] == '\r' && next < size && text[next] == '\n')
        ++next;
    return {at, next};
}

std::size_t InputEnd(std::string_view text, std::size_t from, LineEnds rule) noexcept {
    // The test of `from` also keeps the subtraction below from wrapping.
    if (rule == LineEnds::Any || from >= text.size())
        return text.size();
    const void* eof = std::memchr(text.data() + from, 0x1A, text.size() - from);
    return eof ? static_cast<std::size_t>(static_cast<const char*>(eof) - text.data())
               : text.size();
}

std::string_view EndedLines(std::string_view text, LineEnds rule) noexcept {
    const std::size_t last = rule == LineEnds::Input ? text.rfind('\r')
                             : rule == LineEnds::Lf  ? text.rfind('\n')
                                                     : text.find_last_of("\r\n");
    if (last == std::string_view::npos)
        return text.substr(0, 0);
    // Searching again from the last end byte takes in an LF after a CR: under Input, "ab\r\ncd"
    // leaves "ab\r\n".
    return text.substr(0, FindLineEnd(text, last, rule).next);
}

} // namespace quillon
