// Candidate duplicates: which records each method groups, and the lines written for them.
#include "core/comma_rules.h"
#include "core/csv_list.h"
#include "core/messages.h"
#include "processing/candidates.h"
#include "processing/thread_pool.h"
#include "support/table_builder.h"
#include "text/cp932_codec.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>

namespace quillon {
namespace {

using testing::MakeTable;

std::string sj(std::u16string_view text) {
    return EncodeCp932(text);
}

std::vector<std::vector<std::uint32_t>> groupsOf(const testing::Rows& rows,
                                                 CandidateOptions options) {
    const TCsvList table = MakeTable(rows);
    std::vector<Record> records;
    for (std::size_t i = 0; i < table.count(); ++i)
        records.push_back(table[i]);
    const KeyFolding folding(nullptr);
    std::vector<std::vector<std::uint32_t>> out;
    for (const CandidateGroup& g : FindCandidates(records, options, folding, nullptr))
        out.push_back(g.records);
    return out;
}

TEST(Candidates, EachMethodGroupsTheWaysOfWritingOnePerson) {
    const testing::Rows rows = {
        {sj(u"タナカ タロウ"), "1980-01-02"}, // 0
        {"\xc0\xc5\xb6 \xc0\xdb\xb3",
         sj(u"１９８０－０１－０２")},         // 1: half width, full-width date
        {sj(u"タロウ　タナカ"), "1980-01-02"}, // 2: tokens swapped
        {sj(u"タナカタロウ"), "1980-01-02"},   // 3: no blank, its tokens already in order
        {sj(u"タナカ タロオ"), "1980-01-02"},  // 4: one character off
        {sj(u"タナカ タロウ"), "1980-01-03"},  // 5: another day
        {sj(u"スズキ ハナコ"), "1980-01-02"},  // 6: another person
    };
    struct Case {
        const char* name;
        CandidateMethod method;
        double threshold;
        std::vector<std::vector<std::uint32_t>> expected;
    };
    const Case cases[] = {
        {"fingerprint: tokens sorted", CandidateMethod::Fingerprint, 0, {{0, 1, 2, 3}}},
        {"bigram: the pairs of each field alike", CandidateMethod::Bigram, 0, {{0, 1, 2, 3}}},
        {"nearest at 0.9: blanks only", CandidateMethod::Nearest, 0.9, {{0, 1, 3}}},
        {"nearest at 0.7: one character off, words swapped",
         CandidateMethod::Nearest,
         0.7,
         {{0, 1, 2, 3, 4}}},
    };
    for (const Case& c : cases) {
        CandidateOptions options;
        options.fields = {0, 1};
        options.method = c.method;
        options.threshold = c.threshold;
        EXPECT_EQ(groupsOf(rows, options), c.expected) << c.name;
    }
}

TEST(Candidates, LinesNameTheGroupTheRecordAndItsFields) {
    const TCsvList table = MakeTable({{"x", "A b"}, {"y", "a B"}, {"z", "c"}});
    std::vector<Record> records;
    for (std::size_t i = 0; i < table.count(); ++i)
        records.push_back(table[i]);
    CandidateOptions options;
    options.fields = {1};
    const KeyFolding folding(nullptr);
    const auto groups = FindCandidates(records, options, folding, nullptr);
    EXPECT_EQ(CandidateLines(records, options, groups),
              "1,2,1,\"A b\",1.000\r\n1,2,2,\"a B\",1.000\r\n");
}

TEST(Candidates, ASearchCountsItsRecordsAndStopsWhenCancelled) {
    const TCsvList table = MakeTable({{"a"}, {"A"}, {"b"}, {"ab"}, {"AB"}});
    const std::vector<Record> records(table.records());
    const KeyFolding folding(nullptr);
    for (const CandidateMethod method : {CandidateMethod::Fingerprint, CandidateMethod::Nearest}) {
        CandidateOptions options;
        options.fields = {0};
        options.method = method;
        CandidateWatch watch;
        EXPECT_EQ(FindCandidates(records, options, folding, nullptr, &watch).size(), 2u);
        EXPECT_GE(watch.done.load(), records.size());
        EXPECT_LE(watch.done.load(), 2 * records.size());
        watch.cancel = true;
        EXPECT_TRUE(FindCandidates(records, options, folding, nullptr, &watch).empty());
    }
}

// Many records over few values, so that every method finds groups of all sizes, blocks longer
// than a run of nearness, empty and missing fields, and fields the writer quotes.
std::vector<Record> manyRecords(std::size_t count) {
    const char* const names[] = {"TANAKA TARO", "tanaka taro", "TARO TANAKA", "TANAKA TAROU",
                                 "SUZUKI",      "suzuki",      "SUZUKl",      "",
                                 "A,B",         "YAMADA"};
    std::vector<Record> records;
    std::uint32_t random = 7;
    for (std::size_t i = 0; i < count; ++i) {
        random = random * 1103515245u + 12345u;
        const std::string fields[] = {names[(random >> 8) % 10],
                                      std::to_string((random >> 20) % 3)};
        records.push_back(
            SplitLine(JoinCommaRules(std::span(fields, (random >> 4) % 7 ? 2 : 1)), 0));
    }
    return records;
}

TEST(Candidates, BoundedSearchWritesTheLinesOfTheSearchInMemory) {
    const std::vector<Record> records = manyRecords(3000);
    const KeyFolding folding(nullptr);
    ThreadPool pool(3);
    for (const CandidateMethod method :
         {CandidateMethod::Fingerprint, CandidateMethod::Bigram, CandidateMethod::Nearest}) {
        CandidateOptions options;
        options.fields = {0, 1};
        options.method = method;
        options.threshold = 0.5;
        const std::string expected =
            CandidateLines(records, options, FindCandidates(records, options, folding, &pool));
        ASSERT_FALSE(expected.empty());
        struct Case {
            std::size_t memoryBytes;
            std::size_t chunk;
            bool spills;
        };
        for (const Case c : {Case{std::size_t{1} << 30, 3000, false}, Case{4096, 97, true}}) {
            std::size_t at = 0;
            const RecordChunks next = [&](std::vector<Record>& chunk) {
                chunk.assign(records.begin() + static_cast<std::ptrdiff_t>(at),
                             records.begin() + static_cast<std::ptrdiff_t>(
                                                   std::min(records.size(), at + c.chunk)));
                at += chunk.size();
                return !chunk.empty();
            };
            std::string written;
            const CandidateRun run = WriteCandidates(next, options, folding, &pool, c.memoryBytes,
                                                     [&](std::string_view lines) {
                                                         written += lines;
                                                         return true;
                                                     });
            EXPECT_EQ(run.status, kOk);
            EXPECT_EQ(run.runs > 0, c.spills) << run.runs;
            EXPECT_EQ(written, expected)
                << static_cast<int>(method) << " in " << c.memoryBytes << " bytes";
        }
    }
}

// The bounded search given all of `records` as one chunk, its lines handed to `sink`.
template <typename Sink>
CandidateRun searchAtOnce(const std::vector<Record>& records, const CandidateOptions& options,
                          std::size_t memoryBytes, Sink sink) {
    const KeyFolding folding(nullptr);
    bool given = false;
    return WriteCandidates(
        [&](std::vector<Record>& chunk) {
            chunk = given ? std::vector<Record>() : records;
            given = true;
            return !chunk.empty();
        },
        options, folding, nullptr, memoryBytes, sink);
}

// The bounded search given all of `records` as one chunk, its lines appended to `written`.
CandidateRun writeAtOnce(const std::vector<Record>& records, const CandidateOptions& options,
                         std::size_t memoryBytes, std::string& written) {
    return searchAtOnce(records, options, memoryBytes, [&](std::string_view lines) {
        written += lines;
        return true;
    });
}

TEST(Candidates, RecordsWithNothingInTheChosenFieldsAreNoCandidates) {
    // Most records have nothing in the chosen fields (empty, blanks of either width, missing):
    // taken as one key they would make one huge group, held whole by every method.
    const char* const empties[] = {",", " , ", "\x81\x40,", "", "\t"};
    std::vector<Record> records;
    for (std::size_t i = 0; i < 2000; ++i)
        records.push_back(SplitLine(empties[i % std::size(empties)], 0));
    records[500] = SplitLine("TANAKA,1", 0);
    records[1500] = SplitLine("tanaka,1", 0);
    records[1000] = SplitLine(",2", 0); // empty in one field alone: still a candidate
    records[1700] = SplitLine("\x81\x40,2", 0);
    // ... except by nearness, which has no first field to compare them by.
    struct Case {
        CandidateMethod method;
        std::vector<std::vector<std::uint32_t>> expected;
    };
    const Case cases[] = {
        {CandidateMethod::Fingerprint, {{500, 1500}, {1000, 1700}}},
        {CandidateMethod::Bigram, {{500, 1500}, {1000, 1700}}},
        {CandidateMethod::Nearest, {{500, 1500}}},
    };
    const KeyFolding folding(nullptr);
    for (const auto& [method, expected] : cases) {
        CandidateOptions options;
        options.fields = {0, 1};
        options.method = method;
        const auto groups = FindCandidates(records, options, folding, nullptr);
        std::vector<std::vector<std::uint32_t>> found;
        for (const CandidateGroup& g : groups)
            found.push_back(g.records);
        EXPECT_EQ(found, expected) << static_cast<int>(method);
        // The bounded search leaves them out before its sort: the four records fit in memory
        // that the two thousand would overflow.
        std::string written;
        const CandidateRun run = writeAtOnce(records, options, 4096, written);
        EXPECT_EQ(run.status, kOk);
        EXPECT_EQ(run.runs, 0u) << static_cast<int>(method);
        EXPECT_EQ(written, CandidateLines(records, options, groups)) << static_cast<int>(method);
    }
}

// Nearness compares the first field; records without one that share the others (here a town)
// are no group of people, however many of them there are.
TEST(Candidates, NearnessLeavesOutRecordsWithoutTheFirstField) {
    std::vector<Record> records;
    for (int i = 0; i < 300; ++i)
        records.push_back(SplitLine(i % 3 == 0 ? ",TOKYO,1980" : ",TOKYO," + std::to_string(i), 0));
    records[100] = SplitLine("TANAKATARO,TOKYO,1980", 0);
    records[200] = SplitLine("TANAKATAROU,TOKYO,1980", 0);
    records[250] = SplitLine("SUZUKI,TOKYO,1980", 0);
    CandidateOptions options;
    options.fields = {0, 1, 2};
    options.method = CandidateMethod::Nearest;
    options.threshold = 0.8;
    const KeyFolding folding(nullptr);
    ThreadPool pool(3);
    const std::vector<CandidateGroup> groups = FindCandidates(records, options, folding, &pool);
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].records, (std::vector<std::uint32_t>{100, 200}));
    std::string written;
    EXPECT_EQ(writeAtOnce(records, options, 4096, written).status, kOk);
    EXPECT_EQ(written, CandidateLines(records, options, groups));
}

