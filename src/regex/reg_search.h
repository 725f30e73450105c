// The search that the matcher offers to the replacer: where the leftmost match lies.
#pragma once

#include "regex/reg.h"

#include <cstdint>
#include <limits>
#include <string_view>

namespace quillon::detail {

// Positions are 32-bit, one past the end included; longer subjects are never matched.
inline constexpr std::size_t kRegMaxSubject =
    static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max() - 2);

enum class RegOutcome { kNone, kAt, kAtEnd };

struct RegHit {
    RegOutcome outcome = RegOutcome::kNone;
    std::int32_t start = 0; ///< kAt: 1-based position where the match begins
    std::int32_t end = 0;   ///< kAt: position just after it
};

// Runs the whole search of `subject` (every start position, then the end position).
RegHit RegSearch(TRegNodeList& list, std::string_view subject);

} // namespace quillon::detail
