// DigitPattern: the metadata's patterns parsed into a tree, built into an automaton without
// loops (every repeat is counted), and its nodes sorted once by how many digits they can still
// read, so that asking how far a number must be read is a walk of its leading digits.
#include "processing/phone_digit_pattern.h"

#include <bit>
#include <memory>
#include <utility>

namespace quillon::phone {

namespace {

constexpr std::uint16_t kAnyDigit = 0x3FF;

// A parsed pattern: a class of digits, a row, alternatives, a counted repeat or a group.
struct Tree {
    enum class Kind : std::uint8_t { Digits, Row, Either, Repeat, Group };
    explicit Tree(Kind k, std::uint16_t set = 0) : kind(k), digits(set) {}
    Kind kind;
    std::uint16_t digits = 0; // Digits: the class
    bool capturing = false;   // Group
    unsigned least = 0;       // Repeat
    unsigned most = 0;        // Repeat
    std::vector<Tree> parts;
};

// A recursive-descent reader of the subset; any other sign fails it.
class Parser {
public:
    explicit Parser(std::string_view text) : m_text(text) {}

    std::optional<Tree> parse() {
        std::optional<Tree> tree = either();
        if (!tree || m_at != m_text.size())
            return std::nullopt;
        return tree;
    }

private:
    bool next(char c) {
        if (m_at < m_text.size() && m_text[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }

    std::optional<Tree> either() {
        Tree tree{Tree::Kind::Either};
        do {
            std::optional<Tree> row = this->row();
            if (!row)
                return std::nullopt;
            tree.parts.push_back(std::move(*row));
        } while (next('|'));
        if (tree.parts.size() == 1)
            return std::move(tree.parts.front());
        return tree;
    }

    std::optional<Tree> row() {
        Tree tree{Tree::Kind::Row};
        while (m_at < m_text.size() && m_text[m_at] != '|' && m_text[m_at] != ')') {
            std::optional<Tree> atom = this->atom();
            if (!atom || !repeat(*atom))
                return std::nullopt;
            tree.parts.push_back(std::move(*atom));
        }
        return tree;
    }

    std::optional<Tree> atom() {
        if (m_at >= m_text.size())
            return std::nullopt;
        const char c = m_text[m_at++];
        if (c >= '0' && c <= '9')
            return Tree(Tree::Kind::Digits, static_cast<std::uint16_t>(1u << (c - '0')));
        if (c == '\\')
            return next('d') ? std::optional<Tree>(Tree(Tree::Kind::Digits, kAnyDigit))
                             : std::nullopt;
        if (c == '[')
            return digitClass();
        if (c == '(') {
            Tree group{Tree::Kind::Group};
            group.capturing = true;
            if (next('?')) {
                if (!next(':'))
                    return std::nullopt; // a look-around or a flag
                group.capturing = false;
            }
            std::optional<Tree> inside = either();
            if (!inside || !next(')'))
                return std::nullopt;
            group.parts.push_back(std::move(*inside));
            return group;
        }
        return std::nullopt;
    }

    std::optional<Tree> digitClass() {
        std::uint16_t digits = 0;
        while (!next(']')) {
            if (m_at >= m_text.size())
                return std::nullopt;
            char c = m_text[m_at++];
            if (c == '\\' && next('d')) {
                digits |= kAnyDigit;
                continue;
            }
            if (c < '0' || c > '9')
                return std::nullopt; // a negated class or a letter
            char last = c;
            if (m_at + 1 < m_text.size() && m_text[m_at] == '-' && m_text[m_at + 1] != ']') {
                last = m_text[m_at + 1];
                m_at += 2;
                if (last < c || last > '9')
                    return std::nullopt;
            }
            for (; c <= last; ++c)
                digits |= static_cast<std::uint16_t>(1u << (c - '0'));
        }
        if (digits == 0)
            return std::nullopt;
        return Tree(Tree::Kind::Digits, digits);
    }

    std::optional<unsigned> number() {
        unsigned value = 0;
        const std::size_t begin = m_at;
        while (m_at < m_text.size() && m_text[m_at] >= '0' && m_text[m_at] <= '9' &&
               m_at - begin < 3)
            value = value * 10 + static_cast<unsigned>(m_text[m_at++] - '0');
        if (m_at == begin)
            return std::nullopt;
        return value;
    }

    // A quantifier after `atom`, if any: `?`, `{n}` or `{n,m}` with m at most the longest
    // number; an unbounded one fails, since the automaton has no loops.
    bool repeat(Tree& atom) {
        unsigned least = 0;
        unsigned most = 0;
        if (next('?')) {
            most = 1;
        } else if (next('{')) {
            const std::optional<unsigned> low = number();
            if (!low)
                return false;
            least = most = *low;
            if (next(',')) {
                const std::optional<unsigned> high = number();
                if (!high)
                    return false;
                most = *high;
            }
            if (!next('}') || most < least || most > kMostPatternDigits)
                return false;
        } else {
            return true;
        }
        if (m_at < m_text.size() && (m_text[m_at] == '?' || m_text[m_at] == '+' ||
                                     m_text[m_at] == '*' || m_text[m_at] == '{'))
            return false;
        Tree repeated{Tree::Kind::Repeat};
        repeated.least = least;
        repeated.most = most;
        repeated.parts.push_back(std::move(atom));
        atom = std::move(repeated);
        return true;
    }

    std::string_view m_text;
    std::size_t m_at = 0;
};

bool holdsGroup(const Tree& tree) {
    if (tree.kind == Tree::Kind::Group && tree.capturing)
        return true;
    for (const Tree& part : tree.parts)
        if (holdsGroup(part))
            return true;
    return false;
}

std::optional<std::size_t> topLevelGroupsOf(const Tree& tree) {
    const auto isPlainGroup = [](const Tree& part) {
        return part.kind == Tree::Kind::Group && part.capturing && !holdsGroup(part.parts.front());
    };
    if (isPlainGroup(tree))
        return 1;
    if (tree.kind != Tree::Kind::Row || tree.parts.empty())
        return std::nullopt;
    for (const Tree& part : tree.parts)
        if (!isPlainGroup(part))
            return std::nullopt;
    return tree.parts.size();
}

} // namespace

// Builds the nodes of a tree, each part given the node that follows it.
class PatternBuilder {
public:
    explicit PatternBuilder(DigitPattern& pattern) : m_pattern(pattern) {}

