// MayReadStaleGroup: whether a group of a compiled pattern may take no part in a match, so that
// the replacement would read the text it recorded for an earlier subject.
#include "regex/reg.h"
#include "regex/reg_internal.h"

#include <cstdint>
#include <vector>

namespace quillon {

namespace {

// Marks in `sure` every group that holds the positions of the current match after every
// successful search: a group on a level of the pattern with no alternative anywhere in it, inside
// groups that match at least once. A group that may itself match no repetition still records the
// empty match where it stood, so only the groups inside it are unsure.
void markSureGroups(const std::vector<TRegNode>& nodes, std::vector<bool>& sure) {
    struct Level {
        std::int32_t first;
        bool reached; // every successful search passes through this level's chain
    };
    std::vector<Level> work{{0, true}};
    std::vector<bool> seen(nodes.size());
    auto valid = [&](std::int32_t i) {
        return i >= 0 && static_cast<std::size_t>(i) < nodes.size();
    };
    while (!work.empty()) {
        const Level level = work.back();
        work.pop_back();
        // The level's nodes, over both links: an alternative may hang on any node of the chain.
        std::vector<std::int32_t> members;
        bool branches = false;
        for (std::vector<std::int32_t> next{level.first}; !next.empty();) {
            const std::int32_t i = next.back();
            next.pop_back();
            if (!valid(i) || seen[static_cast<std::size_t>(i)])
                continue;
            seen[static_cast<std::size_t>(i)] = true;
            members.push_back(i);
            const TRegNode& node = nodes[static_cast<std::size_t>(i)];
            branches = branches || node.Alternative >= 0;
            next.push_back(node.Next);
            next.push_back(node.Alternative);
        }
        const bool reached = level.reached && !branches;
        for (const std::int32_t i : members) {
            const TRegNode& node = nodes[static_cast<std::size_t>(i)];
            if (node.Kind != nkGroup)
                continue;
            sure[static_cast<std::size_t>(i)] = reached;
            if (valid(node.Inner))
                work.push_back({node.Inner, reached && node.MinCount >= 1});
        }
    }
}

} // namespace

bool MayReadStaleGroup(const TRegNodeList& pattern, std::uint16_t groups) {
    const detail::RegProgram* program = detail::RegAccess::program(pattern);
    if (groups == 0 || program == nullptr)
        return false;
    const std::vector<TRegNode>& nodes = program->nodes;
    std::vector<bool> sure(nodes.size());
    markSureGroups(nodes, sure);
    unsigned number = 0; // groups are numbered in list order, the order of their parentheses
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i].Kind != nkGroup)
            continue;
        ++number;
        if (number <= 9 && (static_cast<unsigned>(groups) >> number & 1u) != 0 && !sure[i])
            return true;
    }
    return false;
}

void RegIgnoreStaleGroups(TRegNodeList& list) noexcept {
    if (detail::RegProgram* program = detail::RegAccess::mutableProgram(list))
        program->staleGroupsUnread = true;
}

} // namespace quillon
