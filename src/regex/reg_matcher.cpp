// The matcher: finds the leftmost match of a compiled pattern in a subject (RegMatch, and the
// search that RegReplace builds on), recording each node's latest match in the list.
#include "core/sjis.h"
#include "regex/reg.h"
#include "regex/reg_internal.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

namespace {
// Largest failure memo, in bits (2 MiB): beyond it a search goes without.
constexpr std::size_t kMemoBitsMost = std::size_t{1} << 24;
// One more step pays for 2 ^ kBytesPerStepShift = 8 bytes that a node's repetitions pass:
// passing a byte costs about an eighth of a node attempt, so a run over a long field counts for
// what it costs.
constexpr int kBytesPerStepShift = 3;
// Most strings after the first character that the search looks for side by side.
constexpr std::size_t kMostAfterFirst = 8;

// The offset of the first occurrence of `text` (not empty) in `subject` at or after `from`,
// npos when none. (memmem costs several times as much on fields of a few dozen bytes.)
std::size_t findBytes(std::string_view subject, std::string_view text, std::size_t from) {
    if (text.size() != 1)
        return subject.find(text, from);
    if (from >= subject.size())
        return std::string_view::npos;
    const void* at = std::memchr(subject.data() + from, text[0], subject.size() - from);
    return at ? static_cast<std::size_t>(static_cast<const char*>(at) - subject.data())
              : std::string_view::npos;
}
} // namespace

struct RegMatcher {
    detail::RegProgram& program;
    const detail::RegStarts& starts;
    const unsigned char* s;   // s[p - 1] is the byte at 1-based position p
    std::int32_t n;           // subject length
    std::uint8_t* len;        // len[p]: 2 where a double-byte character starts, else 1 or 0
    std::int32_t scanned = 1; // positions below it are classified in len; always a char start
    // The classification in len holds from here to `scanned`: matchAfterFirst starts it afresh
    // at an attempt it finds by reading backwards, and nothing reads below the attempt's start.
    std::int32_t validFrom = 1;
    bool useMemo = false; // failures of group-free sequences are remembered in `failed`
    // Steps left: each node attempt and each give-back is one, and an attempt more for the bytes
    // it matched. Below 0 the search has given up, and every sequence returns at its next step.
    std::int64_t stepsLeft = 0;

    // Character boundaries are found from the subject's start, but only as far as the search
    // looks: an anchored pattern that fails at once never walks the rest of the field.
    std::uint8_t lenAt(std::int32_t p) {
        while (p >= scanned) {
            if (sjis::kCodePageLead[s[scanned - 1]] && scanned < n) {
                len[scanned] = 2;
                len[scanned + 1] = 0;
                scanned += 2;
            } else {
                len[scanned] = 1;
                ++scanned;
            }
        }
        return len[p];
    }

    // Whether a match may begin with the character at the character start `p` (p <= n), by the
    // compiled filter of first bytes and, after a lead byte, of second bytes.
    bool mayStart(std::int32_t p) const {
        const unsigned char b = s[p - 1];
        if (!starts.bytes[b])
            return false;
        const std::uint8_t row = starts.trailRow[b];
        if (row == 0)
            return true;
        return p < n ? starts.trails[row - 1u][s[p]] : starts.endLeads[b];
    }

    // The first character start after the character start `p` at which mayStart holds, or
    // n + 1. It classifies the characters it passes as lenAt would, in the same loop.
    std::int32_t nextStart(std::int32_t p) {
        p += lenAt(p);
        while (p < scanned) {
            if (mayStart(p))
                return p;
            p += len[p];
        }
        const std::bitset<256>& first = starts.bytes;
        while (p <= n) {
            const unsigned char b = s[p - 1];
            if (sjis::kCodePageLead[b] && p < n) {
                len[p] = 2;
                len[p + 1] = 0;
                if (first[b]) {
                    const std::uint8_t row = starts.trailRow[b];
                    if (row == 0 || starts.trails[row - 1u][s[p]]) {
                        scanned = p + 2;
                        return p;
                    }
                }
                p += 2;
            } else {
                len[p] = 1;
                if (first[b] && (starts.trailRow[b] == 0 || starts.endLeads[b])) {
                    scanned = p + 1;
                    return p;
                }
                ++p;
            }
        }
        scanned = p;
        return p;
    }

