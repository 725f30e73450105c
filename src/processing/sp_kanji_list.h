// The list file of the kanji-list step, read once: the replacement of each double-byte
// character it names.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillon {

/// The list keyed by the two bytes of the character to replace; only the first line for each
/// character counts, as the list is searched from the top. A line is the character's two bytes,
/// one separator byte that is never looked at, and the replacement; lines end at CR LF, a lone
/// CR or a lone LF, and the text at a zero byte. A line whose first byte is no lead byte of the
/// steps names no character.
class KanjiListTable {
public:
    /// The list of the file bytes `bytes`.
    explicit KanjiListTable(std::string bytes);

    /// True when no line names a character.
    bool empty() const noexcept { return m_replacements.empty(); }

    /// The replacement of the character `lead` `trail`, or nullptr when no line names it.
    const std::string_view* find(unsigned char lead, unsigned char trail) const noexcept {
        const int slot = m_slot[static_cast<std::size_t>(lead) << 8 | trail];
        return slot < 0 ? nullptr : &m_replacements[static_cast<std::size_t>(slot)];
    }

private:
    void add(std::string_view line);

    std::string m_bytes;
    std::vector<int> m_slot;
    std::vector<std::string_view> m_replacements;
};

} // namespace quillon
