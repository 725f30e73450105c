// A conversion walk that fails part-way puts every record back as it was.
#include "processing/step_support.h"

#include <gtest/gtest.h>

#include <new>
#include <string>

namespace quillon {
namespace {

TCsvList sampleTable() {
    TCsvList table;
    for (int i = 0; i < 300; ++i)
        table.append(Record{"k" + std::to_string(i), "abc", "de", "f"});
    table.setColumnCount(4);
    return table;
}

// Fields 2 and 3 change: field 2 in place (same length), field 3 longer, so the record is
// rebuilt after an in-place change; the walk runs out of memory at record `failAt`.
void convertUntil(TCsvList& table, std::size_t failAt, detail::Undo undo) {
    const FieldMarks marks = {0, 1, 1, 0};
    StepEnv env;
    std::size_t calls = 0;
    detail::convertMarkedFields(
        table, marks, env,
        [&](std::string_view text, std::string& out) {
            if (calls++ == 2 * failAt)
                throw std::bad_alloc();
            out = text.size() == 3 ? "XYZ" : "longer";
            return true;
        },
        undo);
}

TEST(StepJournal, FailurePartWayPutsEveryRecordBack) {
    TCsvList table = sampleTable();
    const TCsvList before = table;
    EXPECT_THROW(convertUntil(table, 200, detail::Undo::Keep), std::bad_alloc);
    ASSERT_EQ(table.count(), before.count());
    for (std::size_t r = 0; r < table.count(); ++r)
        ASSERT_EQ(table[r], before[r]) << "record " << r;
}

TEST(StepJournal, SuccessKeepsEveryChange) {
    TCsvList table = sampleTable();
    convertUntil(table, 100000, detail::Undo::Keep);
    EXPECT_EQ(table[0], (Record{"k0", "XYZ", "longer", "f"}));
    EXPECT_EQ(table[299], (Record{"k299", "XYZ", "longer", "f"}));
}

TEST(StepJournal, WithoutUndoTheChangesBeforeTheFailureStay) {
    TCsvList table = sampleTable();
    EXPECT_THROW(convertUntil(table, 5, detail::Undo::Drop), std::bad_alloc);
    EXPECT_EQ(table[4], (Record{"k4", "XYZ", "longer", "f"}));
    EXPECT_EQ(table[6], (Record{"k6", "abc", "de", "f"}));
}

} // namespace
} // namespace quillon
