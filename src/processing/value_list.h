// The list file of the value-replacement step: the value that each whole field value becomes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace quillon {

/// The list, read once. Each line holds a value and the value it becomes, split by the comma
/// rules of the data files (blank runs and commas separate, double quotes quote, so that a value
/// holding blanks is written in quotes); empty lines are skipped; the first line for a value
/// counts. Lines end at CR LF, a lone CR or a lone LF.
class ValueList {
public:
    /// Why a list cannot be used, with the 1-based number of the line at fault (0 for none).
    struct Problem {
        std::size_t line = 0;
        std::string reason; ///< UTF-8, the program's wording; empty when the list is sound
    };

    /// Reads the list from the file's bytes; `problem` names the first bad line, if any: one
    /// without exactly two items, a value holding a comma or a double quote (which a list cannot
    /// write back alike), or a value longer than a record field may grow.
    static ValueList parse(std::string_view bytes, Problem& problem);

    /// True when no line names a value.
    bool empty() const noexcept { return m_values.empty(); }
    std::size_t size() const noexcept { return m_values.size(); }
    /// The value `value` becomes, or nullptr when no line names it.
    const std::string* find(std::string_view value) const;

    /// The bytes of one list line (with CR LF) for `from` and `to`, written by the comma rules'
    /// writer; empty when either holds a comma or a double quote, which no line can hold.
    static std::string lineOf(std::string_view from, std::string_view to);

    /// The bytes of the list `bytes` (one parse() found sound) once each value of `from` is to
    /// become `to`: a line for such a value or for `to` itself goes (the newest choice counts,
    /// and the first line for a value would hide a later one), a line giving one of them now
    /// gives `to` (a single pass never follows a chain), one line per value of `from` other than
    /// `to` is added, and every other line stays as it was, ending in CR LF. Empty when a value
    /// holds a comma or a double quote.
    static std::string merged(std::string_view bytes, const std::vector<std::string>& from,
                              std::string_view to);

private:
    std::unordered_map<std::string, std::string> m_values;
};

} // namespace quillon
