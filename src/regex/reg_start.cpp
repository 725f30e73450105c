// FindStarts: the start-position analysis of a compiled pattern, which tells the matcher the
// first characters a match can begin with, so that it skips the other start positions unseen.
#include "core/sjis.h"
#include "regex/reg_internal.h"

#include <algorithm>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quillon::detail {

namespace {

// Beyond this depth of groups and anchors the analysis gives up and lets every position start.
constexpr int kMaxDepth = 64;
// A required set larger than this costs more passes over the subject than it saves.
constexpr std::size_t kMostRequired = 4;
// Node visits after which the required-string analysis gives up on what is left.
constexpr int kMostRequiredVisits = 4096;
// Longest run of literal bytes taken as one required string: longer says little more.
constexpr std::size_t kLongestRun = 32;

// What the analysis has found so far.
struct StartSet {
    bool any = false;       // every position may start a match
    std::bitset<256> bytes; // first bytes that may start a match anywhere
    // Per lead byte: the second bytes of the double-byte characters that may start a match
    // anywhere, and whether the lead byte may as the subject's last byte (a one-byte character).
    std::vector<std::bitset<256>> trails = std::vector<std::bitset<256>>(256);
    std::bitset<256> endLeads;
    bool firstAny = false;       // position 1 may start a match whatever its byte
    std::bitset<256> firstBytes; // first bytes that may start a match at position 1
};

struct StartAnalysis {
    const std::vector<TRegNode>& nodes;
    const std::vector<std::int32_t>& setOf;
    const std::vector<RegSet>& sets;
    bool ignoreCase;

    const TRegNode& node(std::int32_t a) const { return nodes[static_cast<std::size_t>(a)]; }

    // Adds the first characters of the chain of alternatives from `first`. Each alternative
    // must match its first node at least once, so it fails on the first character of a position
    // unless that whole character (both bytes of a double-byte one) is one the node accepts.
    void addAlternatives(std::int32_t first, int depth, StartSet& out) const {
        for (std::int32_t a = first; a >= 0 && !out.any; a = node(a).Alternative)
            addAlternative(a, depth, out);
    }

    // Adds the first characters of the alternative whose first node is `a`.
    void addAlternative(std::int32_t a, int depth, StartSet& out) const {
        const TRegNode& n = node(a);
        if (n.Kind == nkBegin) {
            addAfterBegin(n, depth, out);
            return;
        }
        if (n.Kind == nkEnd)
            return; // never matches before the end position
        if (n.MinCount < 1 || depth > kMaxDepth || n.Kind == nkAny) {
            out.any = true;
            return;
        }
        if (n.Kind == nkString)
            addLiteral(n.Text, out);
        else if (n.Kind == nkGroup)
            addAlternatives(n.Inner, depth + 1, out);
        else if (n.Kind < nkString)
            addCharacters(n.Kind, a, out);
        else
            out.any = true;
    }

    // An ‹^› may record its empty match at position 1, which nothing reads: what follows it can
    // start at position 1 only.
    void addAfterBegin(const TRegNode& n, int depth, StartSet& out) const {
        if (n.Next < 0 || depth > kMaxDepth) {
            out.firstAny = true;
            return;
        }
        StartSet rest;
        addAlternatives(n.Next, depth + 1, rest);
        out.firstAny = out.firstAny || rest.any || rest.firstAny;
        out.firstBytes |= rest.bytes | rest.firstBytes;
    }

    // The literal is compared byte for byte and a double-byte character never folds: with two
    // bytes it needs that second byte after its lead byte (and so cannot start at the last byte);
    // with one, it passes any character beginning with it.
    void addLiteral(const std::string& text, StartSet& out) const {
        const auto b = static_cast<unsigned char>(text[0]);
        out.bytes.set(b);
        if (sjis::kCodePageLead[b]) {
            if (text.size() >= 2) {
                out.trails[b].set(static_cast<unsigned char>(text[1]));
            } else {
                out.trails[b].set();
                out.endLeads.set(b);
            }
        }
        if (ignoreCase && sjis::charLength(text, 0) == 1) {
            if (b >= 'A' && b <= 'Z')
                out.bytes.set(b + 0x20u);
            if (b >= 'a' && b <= 'z')
                out.bytes.set(b - 0x20u);
        }
    }