    // For the position `q` (2 <= q <= n, and at least validFrom + 2 once an attempt has moved
    // validFrom): the start of the character that ends just before it, or 0 when `q` starts no
    // character. Past `scanned` it reads backwards instead of classifying every byte from there:
    // a byte that is no lead byte ends a character, and from there each lead byte takes the byte
    // after it, so the count of lead bytes just before a position tells whether it starts one.
    std::int32_t characterBefore(std::int32_t q) {
        if (q > scanned) {
            const std::int32_t leads = leadsBefore(q);
            if (leads >= 0) {
                if (leads % 2 != 0)
                    return 0;
                if (leads >= 2)
                    return q - 2; // a lead byte and the lead byte it took
                // The byte before `q` is no lead byte: a character, or the second byte of one.
                const std::int32_t before = leadsBefore(q - 1);
                if (before >= 0)
                    return before % 2 == 0 ? q - 1 : q - 2;
            }
            lenAt(q); // a long run of lead bytes: classified from `scanned` on
        }
        if (q < scanned && len[q] == 0)
            return 0;
        return q >= 3 && len[q - 2] == 2 ? q - 2 : q - 1;
    }

    // The lead bytes just before `q` (q >= scanned), back to a byte that is no lead byte or to
    // `scanned`, which starts a character; -1 when there are more than a few.
    std::int32_t leadsBefore(std::int32_t q) const {
        constexpr std::int32_t kMostLeads = 16;
        std::int32_t i = q;
        while (i > scanned && sjis::kCodePageLead[s[i - 2]]) {
            --i;
            if (q - i > kMostLeads)
                return -1;
        }
        return q - i;
    }

    TRegNode& node(std::int32_t a) { return program.nodes[static_cast<std::size_t>(a)]; }

    // The attempt of the whole pattern at the start position `p`: true with the match in `hit`.
    // A match found on the last steps stands, even when its last attempt overspent.
    bool attempt(std::int32_t p, detail::RegHit& hit) {
        std::int32_t pos = p;
        if (!matchList(0, pos, n))
            return false;
        hit = {detail::RegOutcome::kAt, p, pos};
        return true;
    }

    // For a pattern `(c)rest`: when `c` takes the character at `p` and `rest` cannot start with
    // the one after it, the attempt at `p` fails with the group (and `c`) holding that character
    // and nothing else recorded; this records that and returns true. At the end position `rest`
    // may still match (as `$`), so the attempt is made.
    bool settledByFollower(std::int32_t p) {
        TRegNode& group = node(starts.leadGroup);
        TRegNode& inner = node(group.Inner);
        std::int32_t charLen;
        const std::uint32_t c = codeAt(p, charLen);
        const detail::RegSet* set =
            inner.Kind == nkSet || inner.Kind == nkNotSet ? setOf(group.Inner) : nullptr;
        if (!detail::acceptsCode(inner.Kind, set, program.ignoreCase, c))
            return false;
        const std::int32_t q = p + charLen;
        if (q > n)
            return false;
        const unsigned char b = s[q - 1];
        if (starts.followBytes[b]) {
            if (!sjis::kCodePageLead[b])
                return false;
            if (q < n ? starts.followTrails[b][s[q]] : starts.followEndLeads[b])
                return false;
        }
        inner.MatchStart = group.MatchStart = p;
        inner.MatchEnd = group.MatchEnd = q;
        return true;
    }

    // Code and length of the character read at `p` (p <= n). A trail byte reached through a
    // literal that ended on a lead byte reads as the one-byte character it is.
    std::uint32_t codeAt(std::int32_t p, std::int32_t& charLen) {
        if (lenAt(p) == 2) {
            charLen = 2;
            return s[p - 1] * 256u + s[p];
        }
        charLen = 1;
        return s[p - 1];
    }

    // The set of the set node `a`.
    const detail::RegSet* setOf(std::int32_t a) const {
        return &program.sets[static_cast<std::size_t>(program.setOf[static_cast<std::size_t>(a)])];
    }

