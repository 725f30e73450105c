// The reference matcher: every step of the search and the replacement taken as it stands.
#include "regex/reg_reference.h"

#include "core/comma_rules.h"
#include "core/sjis.h"
#include "regex/reg_dump.h"

namespace quillon::testing {

namespace {

// Finds the leftmost place where a list of pattern nodes fits a subject and builds the text with
// that match replaced. replace marks the two-byte characters, then starts matchList at each
// character; matchList walks nodes and alternatives, has matchNode take one node's repetitions and
// shortens them when the rest fails. Groups lead from matchNode back into matchList. Positions
// count bytes from 1, a bound is the last position a node may use, and the positions written into
// m_nodes outlive the search.
bool isLead(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// Characters of `text` from its start: (offset, length) pairs.
std::vector<std::pair<std::size_t, std::size_t>> charactersOf(std::string_view text) {
    std::vector<std::pair<std::size_t, std::size_t>> chars;
    for (std::size_t i = 0; i < text.size();) {
        // A lead byte pairs with whatever byte follows it; at the end of the text it stands alone
        // as one character.
        const std::size_t len =
            (isLead(static_cast<unsigned char>(text[i])) && i + 1 < text.size()) ? 2 : 1;
        chars.emplace_back(i, len);
        i += len;
    }
    return chars;
}

unsigned firstCode(std::string_view item) {
    if (item.empty())
        return 0;
    const auto c = static_cast<unsigned char>(item[0]);
    if (isLead(c) && item.size() > 1)
        return c * 256u + static_cast<unsigned char>(item[1]);
    return c;
}

std::string foldItem(std::string_view item) {
    std::string out(item);
    // Second bytes are left alone: folding the 0x41 of 0x83 0x41 would make it another character,
    // 0x83 0x61.
    for (const auto& [at, len] : charactersOf(item))
        if (len == 1 && out[at] >= 'A' && out[at] <= 'Z')
            out[at] = static_cast<char>(out[at] + 0x20);
    return out;
}

} // namespace

RegReference::RegReference(const TRegNodeList& list)
    : m_nodes(NodesOf(list)), m_ignoreCase(list.ignoreCase()) {}

bool RegReference::startsDoubleByte(int p) const {
    // The table decides, not the byte, since a second byte can have a lead byte's value, as 0x9A
    // in 0x8E 0x9A.
    return m_doubleStart[static_cast<std::size_t>(p)];
}

unsigned RegReference::codeAt(int p, int& charLength) const {
    if (startsDoubleByte(p)) {
        charLength = 2;
        return byteAt(p) * 256u + byteAt(p + 1);
    }
    charLength = 1;
    return byteAt(p);
}

bool RegReference::inSet(unsigned code, const std::string& description) const {
    std::vector<std::string> items = SplitCommaRules(description);
    if (items.empty())
        items.emplace_back();
    if (m_ignoreCase) {
        for (std::string& item : items)
            item = foldItem(item);
        if (code >= 0x41 && code <= 0x5A)
            code += 0x20;
    }
    std::string bytes;
    if (code > 255)
        bytes += static_cast<char>(code >> 8);
    bytes += static_cast<char>(code & 0xFF);
    for (const auto& [at, len] : charactersOf(items[0]))
        if (items[0].compare(at, len, bytes) == 0)
            return true;
    // Items after the first are range ends in pairs. They compare as codes, so a range may cross
    // from one byte to two: 0x7E to 0x829F takes in 0xB1.
    for (std::size_t i = 1; i + 1 < items.size(); i += 2) {
        const unsigned low = firstCode(items[i]);
        if (low <= code && code <= firstCode(items[i + 1]))
            return true;
    }
    return false;
}

bool RegReference::literalAt(const std::string& text, int p) const {
    const auto k = static_cast<int>(text.size());
    if (p + k - 1 > length())
        return false;
    const std::string_view here = m_subject.substr(static_cast<std::size_t>(p - 1), text.size());
    // This compares bytes, so a literal ending in a lone lead byte can match half of a two-byte
    // character.
    if (!m_ignoreCase)
        return here == text;
    return foldItem(here) == foldItem(text) && charactersOf(here) == charactersOf(text);
}

bool RegReference::passes(const TRegNode& node, unsigned c) const {
    // Two-byte codes start at 0x8100, so they fail these three tests and pass the negated classes.
    const bool digit = c >= '0' && c <= '9';
    const bool word = digit || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    const bool space = c == 9 || c == 10 || c == 12 || c == 13 || c == 32;
    switch (node.Kind) {
    case nkAny:
        return true;
    case nkDigit:
        return digit;
    case nkNotDigit:
        return !digit;
    case nkWord:
        return word;
    case nkNotWord:
        return !word;
    case nkSpace:
        return space;
    case nkNotSpace:
        return !space;
    case nkSet:
        return inSet(c, node.Text);
    case nkNotSet:
        return !inSet(c, node.Text);
    default:
        return false;
    }
}

// Takes as many repetitions as fit under bound and returns their bytes, or -1 with pos put back.
// Giving some back is left to matchList.
int RegReference::matchNode(int index, int& pos, int bound) {
    const TRegNode node = m_nodes[static_cast<std::size_t>(index)];
    const int saved = pos;
    int i = 0;
    while (i < node.MaxCount) {
        if (node.Kind == nkBegin)
            return pos == 1 ? 0 : -1;
        if (node.Kind == nkEnd)
            return pos > length() ? 0 : -1;
        if (node.Kind == nkString) {
            const auto k = static_cast<int>(node.Text.size());
            if (pos + k - 1 > bound || !literalAt(node.Text, pos))
                break;
            pos += k;
        } else if (node.Kind == nkGroup) {
            const int before = pos;
            if (!matchList(node.Inner, pos, bound))
                break;
            if (pos == before) { // the same empty repetition again and again: count them all
                i = node.MaxCount;
                break;
            }
        } else {
            if (pos > bound || pos > length())
                break;
            int charLength;
            if (!passes(node, codeAt(pos, charLength)))
                break;
            pos += charLength;
        }
        ++i;
    }
    // An anchor gets here only when MaxCount kept the loop from running; its position is tested
    // all the same.
    if (node.Kind == nkBegin)
        return pos == 1 ? 0 : -1;
    if (node.Kind == nkEnd)
        return pos > length() ? 0 : -1;
    if (i >= node.MinCount)
        return pos - saved;
    pos = saved;
    return -1;
}

// Tries the alternatives in order and takes the first that fits, even if a later one is longer. On
// failure pos is unchanged.
bool RegReference::matchList(int a, int& pos, int bound) {
    while (a >= 0) {
        const int start = pos;
        int b = bound;
        for (;;) {
            const int d = matchNode(a, pos, b);
            if (d == -1)
                break;
            TRegNode& node = m_nodes[static_cast<std::size_t>(a)];
            // Written before the rest is tried and not undone if that fails: (a)x|b on ab matches
            // b, yet group 1 keeps a.
            node.MatchStart = start;
            node.MatchEnd = start + d;
            if (node.Next < 0)
                return true;
            if (matchList(node.Next, pos, bound))
                return true;
            if (d == 0)
                break;
            // The node ended at start + d - 1, so this gives up its last byte, and the next step
            // the whole character if it has two. For (.*)字 on 漢字字, start 1 and d 6 give 5, where 字
            // starts, so b becomes 4 and the retry takes 漢字.
            b = start + d - 2;
            if (b >= 1 && startsDoubleByte(b))
                b = b - 1;
            pos = start;
        }
        pos = start;
        a = m_nodes[static_cast<std::size_t>(a)].Alternative;
    }
    return false;
}

void RegReference::appendGroupText(int number, std::string& out) const {
    int seen = 0;
    for (const TRegNode& node : m_nodes) {
        if (node.Kind != nkGroup || ++seen != number)
            continue;
        if (node.MatchStart == 0 || node.MatchStart > length())
            return;
        int len = node.MatchEnd - node.MatchStart;
        // Positions may come from an earlier, longer subject: 2 to 5 read in 3 bytes gives len 3,
        // cut here to 2.
        if (node.MatchStart + len - 1 > length())
            len = length() - node.MatchStart + 1;
        if (len > 0)
            out.append(m_subject.substr(static_cast<std::size_t>(node.MatchStart - 1),
                                        static_cast<std::size_t>(len)));
        return;
    }
}

// The result must not share storage with subject or replacement, which are still read while it is
// written.
bool RegReference::replace(std::string_view subject, std::string_view replacement,
                           std::string& result) {
    m_subject = subject;
    const int n = length();
    m_doubleStart.assign(subject.size() + 2, false);
    for (const auto& [at, len] : charactersOf(subject))
        if (len == 2)
            m_doubleStart[at + 1] = true;
    for (const auto& [at, len] : charactersOf(subject)) {
        const int p = static_cast<int>(at) + 1;
        int pos = p;
        if (!matchList(0, pos, n))
            continue;
        result.assign(subject.substr(0, at));
        const auto chars = charactersOf(replacement);
        for (std::size_t k = 0; k < chars.size(); ++k) {
            const auto [ra, rl] = chars[k];
            const char c = replacement[ra];
            if (rl == 1 && c == '\\') {
                if (k + 1 < chars.size()) {
                    ++k;
                    result.append(replacement.substr(chars[k].first, chars[k].second));
                }
            } else if (rl == 1 && c == '$' && k + 1 < chars.size() && chars[k + 1].second == 1 &&
                       replacement[chars[k + 1].first] >= '1' &&
                       replacement[chars[k + 1].first] <= '9') {
                ++k;
                appendGroupText(replacement[chars[k].first] - '0', result);
            } else {
                result.append(replacement.substr(ra, rl));
            }
        }
        result.append(subject.substr(static_cast<std::size_t>(pos - 1)));
        return true;
    }
    result.assign(subject);
    // An empty subject comes straight here. A match at the end position sets only the flag: $ on
    // abc returns true with the text unchanged.
    int pos = n + 1;
    return matchList(0, pos, n);
}

} // namespace quillon::testing
