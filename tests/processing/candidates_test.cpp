// Candidate duplicates: which records each method groups, and the lines written for them.
#include "processing/candidates.h"
#include "support/table_builder.h"
#include "text/cp932_codec.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace quillon
