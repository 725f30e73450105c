#include "core/csv_io.h"
#include "core/messages.h"
#include "processing/history.h"
#include "processing/runner.h"
#include "support/run_recorder.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

namespace quillon {
namespace {

using quillon::testing::TempDir;

using quillon::testing::RunRecorder;

// The operation the runner's tests plug in: Param1 "fail" returns -11 and changes nothing;
// "oom" runs out of memory; otherwise Param1 is appended as a new field to every record. What
// each call saw is written down.
std::vector<std::string> g_operations;
Runner* g_runner = nullptr;
ProcDefinition* g_steps = nullptr; // the caller's list, changed by the first step when set
int g_nestedResult = 0;

int fakeOperation(TCsvList& table, const TProcDef& def, const FieldMarks& marks,
                  const StepEnv& env) {
    std::string marksText;
    for (auto mark : marks)
        marksText += static_cast<char>('0' + mark);
    g_operations.push_back(def.Param1 + " marks " + marksText + " repeat " +
                           std::to_string(env.repeatLimit));
    if (g_runner) {
        // A command that arrives while a step runs (through the progress report) is ignored.
        EXPECT_TRUE(g_runner->running());
        RunRecorder nested;
        TCsvList other;
        StepEffect effect;
        g_nestedResult = g_runner->run({def}, other, nested) +
                         g_runner->runStep({def}, 0, other, nested) +
                         g_runner->preview({def}, 0, other, nested, effect);
        EXPECT_TRUE(nested.started.empty());
    }
    if (g_steps) {
        // The caller edits its definition while the run goes on.
        for (TProcDef& step : *g_steps)
            step.Param1 = "edited";
        g_steps = nullptr;
    }
    if (def.Param1 == "fail")
        return kErrStepPattern;
    if (def.Param1 == "oom")
        throw std::bad_alloc();
    for (Record& record : table.records()) {
        if (env.effect)
            env.effect->keepRewritten(static_cast<std::size_t>(&record - table.records().data()),
                                      record);
        record.appendField(def.Param1);
    }
    return kOk;
}

// fakeOperation does not look at the kind; it matters where a runner with the real operations gets
// the step.
TProcDef stepOf(std::string param1, std::string fields = "All") {
    TProcDef def;
    def.ProcKind = kProcPattern;
    def.Fields = std::move(fields);
    def.Param1 = std::move(param1);
    return def;
}

// The column count is given apart from the records, so a table of one-field records can still
// accept a list that names field 3.
TCsvList tableOf(std::vector<std::string> firstFields, int columns) {
    TCsvList table;
    for (const std::string& field : firstFields)
        table.append(Record{field});
    table.setColumnCount(columns);
    return table;
}

class RunnerTest : public ::testing::Test {
protected:
    RunRecorder recorder;
    Runner runner{&fakeOperation};
    TCsvList table = tableOf({"r1", "r2"}, 3);

