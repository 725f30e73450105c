// RegCompile: the single-pass compiler that turns a pattern into the flat node list, with the
// set descriptions split and the start-position filter worked out once.
#include "core/csv_list.h"
#include "core/messages.h"
#include "core/sjis.h"
#include "regex/reg.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

namespace {

constexpr std::int32_t kInt32Max = std::numeric_limits<std::int32_t>::max();

// A group whose body parsed nothing must end the compilation, but -1 also means "parsed
// nothing" to the callers of an atom, which would let the pattern go on past the group's
// unfinished nodes. The group therefore reports this internal code, which every caller passes
// on like any error, and RegCompile turns it back into -1.
constexpr int kEmptyGroup = -100;

// Deeper nesting would overflow the stack of this recursive compiler and of the matcher; no
// sensible pattern comes near it.
constexpr int kMaxGroupDepth = 1000;

std::int32_t saturate(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, 0, kInt32Max));
}

unsigned char foldByte(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 0x20) : c;
}

// Code of the character at `pos` of `text` (0 past the end), by the code page's lead bytes.
std::uint32_t codeAt(std::string_view text, std::size_t pos) {
    if (pos >= text.size())
        return 0;
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (sjis::charLength(text, pos) == 2)
        return lead * 256u + static_cast<unsigned char>(text[pos + 1]);
    return lead;
}

} // namespace

struct RegCompiler {
    TRegNodeList& list;
    std::string_view pattern;
    std::size_t pos = 0; // read position, 0-based
    std::string buffer;  // the literal run not yet turned into a node
    std::int32_t linkPoint = -1;
    int depth = 0;

    std::vector<TRegNode>& nodes() { return list.m_nodes; }
    bool atEnd() const { return pos >= pattern.size(); }
    char current() const { return pattern[pos]; }
    std::size_t charLen() const { return sjis::charLength(pattern, pos); }
    // The ‹$› that is the pattern's last character.
    bool atFinalDollar() const { return pos + 1 == pattern.size() && pattern[pos] == '$'; }

    std::int32_t addNode(std::uint8_t kind, std::string_view text = {}) {
        auto& all = nodes();
        if (!all.empty()) {
            TRegNode& last = all.back();
            if (last.Kind < nkString && last.Kind == kind && last.Text == text && last.Next != -1) {
                last.MinCount = saturate(std::int64_t{last.MinCount} + 1);
                last.MaxCount = saturate(std::int64_t{last.MaxCount} + 1);
                return static_cast<std::int32_t>(all.size() - 1);
            }
        }
        const auto index = static_cast<std::int32_t>(all.size());
        TRegNode node;
        node.Kind = kind;
        node.Text = std::string(text);
        if (linkPoint >= 0 && all[static_cast<std::size_t>(linkPoint)].Next == -2)
            all[static_cast<std::size_t>(linkPoint)].Next = index;
        all.push_back(std::move(node));
        linkPoint = index;
        return index;
    }

    TRegNode& node(std::int32_t index) { return nodes()[static_cast<std::size_t>(index)]; }

    void applyQuantifier(std::int32_t index, std::int64_t least, std::int64_t most) {
        TRegNode& n = node(index);
        n.MinCount = saturate(std::int64_t{n.MinCount} - 1 + least);
        n.MaxCount = saturate(std::int64_t{n.MaxCount} - 1 + most);
    }

    std::int32_t flush() {
        if (buffer.empty())
            return -1;
        const std::int32_t index = addNode(nkString, buffer);
        buffer.clear();
        return index;
    }

    void appendCode(unsigned code) {
        if (code == 0)
            return;
        if (code > 255)
            buffer += static_cast<char>(code >> 8);
        buffer += static_cast<char>(code & 0xFF);
    }

    // Reads up to `maxDigits` digits of `base` from the read position and leaves it on the last
    // digit used.
    unsigned parseCode(unsigned base, int maxDigits) {
        unsigned value = 0;
        for (int count = 0; count < maxDigits && !atEnd(); ++count) {
            const auto c = static_cast<unsigned char>(current());
            unsigned digit;
            if (c >= '0' && c <= '9')
                digit = c - '0';
            else if (base == 16 && c >= 'a' && c <= 'f')
                digit = c - 'a' + 10;
            else if (base == 16 && c >= 'A' && c <= 'F')
                digit = c - 'A' + 10;
            else
                break;
            if (digit >= base)
                break;
            value = (value * base + digit) & 0xFFFF;
            ++pos;
        }
        --pos;
        return value;
    }

