/*
 * Checks the sort step against fixed cases and against two slower reference sorts built on one
 * shared comparison, compareLiterally. The expected order is by the marked fields from left to
 * right, as unsigned bytes, with equal records keeping their input order and, if asked for, only
 * the first of them surviving. Small random tables are compared with a literal walk of the step's
 * definition; large ones, sorted by SortOnWorkers on a thread pool, are compared with a standard
 * stable sort. A last test sorts a million records and checks the order of neighbours and the
 * progress reports.
 */
#include "processing/prepared_step.h"
#include "processing/steps.h"
#include "processing/thread_pool.h"
#include "support/table_builder.h"

#include <gtest/gtest.h>

#include <random>

namespace quillon {
namespace {

using testing::MakeTable;
using testing::Rows;
using testing::RowsOf;

// Gives the rows as the step leaves them. A failing return code is reported by the EXPECT but does
// not stop the helper, so the caller's comparison still runs.
Rows sorted(const Rows& rows, const FieldMarks& marks, bool unique, int columns = 0) {
    // A column count of 0 stands for the number of marks.
    TCsvList table = MakeTable(rows, columns ? columns : static_cast<int>(marks.size()));
    TProcDef def;
    def.ProcKind = kProcSort;
    def.Flags = unique ? kFlagUnique : 0;
    NullProgress quiet;
    StepEnv env;
    env.progress = &quiet;
    EXPECT_EQ(DoSort(table, def, marks, env), 0);
    return RowsOf(table);
}

struct SortCase {
    const char* name;
    Rows rows;
    // One mark for each field: 0 is no key, 1 sorts ascending, 2 descending. The leftmost key
    // decides first, whatever its direction.
    FieldMarks marks;
    bool unique;
    Rows expected;
};

TEST(DoSort, OrdersByTheKeyComparison) {
    const SortCase cases[] = {
        {"keys 2,-1: field 1 descends first",
         {{"b", "1"}, {"a", "2"}, {"a", "1"}, {"b", "2"}},
         {2, 1},
         false,
         {{"b", "1"}, {"b", "2"}, {"a", "1"}, {"a", "2"}}},
        {"byte order, digits as characters",
         {{"9"}, {"10"}, {"100"}},
         {1},
         false,
         {{"10"}, {"100"}, {"9"}}},
        {"case-sensitive, shorter prefix first",
         {{"a"}, {"B"}, {"ab"}, {"A"}},
         {1},
         false,
         {{"A"}, {"B"}, {"a"}, {"ab"}}},
        {"bytes compare unsigned: half-width kana between the two lead ranges",
         {{"\xE0\x40"}, {"\xB1"}, {"\x88\x9F"}, {"z"}},
         {1},
         false,
         {{"z"}, {"\x88\x9F"}, {"\xB1"}, {"\xE0\x40"}}},
        {"equal keys keep their order",
         {{"b", "1"}, {"a", "2"}, {"b", "3"}, {"a", "4"}},
         {1, 0},
         false,
         {{"a", "2"}, {"a", "4"}, {"b", "1"}, {"b", "3"}}},
        {"duplicate removal keeps the first of each group",
         {{"b", "1"}, {"a", "2"}, {"b", "3"}, {"a", "4"}, {"c", "5"}},
         {1, 0},
         true,
         {{"a", "2"}, {"b", "1"}, {"c", "5"}}},
        {"a missing field sorts before the empty value and is not its duplicate",
         {{"x", ""}, {"y"}, {"z", ""}},
         {0, 1},
         true,
         {{"y"}, {"x", ""}}},
        {"a missing field sorts after every value on a descending key",
         {{"x"}, {"y", ""}, {"z", "q"}},
         {0, 2},
         false,
         {{"z", "q"}, {"y", ""}, {"x"}}},
        {"a key field neither record has counts as equal",
         {{"b"}, {"a"}, {"b"}},
         {1, 0, 1},
         true,
         {{"a"}, {"b"}}},
        {"no key: order stays", {{"b"}, {"a"}}, {0}, false, {{"b"}, {"a"}}},
        {"no key with removal: only the first stays", {{"b"}, {"a"}, {"c"}}, {0}, true, {{"b"}}},
        {"one record", {{"a"}}, {1}, true, {{"a"}}},
        {"no records", {}, {1}, true, {}},
        {"records with no fields are all equal", {{}, {"a"}, {}}, {1}, true, {{}, {"a"}}},
        {"every field an ascending key, in field order",
         {{"b", "a"}, {"a", "b"}, {"a", "a"}},
         {1, 1},
         false,
         {{"a", "a"}, {"a", "b"}, {"b", "a"}}},
        {"long keys beyond the first eight bytes",
         {{"abcdefghij2"}, {"abcdefghij1"}, {"abcdefgh"}, {"abcdefghij1"}},
         {1},
         true,
         {{"abcdefgh"}, {"abcdefghij1"}, {"abcdefghij2"}}},
        {"zero bytes are ordinary bytes",
         {{std::string("a\0b", 3)}, {"a"}, {std::string("a\0", 2)}},
         {1},
         false,
         {{"a"}, {std::string("a\0", 2)}, {std::string("a\0b", 3)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sorted(c.rows, c.marks, c.unique), c.expected);
    }
}

// The step exactly as its definition walks it: a selection pass from the end that moves the
// greatest record of 0..i to position i and drops a record equal to an earlier one.
int compareLiterally(const std::vector<std::string>& x, const std::vector<std::string>& y,
                     const FieldMarks& marks) {
    // The longer record sets the bound, so a field that just one of the two has is still compared.
    // Fields past the end of the marks are no keys, and a field that neither record has is never
    // reached and so counts as equal.
    std::size_t top = std::max(x.size(), y.size());
    for (std::size_t f = 0; f < top && f < marks.size(); ++f) {
        if (!marks[f])
            continue;
        int c;
        if (f >= x.size())
            c = -1;
        else if (f >= y.size())
            c = 1;
        else
            c = x[f] < y[f] ? -1 : (y[f] < x[f] ? 1 : 0);
        // The sign is turned after the missing-field rule has been applied, so a missing field,
        // lowest on an ascending key, becomes the last one on a descending key.
        if (marks[f] == 2)
            c = -c;
        // The first key that differs settles the result; later keys matter only on a tie.
        if (c)
            return c;
    }
    return 0;
}

Rows sortLiterally(Rows rows, const FieldMarks& marks, bool unique) {
    // When a pass ends, position i holds the greatest of the records 0..i, and later passes leave
    // it there. With b1, a2, b3 on the letter, the first pass leaves b3 at the end and the second
    // moves b1 behind a2, giving a2, b1, b3.
    for (std::ptrdiff_t i = static_cast<std::ptrdiff_t>(rows.size()) - 1; i >= 1; --i) {
        for (std::ptrdiff_t j = i - 1; j >= 0; --j) {
            int c = compareLiterally(rows[static_cast<std::size_t>(i)],
                                     rows[static_cast<std::size_t>(j)], marks);
            // The comparison must be strict: moving a record on a tie would put an earlier one
            // behind a later equal one and break the input order.
            if (c < 0) {
                auto moved = rows[static_cast<std::size_t>(j)];
                rows.erase(rows.begin() + j);
                // Removing row j shifts the rows after it down by one, so inserting at i places
                // the moved row right behind the one it beat. The row now at j has already been
                // compared, so going on with j - 1 skips nothing.
                rows.insert(rows.begin() + i, moved);
            } else if (c == 0 && unique) {
                // Row i goes and the equal row j, which stands earlier, stays; that is how the
                // first of a group survives. The pass has to end here because its record no longer
                // exists.
                rows.erase(rows.begin() + i);
                break;
            }
        }
    }
    return rows;
}

TEST(DoSort, AgreesWithTheRecordByRecordWalkOnRandomTables) {
    // The fixed seed gives the same tables on every run, so a failing round number can be
    // reproduced.
    std::mt19937 rng(4711);
    // Few distinct values, so equal keys, shared prefixes and missing fields are common.
    const std::vector<std::string> values = {"",
                                             "a",
                                             "b",
                                             "ab",
                                             "abcdefg",
                                             "abcdefgh",
                                             "abcdefgh1",
                                             "abcdefgh2",
                                             "\xB1",
                                             "\x88\x9F",
                                             std::string("\0", 1),
                                             std::string("a\0", 2),
                                             "abcdefghijklmnop",
                                             "abcdefghijklmnopqrstu",
                                             "abcdefghijklmnopqrstv"};
    for (int round = 0; round < 2000; ++round) {
        const std::size_t columns = 1 + rng() % 4;
        Rows rows(rng() % 30);
        for (auto& row : rows) {
            // The length runs from 0 to the column count, so records with no fields and records
            // that stop before a key both occur.
            row.resize(rng() % (columns + 1));
            for (auto& field : row)
                field = values[rng() % values.size()];
        }
        FieldMarks marks(columns);
        for (auto& m : marks)
            m = static_cast<std::uint8_t>(rng() % 3);
        const bool unique = rng() % 2;
        SCOPED_TRACE(::testing::Message() << "round " << round);
        EXPECT_EQ(sorted(rows, marks, unique, static_cast<int>(columns)),
                  sortLiterally(rows, marks, unique));
    }
}

// The step by a stable sort with the key comparison, and a table large enough for the workers.
Rows sortStably(Rows rows, const FieldMarks& marks, bool unique) {
    // The stable sort keeps equal records in input order and puts them side by side, so
    // std::unique, which looks at neighbours alone and keeps the first, removes the same records
    // as the literal walk. It does so without the walk's quadratic cost, which 70,000 rows would
    // make felt.
    auto less = [&](const auto& x, const auto& y) { return compareLiterally(x, y, marks) < 0; };
    std::stable_sort(rows.begin(), rows.end(), less);
    if (unique)
        rows.erase(std::unique(rows.begin(), rows.end(),
                               [&](const auto& x, const auto& y) {
                                   return compareLiterally(x, y, marks) == 0;
                               }),
                   rows.end());
    return rows;
}

// The workers split the table by the bits after those every key shares, so tables whose keys are
// alike far into their bytes, or not at all, must sort as the calling thread sorts them.
TEST(SortOnWorkers, AgreesWithTheCallingThreadWhateverTheKeysShare) {
    struct Case {
        const char* name;
        std::string common; // the start of every key value
        std::size_t distinct;
    };
    // In the last case the shared text has seven bytes, so the digit added to it is the eighth:
    // '0' and '1' are 0x30 and 0x31 and differ in one bit.
    const Case cases[] = {
        {"nothing shared, many equal keys", "", 300},
        {"a long shared start, ties beyond the first eight bytes", "s", 5000},
        {"every key equal", "same", 1},
        {"shared up to the last bit of the first eight bytes", "abcdefg", 2},
    };
    std::mt19937 rng(99);
    ThreadPool pool(4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rows rows(70'000);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const std::size_t v = rng() % c.distinct;
            std::string key = c.common + std::to_string(v);
            // "abcdefg" + 0 or 1: the prefixes differ in the lowest bit alone.
            if (c.distinct == 2)
                key = c.common + static_cast<char>('0' + v);
            // The first field is the row number and no key, so the result shows which of several
            // equal records came first. About one record in fifty has no key field at all.
            rows[i] = rng() % 50 == 0 ? std::vector<std::string>{std::to_string(i)}
                                      : std::vector<std::string>{std::to_string(i), key};
        }
        for (const bool unique : {false, true}) {
            const FieldMarks marks{0, 1};
            // The table is built again for each setting, because the sort rearranges the records
            // it is given.
            TCsvList onWorkers = MakeTable(rows, 2);
            ASSERT_TRUE(SortOnWorkers(onWorkers.records(), marks, unique, pool));
            EXPECT_EQ(RowsOf(onWorkers), sortStably(rows, marks, unique)) << "unique " << unique;
        }
    }
}

// Counts the reports and checks that each lies within 0 to 100.
class CountingProgress final : public ProgressSink {
public:
    void progress(int percent) override {
        EXPECT_GE(percent, 0);
        EXPECT_LE(percent, 100);
        ++calls;
    }
    int calls = 0;
};

// How long it takes is measured by bench/run_batch_bench.sh (row "sort 5"), not here.
TEST(DoSort, SortsAMillionRecords) {
    TCsvList table;
    std::mt19937 rng(1);
    const std::size_t n = 1'000'000;
    for (std::size_t i = 0; i < n; ++i) {
        // There are 50,000 times 20, or one million, possible key pairs for a million draws, so
        // many pairs repeat and removal has work to do. The third field is the same everywhere and
        // is no key.
        std::string a = std::to_string(rng() % 50000);
        std::string b = "key" + std::to_string(rng() % 20);
        table.append(Record{a, b, "payload"});
    }
    table.setColumnCount(3);
    TProcDef def;
    def.Flags = kFlagUnique;
    CountingProgress progress;
    StepEnv env;
    env.progress = &progress;
    EXPECT_EQ(DoSort(table, def, {1, 1, 0}, env), 0);
    // One report at the end would not be enough: a long sort has to report along the way.
    EXPECT_GT(progress.calls, 1);
    ASSERT_GT(table.count(), 1u);
    for (std::size_t i = 1; i < table.count(); ++i) {
        auto a = table[i - 1].field(0), b = table[i].field(0);
        // The comparison is strict on the two keys together, so it fails both on a wrong order and
        // on a duplicate left in place. The numbers compare as text, which puts "10" before "9".
        ASSERT_TRUE(a < b || (a == b && table[i - 1].field(1) < table[i].field(1))) << i;
    }
}

} // namespace
} // namespace quillon