    // Whether the literal of node `a` stands at `p`, which leaves room for all of it.
    bool literalAt(std::int32_t a, std::int32_t p) const {
        const TRegNode& nd = program.nodes[static_cast<std::size_t>(a)];
        const std::size_t k = nd.Text.size();
        const unsigned char* at = s + (p - 1);
        if (!program.ignoreCase)
            return std::memcmp(at, nd.Text.data(), k) == 0;
        // Only one-byte letters fold; a trail byte with a letter's value is compared as it is.
        const std::string& folded = program.foldedText[static_cast<std::size_t>(a)];
        const std::string& foldable = program.foldable[static_cast<std::size_t>(a)];
        for (std::size_t j = 0; j < k; ++j) {
            unsigned char x = at[j];
            if (foldable[j] && x >= 'A' && x <= 'Z')
                x = static_cast<unsigned char>(x + 0x20);
            if (x != static_cast<unsigned char>(folded[j]))
                return false;
        }
        return true;
    }

    // One node with its repetitions from `pos` under the bound `b`: the bytes matched, or -1
    // with `pos` unchanged. Besides its step, an attempt costs one more for every 8 bytes its
    // repetitions passed, as a long literal or run is that much work; a group's body counts its
    // own steps.
    std::int32_t matchNode(std::int32_t a, std::int32_t& pos, std::int32_t b, std::int32_t& count) {
        const TRegNode& nd = node(a);
        const std::uint8_t kind = nd.Kind;
        const std::int32_t most = nd.MaxCount;
        const std::int32_t saved = pos;
        std::int32_t i = 0;
        switch (kind) {
        case nkBegin:
            return pos == 1 ? 0 : -1;
        case nkEnd:
            return pos > n ? 0 : -1;
        case nkString: {
            const auto k = static_cast<std::int32_t>(nd.Text.size());
            const std::int32_t limit = std::min(n, b);
            while (i < most && pos + k - 1 <= limit && literalAt(a, pos)) {
                pos += k;
                ++i;
            }
            stepsLeft -= (pos - saved) >> kBytesPerStepShift;
            break;
        }
        case nkGroup: {
            const std::int32_t inner = nd.Inner;
            while (i < most) {
                const std::int32_t before = pos;
                if (!matchList(inner, pos, b))
                    break;
                ++i;
                // A repetition that took nothing would be taken again, identically, from the
                // same place under the same bound until the count runs out.
                if (pos == before) {
                    i = most;
                    break;
                }
            }
            break;
        }
        default: {
            const std::int32_t limit = std::min(n, b);
            const detail::RegSet* set = kind == nkSet || kind == nkNotSet ? setOf(a) : nullptr;
            const bool ignoreCase = program.ignoreCase;
            while (i < most && pos <= limit) {
                std::int32_t charLen;
                const std::uint32_t c = codeAt(pos, charLen);
                if (!detail::acceptsCode(kind, set, ignoreCase, c))
                    break;
                pos += charLen;
                ++i;
            }
            stepsLeft -= (pos - saved) >> kBytesPerStepShift;
            break;
        }
        }
        count = i;
        if (i >= nd.MinCount)
            return pos - saved;
        pos = saved;
        return -1;
    }

    // Matching a one-character or literal node again from its start under a bound lowered by
    // its last character gives what it had less that character: the earlier repetitions were
    // tested already and the next one starts past the bound. Other kinds are matched again.
    std::int32_t matchAgain(std::int32_t a, const detail::RegFrame& f, std::int32_t b,
                            std::int32_t& pos, std::int32_t& count) {
        const TRegNode& nd = node(a);
        if (nd.Kind < nkString) {
            count = f.count - 1;
            const std::int32_t d = count == 0 ? 0 : b + 1 - f.start;
            if (count < nd.MinCount)
                return -1;
            pos = f.start + d;
            return d;
        }
        if (nd.Kind == nkString) {
            const auto k = static_cast<std::int32_t>(nd.Text.size());
            const std::int32_t room = b - f.start + 1;
            count = std::min(f.count, room > 0 ? room / k : 0);
            if (count < nd.MinCount)
                return -1;
            pos = f.start + count * k;
            return count * k;
        }
        pos = f.start;
        return matchNode(a, pos, b, count);
    }

