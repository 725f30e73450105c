// RegReplace and RegReplacePasses: the leftmost match replaced by the expanded replacement text,
// with ‹\› escapes and the group texts ‹$1› to ‹$9›; GroupsRead, by the same reading.
#include "core/messages.h"
#include "core/sjis.h"
#include "regex/reg.h"
#include "regex/reg_internal.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace quillon {

namespace {

// Reads `replacement` by whole characters, so the trail byte 0x5C of ‹ソ› is no backslash: gives
// `text` each run of bytes to copy (a character, or the one a ‹\› escapes) and `group` the number
// of each ‹$1› to ‹$9›, stopping as soon as either returns false.
template <class Text, class Group>
void WalkReplacement(std::string_view replacement, Text&& text, Group&& group) {
    const std::size_t m = replacement.size();
    for (std::size_t i = 0; i < m;) {
        const std::size_t len = sjis::charLength(replacement, i);
        const char c = replacement[i];
        bool more = true;
        if (len == 1 && c == '\\') {
            if (i + 1 < m) {
                const std::size_t next = sjis::charLength(replacement, i + 1);
                more = text(replacement.substr(i + 1, next));
                i += 1 + next;
            } else {
                ++i;
            }
        } else if (len == 1 && c == '$' && i + 1 < m && replacement[i + 1] >= '1' &&
                   replacement[i + 1] <= '9') {
            more = group(static_cast<unsigned>(replacement[i + 1] - '0'));
            i += 2;
        } else {
            more = text(replacement.substr(i, len));
            i += len;
        }
        if (!more)
            return;
    }
}

} // namespace

struct RegReplacer {
    // Group n's latest positions cut to the current subject; a group that took no part in the
    // match found keeps what it recorded last, even from an earlier subject.
    static void appendGroupText(const TRegNodeList& list, std::string_view subject, unsigned n,
                                std::string& out) {
        const std::vector<std::int32_t>& groups = list.m_program->groups;
        if (n == 0 || n > groups.size())
            return;
        const TRegNode& group = list.m_program->nodes[static_cast<std::size_t>(groups[n - 1])];
        const std::int64_t start = group.MatchStart;
        const std::int64_t size = static_cast<std::int64_t>(subject.size());
        if (start <= 0 || start > size)
            return;
        const std::int64_t length =
            std::min<std::int64_t>(group.MatchEnd - start, size - start + 1);
        if (length <= 0)
            return;
        out.append(
            subject.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(length)));
    }

    static bool expand(const TRegNodeList& list, std::string_view subject,
                       std::string_view replacement, std::size_t most, std::string& out) {
        WalkReplacement(
            replacement,
            [&](std::string_view text) {
                out.append(text);
                return out.size() <= most;
            },
            [&](unsigned group) {
                appendGroupText(list, subject, group, out);
                return out.size() <= most;
            });
        return out.size() <= most;
    }

    // The search drawing from `budget`; on a match within the subject writes the replaced text
    // into `result`. A search that ran out of steps, or a result longer than kRegMaxResult, sets
    // `budget.stopped` and gives kGaveUp, with `result` in any state.
    static detail::RegOutcome replaceInto(TRegNodeList& list, std::string_view subject,
                                          std::string_view replacement, std::string& result,
                                          RegBudget& budget) {
        if (budget.stopped != RegLimit::none)
            return detail::RegOutcome::kGaveUp;
        const detail::RegHit hit = detail::RegSearch(list, subject, budget);
        if (hit.outcome == detail::RegOutcome::kGaveUp) {
            budget.stopped = RegLimit::steps;
            return hit.outcome;
        }
        if (hit.outcome == detail::RegOutcome::kAt) {
            const auto before = static_cast<std::size_t>(hit.start - 1);
            const std::string_view after = subject.substr(static_cast<std::size_t>(hit.end - 1));
            result.clear();
            result.append(subject.substr(0, before));
            if (after.size() > kRegMaxResult - before ||
                !expand(list, subject, replacement, kRegMaxResult - after.size(), result)) {
                budget.stopped = RegLimit::size;
                return detail::RegOutcome::kGaveUp;
            }
            result.append(after);
        }
        return hit.outcome;
    }
};

int RegLimitCode(RegLimit stopped) noexcept {
    if (stopped == RegLimit::steps)
        return kErrPatternTooComplex;
    return stopped == RegLimit::size ? kErrFieldTooLong : kOk;
}

bool RegReplace(TRegNodeList& list, std::string_view subject, std::string_view replacement,
                std::string& result, RegBudget* budget) {
    RegBudget own;
    const detail::RegOutcome outcome =
        RegReplacer::replaceInto(list, subject, replacement, result, budget ? *budget : own);
    if (outcome != detail::RegOutcome::kAt)
        result.assign(subject);
    return outcome == detail::RegOutcome::kAt || outcome == detail::RegOutcome::kAtEnd;
}

