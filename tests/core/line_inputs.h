// The inputs every way of reading lines is tried on, and the lines the walker over the whole
// text finds in them, which each way must give.
#pragma once

#include "core/line_walker.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace quillon::testing {

using Lines = std::vector<std::string>;

/// Line ends of each kind, CR LF pairs, lone CRs and LFs, 0x1A at the start, inside and at the
/// end, and a line longer than the smallest reads.
inline const std::string kLineInputs[] = {
    "",
    "\x1A",
    "\x1A"
    "a,b\r\n",
    "a,b\r\nc\r\n",
    "a,b\r\nc",
    "a\r",
    "a\r\n",
    "a\n\rb\r\r\nc\n",
    "\r\n\r\n\r\n",
    "q,\"x\r\ny\"\r\nz\x1Arest\r\n",
    "long line without any end at all, longer than the reads",
    "a\rb\x1A",
};

/// Read sizes that put every line end, CR LF pair and 0x1A on a read's edge somewhere.
inline constexpr std::size_t kReadSizes[] = {1, 2, 3, 7, std::size_t{1} << 16};

/// One way of reading one input from a descriptor: its line rule and the size of each read.
struct ReadCase {
    std::string_view input;
    LineEnds rule;
    std::size_t readBytes;

    /// The case as a failure message names it.
    std::string trace() const {
        return ::testing::PrintToString(std::string(input)) + " rule " +
               std::to_string(static_cast<int>(rule)) + " reads of " + std::to_string(readBytes);
    }
};

/// Every input of kLineInputs by both line rules and every size of kReadSizes.
inline std::vector<ReadCase> ReadCases() {
    std::vector<ReadCase> cases;
    for (const std::string& input : kLineInputs)
        for (LineEnds rule : {LineEnds::Input, LineEnds::Lf})
            for (std::size_t readBytes : kReadSizes)
                cases.push_back({input, rule, readBytes});
    return cases;
}

/// The lines of `text` by `rule`, as the walker over the whole text gives them.
inline Lines WalkedLines(std::string_view text, LineEnds rule) {
    Lines lines;
    LineWalker walker(text, rule);
    for (std::string_view line; walker.next(line);)
        lines.emplace_back(line);
    return lines;
}

/// `input` up to the 0x1A that ends it by `rule`: what a reader passes on.
inline std::string_view KeptInput(std::string_view input, LineEnds rule) {
    return input.substr(0, InputEnd(input, 0, rule));
}

} // namespace quillon::testing