    // The failure memo: level `a` failed from position `p` under the whole bound.
    bool failedBefore(std::int32_t a, std::int32_t p) const {
        const std::size_t bit = static_cast<std::size_t>(a) * static_cast<std::size_t>(n + 2) +
                                static_cast<std::size_t>(p);
        return (program.failed[bit / 64] >> (bit % 64)) & 1u;
    }
    void markFailed(std::int32_t a, std::int32_t p) {
        const std::size_t bit = static_cast<std::size_t>(a) * static_cast<std::size_t>(n + 2) +
                                static_cast<std::size_t>(p);
        program.failed[bit / 64] |= std::uint64_t{1} << (bit % 64);
    }

    // The bound that leaves out the last character of a match that ends just before `end`.
    std::int32_t giveBack(std::int32_t end) {
        std::int32_t b = end - 2;
        if (b >= 1 && lenAt(b) == 2)
            --b;
        return b;
    }

    // The whole search of `subject`: every start position the filter lets through, from the
    // first, then the end position.
    static detail::RegHit search(TRegNodeList& list, std::string_view subject, RegBudget& budget);
    static detail::RegHit searchAttempts(detail::RegProgram& program, std::string_view subject,
                                         RegBudget& budget,
                                         std::array<std::size_t, kMostAfterFirst>* next);
    detail::RegHit matchFromStarts();
    detail::RegHit matchAfterFirst(std::array<std::size_t, kMostAfterFirst>& next);

    // The sequence from node `first` with its alternatives at `pos` under the bound `bound`;
    // on success `pos` is past the match, on failure it is back where it was. The chain of the
    // sequence lives on an explicit stack, so a long pattern cannot exhaust the call stack.
    bool matchList(std::int32_t first, std::int32_t& pos, std::int32_t bound) {
        auto& stack = program.stack;
        const std::size_t base = stack.size();
        const std::int32_t entry = pos;
        // A sequence that reaches no group records nothing that a replacement reads, so once it
        // failed from a position under the whole bound it fails there again: stacked
        // quantifiers then cost a power of the length less.
        const bool memo = useMemo && bound == n;
        std::int32_t levelFirst = first; // first node of the sequence level being matched
        std::int32_t levelStart = pos;
        std::int32_t a = first;
        std::int32_t start = pos;
        std::int32_t b = bound;
        std::int32_t count = 0;
        std::int32_t d = -1;
        detail::RegFrame f{};
        enum class Step { enterLevel, tryNode, giveBack } step = Step::enterLevel;
        for (;;) {
            if (step == Step::enterLevel) {
                start = levelStart;
                if (memo && program.groupFree[static_cast<std::size_t>(levelFirst)] &&
                    failedBefore(levelFirst, levelStart))
                    a = -1;
                step = Step::tryNode;
            }
            if (step == Step::tryNode && a < 0) {
                // Every alternative of this level failed: back to the node before it.
                if (memo && program.groupFree[static_cast<std::size_t>(levelFirst)])
                    markFailed(levelFirst, levelStart);
                if (stack.size() == base) {
                    pos = levelStart;
                    return false;
                }
                f = stack.back();
                stack.pop_back();
                a = f.node;
                start = f.start;
                levelFirst = f.levelFirst;
                levelStart = f.levelStart;
                if (f.length == 0) {
                    a = node(a).Alternative; // the node has nothing to give back
                    continue;
                }
                step = Step::giveBack;
                continue;
            }
            if (--stepsLeft < 0) {
                stack.resize(base);
                pos = entry;
                return false;
            }
            if (step == Step::tryNode) {
                pos = start;
                b = bound;
                d = matchNode(a, pos, b, count);
            } else {
                b = giveBack(start + f.length);
                d = matchAgain(a, f, b, pos, count);
            }
            step = Step::tryNode;
            if (d < 0) {
                a = node(a).Alternative;
                pos = start;
                continue;
            }
            TRegNode& nd = node(a);
            nd.MatchStart = start;
            nd.MatchEnd = start + d;
            if (nd.Next < 0) {
                stack.resize(base);
                return true;
            }
            stack.push_back({a, start, b, d, count, levelFirst, levelStart});
            levelFirst = nd.Next;
            levelStart = start + d;
            a = nd.Next;
            step = Step::enterLevel;
        }
    }
};

