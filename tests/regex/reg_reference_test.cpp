// The engine against the reference matcher on random patterns, subjects and replacements: the
// same flags, the same texts and the same positions left in every group.
#include "regex/reg.h"
#include "regex/reg_dump.h"
#include "regex/reg_reference.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace quillon {
namespace {

using testing::NodesOf;
using testing::PickPieces;
using testing::RegReference;
using testing::Sjis;

// Builds patterns from random pieces, skips those that do not compile, and runs each of the others
// through both matchers on four subjects. The reference copies the nodes once per pattern, before
// the engine's first search, so both start from equal group positions and then carry their own
// from subject to subject. A difference left by one search can therefore also show up in the next
// one's replaced text.
TEST(RegReferenceTest, EngineAgreesWithTheReferenceOnRandomInput) {
    // The lone 0x83 is a lead byte that pairs with the piece after it: followed by a backslash it
    // becomes ソ, followed by A it becomes ア.
    const std::vector<std::string> patternPieces = {
        "a", "b",        "c",        "A",        ".",        "*",   "+",   "?",   "|",   "(",
        ")", "(",        ")",        "[",        "]",        "[^",  "^",   "$",   "-",   "\\",
        "{", "}",        ",",        "1",        "2",        "\\d", "\\w", "\\s", "\\D", "\\x41",
        " ", Sjis("ソ"), Sjis("漢"), Sjis("ア"), Sjis("ヂ"), "a-c", "\x83"};
    const std::vector<std::string> subjectPieces = {
        "a",  "b", "c", "A",        "B",        "1",        "2",        " ",        "-",   "$",
        "\\", "x", "_", Sjis("ソ"), Sjis("漢"), Sjis("ア"), Sjis("ヂ"), Sjis("亜"), "\x83"};
    const std::vector<std::string> replacementPieces = {"x",   "$1",       "$2", "$", "\\",
                                                        "\\$", Sjis("ソ"), "$0", "$9"};
    // The fixed seed gives the same sequence on every run, so a failing round can be repeated.
    std::mt19937 random(20240611);
    int compiled = 0;
    for (int round = 0; round < 100000; ++round) {
        const std::string pattern = PickPieces(random, patternPieces, 9);
        const bool ignoreCase = random() % 3 == 0;
        TRegNodeList list;
        if (RegCompile(pattern, ignoreCase, list) != 0)
            continue;
        ++compiled;
        RegReference reference(list);
        for (int s = 0; s < 4; ++s) {
            const std::string subject = PickPieces(random, subjectPieces, 8);
            const std::string replacement = PickPieces(random, replacementPieces, 3);
            std::string expected;
            std::string actual;
            const bool expectedMatch = reference.replace(subject, replacement, expected);
            const bool actualMatch = RegReplace(list, subject, replacement, actual);
            // The flag needs its own check, because a match at the end position returns true and
            // leaves the text as it was.
            ASSERT_EQ(actualMatch, expectedMatch)
                << "pattern " << pattern << " subject " << subject;
            ASSERT_EQ(actual, expected) << "pattern " << pattern << " subject " << subject
                                        << " replacement " << replacement;
            // Group positions are what the replacement reads; they must agree even for groups
            // that took no part in the match.
            for (std::size_t i = 0; i < list.count(); ++i) {
                // The reference's copy keeps the node order, so index i means the same node in
                // both lists.
                const TRegNode& node = NodesOf(list)[i];
                if (node.Kind != nkGroup)
                    continue;
                ASSERT_EQ(node.MatchStart, reference.nodes()[i].MatchStart)
                    << "pattern " << pattern << " subject " << subject << " node " << i;
                ASSERT_EQ(node.MatchEnd, reference.nodes()[i].MatchEnd)
                    << "pattern " << pattern << " subject " << subject << " node " << i;
            }
        }
    }
    // Guards against a run that tests little because most patterns were rejected: at least 20001
    // must compile, which makes 80004 compared searches.
    EXPECT_GT(compiled, 20000);
}

} // namespace
} // namespace quillon
