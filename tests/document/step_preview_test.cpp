// The preview below the window: what a tried step changed, as the grid asks for it, and taking
// the step back.
#include "document/document.h"
#include "support/table_builder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillon {
namespace {

using testing::Rows;
using testing::RowsOf;

// Three records, as a paste reads them.
void readThreeRecords(Document& document) {
    // ASSERT_FALSE needs a function returning void, and a failure leaves only this helper: the
    // calling test goes on.
    ASSERT_FALSE(document.readPasted("a\tb\nc\td\ne\tf\n"));
}

TEST(StepPreview, ARewriteMarksItsFieldsKeepsTheOldTextAndIsTakenBack) {
    Document document;
    readThreeRecords(document);
    TCsvList& table = *document.table();
    StepEffect effect;
    // The record is handed over before setField changes it, so that rewrittenAt(1) can still give
    // "c" while the table holds "C".
    effect.keepRewritten(1, table[1]);
    table[1].setField(0, "C");
    // Record 2 is flagged with its text left as read: it counts in fieldsFlagged and not in
    // recordsChanged, yet its row is among changedRows.
    effect.keepFlagged(2, 1);
    StepPreview& preview = document.preview();
    preview.start(0, std::move(effect), table, 0.25);

    ASSERT_TRUE(preview.isShowing());
    EXPECT_EQ(preview.stepIndex(), 0);
    EXPECT_EQ(preview.counts().recordsChanged, 1u);
    EXPECT_EQ(preview.counts().fieldsFlagged, 1u);
    EXPECT_EQ(preview.changedRows(), (std::vector<std::size_t>{1, 2}));
    // Marks belong to fields, not to whole records: in records 1 and 2 one field is marked and its
    // neighbour is not.
    const struct {
        std::size_t record;
        std::size_t field;
        bool changed;
    } cells[] = {{1, 0, true}, {1, 1, false}, {2, 1, true}, {2, 0, false}, {0, 0, false}};
    for (const auto& c : cells)
        EXPECT_EQ(preview.changedField(table, c.record, c.field), c.changed)
            << c.record << "," << c.field;
    ASSERT_NE(preview.rewrittenAt(1), nullptr);
    EXPECT_EQ(preview.rewrittenAt(1)->record.field(0), "c");
    EXPECT_EQ(preview.rewrittenAt(0), nullptr);
    EXPECT_FALSE(preview.moved(1));

    EXPECT_TRUE(document.discardPreview());
    EXPECT_FALSE(preview.isShowing());
    EXPECT_EQ(preview.stepIndex(), -1);
    EXPECT_EQ(RowsOf(*document.table()), (Rows{{"a", "b"}, {"c", "d"}, {"e", "f"}}));
    EXPECT_FALSE(document.discardPreview()) << "nothing left to take back";
}

TEST(StepPreview, MovedRecordsAreThoseOutOfTheirOrderNotThoseARemovalShifted) {
    struct Case {
        const char* name;
        std::vector<std::uint32_t> order;
        std::vector<bool> moved;
    };
    // Each order lists old positions by new place. Reversing three records leaves the middle one
    // at 1, so it has not moved. With {0, 2}, old record 2 lands at 1 only because record 1 is
    // gone, which is no move.
    const Case cases[] = {
        {"reversed", {2, 1, 0}, {true, false, true}},
        {"one removed", {0, 2}, {false, false}},
    };
    for (const Case& c : cases) {
        Document document;
        readThreeRecords(document);
        TCsvList& table = *document.table();
        const Rows before = RowsOf(table);
        std::vector<Record> records;
        std::vector<RemovedRecord> removed;
        std::vector<bool> kept(table.count());
        for (const std::uint32_t from : c.order)
            kept[from] = true;
        // Positions missing from the order are the removed records: {0, 2} leaves kept[1] false,
        // so record 1 is copied with its old position. Both loops copy from the table and must run
        // before its records are replaced.
        for (std::size_t i = 0; i < table.count(); ++i)
            if (!kept[i])
                removed.push_back({i, table[i]});
        for (const std::uint32_t from : c.order)
            records.push_back(table[from]);
        table.records() = std::move(records);
        StepEffect effect;
        effect.keepReorder(c.order, std::move(removed));
        document.preview().start(0, std::move(effect), table, 0);
        for (std::size_t j = 0; j < c.moved.size(); ++j) {
            EXPECT_EQ(document.preview().moved(j), c.moved[j]) << c.name << " record " << j;
            if (c.moved[j]) {
                EXPECT_EQ(document.preview().placeBefore(j), c.order[j]) << c.name;
            }
        }
        EXPECT_EQ(document.preview().removed().size(), 3 - c.order.size()) << c.name;
        // Taking the step back has to restore the old order and also put the removed record in its
        // old place.
        document.discardPreview();
        EXPECT_EQ(RowsOf(*document.table()), before) << c.name;
    }
}

} // namespace
} // namespace quillon