    void SetUp() override {
        g_operations.clear();
        g_runner = nullptr;
        g_steps = nullptr;
        g_nestedResult = 0;
    }
    void TearDown() override {
        g_runner = nullptr;
        g_steps = nullptr;
    }
};

TEST_F(RunnerTest, RunStepRunsThatStepWithItsFieldMarksAndShowsNothing) {
    runner.setRepeatLimit(9);
    EXPECT_EQ(runner.runStep({stepOf("a"), stepOf("b", "1,-3")}, 1, table, recorder), kOk);
    EXPECT_EQ(g_operations, std::vector<std::string>{"b marks 102 repeat 9"});
    EXPECT_EQ(table[0].fields(), (std::vector<std::string>{"r1", "b"}));
    EXPECT_EQ(recorder.started, std::vector<int>{1});
    EXPECT_EQ(recorder.results, std::vector<int>{kOk});
    EXPECT_EQ(recorder.kept, 1) << "a step that succeeded hands its effect over";
    EXPECT_TRUE(recorder.failures.empty()) << "runStep shows nothing itself";
    // Out of range: nothing runs, nobody is told.
    EXPECT_EQ(runner.runStep({stepOf("a")}, 1, table, recorder), kOk);
    EXPECT_EQ(runner.runStep({stepOf("a")}, -1, table, recorder), kOk);
    EXPECT_EQ(recorder.started.size(), 1u);
}

TEST_F(RunnerTest, ABadFieldListRunsNothingAndIsTheStepsResult) {
    struct Case {
        const char* fields;
        int code;
    };
    for (const Case& c : {Case{"", kErrFieldListEmpty}, Case{"4", kErrFieldOutOfRange},
                          Case{"x,4", kErrFieldListInvalid}}) {
        RunRecorder told;
        EXPECT_EQ(runner.runStep({stepOf("a", c.fields)}, 0, table, told), c.code) << c.fields;
        EXPECT_EQ(told.results, std::vector<int>{c.code}) << c.fields;
        EXPECT_EQ(told.kept, 0) << c.fields;
    }
    EXPECT_TRUE(g_operations.empty());
}

TEST_F(RunnerTest, RunStopsAtTheFirstFailingStepAndTellsItsCode) {
    EXPECT_EQ(runner.run({stepOf("a"), stepOf("b"), stepOf("fail"), stepOf("d"), stepOf("e")},
                         table, recorder),
              kErrStepPattern);
    EXPECT_EQ(g_operations.size(), 3u);
    EXPECT_EQ(table[1].fields(), (std::vector<std::string>{"r2", "a", "b"}));
    EXPECT_EQ(recorder.failures, std::vector<int>{kErrStepPattern});
    EXPECT_EQ(recorder.started, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(recorder.results, (std::vector<int>{kOk, kOk, kErrStepPattern}));
    EXPECT_EQ(recorder.kept, 2);
}

TEST_F(RunnerTest, TheRunWorksThroughTheDefinitionAsItWasWhenItStarted) {
    ProcDefinition steps = {stepOf("a"), stepOf("b")};
    g_steps = &steps;
    EXPECT_EQ(runner.run(steps, table, recorder), kOk);
    EXPECT_EQ(table[0].fields(), (std::vector<std::string>{"r1", "a", "b"}));
    EXPECT_EQ(steps[1].Param1, "edited");
}

TEST_F(RunnerTest, AStepThatFailsOnAFieldIsToldWithItsPlace) {
    // The slow field holds the z that every match holds, so its search is made and runs out.
    const std::string slow = "z" + std::string(300, 'a');
    table = tableOf({"axz", slow}, 1);
    const ProcDefinition steps = {stepOf("(.*)(.*)(.*)[xy]z")};
    Runner dispatching;
    EXPECT_EQ(dispatching.run(steps, table, recorder), kErrPatternTooComplex);
    EXPECT_EQ(recorder.failurePlaces, std::vector<std::string>{FieldPlace(2, 1)});
    EXPECT_EQ(table[0].fields(), std::vector<std::string>{"axz"});
    EXPECT_EQ(table[1].fields(), std::vector<std::string>{slow});
    std::string argument;
    EXPECT_EQ(dispatching.runStep(steps, 0, table, recorder, &argument), kErrPatternTooComplex);
    EXPECT_EQ(argument, FieldPlace(2, 1));
    // A preview tells nobody either but hands the place over with the code.
    argument.clear();
    StepEffect effect;
    EXPECT_EQ(dispatching.preview(steps, 0, table, recorder, effect, &argument),
              kErrPatternTooComplex);
    EXPECT_EQ(argument, FieldPlace(2, 1));
    EXPECT_EQ(recorder.failures.size(), 1u);
    EXPECT_EQ(table[0].fields(), std::vector<std::string>{"axz"});
}

TEST_F(RunnerTest, StepOutOfMemoryIsMinusTwentyOneAndTheRunnerStaysUsable) {
    EXPECT_EQ(runner.run({stepOf("a"), stepOf("oom"), stepOf("c")}, table, recorder),
              kErrOutOfMemory);
    EXPECT_EQ(recorder.failures, std::vector<int>{kErrOutOfMemory});
    EXPECT_EQ(table[0], (Record{"r1", "a"})) << "the steps before it keep their changes";
    EXPECT_FALSE(runner.running());
    EXPECT_EQ(runner.run({stepOf("d")}, table, recorder), kOk);
    EXPECT_EQ(table[0], (Record{"r1", "a", "d"}));
}

TEST_F(RunnerTest, WithoutStepsARunTellsMinusTwelve) {
    EXPECT_EQ(runner.run({}, table, recorder), kErrNoSteps);
    EXPECT_EQ(recorder.failures, std::vector<int>{kErrNoSteps});
    EXPECT_TRUE(recorder.started.empty());
}

TEST_F(RunnerTest, CommandsDuringAStepAreIgnored) {
    g_runner = &runner;
    EXPECT_FALSE(runner.running());
    EXPECT_EQ(runner.run({stepOf("a"), stepOf("b")}, table, recorder), kOk);
    EXPECT_FALSE(runner.running());
    EXPECT_EQ(g_nestedResult, kOk);
    EXPECT_EQ(g_operations.size(), 2u) << "the nested commands ran nothing";
}

// Recording effects is the window's choice: a preview records whatever the setting, and a step
// that fails with effects recorded leaves the table as it found it.
TEST_F(RunnerTest, EffectsAreRecordedForAPreviewAndWhenAsked) {
    const ProcDefinition steps = {stepOf("a")};
    EXPECT_EQ(runner.runStep(steps, 0, table, recorder), kOk);
    EXPECT_EQ(recorder.history.undoCount(), 1u);
    TCsvList before = table;
    recorder.history.undo(table);
    EXPECT_EQ(table[0], before[0]) << "an effect not recorded takes nothing back";

    StepEffect effect;
    EXPECT_EQ(runner.preview(steps, 0, table, recorder, effect), kOk);
    EXPECT_EQ(recorder.kept, 1) << "a trial's effect goes to its caller";
    effect.undo(table);
    EXPECT_EQ(table[0], before[0]);

    runner.setRecordsEffects(true);
    EXPECT_EQ(runner.runStep(steps, 0, table, recorder), kOk);
    recorder.history.undo(table);
    EXPECT_EQ(table[0], before[0]);
}

// The dispatch table with the real operations, in a folder without "Itaiji.txt" or list files,
// so each table-based kind shows that it was reached by its own code.
TEST(DispatchStep, EachKindReachesItsOperation) {
    struct Case {
        std::uint8_t kind;
        std::uint8_t choice;
        int code;
        std::string first; // field 1 of the first record afterwards
    };
    const std::string fullWidthA = "\x82\x60"; // full-width A
    const Case cases[] = {
        {1, 0, kOk, "A"},                     // DoCode: to half width
        {1, 1, kErrVariantTable, fullWidthA}, // DoKanji in symbol mode
        {1, 6, kErrVariantTable, fullWidthA}, // DoKigouToZen
        {2, 0, kErrVariantTable, fullWidthA}, // DoKanji in variant mode
        {3, 0, kErrKanjiList, fullWidthA},    // DoSpKanji
        {4, 0, kErrStepPattern, fullWidthA},  // DoPattern, empty pattern
        {5, 0, kOk, "B"},                     // DoSort: unsigned bytes
        {6, 0, kErrStepPattern, fullWidthA},  // DoSelect, empty pattern
        {0, 0, kOk, fullWidthA},
        {10, 1, kOk, fullWidthA},
        {255, 6, kOk, fullWidthA},
    };
    TempDir dir;
    NullProgress quiet;
    StepEnv env;
    env.progress = &quiet;
    env.tableFolder = dir.path().string();
    for (const Case& c : cases) {
        TCsvList table = tableOf({fullWidthA, "B"}, 1);
        TProcDef def;
        def.ProcKind = c.kind;
        def.CnvKind = c.choice;
        def.Param1 = c.kind == 3 ? "absent.txt" : "";
        const FieldMarks marks = {1};
        EXPECT_EQ(DispatchStep(table, def, marks, env), c.code)
            << int{c.kind} << "/" << int{c.choice};
        EXPECT_EQ(std::string(table[0].field(0)), c.first) << int{c.kind} << "/" << int{c.choice};
    }
}

} // namespace
} // namespace quillon
