// The pattern replacement and record selection steps with random patterns, replacements and
// tables, ignore case on and off, once and repeated: any pattern compiles or gives -11, a step
// that fails leaves every record as it was, and one that succeeds gives what the engine gives
// for each field searched in the step's order.
//
// Input: one flags byte (bit 0 ignore case, bit 1 repeat, bit 2 keep the unmatched records,
// bit 3 every field must match, bits 4-7 the repetition limit), one byte each for the lengths of
// the pattern and the replacement, those two texts, then the table (comma rules).
#include "core/csv_io.h"
#include "fuzz_check.h"
#include "processing/steps.h"
#include "regex/reg.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using quillon::TCsvList;

void checkPattern(const TCsvList& before, std::string_view pattern, std::string_view replacement,
                  std::uint8_t flags, const quillon::FieldMarks& marks) {
    TCsvList table = before;
    quillon::TProcDef def;
    def.ProcKind = quillon::kProcPattern;
    def.Param1 = pattern;
    def.Param2 = replacement;
    def.Flags = flags & 3;
    quillon::StepEnv env;
    env.repeatLimit = flags >> 4;
    const int result = quillon::DoPattern(table, def, marks, env);
    if (result != 0) {
        FUZZ_CHECK(result < 0);
        for (std::size_t r = 0; r < table.count(); ++r)
            FUZZ_CHECK(table[r] == before[r]);
        return;
    }
    // The same searches in the same order, straight on the engine.
    quillon::TRegNodeList list;
    FUZZ_CHECK(quillon::RegCompile(pattern, (flags & 1) != 0, list) == 0);
    // As the step does: a replacement that reads no stale group lets the searches pass over more
    // (the regex target holds that to the searches that keep every group).
    if (!quillon::MayReadStaleGroup(list, quillon::GroupsRead(replacement)))
        quillon::RegIgnoreStaleGroups(list);
    std::string out;
    std::string scratch;
    FUZZ_CHECK(table.count() == before.count());
    for (std::size_t r = 0; r < before.count(); ++r) {
        FUZZ_CHECK(table[r].fieldCount() == before[r].fieldCount());
        for (std::size_t f = 0; f < before[r].fieldCount(); ++f) {
            const std::string_view text = before[r].field(f);
            std::string expected(text);
            if (f < marks.size() && marks[f] != 0 && env.repeatLimit >= 1 &&
                quillon::RegReplace(list, text, replacement, out)) {
                expected = out;
                if ((flags & 2) && env.repeatLimit > 1 && out != text)
                    quillon::RegReplacePasses(list, expected, replacement, true,
                                              env.repeatLimit - 1, scratch);
            }
            FUZZ_CHECK(table[r].field(f) == expected);
        }
    }
}

void checkSelect(const TCsvList& before, std::string_view pattern, std::uint8_t flags,
                 const quillon::FieldMarks& marks) {
    TCsvList table = before;
    quillon::TProcDef def;
    def.ProcKind = quillon::kProcSelect;
    def.Param1 = pattern;
    def.Flags = flags & 12;
    const int result = quillon::DoSelect(table, def, marks, quillon::StepEnv{});
    if (result != 0) {
        FUZZ_CHECK(table.count() == before.count());
        for (std::size_t r = 0; r < table.count(); ++r)
            FUZZ_CHECK(table[r] == before[r]);
        return;
    }
    quillon::TRegNodeList list;
    FUZZ_CHECK(quillon::RegCompile(pattern, false, list) == 0);
    const bool all = (flags & 8) != 0;
    std::vector<bool> keep(before.count());
    for (std::size_t examined = 1; examined <= before.count(); ++examined) {
        const std::size_t r = before.count() - examined; // from the last record to the first
        bool matched = all;
        for (std::size_t f = 0; f < before[r].fieldCount() && f < marks.size(); ++f) {
            if (marks[f] == 0)
                continue;
            if (quillon::RegMatch(list, before[r].field(f)) != all) {
                matched = !all;
                break;
            }
        }
        keep[r] = matched != ((flags & 4) != 0);
    }
    std::size_t kept = 0;
    for (std::size_t r = 0; r < before.count(); ++r) {
        if (!keep[r])
            continue;
        FUZZ_CHECK(kept < table.count() && table[kept] == before[r]);
        ++kept;
    }
    FUZZ_CHECK(kept == table.count());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3)
        return 0;
    const std::uint8_t flags = data[0];
    std::string_view bytes(reinterpret_cast<const char*>(data) + 3, size - 3);
    const std::string_view pattern = bytes.substr(0, std::min<std::size_t>(data[1], bytes.size()));
    bytes.remove_prefix(pattern.size());
    const std::string_view replacement =
        bytes.substr(0, std::min<std::size_t>(data[2], bytes.size()));
    bytes.remove_prefix(replacement.size());
    // The engine's step budget ends any search that would take too long, failing its step; only
    // the sizes are kept small, so that each input runs quickly.
    if (pattern.size() > 64 || bytes.size() > 512)
        return 0;

    TCsvList table;
    FUZZ_CHECK(quillon::ReadBuffer(bytes, quillon::kSeparatorComma, table));
    quillon::FieldMarks marks(static_cast<std::size_t>(table.columnCount()));
    for (std::size_t i = 0; i < marks.size(); ++i)
        marks[i] = i % 3 != 1 ? 1 : 0;
    checkPattern(table, pattern, replacement, flags, marks);
    checkSelect(table, pattern, flags, marks);
    return 0;
}