    // The read position is at ‹{›; false for any malformed range.
    bool parseRange(std::int32_t index) {
        bool haveMinimum = false;
        std::int64_t minimum = 0;
        std::int64_t value = 0;
        int digits = 0;
        for (;;) {
            ++pos;
            if (atEnd())
                return false;
            const char c = current();
            if (c >= '0' && c <= '9') {
                // No limit is placed on the value; it saturates where the count field ends.
                value = std::min<std::int64_t>(value * 10 + (c - '0'), kInt32Max);
                ++digits;
            } else if (c == ',') {
                if (haveMinimum)
                    return false;
                haveMinimum = true;
                minimum = value;
                value = 0;
                digits = 0;
            } else if (c == '}') {
                if (!haveMinimum)
                    minimum = value;
                // ‹{}›, ‹{m,}› and ‹{,}› have no upper digits: they reach the default bound.
                if (digits == 0)
                    value = kRegMaxRepeat;
                applyQuantifier(index, minimum, value);
                ++pos;
                return true;
            } else {
                return false;
            }
        }
    }

    // The read position is just after ‹[›.
    std::int32_t parseSet() {
        std::uint8_t kind = nkSet;
        if (!atEnd() && current() == '^') {
            kind = nkNotSet;
            ++pos;
        }
        std::string singles;
        std::vector<std::string_view> ranges;
        std::string_view pending;
        while (!atEnd()) {
            const char c = current();
            if (c == '(' || c == ')' || c == '[' || c == ']' || c == '{' || c == '}')
                break;
            const std::size_t len = charLen();
            // A ‹-› with no character before it ([-a], [a-b-c]) is an ordinary member and may
            // itself start a range, as in most dialects ([--/] is the range from - to /).
            if (c == '-' && !pending.empty()) {
                ranges.push_back(pending);
                pending = {};
                ++pos;
                if (!atEnd()) {
                    const std::size_t highLen = charLen();
                    ranges.push_back(pattern.substr(pos, highLen));
                    pos += highLen;
                }
                continue;
            }
            singles.append(pending);
            pending = pattern.substr(pos, len);
            pos += len;
        }
        singles.append(pending);
        std::vector<std::string_view> items;
        items.reserve(ranges.size() + 1);
        items.push_back(singles);
        items.insert(items.end(), ranges.begin(), ranges.end());
        std::string description;
        AppendCommaRulesLine(description, items);
        return addNode(kind, description);
    }

