/*
 * Checks how text is cut into lines under two rules, Any and Input. Under Any a lone LF ends a
 * line and the byte 0x1A is data; under Input a lone LF is data and 0x1A ends the text. CR and CR
 * LF end a line under both. The same rules are tested through the walker, through the offsets it
 * could be built on, and through the trimming of an unfinished last line.
 */
#include "core/line_walker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillon {
namespace {

using Lines = std::vector<std::string>;

// Copies each line out of the walker, which hands out views, so the result can outlive the text.
Lines linesOf(std::string_view text, LineEnds rule) {
    Lines lines;
    LineWalker walker(text, rule);
    for (std::string_view line; walker.next(line);)
        lines.emplace_back(line);
    return lines;
}

struct WalkCase {
    const char* name;
    std::string text;
    Lines any;   // by LineEnds::Any
    Lines input; // by LineEnds::Input
};

// In "a\n\rb", Any ends a line at LF and again at CR, leaving an empty line between; Input ends
// only at CR and keeps the LF in "a\n". The zero byte case gives its lengths because a string
// built from a bare literal would stop at that byte.
const WalkCase kWalkCases[] = {
    {"empty_text_has_no_line", "", {}, {}},
    {"last_line_without_end", "a\r\nb", {"a", "b"}, {"a", "b"}},
    {"end_at_the_end_starts_no_line", "a\r\n", {"a"}, {"a"}},
    {"lone_cr", "a\rb\r", {"a", "b"}, {"a", "b"}},
    {"lone_lf_is_data_in_input", "a\nb\n", {"a", "b"}, {"a\nb\n"}},
    {"lf_cr_is_two_ends_or_one", "a\n\rb", {"a", "", "b"}, {"a\n", "b"}},
    {"cr_cr_lf", "a\r\r\nb", {"a", "", "b"}, {"a", "", "b"}},
    {"empty_lines", "\r\n\r\n", {"", ""}, {"", ""}},
    {"eof_byte_ends_input", "a\r\nb\x1Az\r\n", {"a", "b\x1Az"}, {"a", "b"}},
    {"eof_byte_first", "\x1Az", {"\x1Az"}, {}},
    {"zero_byte_is_data",
     std::string("a\0b\r\n", 5),
     {std::string("a\0b", 3)},
     {std::string("a\0b", 3)}},
};

TEST(LineWalker, SplitsByEachRule) {
    for (const WalkCase& c : kWalkCases) {
        EXPECT_EQ(linesOf(c.text, LineEnds::Any), c.any) << c.name;
        EXPECT_EQ(linesOf(c.text, LineEnds::Input), c.input) << c.name;
    }
}

TEST(FindLineEnd, ReportsTheEndAndTheNextLine) {
    struct Case {
        std::string_view text;
        std::size_t from;
        LineEnds rule;
        // The offset where the line stops, and where the following one starts. Both are the text
        // size when no line end is found.
        std::size_t end, next;
    };
    // Starting at 3 in "ab\r\ncd" lands on the LF, which without its CR is data under Input, so
    // the line runs to 6. A start beyond the text, 5 in "ab", is brought back to 2.
    const Case cases[] = {
        {"ab\r\ncd", 0, LineEnds::Input, 2, 4}, {"ab\r\ncd", 3, LineEnds::Input, 6, 6},
        {"ab\ncd", 0, LineEnds::Input, 5, 5},   {"ab\ncd", 0, LineEnds::Any, 2, 3},
        {"ab\r", 0, LineEnds::Input, 2, 3},     {"ab", 5, LineEnds::Any, 2, 2},
    };
    for (const Case& c : cases) {
        const LineEnd found = FindLineEnd(c.text, c.from, c.rule);
        EXPECT_EQ(found.end, c.end) << c.text << " from " << c.from;
        EXPECT_EQ(found.next, c.next) << c.text << " from " << c.from;
    }
    // The search begins at the given offset: from 3 the 0x1A at 2 is passed over and the one at 4
    // is found.
    EXPECT_EQ(InputEnd("ab\x1Az\x1A", 0, LineEnds::Input), 2u);
    EXPECT_EQ(InputEnd("ab\x1Az\x1A", 3, LineEnds::Input), 4u);
    EXPECT_EQ(InputEnd("ab\x1Az", 0, LineEnds::Any), 4u);
}

// Keeps everything up to and including the last line end. In "a\r\nb\nc" that is the CR LF under
// Input, but the later LF under Any.
TEST(EndedLines, DropsALineWithoutItsEnd) {
    EXPECT_EQ(EndedLines("a\r\nb\r\nc", LineEnds::Input), "a\r\nb\r\n");
    EXPECT_EQ(EndedLines("a\r\nb\nc", LineEnds::Input), "a\r\n");
    EXPECT_EQ(EndedLines("a\r\nb\nc", LineEnds::Any), "a\r\nb\n");
    EXPECT_EQ(EndedLines("a\r", LineEnds::Input), "a\r");
    EXPECT_EQ(EndedLines("abc", LineEnds::Any), "");
}

} // namespace
} // namespace quillon
