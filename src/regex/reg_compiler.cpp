// RegCompile: the single-pass parser that turns a pattern into the flat node list (nodes linked
// and merged as they are added), then the preparation of what the matcher reads beside it.
#include "core/comma_rules.h"
#include "core/messages.h"
#include "core/sjis.h"
#include "regex/reg.h"
#include "regex/reg_internal.h"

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

// The node kind of the class escape ‹\c›, or 0 when ‹c› names no class.
std::uint8_t classKindOf(char c) {
    switch (c) {
    case 'd':
        return nkDigit;
    case 'D':
        return nkNotDigit;
    case 'w':
        return nkWord;
    case 'W':
        return nkNotWord;
    case 's':
        return nkSpace;
    case 'S':
        return nkNotSpace;
    default:
        return 0;
    }
}

// The control character of the escape ‹\c› (‹\b› ‹\f› ‹\n› ‹\r› ‹\t›), or 0 when it is none.
char controlOf(char c) {
    switch (c) {
    case 'b':
        return '\b';
    case 'f':
        return '\f';
    case 'n':
        return '\n';
    case 'r':
        return '\r';
    case 't':
        return '\t';
    default:
        return 0;
    }
}

// What one step through an atom gave: more literal text, the atom's end (with the node it added
// last, or -1), or an error code.
struct AtomStep {
    enum class Kind { more, end, error } kind;
    int value = -1;
};

AtomStep more() {
    return {AtomStep::Kind::more};
}
AtomStep endAt(int node) {
    return {AtomStep::Kind::end, node};
}
AtomStep failWith(int code) {
    return {AtomStep::Kind::error, code};
}

} // namespace

// The parser. Parse functions return the index of the last node they added, -1 when they added
// none, or an error code below -1.
struct RegCompiler {
    std::vector<TRegNode>& list; // the nodes built so far
    std::string_view pattern;
    std::size_t pos = 0; // read position, 0-based
    std::string buffer;  // the literal run not yet turned into a node
    std::int32_t linkPoint = -1;
    int depth = 0;

    std::vector<TRegNode>& nodes() { return list; }
    TRegNode& node(std::int32_t index) { return nodes()[static_cast<std::size_t>(index)]; }
    bool atEnd() const { return pos >= pattern.size(); }
    char current() const { return pattern[pos]; }
    std::size_t charLen() const { return sjis::charLength(pattern, pos); }
    // The ‹$› that is the pattern's last character.
    bool atFinalDollar() const { return pos + 1 == pattern.size() && pattern[pos] == '$'; }

