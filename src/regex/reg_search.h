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

enum class RegOutcome {
    kNone,   ///< no match
    kAt,     ///< a match within the subject
    kAtEnd,  ///< a match at the end position only
    kGaveUp, ///< the step budget ran out before the search knew; no match is reported
};

struct RegHit {
    RegOutcome outcome = RegOutcome::kNone;
    std::int32_t start = 0; ///< kAt: 1-based position where the match begins
    std::int32_t end = 0;   ///< kAt: position just after it
};

// Runs the whole search of `subject` (every start position, then the end position), with
// kRegStepsPerByte steps for each byte of the subject and then the shared steps of `budget`
// (below 0 after kGaveUp), whose `taken` grows by the steps it took. With no shared steps left it
// gives up at once.
RegHit RegSearch(TRegNodeList& list, std::string_view subject, RegBudget& budget);

} // namespace quillon::detail
