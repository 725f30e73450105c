// The numbering library's regular expressions over national numbers, compiled into automata of
// digits, and how many leading digits of a number they read before their answer is settled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace quillon::phone {

/// The longest string of digits the automata answer for: no number is longer, with its
/// international prefix, country code and national prefix.
inline constexpr std::size_t kMostPatternDigits = 24;

/// One pattern of the library's metadata (digits, `\d`, classes of digits, groups, alternatives,
/// `?` and counted repeats: all the metadata uses) as an automaton over the digits 0 to 9.
class DigitPattern {
public:
    /// The pattern compiled, or nothing when it uses anything beyond that subset (an anchor, a
    /// letter, an unbounded repeat) or is malformed.
    static std::optional<DigitPattern> compile(std::string_view pattern);

    /// How the library applies a pattern: to the whole text, or to its start only.
    enum class Match : std::uint8_t { Whole, Start };

    /// The fewest leading digits of `digits` (at most its length) after which the answer of
    /// matching `how` is the same for every string of digits as long as `digits` that begins
    /// with them; and, for a whole match, after which the rest of every such string is read by
    /// "any digit" only, so the match takes the same path and the same groups through all of
    /// them. `digits` holds ASCII digits only, at most kMostPatternDigits of them. With
    /// `alike`, each alike[k] below that depth keeps only the digits (bit d for digit d) that
    /// take the same ways through the pattern as digits[k] there, so that a string differing at
    /// k by such a digit matches as `digits` does.
    std::size_t settledDepth(std::string_view digits, Match how,
                             std::uint16_t* alike = nullptr) const;

    /// Whether the pattern is a row of capturing groups with none inside another, and how many:
    /// the shape of a format's pattern whose groups together are the whole number.
    std::optional<std::size_t> topLevelGroups() const noexcept { return m_groups; }

private:
    using Bits = std::vector<std::uint64_t>; // one bit per node

    struct Node {
        std::uint16_t digits = 0; // the digits a reading node takes (bit d for digit d)
        std::int32_t next = -1;   // a reading node's next node
        std::int32_t other = -1;  // a split's second way; -1 for a reading node
        bool accepts = false;     // the end of the pattern
    };

    DigitPattern() = default;
    void finish(std::int32_t start);
    Bits closure(std::int32_t node) const;
    void addClosure(std::int32_t node, Bits& into) const;
    Bits step(const Bits& from, int digit) const;
    std::uint16_t sameWays(const Bits& from, int digit) const;
    bool anyIn(const Bits& set, const Bits& mask) const;
    bool allIn(const Bits& set, const Bits& mask) const;

    std::vector<Node> m_nodes;
    Bits m_start;
    std::vector<Bits> m_closures; // the nodes each node reaches without reading
    // Reading and accepting nodes by how many digits remain (index 0 to kMostPatternDigits):
    std::vector<Bits> m_finishes;  // can end in exactly that many digits
    std::vector<Bits> m_wild;      // every way of ending in exactly that many reads any digit
    std::vector<Bits> m_reaches;   // can reach the end within that many digits
    std::vector<Bits> m_wildReach; // can reach the end within that many by "any digit" alone
    std::optional<std::size_t> m_groups;

    friend class PatternBuilder;
};

} // namespace quillon::phone
