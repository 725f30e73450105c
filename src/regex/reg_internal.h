// Inside the pattern engine: the flat node list the compiler builds, with each node's latest match,
// what the compiler works out for the matcher beside it, the character classes both of them ask,
// the search's scratch space and the search the replacer calls. For the engine's own files and
// its tests; other modules use reg.h.
#pragma once

#include "regex/reg.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillon {

/// Node kinds; kinds below nkString are the one-character kinds, the only ones ever merged.
enum TRegNodeKind : std::uint8_t {
    nkAny = 1,
    nkDigit = 2,
    nkNotDigit = 3,
    nkWord = 4,
    nkNotWord = 5,
    nkSpace = 6,
    nkNotSpace = 7,
    nkSet = 8,
    nkNotSet = 9,
    nkString = 16,
    nkBegin = 17,
    nkEnd = 18,
    nkGroup = 19,
};

/// Upper repetition bound of a quantifier that names none.
inline constexpr std::int32_t kRegMaxRepeat = 9999;

/// One node of a compiled pattern; indices are 0-based positions in the owning list.
struct TRegNode {
    std::uint8_t Kind = nkAny;     ///< a TRegNodeKind
    std::int32_t MinCount = 1;     ///< least repetitions that must match
    std::int32_t MaxCount = 1;     ///< most repetitions tried
    std::string Text;              ///< nkString: literal bytes; sets: the set description
    std::int32_t Next = -2;        ///< next node of the sequence; -1 closed, -2 open
    std::int32_t Alternative = -1; ///< on an alternative's first node: the next one, or -1
    std::int32_t Inner = -1;       ///< nkGroup: first node of the body, else -1
    std::int32_t MatchStart = 0;   ///< 1-based subject position of the latest match, 0 none
    std::int32_t MatchEnd = 0;     ///< position just after that match
};

} // namespace quillon

namespace quillon::detail {

/// A set description split once at compile time, with the membership of every one-byte code
/// worked out for both case modes.
struct RegSet {
    std::array<std::bitset<256>, 2> oneByte;  ///< [ignoreCase] membership of codes 0-255
    std::vector<std::uint16_t> doubleSingles; ///< sorted double-byte members
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges; ///< (low, high) reaching >= 256