    // The characters a one-character node passes, found through the matcher's own test on every
    // code, so the analysis cannot disagree with it.
    void addCharacters(std::uint8_t kind, std::int32_t a, StartSet& out) const {
        const std::int32_t setIndex = setOf[static_cast<std::size_t>(a)];
        const RegSet* set = setIndex >= 0 ? &sets[static_cast<std::size_t>(setIndex)] : nullptr;
        for (unsigned b = 0; b < 256; ++b) {
            const bool alone = acceptsCode(kind, set, ignoreCase, b);
            if (!sjis::kCodePageLead[b]) {
                if (alone)
                    out.bytes.set(b);
                continue;
            }
            if (alone)
                out.endLeads.set(b);
            bool paired = false;
            for (unsigned t = 0; t < 256; ++t)
                if (acceptsCode(kind, set, ignoreCase, b * 256u + t)) {
                    out.trails[b].set(t);
                    paired = true;
                }
            if (alone || paired)
                out.bytes.set(b);
        }
    }

    // Adds the bytes with which a match of node `a` can end: a literal's last byte (either case
    // of a letter when the case is ignored), and for a one-character node every byte it passes
    // read alone and the second byte of every double-byte character it passes. False when the
    // node is of another kind.
    bool addLastBytes(std::int32_t a, std::bitset<256>& out) const {
        const TRegNode& n = node(a);
        if (n.Kind == nkString) {
            const auto b = static_cast<unsigned char>(n.Text.back());
            out.set(b);
            if (ignoreCase && ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z')))
                out.set(b ^ 0x20u);
            return true;
        }
        if (n.Kind >= nkString)
            return false;
        const std::int32_t setIndex = setOf[static_cast<std::size_t>(a)];
        const RegSet* set = setIndex >= 0 ? &sets[static_cast<std::size_t>(setIndex)] : nullptr;
        for (unsigned b = 0; b < 256; ++b) {
            if (acceptsCode(n.Kind, set, ignoreCase, b))
                out.set(b);
            if (sjis::kCodePageLead[b])
                for (unsigned t = 0; t < 256; ++t)
                    if (!out[t] && acceptsCode(n.Kind, set, ignoreCase, b * 256u + t))
                        out.set(t);
        }
        return true;
    }
};

// The strings of which every match holds one, for the subject test before the search: found
// only from nodes that every alternative passes before it reaches a group, since a search that
// never runs must leave the groups as a failing step-by-step search leaves them.
struct RequiredAnalysis {
    const std::vector<TRegNode>& nodes;
    const std::vector<std::int32_t>& setOf;
    const std::vector<RegSet>& sets;
    bool ignoreCase;
    bool throughGroups; // strings after a group count too
    int visits = 0;

    using Strings = std::vector<std::string>;

    const TRegNode& node(std::int32_t a) const { return nodes[static_cast<std::size_t>(a)]; }

    // The better of two required sets: fewer strings, then a longer shortest one; an empty set
    // is none.
    static void keepBetter(Strings& best, Strings&& other) {
        if (other.empty())
            return;
        auto shortest = [](const Strings& set) {
            std::size_t least = set.front().size();
            for (const std::string& text : set)
                least = std::min(least, text.size());
            return least;
        };
        if (best.empty() || other.size() < best.size() ||
            (other.size() == best.size() && shortest(other) > shortest(best)))
            best = std::move(other);
    }