    // Appends a node of `kind` linked after the last one, or grows the last one instead when
    // both are the same open one-character node; returns the node's index.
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
        TRegNode added;
        added.Kind = kind;
        added.Text = std::string(text);
        if (linkPoint >= 0 && all[static_cast<std::size_t>(linkPoint)].Next == -2)
            all[static_cast<std::size_t>(linkPoint)].Next = index;
        all.push_back(std::move(added));
        linkPoint = index;
        return index;
    }

    // Applies the quantifier {least, most} to the node at `index`, on top of the repetitions a
    // merge gave it.
    void applyQuantifier(std::int32_t index, std::int64_t least, std::int64_t most) {
        TRegNode& n = node(index);
        n.MinCount = saturate(std::int64_t{n.MinCount} - 1 + least);
        n.MaxCount = saturate(std::int64_t{n.MaxCount} - 1 + most);
    }

    // Turns the pending literal run into a node; its index, or -1 when the run is empty.
    std::int32_t flush() {
        if (buffer.empty())
            return -1;
        const std::int32_t index = addNode(nkString, buffer);
        buffer.clear();
        return index;
    }

    // Appends the character of an octal or hexadecimal escape's code; code 0 adds nothing.
    void appendCode(unsigned code) {
        if (code == 0)
            return;
        if (code > 255)
            buffer += static_cast<char>(code >> 8);
        buffer += static_cast<char>(code & 0xFF);
    }

    // Appends the character at the read position to the literal run and steps past it.
    void appendCharacter() {
        const std::size_t len = charLen();
        buffer.append(pattern.substr(pos, len));
        pos += len;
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

    // Applies the range quantifier at the read position (on ‹{›) to the node at `index` and
    // steps past it; false for any malformed range.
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

    // Adds the set node of the members from the read position (just after ‹[›) up to the first
    // bracket, brace or parenthesis, with its description in the comma rules.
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

    // Parses one atom: literal text up to the next metacharacter, or a group, a set, ‹.› or a
    // class escape; ends on the character that ends it (a quantifier's is left to be read).
    int parseAtom() {
        std::int32_t last = -1;
        while (!atEnd()) {
            const AtomStep step = atomStep();
            if (step.kind == AtomStep::Kind::error)
                return step.value;
            if (step.kind == AtomStep::Kind::end) {
                last = step.value;
                break;
            }
        }
        const std::int32_t flushed = flush();
        return flushed >= 0 ? flushed : last;
    }

    // Reads what the character at the read position contributes to the current atom.
    AtomStep atomStep() {
        switch (current()) {
        case '$':
            if (pos + 1 == pattern.size())
                return endAt(-1); // the final ‹$› is left for the branch
            buffer += '$';
            ++pos;
            return more();
        case '(':
            return parseGroup();
        case ')':
        case '|':
        case '}':
            return endAt(-1);
        case '*':
        case '+':
        case '?':
        case '{':
            return splitForQuantifier();
        case '.':
            flush();
            ++pos;
            return endAt(addNode(nkAny));
        case '[':
            return parseBracket();
        case '\\':
            return parseEscape();
        default:
            appendCharacter();
            return more();
        }
    }

    // The quantifier takes the run's last character only: ‹abc*› is ‹ab› then ‹c›, so the run
    // before it becomes a node of its own and that character stays pending.
    AtomStep splitForQuantifier() {
        if (buffer.empty())
            return failWith(kErrPatternInvalid);
        std::size_t lastChar = 0;
        for (std::size_t i = 0; i < buffer.size(); i += sjis::charLength(buffer, i))
            lastChar = i;
        std::string tail = buffer.substr(lastChar);
        buffer.resize(lastChar);
        flush();
        buffer = std::move(tail);
        return endAt(-1);
    }

    // The group at the read position (on ‹(›), up to and past its ‹)›.
    AtomStep parseGroup() {
        flush();
        ++pos;
        if (++depth > kMaxGroupDepth)
            return failWith(kErrPatternInvalid);
        const std::int32_t group = addNode(nkGroup);
        node(group).Inner = static_cast<std::int32_t>(nodes().size());
        const int body = parseAlternation(true);
        --depth;
        if (body == 0)
            return failWith(kErrParenMismatch);
        if (body < 0)
            return failWith(body == -1 ? kEmptyGroup : body);
        node(group).Next = -2;
        node(body).Next = -1;
        linkPoint = group;
        if (atEnd() || current() != ')')
            return failWith(kErrParenMismatch);
        ++pos;
        return endAt(group);
    }

    // The set at the read position (on ‹[›), up to and past its ‹]›.
    AtomStep parseBracket() {
        flush();
        ++pos;
        const std::int32_t set = parseSet();
        if (atEnd() || current() != ']')
            return failWith(kErrBracketMismatch);
        ++pos;
        return endAt(set);
    }

    // The escape at the read position (on ‹\›): a class ends the atom with its node; a code, a
    // control character or an escaped character joins the literal run.
    AtomStep parseEscape() {
        ++pos;
        if (atEnd())
            return more(); // a trailing ‹\› adds nothing
        const char e = current();
        if (const std::uint8_t classKind = classKindOf(e)) {
            flush();
            ++pos;
            return endAt(addNode(classKind));
        }
        if (e >= '0' && e <= '7') {
            appendCode(parseCode(8, 3));
            ++pos;
        } else if (e == 'x') {
            ++pos;
            if (atEnd() || !std::isxdigit(static_cast<unsigned char>(current())))
                return more(); // ‹\xZ›: nothing appended, ‹Z› read as usual
            appendCode(parseCode(16, 2));
            ++pos;
        } else if (const char control = controlOf(e)) {
            buffer += control;
            ++pos;
        } else {
            appendCharacter();
        }
        return more();
    }

    // Parses atoms with their quantifiers up to the end of the sequence (‹|›, ‹)›, the final
    // ‹$› or the pattern's end).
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

    // Parses one top-level alternative: an optional ‹^›, a sequence, an optional final ‹$›.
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

    // Parses the alternatives of the whole pattern, or of a group's `body`, and chains their
    // first nodes; 0 when there was nothing to parse.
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

    // RegCompile: the parse, then the preparation of what the matcher reads beside the nodes.
    static int compile(std::string_view pattern, bool ignoreCase, TRegNodeList& list);
};

