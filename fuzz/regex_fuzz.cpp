// The pattern engine on arbitrary bytes: any pattern compiles or gets its code, a compiled list
// links only inside itself, and every search agrees with the plain reference matcher.
//
// Input: one flags byte (bit 0 ignore case, bit 1 repeat), one byte for the pattern's length and
// one for the replacement's, then the pattern, the replacement and the subjects, split at LF.
#include "pattern_cost.h"
#include "regex/reg.h"
#include "regex/reg_dump.h"
#include "regex/reg_reference.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void fail(int line) {
    std::fprintf(stderr, "regex_fuzz: check on line %d failed\n", line);
    std::abort();
}
#define CHECK(ok)                                                                                  \
    do {                                                                                           \
        if (!(ok))                                                                                 \
            fail(__LINE__);                                                                        \
    } while (false)

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3)
        return 0;
    const std::uint8_t flags = data[0];
    std::string_view bytes(reinterpret_cast<const char*>(data) + 3, size - 3);
    const std::size_t patternSize = std::min<std::size_t>(data[1], bytes.size());
    const std::string_view pattern = bytes.substr(0, patternSize);
    bytes.remove_prefix(patternSize);
    const std::size_t replacementSize = std::min<std::size_t>(data[2], bytes.size());
    const std::string_view replacement = bytes.substr(0, replacementSize);
    bytes.remove_prefix(replacementSize);
    if (quillon::fuzz::tooCostly(pattern, bytes, "\n"))
        return 0;

    quillon::TRegNodeList list;
    const int code = quillon::RegCompile(pattern, (flags & 1) != 0, list);
    CHECK(code <= 0 && code >= -5);
    if (code != 0) {
        CHECK(list.count() == 0);
        return 0;
    }
    const auto count = static_cast<std::int32_t>(list.count());
    CHECK(count > 0);
    for (std::int32_t i = 0; i < count; ++i) {
        const quillon::TRegNode& n = quillon::testing::NodesOf(list)[static_cast<std::size_t>(i)];
        CHECK(n.Next < count && n.Next >= -2 && n.Alternative < count && n.Inner < count);
        CHECK(n.Kind == quillon::nkGroup ? n.Inner > i : n.Inner == -1);
    }

    quillon::testing::RegReference reference(list);
    // The passes search again and move group positions, so they get a list of their own.
    quillon::TRegNodeList passList;
    CHECK(quillon::RegCompile(pattern, (flags & 1) != 0, passList) == 0);
    // A field's passes for a caller that reads only groups every match sets, which lets the
    // search pass over more, against the same passes with every group kept.
    const bool repeat = (flags & 2) != 0;
    const bool sureOnly = !quillon::MayReadStaleGroup(list, quillon::GroupsRead(replacement));
    quillon::TRegNodeList loose;
    quillon::TRegNodeList kept;
    CHECK(quillon::RegCompile(pattern, (flags & 1) != 0, loose) == 0);
    CHECK(quillon::RegCompile(pattern, (flags & 1) != 0, kept) == 0);
    quillon::RegIgnoreStaleGroups(loose);
    std::string actual;
    std::string expected;
    std::string text;
    std::string scratch;
    std::string field;
    for (;;) {
        const std::size_t lf = bytes.find('\n');
        const std::string_view subject = bytes.substr(0, lf);
        quillon::RegBudget budget;
        const bool matched = quillon::RegReplace(list, subject, replacement, actual, &budget);
        if (budget.stopped != quillon::RegLimit::none) {
            // Out of steps the search gives up with the subject as it was; the group positions
            // it leaves are not the reference's, so the later subjects cannot be compared.
            CHECK(!matched && actual == subject);
            break;
        }
        CHECK(matched == reference.replace(subject, replacement, expected));
        CHECK(actual == expected);
        for (std::int32_t i = 0; i < count; ++i) {
            const auto& mine = quillon::testing::NodesOf(list)[static_cast<std::size_t>(i)];
            const auto& theirs = reference.nodes()[static_cast<std::size_t>(i)];
            CHECK(mine.Kind != quillon::nkGroup ||
                  (mine.MatchStart == theirs.MatchStart && mine.MatchEnd == theirs.MatchEnd));
        }
        CHECK(!matched || quillon::RegMatch(list, subject));
        text.assign(subject);
        quillon::RegReplacePasses(passList, text, replacement, repeat, 4, scratch);
        if (sureOnly) {
            quillon::RegBudget looseBudget;
            const bool changed = quillon::RegReplaceField(loose, subject, replacement, repeat, 4,
                                                          field, scratch, &looseBudget);
            quillon::RegBudget keptBudget;
            std::string passes;
            const bool keptMatched =
                quillon::RegReplace(kept, subject, replacement, passes, &keptBudget);
            if (keptMatched && repeat && passes != subject)
                quillon::RegReplacePasses(kept, passes, replacement, true, 3, scratch, &keptBudget);
            // Passing over more, the loose search may finish where the other runs out.
            if (looseBudget.stopped == quillon::RegLimit::none &&
                keptBudget.stopped == quillon::RegLimit::none) {
                CHECK(changed == (keptMatched && passes != subject));
                CHECK(!changed || field == passes);
            }
        }
        if (lf == std::string_view::npos)
            break;
        bytes.remove_prefix(lf + 1);
    }
    return 0;
}
