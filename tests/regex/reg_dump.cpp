// The node-list dumper and the Shift-JIS table of the pattern engine's tests.
#include "regex/reg_dump.h"

#include "core/sjis.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

namespace quillon::testing {

namespace {

// The kind arrives as a plain byte, so the compiler does not point out a missing case. A kind
// without one prints as nk? and shows up as a dump mismatch.
const char* kindName(std::uint8_t kind) {
    switch (kind) {
    case nkAny:
        return "nkAny";
    case nkDigit:
        return "nkDigit";
    case nkNotDigit:
        return "nkNotDigit";
    case nkWord:
        return "nkWord";
    case nkNotWord:
        return "nkNotWord";
    case nkSpace:
        return "nkSpace";
    case nkNotSpace:
        return "nkNotSpace";
    case nkSet:
        return "nkSet";
    case nkNotSet:
        return "nkNotSet";
    case nkString:
        return "nkString";
    case nkBegin:
        return "nkBegin";
    case nkEnd:
        return "nkEnd";
    case nkGroup:
        return "nkGroup";
    default:
        return "nk?";
    }
}

// The parameter is unsigned so that a byte such as 0x83 prints as two digits; a negative char
// would be widened and print as eight.
void appendHex(std::string& out, unsigned char c) {
    // Room for the backslash, the x, two digits and the closing zero.
    char hex[5];
    std::snprintf(hex, sizeof hex, "\\x%02X", c);
    out += hex;
}

// Double-byte characters print as the hex of both bytes, so a second byte that looks like ASCII
// is never shown as a character of its own.
void appendQuoted(std::string& out, std::string_view text) {
    out += '"';
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The next byte is read only when the length is 2. A lead byte that ends the text has to
        // count as length 1, and it then prints alone as hex.
        if (sjis::charLength(text, i) == 2) {
            appendHex(out, c);
            appendHex(out, static_cast<unsigned char>(text[i + 1]));
            i += 2;
            continue;
        }
        // Quotes and backslashes get a backslash in front, so the closing quote of the dump stays
        // recognisable.
        if (c == '"' || c == '\\') {
            out += '\\';
            out += text[i];
        } else if (c >= 0x20 && c < 0x7F) {
            out += text[i];
        } else {
            appendHex(out, c);
        }
        ++i;
    }
    out += '"';
}

} // namespace

// The result refers into the list's own program and is valid only while that program exists.
const std::vector<TRegNode>& NodesOf(const TRegNodeList& list) {
    // Static, so that the reference returned for a list without a program outlives the call.
    static const std::vector<TRegNode> none;
    const detail::RegProgram* program = detail::RegAccess::program(list);
    return program ? program->nodes : none;
}

std::string DumpNodes(const TRegNodeList& list) {
    std::string out;
    const std::vector<TRegNode>& nodes = NodesOf(list);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const TRegNode& n = nodes[i];
        if (i)
            out += "; ";
        out += std::to_string(i) + ": " + kindName(n.Kind);
        // Only these three kinds have their text shown.
        if (n.Kind == nkString || n.Kind == nkSet || n.Kind == nkNotSet) {
            out += ' ';
            appendQuoted(out, n.Text);
        }
        if (n.MinCount != 1 || n.MaxCount != 1)
            out += ' ' + std::to_string(n.MinCount) + '-' + std::to_string(n.MaxCount);
        // Printed even when negative, since -1 and -2 mark different ends.
        out += " next=" + std::to_string(n.Next);
        if (n.Alternative != -1)
            out += " alt=" + std::to_string(n.Alternative);
        if (n.Inner != -1)
            out += " inner=" + std::to_string(n.Inner);
    }
    return out;
}

std::string Sjis(std::string_view utf8) {
    // A test that uses a new character needs an entry here. The order of entries does not matter,
    // because no UTF-8 character is the beginning of another.
    static const std::pair<std::string_view, std::string_view> kTable[] = {
        {"漢", "\x8A\xBF"}, {"字", "\x8E\x9A"}, {"ソ", "\x83\x5C"}, {"カ", "\x83\x4A"},
        {"タ", "\x83\x5E"}, {"か", "\x82\xA9"}, {"な", "\x82\xC8"}, {"ぁ", "\x82\x9F"},
        {"ん", "\x82\xF1"}, {"ア", "\x83\x41"}, {"ン", "\x83\x93"}, {"１", "\x82\x50"},
        {"　", "\x81\x40"}, {"表", "\x95\x5C"}, {"ゼ", "\x83\x5B"}, {"ボ", "\x83\x7B"},
        {"ポ", "\x83\x7C"}, {"－", "\x81\x7C"}, {"‐", "\x81\x5D"},  {"東", "\x93\x8C"},
        {"京", "\x8B\x9E"}, {"ｱ", "\xB1"},      {"ﾝ", "\xDD"},      {"ｶ", "\xB6"},
        {"Ａ", "\x82\x60"}, {"ａ", "\x82\x81"}, {"ヂ", "\x83\x61"}, {"亜", "\x88\x9F"},
        {"丁", "\x92\x9A"}, {"目", "\x96\xDA"}, {"番", "\x94\xD4"}, {"地", "\x92\x6E"},
        {"、", "\x81\x41"}, {"号", "\x8D\x86"}, {"株", "\x8A\x94"}, {"式", "\x8E\xAE"},
        {"会", "\x89\xEF"}, {"社", "\x8E\xD0"}, {"有", "\x97\x4C"}, {"限", "\x8C\xC0"},
        {"ー", "\x81\x5B"}, {"―", "\x81\x5C"},  {"室", "\x8E\xBA"},
    };
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        if (static_cast<unsigned char>(utf8[i]) < 0x80) {
            out += utf8[i++];
            continue;
        }
        bool found = false;
        for (const auto& [from, to] : kTable)
            if (utf8.substr(i, from.size()) == from) {
                out += to;
                i += from.size();
                found = true;
                break;
            }
        if (!found) {
            // Bytes that start no UTF-8 character are raw code page bytes written as escapes.
            const auto c = static_cast<unsigned char>(utf8[i]);
            // Bytes from 0x80 to 0xBF cannot start a UTF-8 character, so an escape such as \x83
            // passes through as it is. A raw byte from 0xC0 up is taken for a character and must
            // be in the table.
            if (c < 0xC0) {
                out += utf8[i++];
                continue;
            }
            std::fprintf(stderr, "Sjis: no entry for the bytes at %zu of the test text\n", i);
            // Stopping here keeps a test from running on with a pattern other than the one
            // written.
            std::abort();
        }
    }
    return out;
}

// Draws come straight from the generator, so the same seed gives the same texts. The pieces must
// not be empty unless most is 0, as their number is a divisor.
std::string PickPieces(std::mt19937& random, const std::vector<std::string>& pieces, int most) {
    std::string out;
    // Adding 1 makes most itself reachable: for 12 the count is 0 to 12, and 0 gives an empty
    // text.
    const int count = static_cast<int>(random() % static_cast<unsigned>(most + 1));
    for (int i = 0; i < count; ++i)
        out += pieces[random() % pieces.size()];
    return out;
}

} // namespace quillon::testing