    std::int32_t build(const Tree& tree, std::int32_t follow) {
        switch (tree.kind) {
        case Tree::Kind::Digits:
            return add({tree.digits, follow, -1, false});
        case Tree::Kind::Row:
            for (auto part = tree.parts.rbegin(); part != tree.parts.rend(); ++part)
                follow = build(*part, follow);
            return follow;
        case Tree::Kind::Either: {
            std::int32_t entry = build(tree.parts.back(), follow);
            for (std::size_t i = tree.parts.size() - 1; i-- > 0;)
                entry = add({0, build(tree.parts[i], follow), entry, false});
            return entry;
        }
        case Tree::Kind::Repeat: {
            std::int32_t entry = follow;
            for (unsigned i = tree.least; i < tree.most; ++i)
                entry = add({0, build(tree.parts.front(), entry), follow, false});
            for (unsigned i = 0; i < tree.least; ++i)
                entry = build(tree.parts.front(), entry);
            return entry;
        }
        case Tree::Kind::Group:
            return build(tree.parts.front(), follow);
        }
        return follow;
    }

    std::int32_t add(DigitPattern::Node node) {
        m_pattern.m_nodes.push_back(node);
        return static_cast<std::int32_t>(m_pattern.m_nodes.size() - 1);
    }

private:
    DigitPattern& m_pattern;
};

std::optional<DigitPattern> DigitPattern::compile(std::string_view pattern) {
    // Far beyond the metadata's longest pattern: a bound on the automaton's size.
    constexpr std::size_t kLongestPattern = 1u << 14;
    if (pattern.size() > kLongestPattern)
        return std::nullopt;
    std::optional<Tree> tree = Parser(pattern).parse();
    if (!tree)
        return std::nullopt;
    DigitPattern compiled;
    PatternBuilder builder(compiled);
    const std::int32_t end = builder.add({0, -1, -1, true});
    const std::int32_t start = builder.build(*tree, end);
    constexpr std::size_t kMostNodes = 1u << 16;
    if (compiled.m_nodes.size() > kMostNodes)
        return std::nullopt;
    compiled.m_groups = topLevelGroupsOf(*tree);
    compiled.finish(start);
    return compiled;
}

void DigitPattern::addClosure(std::int32_t node, Bits& into) const {
    // The automaton has no loops, but splits may share their ways: a node seen is not walked
    // again.
    std::vector<std::int32_t> pending{node};
    while (!pending.empty()) {
        const std::int32_t at = pending.back();
        pending.pop_back();
        std::uint64_t& word = into[static_cast<std::size_t>(at) / 64];
        const std::uint64_t bit = std::uint64_t{1} << (at % 64);
        if (word & bit)
            continue;
        word |= bit;
        const Node& n = m_nodes[static_cast<std::size_t>(at)];
        if (n.accepts || n.digits != 0)
            continue;
        pending.push_back(n.next);
        if (n.other >= 0)
            pending.push_back(n.other);
    }
}

DigitPattern::Bits DigitPattern::closure(std::int32_t node) const {
    Bits set((m_nodes.size() + 63) / 64, 0);
    addClosure(node, set);
    return set;
}

void DigitPattern::finish(std::int32_t start) {
    const std::size_t count = m_nodes.size();
    const std::size_t words = (count + 63) / 64;
    m_closures.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const Node& n = m_nodes[i];
        m_closures.push_back(n.digits != 0 ? closure(n.next) : Bits());
    }
    m_start = closure(start);
    Bits accepting(words, 0);
    for (std::size_t i = 0; i < count; ++i)
        if (m_nodes[i].accepts)
            accepting[i / 64] |= std::uint64_t{1} << (i % 64);
    // With k digits left a reading node can end when its next nodes can end with k - 1, and is
    // wild when it reads any digit and its next nodes that can end are wild with k - 1; a node
    // that cannot end at all is wild trivially, since no match goes through it.
    Bits all(words, ~std::uint64_t{0});
    m_finishes.assign(kMostPatternDigits + 1, Bits(words, 0));
    m_wild.assign(kMostPatternDigits + 1, all);
    m_reaches.assign(kMostPatternDigits + 1, accepting);
    m_wildReach.assign(kMostPatternDigits + 1, accepting);
    m_finishes[0] = accepting;
    for (std::size_t k = 1; k <= kMostPatternDigits; ++k) {
        for (std::size_t i = 0; i < count; ++i) {
            const Node& n = m_nodes[i];
            if (n.digits == 0)
                continue;
            const Bits& after = m_closures[i];
            const std::uint64_t bit = std::uint64_t{1} << (i % 64);
            const bool finishes = anyIn(after, m_finishes[k - 1]);
            if (finishes)
                m_finishes[k][i / 64] |= bit;
            const bool wild = !finishes || (n.digits == kAnyDigit && allIn(after, m_wild[k - 1]));
            if (!wild)
                m_wild[k][i / 64] &= ~bit;
            if (anyIn(after, m_reaches[k - 1]))
                m_reaches[k][i / 64] |= bit;
            if (n.digits == kAnyDigit && anyIn(after, m_wildReach[k - 1]))
                m_wildReach[k][i / 64] |= bit;
        }
    }
}

bool DigitPattern::anyIn(const Bits& set, const Bits& mask) const {
    for (std::size_t w = 0; w < set.size(); ++w)
        if (set[w] & mask[w])
            return true;
    return false;
}

bool DigitPattern::allIn(const Bits& set, const Bits& mask) const {
    for (std::size_t w = 0; w < set.size(); ++w)
        if (set[w] & ~mask[w])
            return false;
    return true;
}

DigitPattern::Bits DigitPattern::step(const Bits& from, int digit) const {
    Bits to(from.size(), 0);
    for (std::size_t w = 0; w < from.size(); ++w) {
        for (std::uint64_t word = from[w]; word != 0; word &= word - 1) {
            const std::size_t i = w * 64 + static_cast<std::size_t>(std::countr_zero(word));
            if (m_nodes[i].digits & (1u << digit))
                for (std::size_t v = 0; v < to.size(); ++v)
                    to[v] |= m_closures[i][v];
        }
    }
    return to;
}

std::uint16_t DigitPattern::sameWays(const Bits& from, int digit) const {
    // A digit takes the same ways as `digit` when every reading node takes both or neither:
    // then every way through the pattern is open to both alike, groups and all.
    std::uint16_t same = kAnyDigit;
    for (std::size_t w = 0; w < from.size(); ++w) {
        for (std::uint64_t word = from[w]; word != 0; word &= word - 1) {
            const std::uint16_t takes =
                m_nodes[w * 64 + static_cast<std::size_t>(std::countr_zero(word))].digits;
            if (takes != 0)
                same &= (takes & (1 << digit)) != 0 ? takes : static_cast<std::uint16_t>(~takes);
        }
    }
    return same & kAnyDigit;
}

std::size_t DigitPattern::settledDepth(std::string_view digits, Match how,
                                       std::uint16_t* alike) const {
    const std::size_t length = std::min(digits.size(), kMostPatternDigits);
    Bits at = m_start;
    for (std::size_t d = 0;; ++d) {
        const std::size_t left = length - d;
        if (how == Match::Whole ? allIn(at, m_wild[left])
                                : anyIn(at, m_wildReach[left]) || !anyIn(at, m_reaches[left]))
            return d;
        if (d == length)
            return d; // unreachable: with no digit left every node is settled
        const int digit = digits[d] - '0';
        if (alike)
            alike[d] &= sameWays(at, digit);
        at = step(at, digit);
    }
}

} // namespace quillon::phone