namespace {

// The passes of RegReplacePasses on `text` with its allowance set.
bool passes(TRegNodeList& list, std::string& text, std::string_view replacement, bool repeat,
            int limit, std::string& scratch, RegBudget& steps) {
    bool changed = false;
    for (int pass = 0; pass < limit; ++pass) {
        if (RegReplacer::replaceInto(list, text, replacement, scratch, steps) !=
            detail::RegOutcome::kAt)
            break; // no match, one at the end position only, or a pass that stopped short
        if (scratch == text)
            break;
        text.swap(scratch);
        changed = true;
        if (!repeat)
            break;
    }
    return changed;
}

// The same passes for a pattern of one character without anchors or groups, from `subject`,
// each replacing its match where it stands in `result`; true when they changed the text. Once
// the leftmost match is replaced, the characters before it are those that held none, so the
// next pass searches from where it stood; the replacement reads no group, so it is the same
// text every time.
bool oneCharacterPasses(TRegNodeList& list, std::string_view subject, std::string_view replacement,
                        int limit, std::string& result, RegBudget& steps) {
    detail::RegProgram& program = *detail::RegAccess::mutableProgram(list);
    std::string expanded; // once a match is found: most fields hold none
    std::string_view text = subject;
    bool changed = false;
    std::int32_t from = 1;
    for (int pass = 0; pass < limit && steps.stopped == RegLimit::none; ++pass) {
        std::int32_t at = 0;
        std::int32_t length = 0;
        if (!detail::RegFindOneCharacter(program, text, from, steps, at, length))
            break;
        const auto before = static_cast<std::size_t>(at - 1);
        if (pass == 0)
            RegReplacer::expand(list, subject, replacement, kRegMaxResult, expanded);
        if (expanded.size() > kRegMaxResult ||
            text.size() - static_cast<std::size_t>(length) > kRegMaxResult - expanded.size()) {
            steps.stopped = RegLimit::size;
            break;
        }
        if (text.substr(before, static_cast<std::size_t>(length)) == expanded)
            break; // the pass would change nothing
        if (!changed)
            result.assign(subject);
        result.replace(before, static_cast<std::size_t>(length), expanded);
        text = result;
        changed = true;
        from = at;
    }
    return changed;
}

// One allowance for every pass, by the length the text starts with: a text that grows pass by
// pass brings no new steps with its new bytes.
void setAllowance(RegBudget& steps, std::size_t length) {
    if (steps.allowance < 0)
        steps.allowance = kRegStepsPerByte * static_cast<std::int64_t>(length);
}

} // namespace

bool RegReplacePasses(TRegNodeList& list, std::string& text, std::string_view replacement,
                      bool repeat, int limit, std::string& scratch, RegBudget* budget) {
    RegBudget own;
    RegBudget& steps = budget ? *budget : own;
    setAllowance(steps, text.size());
    if (list.count() == 0)
        return false;
    if (!detail::RegAccess::program(list)->starts.oneCharacter)
        return passes(list, text, replacement, repeat, limit, scratch, steps);
    if (!oneCharacterPasses(list, text, replacement, repeat ? limit : std::min(limit, 1), scratch,
                            steps))
        return false;
    text.swap(scratch);
    return true;
}

bool RegReplaceField(TRegNodeList& list, std::string_view subject, std::string_view replacement,
                     bool repeat, int limit, std::string& result, std::string& scratch,
                     RegBudget* budget) {
    RegBudget own;
    RegBudget& steps = budget ? *budget : own;
    setAllowance(steps, subject.size());
    const detail::RegProgram* program = detail::RegAccess::program(list);
    if (program && program->starts.oneCharacter)
        return oneCharacterPasses(list, subject, replacement, repeat ? limit : std::min(limit, 1),
                                  result, steps);
    if (limit < 1 || RegReplacer::replaceInto(list, subject, replacement, result, steps) !=
                         detail::RegOutcome::kAt)
        return false;
    if (result == subject)
        return false;
    if (repeat && limit > 1)
        passes(list, result, replacement, true, limit - 1, scratch, steps);
    return true;
}

std::uint16_t GroupsRead(std::string_view replacement) {
    std::uint16_t groups = 0;
    WalkReplacement(
        replacement, [](std::string_view) { return true; },
        [&](unsigned group) {
            groups = static_cast<std::uint16_t>(groups | 1u << group);
            return true;
        });
    return groups;
}

} // namespace quillon