    /// Membership of the character code `c` (a one-byte code below 256, else lead * 256 +
    /// trail); double-byte codes never fold.
    bool contains(std::uint32_t c, bool ignoreCase) const {
        if (c < 256)
            return oneByte[ignoreCase ? 1 : 0][c];
        if (std::binary_search(doubleSingles.begin(), doubleSingles.end(), c))
            return true;
        for (const auto& [low, high] : ranges)
            if (low <= c && c <= high)
                return true;
        return false;
    }
};

/// ‹\d›: the ASCII digits, for character codes as RegSet::contains takes them.
inline bool isDigitCode(std::uint32_t c) {
    return c >= '0' && c <= '9';
}
/// ‹\w›: ASCII digits and Latin letters.
inline bool isWordCode(std::uint32_t c) {
    return isDigitCode(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
/// ‹\s›: TAB, LF, FF, CR and the blank.
inline bool isSpaceCode(std::uint32_t c) {
    return c == 9 || c == 10 || c == 12 || c == 13 || c == 32;
}

/// Whether a node of the one-character kind `kind` (nkAny to nkNotSet) accepts the character
/// code `c`; `set` is the node's set for nkSet and nkNotSet and is not read for the others.
inline bool acceptsCode(std::uint8_t kind, const RegSet* set, bool ignoreCase, std::uint32_t c) {
    switch (kind) {
    case nkAny:
        return true;
    case nkDigit:
        return isDigitCode(c);
    case nkNotDigit:
        return !isDigitCode(c);
    case nkWord:
        return isWordCode(c);
    case nkNotWord:
        return !isWordCode(c);
    case nkSpace:
        return isSpaceCode(c);
    case nkNotSpace:
        return !isSpaceCode(c);
    case nkSet:
        return set->contains(c, ignoreCase);
    case nkNotSet:
        return !set->contains(c, ignoreCase);
    default:
        return false;
    }
}

/// The start positions at which a match may begin, as the start-position analysis found them.
struct RegStarts {
    bool any = true;              ///< no filter: every start position is tried
    std::bitset<256> bytes;       ///< subject bytes at which a match may start
    std::int32_t singleByte = -1; ///< the only byte in `bytes`, or -1
    /// Per first byte: 0, or 1 + the row of `trails` that holds the second bytes with which a
    /// double-byte first character of a match may end; a lead byte that is the subject's last
    /// byte may start one only when it is in `endLeads`.
    std::array<std::uint8_t, 256> trailRow{};
    std::vector<std::bitset<256>> trails;
    std::bitset<256> endLeads;
    bool firstAny = false;       ///< position 1 may start a match whatever its byte
    std::bitset<256> firstBytes; ///< bytes that may start a match at position 1 only
    /// Byte strings of which every match holds one, each matched before any group can record a
    /// position; empty when the pattern has none such. A subject that holds none of them is
    /// passed over whole, leaving every group as the step-by-step search would.
    std::vector<std::string> required;
    /// When the pattern is one sequence that opens with a group taken once around one character
    /// taken once (as `(\d)...`): that group's node, else -1. An attempt whose next character
    /// `followBytes` and `followTrails` refuse fails once the group has recorded that character,
    /// so the search records it without the attempt.
    std::int32_t leadGroup = -1;
    std::bitset<256> followBytes;               ///< first bytes of what may follow the group
    std::vector<std::bitset<256>> followTrails; ///< per byte: second bytes after a lead byte
    std::bitset<256> followEndLeads;            ///< lead bytes that may follow as the last byte

    // What a search may use once no group need be left as a failing search leaves it (a pattern
    // without groups, or a list whose caller reads only groups that every match sets).
    /// Byte strings of which every match holds one, wherever they lie; empty when none such.
    std::vector<std::string> requiredAnywhere;
    /// Every match begins at position 1 or ends at the end position: a subject of a byte or more
    /// whose first byte is not in `edgeFirst` and whose last byte is not in `edgeLast` holds none.
    bool edgesOnly = false;
    std::bitset<256> edgeFirst; ///< bytes a match from position 1 may begin with
    std::bitset<256> edgeLast;  ///< bytes a match up to the end position may end with
    /// When the pattern is one sequence that opens with exactly one character: byte strings one of
    /// which begins what follows that character in every match. A match can then begin only at
    /// the character just before one of them, so only those positions are tried.
    std::vector<std::string> afterFirst;
    std::string afterFirstBytes; ///< the different first bytes of `afterFirst`
    /// The pattern matches exactly one character and has no group and no anchor: a replacement
    /// of its leftmost match leaves no match before it, so the next pass may search from there.
    bool oneCharacter = false;
};

/// The start positions and the required strings of the compiled `nodes`, whose set nodes are
/// `sets[setOf[node]]`. A position is left out only where every alternative fails before a group
/// records anything.
RegStarts FindStarts(const std::vector<TRegNode>& nodes, const std::vector<std::int32_t>& setOf,
                     const std::vector<RegSet>& sets, bool ignoreCase);

/// One frame of the explicit backtracking stack of a sequence.
struct RegFrame {
    std::int32_t node;
    std::int32_t start;
    std::int32_t bound;
    std::int32_t length;     ///< bytes the node matched
    std::int32_t count;      ///< repetitions it matched
    std::int32_t levelFirst; ///< first node of the level the node belongs to
    std::int32_t levelStart; ///< where that level started
};

/// A compiled pattern: its nodes (node 0 is the entry) and what the compiler works out for the
/// matcher. Only the positions of nkGroup nodes, which the replacement reads, are kept exactly as
/// a step-by-step search leaves them; the search skips work that records nothing else of use.
struct RegProgram {
    std::vector<TRegNode> nodes;
    bool ignoreCase = false;          ///< the switch the pattern was compiled with
    bool staleGroupsUnread = false;   ///< RegIgnoreStaleGroups: failing searches may skip groups
    std::vector<std::int32_t> groups; ///< node index of group n + 1
    std::vector<std::int32_t> setOf;  ///< per node: index into `sets`, or -1
    std::vector<RegSet> sets;
    std::vector<std::string> foldedText; ///< per node: nkString text with one-byte letters lowered
    std::vector<std::string> foldable;   ///< per node: 1 where a byte is a one-byte character
    std::vector<std::uint8_t> groupFree; ///< per node: no group is reachable from it
    bool memoWorth = false;              ///< stacked quantifiers that the failure memo helps
    RegStarts starts;
    // Search scratch, kept to make a search allocate nothing once it has grown.
    std::vector<std::uint8_t> charLen; ///< per subject byte: 2 starts a double-byte character
    std::vector<RegFrame> stack;
    std::vector<std::uint64_t> failed; ///< per (node, position): that level failed
};

/// The engine's view of a list for its stages and its tests.
struct RegAccess {
    /// The compiled nodes, or null for a list that holds no compiled pattern.
    static const RegProgram* program(const TRegNodeList& list) noexcept {
        return list.m_program.get();
    }
    /// The same for changing it: the tests drop the start filters to compare the plain search.
    static RegProgram* mutableProgram(TRegNodeList& list) noexcept { return list.m_program.get(); }
};

// The search that the matcher offers to the replacer: where the leftmost match lies.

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

// For a pattern with `starts.oneCharacter`: the leftmost match at or after `from` (a character
// start, as the subject reads from position 1) in `subject`, by the search's own tests and with the
// steps it would take from `budget`; its 1-based start in `at` and its bytes in `length`. False
// when there is none, or when the steps ran out, which then sets `budget.stopped`.
bool RegFindOneCharacter(RegProgram& program, std::string_view subject, std::int32_t from,
                         RegBudget& budget, std::int32_t& at, std::int32_t& length);

} // namespace quillon::detail