namespace {

// Sizes the search scratch of `program` for `subject`; the failure memo is cleared and used
// only where stacked quantifiers make it pay and it stays small.
bool prepareScratch(detail::RegProgram& program, std::string_view subject) {
    if (program.charLen.size() < subject.size() + 2)
        program.charLen.resize(subject.size() + 2);
    program.stack.clear();
    const std::size_t memoBits = program.nodes.size() * (subject.size() + 2);
    if (!program.memoWorth || memoBits > kMemoBitsMost)
        return false;
    program.failed.assign((memoBits + 63) / 64, 0);
    return true;
}

// Whether `subject` holds one of the strings `required` somewhere, on character boundaries or
// not: a match needs one of them, so a subject without any holds none.
bool holdsAny(std::string_view subject, const std::vector<std::string>& required) {
    for (const std::string& text : required)
        if (findBytes(subject, text, 0) != std::string_view::npos)
            return true;
    return false;
}

// Per first byte of the strings after the first character (at most kMostAfterFirst): the
// offset of its first occurrence from offset 1 on in `next`, npos when none; false when none
// occurs. One memchr per byte finds the few strings sooner than a search for each.
bool findAfterFirst(std::string_view subject, const std::string& firstBytes,
                    std::array<std::size_t, kMostAfterFirst>& next) {
    bool any = false;
    for (std::size_t i = 0; i < firstBytes.size(); ++i) {
        next[i] = findBytes(subject, std::string_view(&firstBytes[i], 1), 1);
        any = any || next[i] != std::string_view::npos;
    }
    return any;
}

} // namespace

// Tries the start positions the start filter lets through, leftmost first: kAt with the match
// found, else kNone (also when the steps ran out, which stepsLeft tells).
detail::RegHit RegMatcher::matchFromStarts() {
    detail::RegHit hit;
    const bool anyStart = starts.any;
    const bool onlyFirst = !anyStart && starts.bytes.none();
    const bool tryFirst = n > 0 && (starts.firstAny || starts.firstBytes[s[0]]);
    // With one possible first byte the candidates are found with memchr; a hit on a second byte
    // is passed over, so the characters are still those of the scan from the start.
    const bool singleByte = !anyStart && starts.singleByte >= 0;
    const auto only = static_cast<unsigned char>(singleByte ? starts.singleByte : 0);
    for (std::int32_t p = 1; p <= n;) {
        if (!anyStart && !(p == 1 && tryFirst) && !mayStart(p)) {
            if (onlyFirst)
                break;
            if (singleByte) {
                const void* at = std::memchr(s + p, only, static_cast<std::size_t>(n - p));
                if (!at)
                    break;
                p = static_cast<std::int32_t>(static_cast<const unsigned char*>(at) - s) + 1;
                if (lenAt(p) == 0)
                    ++p; // a second byte: the next character starts right after it
                continue;
            }
            p = nextStart(p);
            continue;
        }
        if (starts.leadGroup >= 0 && settledByFollower(p)) {
            p += lenAt(p);
            continue;
        }
        if (attempt(p, hit))
            return hit;
        if (stepsLeft < 0)
            break;
        p += lenAt(p);
    }
    return hit;
}

