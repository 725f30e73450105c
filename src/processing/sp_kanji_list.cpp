#include "processing/sp_kanji_list.h"

#include "core/line_walker.h"
#include "core/sjis.h"

namespace quillon {

KanjiListTable::KanjiListTable(std::string bytes) : m_bytes(std::move(bytes)), m_slot(1 << 16, -1) {
    std::string_view text(m_bytes);
    text = text.substr(0, text.find('\0'));
    LineWalker lines(text, LineEnds::Any);
    for (std::string_view line; lines.next(line);)
        add(line);
}

void KanjiListTable::add(std::string_view line) {
    // A line shorter than a character names none; one whose first byte starts no character can
    // never match, as the fields are searched at lead bytes only.
    if (line.size() < 2 || !sjis::isStepLeadByte(static_cast<unsigned char>(line[0])))
        return;
    const std::size_t key = static_cast<std::size_t>(static_cast<unsigned char>(line[0])) << 8 |
                            static_cast<unsigned char>(line[1]);
    if (m_slot[key] >= 0)
        return;
    m_slot[key] = static_cast<int>(m_replacements.size());
    // Byte 3 is a separator that is never looked at; the replacement is the rest.
    m_replacements.push_back(line.size() > 3 ? line.substr(3) : std::string_view());
}

} // namespace quillon
