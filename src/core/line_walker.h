// Walking text line by line: the line-end rules of the program's text files in one place.
#pragma once

#include <cstddef>
#include <string_view>

namespace quillon {

/// Which bytes end a line.
enum class LineEnds {
    /// CR LF, a lone CR and a lone LF each end a line: the settings file and the lists and texts
    /// that other programs write.
    Any,
    /// The line rule of the data and definition files: a line ends at CR, an LF right after
    /// that CR belongs to the line end, a lone LF is data, and the first 0x1A byte ends the text.
    Input,
    /// The rule for data files written with LF line ends: a line ends at LF, a CR is data, and
    /// the first 0x1A byte ends the text as in Input.
    Lf,
};

/// Where a line ends: its text stops at `end`, and the next line starts at `next` (past the line
/// end's bytes); both are the text's size when no line end follows.
struct LineEnd {
    std::size_t end;
    std::size_t next;
};

/// The first line end by `rule` at or after `from` (at most the text's size). An 0x1A byte is not
/// looked at here: see InputEnd.
LineEnd FindLineEnd(std::string_view text, std::size_t from, LineEnds rule) noexcept;

/// The offset of the byte at which `rule` ends the input at or after `from`: the first 0x1A byte
/// for Input and Lf, the text's size for Any or when there is none.
std::size_t InputEnd(std::string_view text, std::size_t from, LineEnds rule) noexcept;

/// `text` up to and with its last line end by `rule`: what is left when a line that a failed read
/// cut short is dropped.
std::string_view EndedLines(std::string_view text, LineEnds rule) noexcept;

/// The lines of a text in order, each without its line end. A line end at the very end of the
/// text starts no further line, so an empty text has no lines.
class LineWalker {
public:
    LineWalker(std::string_view text, LineEnds rule) noexcept
        : m_text(text.substr(0, InputEnd(text, 0, rule))), m_rule(rule) {}

    /// Sets `line` to the next line (a view into the text); false when no line is left.
    bool next(std::string_view& line) noexcept {
        if (m_pos >= m_text.size())
            return false;
        const LineEnd found = FindLineEnd(m_text, m_pos, m_rule);
        line = m_text.substr(m_pos, found.end - m_pos);
        m_pos = found.next;
        return true;
    }

private:
    std::string_view m_text;
    LineEnds m_rule;
    std::size_t m_pos = 0;
};

} // namespace quillon
