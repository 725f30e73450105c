// FindStarts: the start-position analysis of a compiled pattern, which tells the matcher the
// first characters a match can begin with, so that it skips the other start positions unseen.
#include "core/sjis.h"
#include "regex/reg_internal.h"

#include <bitset>
#include <cstdint>
#include <vector>

namespace quillon::detail {

namespace {

// Beyond this depth of groups and anchors the analysis gives up and lets every position start.
constexpr int kMaxDepth = 64;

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

} // namespace

RegStarts FindStarts(const std::vector<TRegNode>& nodes, const std::vector<std::int32_t>& setOf,
                     const std::vector<RegSet>& sets, bool ignoreCase) {
    const StartAnalysis analysis{nodes, setOf, sets, ignoreCase};
    StartSet found;
    analysis.addAlternatives(0, 0, found);
    return compactOf(found);
}

} // namespace quillon::detail