    int parseAtom() {
        std::int32_t result = -1;
        while (!atEnd()) {
            const char c = current();
            switch (c) {
            case '$':
                if (pos + 1 == pattern.size())
                    goto end; // the final ‹$› is left for the branch
                buffer += '$';
                ++pos;
                continue;
            case '(': {
                flush();
                ++pos;
                if (++depth > kMaxGroupDepth)
                    return kErrPatternInvalid;
                const std::int32_t group = addNode(nkGroup);
                node(group).Inner = static_cast<std::int32_t>(nodes().size());
                const int body = parseAlternation(true);
                --depth;
                if (body > 0) {
                    node(group).Next = -2;
                    node(body).Next = -1;
                    linkPoint = group;
                    if (atEnd() || current() != ')')
                        return kErrParenMismatch;
                    ++pos;
                    result = group;
                    goto end;
                }
                if (body == 0)
                    return kErrParenMismatch;
                return body == -1 ? kEmptyGroup : body;
            }
            case ')':
            case '|':
            case '}':
                goto end;
            case '*':
            case '+':
            case '?':
            case '{': {
                if (buffer.empty())
                    return kErrPatternInvalid;
                // The quantifier takes the run's last character only: ‹abc*› is ‹ab› then ‹c›.
                std::size_t last = 0;
                for (std::size_t i = 0; i < buffer.size(); i += sjis::charLength(buffer, i))
                    last = i;
                std::string tail = buffer.substr(last);
                buffer.resize(last);
                flush();
                buffer = std::move(tail);
                goto end;
            }
            case '.':
                flush();
                result = addNode(nkAny);
                ++pos;
                goto end;
            case '[': {
                flush();
                ++pos;
                const std::int32_t set = parseSet();
                if (atEnd() || current() != ']')
                    return kErrBracketMismatch;
                ++pos;
                result = set;
                goto end;
            }
            case '\\': {
                ++pos;
                if (atEnd())
                    continue; // a trailing ‹\› adds nothing
                const char e = current();
                std::uint8_t classKind = 0;
                switch (e) {
                case 'd':
                    classKind = nkDigit;
                    break;
                case 'D':
                    classKind = nkNotDigit;
                    break;
                case 'w':
                    classKind = nkWord;
                    break;
                case 'W':
                    classKind = nkNotWord;
                    break;
                case 's':
                    classKind = nkSpace;
                    break;
                case 'S':
                    classKind = nkNotSpace;
                    break;
                default:
                    break;
                }
                if (classKind != 0) {
                    flush();
                    result = addNode(classKind);
                    ++pos;
                    goto end;
                }
                if (e >= '0' && e <= '7') {
                    appendCode(parseCode(8, 3));
                    ++pos;
                } else if (e == 'x') {
                    ++pos;
                    if (atEnd() || !std::isxdigit(static_cast<unsigned char>(current())))
                        continue; // ‹\xZ›: nothing appended, ‹Z› read as usual
                    appendCode(parseCode(16, 2));
                    ++pos;
                } else if (e == 'b' || e == 'f' || e == 'n' || e == 'r' || e == 't') {
                    buffer += e == 'b'   ? '\b'
                              : e == 'f' ? '\f'
                              : e == 'n' ? '\n'
                              : e == 'r' ? '\r'
                                         : '\t';
                    ++pos;
                } else {
                    const std::size_t len = charLen();
                    buffer.append(pattern.substr(pos, len));
                    pos += len;
                }
                continue;
            }
            default: {
                const std::size_t len = charLen();
                buffer.append(pattern.substr(pos, len));
                pos += len;
                continue;
            }
            }
        }
    end:
        const std::int32_t flushed = flush();
        if (flushed >= 0)
            result = flushed;
        return result;
    }

    int parseSequence() {
        std::int32_t result = -1;
        while (!atEnd()) {
            const int atom = parseAtom();
            if (atom == -1)
                return result;
            if (atom < -1)
                return atom;
            result = atom;
            if (atEnd())
                break;
            switch (current()) {
            case '$':
                return result;
            case '*':
                applyQuantifier(atom, 0, kRegMaxRepeat);
                ++pos;
                break;
            case '+':
                applyQuantifier(atom, 1, kRegMaxRepeat);
                ++pos;
                break;
            case '?':
                applyQuantifier(atom, 0, 1);
                ++pos;
                break;
            case '{':
                if (!parseRange(atom))
                    return kErrBraceRange;
                break;
            case '|':
                nodes().back().Next = -1;
                return result;
            default:
                break;
            }
        }
        return result;
    }

    int parseBranch() {
        std::int32_t result = -1;
        if (!atEnd() && current() == '^') {
            result = addNode(nkBegin);
            ++pos;
        }
        const int sequence = parseSequence();
        if (sequence != -1)
            result = sequence;
        if (result < -1)
            return result;
        if (!atEnd() && current() == '$') {
            const std::int32_t end = addNode(nkEnd);
            ++pos;
            return end;
        }
        return result;
    }

    static int compile(std::string_view pattern, bool ignoreCase, TRegNodeList& list);

