// Test helpers for the pattern engine: a readable dump of a compiled node list, and Shift-JIS
// bytes of the few Japanese characters the tests use.
#pragma once

#include "regex/reg.h"
#include "regex/reg_internal.h"

#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace quillon::testing {

/// The compiled nodes of `list` with the positions its searches recorded; empty for a list that
/// holds no compiled pattern.
const std::vector<TRegNode>& NodesOf(const TRegNodeList& list);

/// One entry per node, "; "-separated: "index: kind "text" min-max next=N alt=N inner=N", with
/// counts 1-1, alt -1 and inner -1 left out; bytes outside printable ASCII as \xHH.
std::string DumpNodes(const TRegNodeList& list);

/// `utf8` with every character of the tests' small table turned into its code page 932 bytes;
/// ASCII and bytes that start no UTF-8 character pass unchanged. Aborts on a character outside
/// the table.
std::string Sjis(std::string_view utf8);

/// Up to `most` pieces of `pieces`, drawn at random and joined: a random pattern or subject.
std::string PickPieces(std::mt19937& random, const std::vector<std::string>& pieces, int most);

} // namespace quillon::testing