TEST(Candidates, BoundedSearchKeepsAGroupLongerThanItsBatchWhole) {
    // One name in most records: its group outgrows the entries the search gathers at a time, and
    // must still come out whole, with the pairs around it.
    std::vector<Record> records;
    for (std::size_t i = 0; i < 80000; ++i)
        records.push_back(SplitLine(i % 8 ? "TANAKA" : "B" + std::to_string(i / 16), 0));
    const KeyFolding folding(nullptr);
    CandidateOptions options;
    options.fields = {0};
    const auto groups = FindCandidates(records, options, folding, nullptr);
    ASSERT_EQ(groups.size(), 5001u);
    EXPECT_EQ(groups.front().records.size(), 70000u);
    std::string written;
    const CandidateRun run = writeAtOnce(records, options, std::size_t{1} << 30, written);
    EXPECT_EQ(run.status, kOk);
    // Compared whole: a line-by-line report of two files this long would not fit in memory.
    const std::string expected = CandidateLines(records, options, groups);
    EXPECT_TRUE(written == expected)
        << written.size() << " bytes written, " << expected.size()
        << " expected; first difference at "
        << std::mismatch(written.begin(), written.end(), expected.begin(), expected.end()).first -
               written.begin();
}

TEST(Candidates, BoundedSearchSaysWhenItsTemporaryFilesOrItsOutputFail) {
    const std::vector<Record> records = manyRecords(500);
    CandidateOptions options;
    options.fields = {0};
    auto search = [&](std::size_t memoryBytes, bool writes) {
        return searchAtOnce(records, options, memoryBytes, [writes](std::string_view) {
            errno = ENOSPC;
            return writes;
        });
    };
    const char* const old = std::getenv("TMPDIR");
    const std::string kept = old ? old : "";
    ::setenv("TMPDIR", "/nonexistent/quillon", 1);
    const CandidateRun noFolder = search(1024, true);
    EXPECT_EQ(noFolder.status, kErrFileWrite);
    EXPECT_EQ(noFolder.errorNumber, ENOENT);
    EXPECT_FALSE(noFolder.output);
    // Held in memory, the search needs no temporary file.
    EXPECT_EQ(search(std::size_t{1} << 30, true).status, kOk);
    if (old)
        ::setenv("TMPDIR", kept.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    const CandidateRun noOutput = search(1024, false);
    EXPECT_EQ(noOutput.status, kErrFileWrite);
    EXPECT_EQ(noOutput.errorNumber, ENOSPC);
    EXPECT_TRUE(noOutput.output);
}

} // namespace
} // namespace quillon