    int parseAlternation(bool body) {
        int result = 0;
        std::int32_t currentFirst = -1;
        // In a body the final ‹$› ends the body like the end of the pattern: ‹(a$› lacks its ‹)›.
        while (!atEnd() && !(body && atFinalDollar())) {
            const std::int32_t previousFirst = currentFirst;
            currentFirst = static_cast<std::int32_t>(nodes().size());
            result = body ? parseSequence() : parseBranch();
            if (result < 0)
                return result;
            if (previousFirst >= 0) {
                node(currentFirst - 1).Next = -1;
                node(previousFirst).Alternative = currentFirst;
            }
            if (atEnd())
                break;
            const char c = current();
            if (c == ')') {
                if (!body)
                    return kErrParenMismatch;
                return result;
            }
            if (c == '|') {
                linkPoint = -1;
                // Nothing merges across a ‹|›, also when the alternative ended in a quantifier
                // (‹\d*|\d›), which would otherwise grow the last node of the alternative before.
                nodes().back().Next = -1;
                ++pos;
            } else {
                currentFirst = -1;
            }
        }
        return result;
    }
};

namespace {

void buildSet(std::string_view description, detail::RegSet& set) {
    const std::vector<std::string> items = SplitCommaRules(description);
    const std::string empty;
    const std::string& singles = items.empty() ? empty : items[0];
    struct Range {
        std::uint32_t low[2];
        std::uint32_t high[2];
    };
    std::vector<Range> ranges;
    for (std::size_t i = 1; i + 1 < items.size(); i += 2) {
        Range r{};
        for (int fold = 0; fold < 2; ++fold) {
            std::string low = items[i];
            std::string high = items[i + 1];
            if (fold) {
                for (auto* item : {&low, &high})
                    if (!item->empty() && sjis::charLength(*item, 0) == 1)
                        (*item)[0] =
                            static_cast<char>(foldByte(static_cast<unsigned char>((*item)[0])));
            }
            r.low[fold] = codeAt(low, 0);
            r.high[fold] = codeAt(high, 0);
        }
        ranges.push_back(r);
        // A double-byte character is never folded, and every one-byte code lies below every
        // double-byte one, so the unfolded bounds decide for double-byte codes.
        if (r.high[0] >= 256)
            set.ranges.emplace_back(r.low[0], r.high[0]);
    }
    for (std::size_t i = 0; i < singles.size();) {
        const std::size_t len = sjis::charLength(singles, i);
        if (len == 2) {
            set.doubleSingles.push_back(static_cast<std::uint16_t>(codeAt(singles, i)));
        } else {
            const auto b = static_cast<unsigned char>(singles[i]);
            set.oneByte[0].set(b);
            set.oneByte[1].set(foldByte(b));
        }
        i += len;
    }
    std::sort(set.doubleSingles.begin(), set.doubleSingles.end());
    for (unsigned c = 0; c < 256; ++c)
        for (const Range& r : ranges) {
            if (r.low[0] <= c && c <= r.high[0])
                set.oneByte[0].set(c);
            const unsigned folded = foldByte(static_cast<unsigned char>(c));
            if (r.low[1] <= folded && folded <= r.high[1])
                set.oneByte[1].set(c);
        }
    // In ignore-case mode a member ‹a› also admits ‹A›, which folds to it.
    for (unsigned c = 'A'; c <= 'Z'; ++c)
        set.oneByte[1][c] = set.oneByte[1][c + 0x20];
}

// Bytes with which a character of `set` can begin: its one-byte members and the lead bytes of
// its double-byte members.
std::bitset<256> firstBytesOfSet(const detail::RegSet& set, bool ignoreCase, bool negated) {
    std::bitset<256> bytes = set.oneByte[ignoreCase ? 1 : 0];
    if (negated) {
        bytes.flip();
        for (unsigned b = 0; b < 256; ++b)
            if (sjis::kCodePageLead[b])
                bytes.set(b);
        return bytes;
    }
    for (std::uint16_t code : set.doubleSingles)
        bytes.set(code >> 8);
    for (const auto& [low, high] : set.ranges)
        for (unsigned b = std::max<std::uint32_t>(low, 0x100) >> 8; b <= (high >> 8) && b < 256;
             ++b)
            if (sjis::kCodePageLead[b])
                bytes.set(b);
    return bytes;
}

struct StartFilter {
    bool any = false;       // every position may start a match
    std::bitset<256> bytes; // first bytes that may start a match anywhere
    // Per lead byte: the second bytes of the double-byte characters that may start a match
    // anywhere, and whether the lead byte may as the subject's last byte (a one-byte character).
    std::vector<std::bitset<256>> trails = std::vector<std::bitset<256>>(256);
    std::bitset<256> endLeads;
    bool firstAny = false;       // position 1 may start a match whatever its byte
    std::bitset<256> firstBytes; // first bytes that may start a match at position 1
};

// Which start positions the chain of alternatives from `first` can match at. A position is left
// out only where every alternative fails before a group records anything (an ‹^› may record its
// empty match at position 1, which nothing reads), so skipping it leaves the same group
// positions as trying it. Each alternative must match its first node at least once, so it fails
// on the first character there unless that whole character (both bytes of a double-byte one) is
// one the node accepts.
void allowEveryTrail(StartFilter& out) {
    for (unsigned b = 0; b < 256; ++b)
        if (sjis::kCodePageLead[b]) {
            out.trails[b].set();
            out.endLeads.set(b);
        }
}

// The lead-byte characters a set node passes, worked out through the matcher's own membership
// test on every code, so the filter cannot disagree with it.
void setFirstCharacters(const detail::RegSet& set, bool ignoreCase, bool negated,
                        StartFilter& out) {
    for (unsigned b = 0; b < 256; ++b) {
        if (!sjis::kCodePageLead[b])
            continue;
        for (unsigned t = 0; t < 256; ++t)
            if (set.contains(b * 256u + t, ignoreCase) != negated)
                out.trails[b].set(t);
        if (set.contains(b, ignoreCase) != negated)
            out.endLeads.set(b);
    }
}

void startFilter(const TRegNodeList& list, const std::vector<std::int32_t>& setOf,
                 const std::vector<detail::RegSet>& sets, std::int32_t first, int depth,
                 StartFilter& out) {
    for (std::int32_t a = first; a >= 0 && !out.any;
         a = list[static_cast<std::size_t>(a)].Alternative) {
        const TRegNode& n = list[static_cast<std::size_t>(a)];
        if (n.Kind == nkBegin) {
            if (n.Next < 0 || depth > 64) {
                out.firstAny = true;
                continue;
            }
            StartFilter rest;
            startFilter(list, setOf, sets, n.Next, depth + 1, rest);
            out.firstAny = out.firstAny || rest.any || rest.firstAny;
            out.firstBytes |= rest.bytes | rest.firstBytes;
            continue;
        }
        if (n.Kind == nkEnd)
            continue; // never matches before the end position
        if (n.MinCount < 1 || depth > 64) {
            out.any = true;
            return;
        }
        std::bitset<256> bytes;
        switch (n.Kind) {
        case nkString: {
            const auto b = static_cast<unsigned char>(n.Text[0]);
            bytes.set(b);
            // The literal is compared byte for byte and a double-byte character never folds:
            // with two bytes it needs that second byte after its lead byte (and so cannot
            // start at the last byte); with one, it passes any character beginning with it.
            if (sjis::kCodePageLead[b]) {
                if (n.Text.size() >= 2) {
                    out.trails[b].set(static_cast<unsigned char>(n.Text[1]));
                } else {
                    out.trails[b].set();
                    out.endLeads.set(b);
                }
            }
            if (list.ignoreCase() && sjis::charLength(n.Text, 0) == 1) {
                if (b >= 'A' && b <= 'Z')
                    bytes.set(b + 0x20u);
                if (b >= 'a' && b <= 'z')
                    bytes.set(b - 0x20u);
            }
            break;
        }
        case nkGroup:
            startFilter(list, setOf, sets, n.Inner, depth + 1, out);
            continue;
        case nkAny:
            out.any = true;
            return;
        case nkDigit:
            for (unsigned b = '0'; b <= '9'; ++b)
                bytes.set(b);
            break;
        case nkWord:
            for (unsigned b = 0; b < 256; ++b)
                if ((b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'))
                    bytes.set(b);
            break;
        case nkSpace:
            for (unsigned b : {9u, 10u, 12u, 13u, 32u})
                bytes.set(b);
            break;
        case nkNotDigit:
            allowEveryTrail(out);
            bytes.set();
            for (unsigned b = '0'; b <= '9'; ++b)
                bytes.reset(b);
            break;
        case nkNotWord:
            allowEveryTrail(out);
            bytes.set();
            for (unsigned b = 0; b < 256; ++b)
                if ((b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z'))
                    bytes.reset(b);
            break;
        case nkNotSpace:
            allowEveryTrail(out);
            bytes.set();
            for (unsigned b : {9u, 10u, 12u, 13u, 32u})
                bytes.reset(b);
            break;
        case nkSet:
        case nkNotSet: {
            const detail::RegSet& set =
                sets[static_cast<std::size_t>(setOf[static_cast<std::size_t>(a)])];
            bytes = firstBytesOfSet(set, list.ignoreCase(), n.Kind == nkNotSet);
            setFirstCharacters(set, list.ignoreCase(), n.Kind == nkNotSet, out);
            break;
        }
        default:
            out.any = true;
            return;
        }
        out.bytes |= bytes;
    }
}

} // namespace

int RegCompiler::compile(std::string_view pattern, bool ignoreCase, TRegNodeList& list) {
    list = TRegNodeList{};
    if (pattern.empty())
        return kErrPatternEmpty;
    RegCompiler compiler{list, pattern, 0, {}, -1, 0};
    const int result = compiler.parseAlternation(false);
    if (result < 0) {
        list = TRegNodeList{};
        return result == kEmptyGroup ? kErrPatternEmpty : result;
    }
    list.m_ignoreCase = ignoreCase;
    const std::size_t count = list.m_nodes.size();
    list.m_setOf.assign(count, -1);
    list.m_foldedText.assign(count, std::string());
    list.m_foldable.assign(count, std::string());
    for (std::size_t i = 0; i < count; ++i) {
        const TRegNode& n = list.m_nodes[i];
        if (n.Kind == nkGroup)
            list.m_groups.push_back(static_cast<std::int32_t>(i));
        if (n.Kind == nkSet || n.Kind == nkNotSet) {
            list.m_setOf[i] = static_cast<std::int32_t>(list.m_sets.size());
            buildSet(n.Text, list.m_sets.emplace_back());
        }
        if (n.Kind == nkString && ignoreCase) {
            std::string& folded = list.m_foldedText[i];
            std::string& foldable = list.m_foldable[i];
            folded = n.Text;
            foldable.assign(n.Text.size(), '\0');
            for (std::size_t j = 0; j < n.Text.size();) {
                const std::size_t len = sjis::charLength(n.Text, j);
                if (len == 1) {
                    folded[j] = static_cast<char>(foldByte(static_cast<unsigned char>(n.Text[j])));
                    foldable[j] = 1;
                }
                j += len;
            }
        }
    }
    // Links only point forward, so one backward sweep finds the nodes that reach no group.
    list.m_groupFree.assign(count, 0);
    int repeated = 0;
    for (std::size_t i = count; i-- > 0;) {
        const TRegNode& n = list.m_nodes[i];
        const auto freeAt = [&](std::int32_t j) {
            return j < 0 || list.m_groupFree[static_cast<std::size_t>(j)] != 0;
        };
        list.m_groupFree[i] = n.Kind != nkGroup && freeAt(n.Next) && freeAt(n.Alternative);
        if (n.MaxCount > 1)
            ++repeated;
    }
    list.m_memoWorth = repeated >= 2;
    StartFilter filter;
    startFilter(list, list.m_setOf, list.m_sets, 0, 0, filter);
    list.m_anyStart = filter.any;
    list.m_firstBytes = filter.bytes;
    // A lead byte whose every character may start keeps the byte test alone.
    for (unsigned b = 0; b < 256; ++b) {
        if (!sjis::kCodePageLead[b] || !filter.bytes[b] ||
            (filter.trails[b].all() && filter.endLeads[b]))
            continue;
        list.m_trails.push_back(filter.trails[b]);
        list.m_trailRow[b] = static_cast<std::uint8_t>(list.m_trails.size());
    }
    list.m_endLeads = filter.endLeads;
    if (filter.bytes.count() == 1)
        list.m_singleFirst = static_cast<std::int32_t>(filter.bytes._Find_first());
    list.m_startAny = filter.firstAny;
    list.m_startBytes = filter.firstBytes;
    return kOk;
}

int RegCompile(std::string_view pattern, bool ignoreCase, TRegNodeList& list) {
    return RegCompiler::compile(pattern, ignoreCase, list);
}

} // namespace quillon
