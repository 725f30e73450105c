// RegReplace and RegReplacePasses: the leftmost match replaced by the expanded replacement text,
// with ‹\› escapes and the group texts ‹$1› to ‹$9›.
#include "core/sjis.h"
#include "regex/reg.h"
#include "regex/reg_program.h"
#include "regex/reg_search.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace quillon {

struct RegReplacer {
    // Group n's latest positions cut to the current subject; a group that took no part in the
    // match found keeps what it recorded last, even from an earlier subject.
    static void appendGroupText(const TRegNodeList& list, std::string_view subject, unsigned n,
                                std::string& out) {
        const std::vector<std::int32_t>& groups = list.m_program->groups;
        if (n == 0 || n > groups.size())
            return;
        const TRegNode& group = list.m_nodes[static_cast<std::size_t>(groups[n - 1])];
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

    // Reads the replacement by whole characters, so the trail byte 0x5C of ‹ソ› is no backslash.
    static void expand(const TRegNodeList& list, std::string_view subject,
                       std::string_view replacement, std::string& out) {
        const std::size_t m = replacement.size();
        for (std::size_t i = 0; i < m;) {
            const std::size_t len = sjis::charLength(replacement, i);
            const char c = replacement[i];
            if (len == 1 && c == '\\') {
                if (i + 1 < m) {
                    const std::size_t next = sjis::charLength(replacement, i + 1);
                    out.append(replacement.substr(i + 1, next));
                    i += 1 + next;
                } else {
                    ++i;
                }
            } else if (len == 1 && c == '$' && i + 1 < m && replacement[i + 1] >= '1' &&
                       replacement[i + 1] <= '9') {
                appendGroupText(list, subject, static_cast<unsigned>(replacement[i + 1] - '0'),
                                out);
                i += 2;
            } else {
                out.append(replacement.substr(i, len));
                i += len;
            }
        }
    }

    // The search; on a match within the subject writes the replaced text into `result`.
    static detail::RegOutcome replaceInto(TRegNodeList& list, std::string_view subject,
                                          std::string_view replacement, std::string& result) {
        const detail::RegHit hit = detail::RegSearch(list, subject);
        if (hit.outcome == detail::RegOutcome::kAt) {
            result.clear();
            result.append(subject.substr(0, static_cast<std::size_t>(hit.start - 1)));
            expand(list, subject, replacement, result);
            result.append(subject.substr(static_cast<std::size_t>(hit.end - 1)));
        }
        return hit.outcome;
    }
};

bool RegReplace(TRegNodeList& list, std::string_view subject, std::string_view replacement,
                std::string& result) {
    const detail::RegOutcome outcome = RegReplacer::replaceInto(list, subject, replacement, result);
    if (outcome != detail::RegOutcome::kAt)
        result.assign(subject);
    return outcome != detail::RegOutcome::kNone;
}

bool RegReplacePasses(TRegNodeList& list, std::string& text, std::string_view replacement,
                      bool repeat, int limit, std::string& scratch) {
    bool changed = false;
    for (int pass = 0; pass < limit; ++pass) {
        if (RegReplacer::replaceInto(list, text, replacement, scratch) != detail::RegOutcome::kAt)
            break; // no match, or one at the end position only: the text stays as it is
        if (scratch == text)
            break;
        text.swap(scratch);
        changed = true;
        if (!repeat)
            break;
    }
    return changed;
}

} // namespace quillon
