#include "document/hint_file.h"

#include "core/comma_rules.h"
#include "core/line_walker.h"
#include "core/messages.h"
#include "core/sjis.h"
#include "core/whole_file.h"

#include <cerrno>

namespace quillon {

namespace {
constexpr std::size_t kItemCount = 6; // title, pattern, replacement, repeat mark, sample, text
} // namespace

HintLines ReadHintFile(const std::string& path) {
    HintLines read;
    std::string bytes;
    if (ReadRegularFile(path, bytes) != ReadStatus::Ok) {
        // A folder, a device or a pipe is refused as a missing file is; what was read stays.
        read.outcome = FileOutcome{kErrHintFile, errno, path};
        bytes.resize(EndedLines(bytes, LineEnds::Input).size());
    }
    LineWalker lines(bytes, LineEnds::Input);
    for (std::string_view line; lines.next(line);)
        if (!SplitCommaRules(line).empty())
            read.lines.emplace_back(line);
    return read;
}

HintEntry HintEntryOf(std::string_view line) {
    std::vector<std::string> items = SplitCommaRules(line);
    items.resize(kItemCount);
    return HintEntry{std::move(items[0]), std::move(items[1]), std::move(items[2]),
                     items[3] == "1",     std::move(items[4]), DecodeHintText(items[5])};
}

std::string DecodeHintText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (sjis::isLeadByte(c) && i + 1 < n) {
            // Whole, so that a trail byte 0x5C is never read as an escape.
            out.append(text.substr(i, 2));
            i += 2;
        } else if (c == '#') {
            ++i;
            unsigned code = 0;
            for (int digits = 0; digits < 3 && i < n && text[i] >= '0' && text[i] <= '9';
                 ++digits, ++i)
                code = code * 10 + static_cast<unsigned>(text[i] - '0');
            // A code names one byte of the code page. Above 255 it names none, so it adds
            // nothing, as 0 does: keeping the low byte would show an unrelated character, and
            // reading it as a Unicode character would give 128-255 one meaning and 256-999
            // another.
            if (code != 0 && code <= 255)
                out += static_cast<char>(code);
        } else if (c == '\\') {
            ++i;
            if (i < n) {
                const std::size_t length = sjis::charLength(text, i);
                out.append(text.substr(i, length));
                i += length;
            }
        } else {
            out += static_cast<char>(c);
            ++i;
        }
    }
    return out;
}

} // namespace quillon