    // The level whose alternatives chain from `first`: one string of each alternative's set, of
    // the strings its matches hold or, with `prefixes`, of those they begin with.
    Strings ofLevel(std::int32_t first, int depth, bool prefixes = false) {
        Strings all;
        for (std::int32_t a = first; a >= 0; a = node(a).Alternative) {
            Strings one = prefixes ? prefixesOfSequence(a, depth) : ofSequence(a, depth);
            if (one.empty())
                return {};
            for (std::string& text : one)
                if (std::find(all.begin(), all.end(), text) == all.end())
                    all.push_back(std::move(text));
            dropImplied(all, prefixes);
            if (all.size() > kMostRequired)
                return {};
        }
        return all;
    }

    // A subject that holds a string holds every part of it, and a match that begins with one
    // begins with each of its beginnings: of two strings where one holds (with `prefixes`,
    // begins) the other, the shorter says as much and is found sooner.
    static void dropImplied(Strings& set, bool prefixes) {
        for (std::size_t i = 0; i < set.size();) {
            bool implied = false;
            for (std::size_t j = 0; j < set.size() && !implied; ++j)
                implied = j != i && (prefixes ? set[i].starts_with(set[j])
                                              : set[i].find(set[j]) != std::string::npos);
            if (implied)
                set.erase(set.begin() + static_cast<std::ptrdiff_t>(i));
            else
                ++i;
        }
    }

    // The alternative from node `a` and the nodes after it, up to and with the first group.
    Strings ofSequence(std::int32_t a, int depth) {
        if (depth > kMaxDepth || ++visits > kMostRequiredVisits)
            return {};
        const TRegNode& n = node(a);
        Strings best = n.MinCount >= 1 ? ofNode(a, depth) : Strings{};
        if ((n.Kind != nkGroup || throughGroups) && n.Next >= 0)
            keepBetter(best, ofLevel(n.Next, depth + 1));
        return best;
    }

    // What one match of node `a` holds.
    Strings ofNode(std::int32_t a, int depth) {
        const TRegNode& n = node(a);
        if (n.Kind == nkGroup)
            return n.Inner >= 0 ? ofLevel(n.Inner, depth + 1) : Strings{};
        if (n.Kind == nkString)
            return ofLiteral(runFrom(a));
        if (n.Kind == nkSet)
            return ofSet(sets[static_cast<std::size_t>(setOf[static_cast<std::size_t>(a)])], true);
        return {};
    }

    // The bytes that literal nodes from `a` on match one after the other: each node's text as
    // often as it must match, and the next node's only after a node whose count is fixed.
    std::string runFrom(std::int32_t a) const {
        std::string run;
        for (std::int32_t i = a; i >= 0 && run.size() < kLongestRun;) {
            const TRegNode& n = node(i);
            if (n.Kind != nkString || n.MinCount < 1 || (i != a && n.Alternative >= 0))
                break;
            for (std::int32_t k = 0; k < n.MinCount && run.size() < kLongestRun; ++k)
                run += n.Text;
            if (n.MaxCount != n.MinCount)
                break;
            i = n.Next;
        }
        return run.substr(0, kLongestRun);
    }

    // What the alternative from node `a` begins with: its first node must match at least once.
    Strings prefixesOfSequence(std::int32_t a, int depth) {
        if (depth > kMaxDepth || ++visits > kMostRequiredVisits)
            return {};
        const TRegNode& n = node(a);
        if (n.MinCount < 1)
            return {};
        if (n.Kind == nkGroup)
            return n.Inner >= 0 ? ofLevel(n.Inner, depth + 1, true) : Strings{};
        if (n.Kind == nkString)
            return ofLiteral(runFrom(a));
        if (n.Kind == nkSet)
            return ofSet(sets[static_cast<std::size_t>(setOf[static_cast<std::size_t>(a)])], false);
        return {};
    }