// For a pattern `c rest` with `c` one character and every match of `rest` beginning with one of
// the strings `starts.afterFirst`, whose first occurrences from offset 1 on are in `next`: tries
// only the character starts just before an occurrence of one of them, leftmost first, as
// matchFromStarts does. No group need be kept as the attempts passed over would leave it.
detail::RegHit RegMatcher::matchAfterFirst(std::array<std::size_t, kMostAfterFirst>& next) {
    detail::RegHit hit;
    const std::vector<std::string>& strings = starts.afterFirst;
    const std::string& firstBytes = starts.afterFirstBytes;
    const std::string_view subject(reinterpret_cast<const char*>(s), static_cast<std::size_t>(n));
    constexpr std::size_t kNone = std::string_view::npos;
    std::size_t from = 1; // an occurrence at offset 0 has no character before it
    for (;;) {
        std::size_t at = kNone;
        for (std::size_t i = 0; i < firstBytes.size(); ++i) {
            if (next[i] != kNone && next[i] < from)
                next[i] = findBytes(subject, std::string_view(&firstBytes[i], 1), from);
            at = std::min(at, next[i]);
        }
        if (at == kNone)
            break;
        from = at + 1;
        bool holds = false;
        for (const std::string& text : strings)
            holds = holds || subject.substr(at, text.size()) == text;
        if (!holds)
            continue;
        // The occurrence must begin a character; the attempt starts at the one before it.
        const std::int32_t p = characterBefore(static_cast<std::int32_t>(at + 1));
        if (p == 0)
            continue;
        if (p > scanned) {
            scanned = p;
            validFrom = p;
        }
        if (attempt(p, hit))
            return hit;
        if (stepsLeft < 0)
            break;
    }
    return hit;
}

detail::RegHit RegMatcher::search(TRegNodeList& list, std::string_view subject, RegBudget& budget) {
    using detail::RegOutcome;
    if (budget.steps < 0)
        return {RegOutcome::kGaveUp};
    if (!list.m_program || list.m_program->nodes.empty() || subject.size() > detail::kRegMaxSubject)
        return {};
    detail::RegProgram& program = *list.m_program;
    const detail::RegStarts& starts = program.starts;
    // Without a required string no attempt gets as far as a group, and none matches at the end
    // position either: nothing is left to record, so no step is taken. Where no group need be
    // left as the attempts would leave it, a string anywhere in a match counts, and so do the
    // subject's first and last bytes of a pattern whose matches touch its ends.
    const bool groupsFree = program.groups.empty() || program.staleGroupsUnread;
    if (groupsFree && starts.edgesOnly && !subject.empty() &&
        !starts.edgeFirst[static_cast<unsigned char>(subject.front())] &&
        !starts.edgeLast[static_cast<unsigned char>(subject.back())])
        return {};
    // The strings after the first character say as much as the required ones, and where.
    const bool afterFirst = groupsFree && !starts.afterFirst.empty() &&
                            starts.afterFirstBytes.size() <= kMostAfterFirst;
    std::array<std::size_t, kMostAfterFirst> next{};
    if (afterFirst) {
        if (!findAfterFirst(subject, starts.afterFirstBytes, next))
            return {};
    } else {
        const std::vector<std::string>& required =
            groupsFree ? starts.requiredAnywhere : starts.required;
        if (!required.empty() && !holdsAny(subject, required))
            return {};
    }
    return searchAttempts(program, subject, budget, afterFirst ? &next : nullptr);
}

// The attempts of a search that the filters let through; with `next`, the attempts before the
// strings after the first character only. Kept out of line, so that the many searches the
// filters end at once do not pay for its frame.
[[gnu::noinline]] detail::RegHit
RegMatcher::searchAttempts(detail::RegProgram& program, std::string_view subject, RegBudget& budget,
                           std::array<std::size_t, kMostAfterFirst>* next) {
    using detail::RegOutcome;
    detail::RegHit hit;
    const auto n = static_cast<std::int32_t>(subject.size());
    const bool useMemo = prepareScratch(program, subject);
    RegMatcher m{program, program.starts, reinterpret_cast<const unsigned char*>(subject.data()), n,
                 program.charLen.data()};
    m.useMemo = useMemo;
    // The steps for the field's bytes (the allowance, or this subject's own) come first; only
    // what goes beyond them is shared.
    const std::int64_t own =
        budget.allowance >= 0 ? budget.allowance : kRegStepsPerByte * std::int64_t{n};
    const std::int64_t given = budget.steps + own;
    m.stepsLeft = given;

    hit = next ? m.matchAfterFirst(*next) : m.matchFromStarts();
    if (hit.outcome != RegOutcome::kAt) {
        std::int32_t pos = n + 1;
        if (m.stepsLeft >= 0 && m.matchList(0, pos, n))
            hit.outcome = RegOutcome::kAtEnd;
        else if (m.stepsLeft < 0)
            hit.outcome = RegOutcome::kGaveUp;
    }
    const std::int64_t used = given - m.stepsLeft;
    budget.taken += used;
    budget.steps = std::min(budget.steps, m.stepsLeft);
    if (budget.allowance >= 0)
        budget.allowance = std::max<std::int64_t>(0, budget.allowance - used);
    return hit;
}

