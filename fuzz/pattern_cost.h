// What the pattern targets leave out: stacked quantifiers cost the subject's length to the power
// of their number (the matcher gives back one character at a time, and so does the reference),
// so inputs past a bound would only measure that.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace quillon::fuzz {

/// True when a search of `pattern` over the pieces of `subjects` (split at any byte of
/// `separators`) could take longer than a fuzz run should wait for one input.
inline bool tooCostly(std::string_view pattern, std::string_view subjects,
                      std::string_view separators) {
    const auto quantifiers = std::count_if(pattern.begin(), pattern.end(), [](char c) {
        return c == '*' || c == '+' || c == '?' || c == '{';
    });
    std::size_t longest = 0;
    for (std::size_t start = 0; start <= subjects.size();) {
        std::size_t end = subjects.find_first_of(separators, start);
        if (end == std::string_view::npos)
            end = subjects.size();
        longest = std::max(longest, end - start);
        start = end + 1;
    }
    double cost = 1;
    for (long i = 0; i < quantifiers + 2; ++i)
        cost *= static_cast<double>(longest + 1);
    return pattern.size() > 64 || subjects.size() > 512 || cost > 5e7;
}

} // namespace quillon::fuzz