    // A literal's bytes up to its first one-byte letter when the case is ignored, as only those
    // fold.
    Strings ofLiteral(const std::string& text) const {
        std::size_t keep = text.size();
        if (ignoreCase)
            for (std::size_t i = 0; i < text.size(); i += sjis::charLength(text, i)) {
                const auto b = static_cast<unsigned char>(text[i]);
                if (sjis::charLength(text, i) == 1 &&
                    ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'))) {
                    keep = i;
                    break;
                }
            }
        if (keep == 0)
            return {};
        return {text.substr(0, keep)};
    }

    // The few members of a set, each as the bytes it reads from; a code of two bytes that is no
    // character is never read, so listing it costs a pass and nothing else. With `anywhere` a
    // member that holds another is left out, as a subject that holds it holds the other.
    Strings ofSet(const RegSet& set, bool anywhere) const {
        const std::bitset<256>& oneByte = set.oneByte[ignoreCase ? 1 : 0];
        std::size_t total = oneByte.count() + set.doubleSingles.size();
        for (const auto& [low, high] : set.ranges)
            if (high >= 256)
                total += high - std::max<std::uint32_t>(low, 256) + 1;
        if (total == 0 || total > kMostRequired)
            return {};
        Strings members;
        for (unsigned b = 0; b < 256; ++b)
            if (oneByte[b])
                members.emplace_back(1, static_cast<char>(b));
        auto addDouble = [&](std::uint32_t c) {
            std::string text{static_cast<char>(c >> 8), static_cast<char>(c & 0xFF)};
            if (std::find(members.begin(), members.end(), text) == members.end())
                members.push_back(std::move(text));
        };
        for (const std::uint16_t c : set.doubleSingles)
            addDouble(c);
        for (const auto& [low, high] : set.ranges)
            for (std::uint32_t c = std::max<std::uint32_t>(low, 256); c <= high && c <= 0xFFFF; ++c)
                addDouble(c);
        if (anywhere)
            dropImplied(members, false);
        return members;
    }
};

// The compact form the matcher reads: a row of second bytes only for the lead bytes that need
// one (a lead byte whose every character may start keeps the byte test alone).
RegStarts compactOf(const StartSet& found) {
    RegStarts starts;
    starts.any = found.any;
    starts.bytes = found.bytes;
    for (unsigned b = 0; b < 256; ++b) {
        if (!sjis::kCodePageLead[b] || !found.bytes[b] ||
            (found.trails[b].all() && found.endLeads[b]))
            continue;
        starts.trails.push_back(found.trails[b]);
        starts.trailRow[b] = static_cast<std::uint8_t>(starts.trails.size());
    }
    starts.endLeads = found.endLeads;
    if (found.bytes.count() == 1)
        starts.singleByte = static_cast<std::int32_t>(found.bytes._Find_first());
    starts.firstAny = found.firstAny;
    starts.firstBytes = found.firstBytes;
    return starts;
}

// A pattern `(c)rest` with `c` one character: what `rest` may start with, so that an attempt can
// be settled by the character after `c` alone.
void findLeadGroup(const StartAnalysis& analysis, const std::vector<TRegNode>& nodes,
                   RegStarts& starts) {
    if (nodes.empty())
        return;
    const TRegNode& group = nodes[0];
    if (group.Kind != nkGroup || group.MinCount != 1 || group.MaxCount != 1 ||
        group.Alternative >= 0 || group.Next < 0 || group.Inner < 0)
        return;
    const TRegNode& inner = nodes[static_cast<std::size_t>(group.Inner)];
    if (inner.Kind >= nkString || inner.MinCount != 1 || inner.MaxCount != 1 || inner.Next >= 0 ||
        inner.Alternative >= 0)
        return;
    StartSet follow;
    analysis.addAlternatives(group.Next, 1, follow);
    if (follow.any)
        return;
    starts.leadGroup = 0;
    starts.followBytes = follow.bytes;
    starts.followTrails = follow.trails;
    starts.followEndLeads = follow.endLeads;
}

// Whether every match of the pattern begins at position 1 (an alternative that opens with `^`)
// or ends at the end position (one that closes with a character or literal and `$`), and the
// bytes such matches may begin or end with.
void findEdges(const StartAnalysis& analysis, const std::vector<TRegNode>& nodes,
               RegStarts& starts) {
    std::bitset<256> first;
    std::bitset<256> last;
    auto node = [&](std::int32_t i) -> const TRegNode& {
        return nodes[static_cast<std::size_t>(i)];
    };
    for (std::int32_t a = 0; a >= 0; a = node(a).Alternative) {
        const TRegNode& n = node(a);
        if (n.Kind == nkBegin && n.MinCount >= 1) {
            if (n.Next < 0)
                return; // the empty match at position 1
            StartSet rest;
            analysis.addAlternatives(n.Next, 1, rest);
            if (rest.any || rest.firstAny)
                return;
            first |= rest.bytes | rest.firstBytes;
            continue;
        }
        // Down the chain to its last node; an alternative hung on a later node ends the search.
        std::int32_t before = -1;
        std::int32_t i = a;
        for (; node(i).Next >= 0; i = node(i).Next) {
            before = i;
            if (node(node(i).Next).Alternative >= 0)
                return;
        }
        if (node(i).Kind != nkEnd || node(i).MinCount < 1 || before < 0 ||
            node(before).MinCount < 1 || !analysis.addLastBytes(before, last))
            return;
    }
    starts.edgesOnly = true;
    starts.edgeFirst = first;
    starts.edgeLast = last;
}

// A pattern that opens with exactly one character, alone or as a group taken once, and goes on.
bool opensWithOneCharacter(const std::vector<TRegNode>& nodes) {
    if (nodes.empty())
        return false;
    auto once = [](const TRegNode& n) { return n.MinCount == 1 && n.MaxCount == 1; };
    const TRegNode& head = nodes[0];
    if (head.Alternative >= 0 || head.Next < 0 || !once(head))
        return false;
    if (head.Kind < nkString)
        return true;
    if (head.Kind != nkGroup || head.Inner < 0)
        return false;
    const TRegNode& inner = nodes[static_cast<std::size_t>(head.Inner)];
    return inner.Kind < nkString && once(inner) && inner.Next < 0 && inner.Alternative < 0;
}

// A pattern of one node that matches exactly one character.
bool isOneCharacter(const std::vector<TRegNode>& nodes) {
    if (nodes.size() != 1)
        return false;
    const TRegNode& n = nodes[0];
    if (n.MinCount != 1 || n.MaxCount != 1 || n.Next >= 0 || n.Alternative >= 0)
        return false;
    return n.Kind < nkString ||
           (n.Kind == nkString && sjis::charLength(n.Text, 0) == n.Text.size());
}

} // namespace

RegStarts FindStarts(const std::vector<TRegNode>& nodes, const std::vector<std::int32_t>& setOf,
                     const std::vector<RegSet>& sets, bool ignoreCase) {
    const StartAnalysis analysis{nodes, setOf, sets, ignoreCase};
    StartSet found;
    analysis.addAlternatives(0, 0, found);
    RegStarts starts = compactOf(found);
    findLeadGroup(analysis, nodes, starts);
    RequiredAnalysis required{nodes, setOf, sets, ignoreCase, false};
    starts.required = required.ofLevel(0, 0);
    RequiredAnalysis anywhere{nodes, setOf, sets, ignoreCase, true};
    starts.requiredAnywhere = anywhere.ofLevel(0, 0);
    findEdges(analysis, nodes, starts);
    if (opensWithOneCharacter(nodes)) {
        RequiredAnalysis after{nodes, setOf, sets, ignoreCase, true};
        starts.afterFirst = after.ofLevel(nodes[0].Next, 1, true);
        for (const std::string& text : starts.afterFirst)
            if (starts.afterFirstBytes.find(text[0]) == std::string::npos)
                starts.afterFirstBytes += text[0];
    }
    starts.oneCharacter = isOneCharacter(nodes);
    return starts;
}

} // namespace quillon::detail