namespace {

// The bounds of a set's range in both case modes.
struct SetRange {
    std::uint32_t low[2];
    std::uint32_t high[2];
};

// The range from `lowText` to `highText` with, for ignore-case, a one-byte bound folded.
SetRange rangeOf(const std::string& lowText, const std::string& highText) {
    SetRange r{};
    for (int fold = 0; fold < 2; ++fold) {
        std::string low = lowText;
        std::string high = highText;
        if (fold) {
            for (auto* item : {&low, &high})
                if (!item->empty() && sjis::charLength(*item, 0) == 1)
                    (*item)[0] =
                        static_cast<char>(foldByte(static_cast<unsigned char>((*item)[0])));
        }
        r.low[fold] = codeAt(low, 0);
        r.high[fold] = codeAt(high, 0);
    }
    return r;
}

// Adds the single members `singles` to `set`: double-byte ones to the sorted list, one-byte
// ones to both case modes.
void addSingles(std::string_view singles, detail::RegSet& set) {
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
}

// Splits the set description of a node (singles, then pairs of range bounds) into `set`.
void buildSet(std::string_view description, detail::RegSet& set) {
    const std::vector<std::string> items = SplitCommaRules(description);
    std::vector<SetRange> ranges;
    for (std::size_t i = 1; i + 1 < items.size(); i += 2) {
        const SetRange r = rangeOf(items[i], items[i + 1]);
        ranges.push_back(r);
        // A double-byte character is never folded, and every one-byte code lies below every
        // double-byte one, so the unfolded bounds decide for double-byte codes.
        if (r.high[0] >= 256)
            set.ranges.emplace_back(r.low[0], r.high[0]);
    }
    addSingles(items.empty() ? std::string_view() : std::string_view(items[0]), set);
    for (unsigned c = 0; c < 256; ++c)
        for (const SetRange& r : ranges) {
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

// The literal `text` with its one-byte letters lowered, and the marks of the bytes that are
// one-byte characters, for the ignore-case comparison.
void foldLiteral(const std::string& text, std::string& folded, std::string& foldable) {
    folded = text;
    foldable.assign(text.size(), '\0');
    for (std::size_t j = 0; j < text.size();) {
        const std::size_t len = sjis::charLength(text, j);
        if (len == 1) {
            folded[j] = static_cast<char>(foldByte(static_cast<unsigned char>(text[j])));
            foldable[j] = 1;
        }
        j += len;
    }
}

// Records the groups, builds the sets and folds the literals of `nodes` into `program`.
void describeNodes(const std::vector<TRegNode>& nodes, bool ignoreCase,
                   detail::RegProgram& program) {
    const std::size_t count = nodes.size();
    program.setOf.assign(count, -1);
    program.foldedText.assign(count, std::string());
    program.foldable.assign(count, std::string());
    for (std::size_t i = 0; i < count; ++i) {
        const TRegNode& n = nodes[i];
        if (n.Kind == nkGroup)
            program.groups.push_back(static_cast<std::int32_t>(i));
        if (n.Kind == nkSet || n.Kind == nkNotSet) {
            program.setOf[i] = static_cast<std::int32_t>(program.sets.size());
            buildSet(n.Text, program.sets.emplace_back());
        }
        if (n.Kind == nkString && ignoreCase)
            foldLiteral(n.Text, program.foldedText[i], program.foldable[i]);
    }
}

// Marks the nodes from which no group is reachable, and whether the failure memo is worth its
// cost (two or more repeated nodes).
void markGroupFree(const std::vector<TRegNode>& nodes, detail::RegProgram& program) {
    const std::size_t count = nodes.size();
    program.groupFree.assign(count, 0);
    const auto freeAt = [&](std::int32_t j) {
        return j < 0 || program.groupFree[static_cast<std::size_t>(j)] != 0;
    };
    int repeated = 0;
    // Links only point forward, so one backward sweep finds them.
    for (std::size_t i = count; i-- > 0;) {
        const TRegNode& n = nodes[i];
        program.groupFree[i] = n.Kind != nkGroup && freeAt(n.Next) && freeAt(n.Alternative);
        if (n.MaxCount > 1)
            ++repeated;
    }
    program.memoWorth = repeated >= 2;
}

} // namespace

int RegCompiler::compile(std::string_view pattern, bool ignoreCase, TRegNodeList& list) {
    list = TRegNodeList{};
    if (pattern.empty())
        return kErrPatternEmpty;
    auto program = std::make_unique<detail::RegProgram>();
    RegCompiler compiler{program->nodes, pattern, 0, {}, -1, 0};
    const int result = compiler.parseAlternation(false);
    if (result < 0)
        return result == kEmptyGroup ? kErrPatternEmpty : result;
    program->ignoreCase = ignoreCase;
    describeNodes(program->nodes, ignoreCase, *program);
    markGroupFree(program->nodes, *program);
    program->starts = detail::FindStarts(program->nodes, program->setOf, program->sets, ignoreCase);
    list.m_program = std::move(program);
    return kOk;
}

TRegNodeList::TRegNodeList() noexcept = default;
TRegNodeList::~TRegNodeList() = default;
TRegNodeList::TRegNodeList(TRegNodeList&& other) noexcept = default;
TRegNodeList& TRegNodeList::operator=(TRegNodeList&& other) noexcept = default;

TRegNodeList::TRegNodeList(const TRegNodeList& other)
    : m_program(other.m_program ? std::make_unique<detail::RegProgram>(*other.m_program)
                                : nullptr) {}

TRegNodeList& TRegNodeList::operator=(const TRegNodeList& other) {
    if (this != &other)
        *this = TRegNodeList(other);
    return *this;
}

std::size_t TRegNodeList::count() const noexcept {
    return m_program ? m_program->nodes.size() : 0;
}

bool TRegNodeList::ignoreCase() const noexcept {
    return m_program && m_program->ignoreCase;
}

std::size_t TRegNodeList::groupCount() const noexcept {
    return m_program ? m_program->groups.size() : 0;
}

int RegCompile(std::string_view pattern, bool ignoreCase, TRegNodeList& list) {
    return RegCompiler::compile(pattern, ignoreCase, list);
}

} // namespace quillon
