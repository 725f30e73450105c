// The phone-number step over whole tables: which fields it rewrites, flags and marks, what its
// effect takes back, and the settings it refuses.
#include "core/messages.h"
#include "processing/history.h"
#include "processing/phone_number.h"
#include "processing/prepared_step.h"
#include "processing/steps.h"
#include "support/table_builder.h"

#include <gtest/gtest.h>

namespace quillon {
namespace {

using testing::MakeTable;
using testing::Rows;
using testing::RowsOf;

const std::string kExtension = "\x93\xe0\x90\xfc"; // 内線
const std::string kWideNumber =
    "\x82\x4f\x82\x52\x81\x7c\x82\x50\x82\x51\x82\x52\x82\x53"
    "\x81\x7c\x82\x54\x82\x55\x82\x56\x82\x57"; // ０３－１２３４－５６７８

// The marker is the number of the field that receives the invalid mark, written as text and
// counted from 1: "4" means index 3. An empty marker names no field.
TProcDef phoneStep(PhoneForm form, std::string region = {}, std::string marker = {}) {
    TProcDef def;
    def.ProcKind = kProcPhone;
    def.CnvKind = static_cast<std::uint8_t>(form);
    def.Param1 = std::move(region);
    def.Param2 = std::move(marker);
    return def;
}

int run(TCsvList& table, const TProcDef& def, const FieldMarks& marks,
        StepEffect* effect = nullptr) {
    NullProgress quiet;
    StepEnv env;
    env.progress = &quiet;
    env.effect = effect;
    return DoPhone(table, def, marks, env);
}

// Record 2 has a number one digit short, record 3 an empty number and a marker field already
// filled, record 4 a number with trailing text and no further fields, and record 5 valid numbers
// but no marker field.
const Rows kInput = {
    {"1", kWideNumber, "090 1234 5678", ""},
    {"2", "03-1234-567", "0120123456", ""},
    {"3", "", "TEL 045-123-4567 ext. 12", "old"},
    {"4", "03-1234-5678/abc"}, // ends before the marker field
    {"5", "03-1234-5678", "090-1234-5678"},
};

TEST(DoPhone, RewritesValidNumbersFlagsAndMarksInvalidOnesAndUndoesWhole) {
    TCsvList table = MakeTable(kInput);
    StepEffect effect;
    // The region is accepted in lower case here. Marks count from index 0, so fields 2 and 3 are
    // read as numbers, while field 4 is unmarked and reached through the marker setting.
    ASSERT_EQ(run(table, phoneStep(PhoneForm::National, "jp", "4"), {0, 1, 1, 0}, &effect), kOk);
    // Record 4 grows to four fields, with an empty third one, because its marker has to land in
    // the fourth. Record 5 has nothing invalid and stays at three. Record 3 keeps "old", as an
    // empty number is not invalid.
    const Rows expected = {
        {"1", "03-1234-5678", "090-1234-5678", ""},
        {"2", "03-1234-567", "0120-123-456", InvalidPhoneMarker()},
        {"3", "", "045-123-4567 " + kExtension + "12", "old"},
        {"4", "03-1234-5678/abc", "", InvalidPhoneMarker()},
        {"5", "03-1234-5678", "090-1234-5678"},
    };
    EXPECT_EQ(RowsOf(table), expected);
    // The records that changed, and the invalid fields where they stand, for the preview.
    const EffectCounts counts = CountEffect(effect, table, 4);
    EXPECT_EQ(counts.recordsChanged, 4u);
    // The third field counts four changes: three rewritten numbers in records 1 to 3, and the
    // empty field that record 4 gained. The fourth field counts the two markers.
    EXPECT_EQ(counts.fieldsChanged, (std::vector<std::size_t>{0, 1, 4, 2}));
    EXPECT_EQ(counts.fieldsFlagged, 2u);
    ASSERT_EQ(effect.flagged().size(), 2u);
    EXPECT_EQ(effect.flagged()[0].index, 1u);
    EXPECT_EQ(effect.flagged()[0].field, 1u);
    EXPECT_EQ(effect.flagged()[1].index, 3u);
    effect.undo(table);
    EXPECT_EQ(RowsOf(table), kInput);
    // Redo is run on the table that undo has just restored, so both directions must work from the
    // same recorded effect.
    effect.redo(table);
    EXPECT_EQ(RowsOf(table), expected);
}

TEST(DoPhone, ChecksOnlyWithoutRewritingAndNeverReadsTheMarkerField) {
    TCsvList table = MakeTable(kInput);
    StepEffect effect;
    // The marker field is a target too, but is never read as a number: "old" is not flagged.
    ASSERT_EQ(run(table, phoneStep(PhoneForm::CheckOnly, "", "4"), {0, 1, 1, 1}, &effect), kOk);
    // Valid numbers keep their spelling, such as "090 1234 5678", and just the markers are
    // written. Record 4 is still filled up to four fields to hold its marker.
    Rows expected = kInput;
    expected[1][3] = InvalidPhoneMarker();
    expected[3] = {"4", "03-1234-5678/abc", "", InvalidPhoneMarker()};
    EXPECT_EQ(RowsOf(table), expected);
    EXPECT_EQ(effect.flagged().size(), 2u);
}

// The first two settings have a bad region, the other three a marker that is no number, zero or
// negative. Running the step and preparing it must refuse with the same code, before a record
// changes or a prepared step is handed out.
TEST(DoPhone, RefusesUnknownRegionsAndMarkersThatAreNoFieldNumbers) {
    for (const TProcDef& def :
         {phoneStep(PhoneForm::National, "XX"), phoneStep(PhoneForm::National, "JPN"),
          phoneStep(PhoneForm::E164, "JP", "x"), phoneStep(PhoneForm::E164, "JP", "0"),
          phoneStep(PhoneForm::E164, "JP", "-2")}) {
        SCOPED_TRACE(def.Param1 + " / " + def.Param2);
        TCsvList table = MakeTable(kInput);
        EXPECT_EQ(run(table, def, {0, 1, 1, 0}), kErrPhoneSettings);
        EXPECT_EQ(RowsOf(table), kInput);
        std::unique_ptr<PreparedStep> prepared;
        EXPECT_EQ(PrepareStep(def, {0, 1, 1, 0}, StepEnv{}, prepared), kErrPhoneSettings);
        EXPECT_EQ(prepared, nullptr);
    }
}

// Prepared once, the step gives each run of records what the whole table gets, on any copy.
TEST(DoPhone, PreparedCopiesGiveTheWholeTablesResult) {
    const TProcDef def = phoneStep(PhoneForm::International, "JP", "4");
    const FieldMarks marks = {0, 1, 1, 0};
    TCsvList whole = MakeTable(kInput);
    ASSERT_EQ(run(whole, def, marks), kOk);
    std::unique_ptr<PreparedStep> prepared;
    ASSERT_EQ(PrepareStep(def, marks, StepEnv{}, prepared), kOk);
    // StepOrder::Any is what permits the split below: the runs may then be worked separately and
    // their results joined.
    EXPECT_EQ(prepared->order(), StepOrder::Any);
    TCsvList first = MakeTable({kInput[0], kInput[1]});
    TCsvList rest = MakeTable({kInput[2], kInput[3], kInput[4]});
    // The clone is applied to the second run while the original takes the first, so a copy that
    // lacked some of the settings would show up in the joined rows.
    std::unique_ptr<PreparedStep> copy = prepared->clone();
    EXPECT_EQ(prepared->apply(first.records(), ApplyContext{}), kOk);
    EXPECT_EQ(copy->apply(rest.records(), ApplyContext{}), kOk);
    Rows runs = RowsOf(first);
    for (const auto& row : RowsOf(rest))
        runs.push_back(row);
    EXPECT_EQ(runs, RowsOf(whole));
}

} // namespace
} // namespace quillon