namespace detail {

bool RegFindOneCharacter(RegProgram& program, std::string_view subject, std::int32_t from,
                         RegBudget& budget, std::int32_t& at, std::int32_t& length) {
    if (budget.steps < 0) {
        budget.stopped = RegLimit::steps;
        return false;
    }
    const RegStarts& starts = program.starts;
    if (subject.size() > kRegMaxSubject ||
        (!starts.required.empty() && !holdsAny(subject, starts.required)))
        return false;
    const auto n = static_cast<std::int32_t>(subject.size());
    const auto* s = reinterpret_cast<const unsigned char*>(subject.data());
    RegMatcher m{program, starts, s, n, nullptr};
    const std::int64_t own =
        budget.allowance >= 0 ? budget.allowance : kRegStepsPerByte * std::int64_t{n};
    const std::int64_t given = budget.steps + own;
    m.stepsLeft = given;
    const TRegNode& node = program.nodes[0];
    const RegSet* set = node.Kind == nkSet || node.Kind == nkNotSet ? m.setOf(0) : nullptr;
    const auto literal = static_cast<std::int32_t>(node.Text.size());
    bool found = false;
    // Each position the start filter lets through costs the step of an attempt, as in the search.
    for (std::int32_t q = from; q <= n;) {
        const unsigned char b = s[q - 1];
        const std::int32_t charLen = sjis::kCodePageLead[b] && q < n ? 2 : 1;
        if (starts.any || m.mayStart(q)) {
            if (--m.stepsLeft < 0)
                break;
            if (node.Kind == nkString
                    ? q + literal - 1 <= n && m.literalAt(0, q)
                    : acceptsCode(node.Kind, set, program.ignoreCase,
                                  charLen == 2 ? b * 256u + s[q] : std::uint32_t{b})) {
                found = true;
                at = q;
                length = node.Kind == nkString ? literal : charLen;
                break;
            }
        }
        q += charLen;
    }
    if (!found && m.stepsLeft >= 0)
        --m.stepsLeft; // the attempt at the end position
    const std::int64_t used = given - m.stepsLeft;
    budget.taken += used;
    budget.steps = std::min(budget.steps, m.stepsLeft);
    if (budget.allowance >= 0)
        budget.allowance = std::max<std::int64_t>(0, budget.allowance - used);
    if (!found && m.stepsLeft < 0)
        budget.stopped = RegLimit::steps;
    return found;
}

RegHit RegSearch(TRegNodeList& list, std::string_view subject, RegBudget& budget) {
    return RegMatcher::search(list, subject, budget);
}
} // namespace detail

namespace {
// The search for the public calls: with a budget of its own when there is none, at once no match
// when the budget has stopped, and the budget marked when the search ran out of steps.
detail::RegHit searchWith(TRegNodeList& list, std::string_view subject, RegBudget* budget) {
    RegBudget own;
    RegBudget& steps = budget ? *budget : own;
    if (steps.stopped != RegLimit::none)
        return {detail::RegOutcome::kGaveUp};
    const detail::RegHit hit = detail::RegSearch(list, subject, steps);
    if (hit.outcome == detail::RegOutcome::kGaveUp)
        steps.stopped = RegLimit::steps;
    return hit;
}
} // namespace

bool RegMatch(TRegNodeList& list, std::string_view subject, RegBudget* budget) {
    const detail::RegOutcome outcome = searchWith(list, subject, budget).outcome;
    return outcome == detail::RegOutcome::kAt || outcome == detail::RegOutcome::kAtEnd;
}

bool RegFind(TRegNodeList& list, std::string_view subject, std::size_t& start, std::size_t& length,
             RegBudget* budget) {
    const detail::RegHit hit = searchWith(list, subject, budget);
    if (hit.outcome != detail::RegOutcome::kAt)
        return false;
    start = static_cast<std::size_t>(hit.start - 1);
    length = static_cast<std::size_t>(hit.end - hit.start);
    return true;
}

} // namespace quillon
