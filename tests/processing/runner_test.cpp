#include "core/csv_io.h"
#include "core/messages.h"
#include "processing/history.h"
#include "processing/runner.h"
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

// A host without windows that writes down every call, in order.
class FakeHost : public RunnerHost {
public:
    ProcDefinition steps;
    int selected = -1;
    TCsvList* table = nullptr;
    std::vector<std::string> log;
    std::vector<std::string> errors;
    std::vector<int> markers; // steps that show the marker now
    NullProgress quiet;
    // What commitEdits writes into the selected step's Param2, when set.
    std::string pendingEdit;

    int stepCount() const override { return static_cast<int>(steps.size()); }
    const TProcDef& step(int index) const override {
        return steps[static_cast<std::size_t>(index)];
    }
    int selectedStep() const override { return selected; }
    void selectStep(int index) override {
        selected = index;
        markers.clear();
        log.push_back("select " + std::to_string(index));
    }
    void commitEdits() override {
        if (!pendingEdit.empty() && selected >= 0)
            steps[static_cast<std::size_t>(selected)].Param2 = pendingEdit;
        log.push_back("commit");
    }
    void setStepMarker(int index, bool on) override {
        std::erase(markers, index);
        if (on)
            markers.push_back(index);
        log.push_back("marker " + std::to_string(index) + (on ? " on" : " off"));
    }
    TCsvList* document() override { return table; }
    void tableChanged() override { log.push_back("changed"); }
    void setModified() override { log.push_back("modified"); }
    void reportError(int code, const std::string& argument) override {
        errors.push_back(std::to_string(code) + " " + argument);
        log.push_back("error " + std::to_string(code));
    }
    ProgressSink& progress() override { return quiet; }
    void stepStarted(int index) override { log.push_back("started " + std::to_string(index)); }
    void stepEnded(int index, int result) override {
        log.push_back("ended " + std::to_string(index) + " " + std::to_string(result));
    }
};

// The operation the runner's tests plug in: Param1 "fail" returns -11 and changes nothing;
// "oom" runs out of memory; otherwise Param1 is appended as a new field to every record, and the
// step is logged.
std::vector<std::string> g_operations;
Runner* g_runner = nullptr;
int g_nestedResult = 0;

int fakeOperation(TCsvList& table, const TProcDef& def, const FieldMarks& marks,
                  const StepEnv& env) {
    std::string marksText;
    for (auto mark : marks)
        marksText += static_cast<char>('0' + mark);
    g_operations.push_back(def.Param1 + "/" + def.Param2 + " marks " + marksText + " repeat " +
                           std::to_string(env.repeatLimit));
    if (g_runner) {
        // A command that arrives while a step runs (through the progress report) is ignored.
        EXPECT_TRUE(g_runner->running());
        g_nestedResult = g_runner->run() + g_runner->step() + g_runner->RunStep(0);
    }
    if (def.Param1 == "fail")
        return kErrStepPattern;
    if (def.Param1 == "oom")
        throw std::bad_alloc();
    for (Record& record : table.records())
        record.appendField(def.Param1);
    return kOk;
}

TProcDef stepOf(std::string param1, std::string fields = "All") {
    TProcDef def;
    def.ProcKind = kProcPattern;
    def.Fields = std::move(fields);
    def.Param1 = std::move(param1);
    return def;
}

TCsvList tableOf(std::vector<std::string> firstFields, int columns) {
    TCsvList table;
    for (const std::string& field : firstFields)
        table.append(Record{field});
    table.setColumnCount(columns);
    return table;
}

class RunnerTest : public ::testing::Test {
protected:
    FakeHost host;
    Runner runner{host, &fakeOperation};
    TCsvList table = tableOf({"r1", "r2"}, 3);

    void SetUp() override {
        g_operations.clear();
        g_runner = nullptr;
        g_nestedResult = 0;
        host.table = &table;
    }
    void TearDown() override { g_runner = nullptr; }
};

TEST_F(RunnerTest, RunStepCommitsMarksRunsThenUnmarksAndSetsModified) {
    host.steps = {stepOf("a"), stepOf("b", "1,-3")};
    host.selected = 1;
    host.pendingEdit = "edited";
    runner.setRepeatLimit(9);
    EXPECT_EQ(runner.RunStep(1), kOk);
    const std::vector<std::string> expected = {
        "started 1", "commit", "marker 1 on", "marker 1 off", "modified", "changed", "ended 1 0"};
    EXPECT_EQ(host.log, expected);
    // The operation saw the edit that was committed just before and the step's field marks.
    EXPECT_EQ(g_operations, std::vector<std::string>{"b/edited marks 102 repeat 9"});
    EXPECT_EQ(table[0].fields(), (std::vector<std::string>{"r1", "b"}));
    EXPECT_TRUE(host.errors.empty()) << "RunStep shows nothing itself";
}

TEST_F(RunnerTest, RunStepWithBadFieldListKeepsMarkerAndDoesNotRun) {
    struct Case {
        const char* fields;
        int code;
    };
    for (const Case& c : {Case{"", kErrFieldListEmpty}, Case{"4", kErrFieldOutOfRange},
                          Case{"x,4", kErrFieldListInvalid}}) {
        host.steps = {stepOf("a", c.fields)};
        host.log.clear();
        host.markers.clear();
        EXPECT_EQ(runner.RunStep(0), c.code) << c.fields;
        const std::vector<std::string> expected = {"started 0", "commit", "marker 0 on", "changed",
                                                   "ended 0 " + std::to_string(c.code)};
        EXPECT_EQ(host.log, expected) << c.fields;
        EXPECT_EQ(host.markers, std::vector<int>{0}) << c.fields;
    }
    EXPECT_TRUE(g_operations.empty());
    EXPECT_TRUE(host.errors.empty());
}

TEST_F(RunnerTest, RunStopsAtTheFirstFailingStep) {
    host.steps = {stepOf("a"), stepOf("b"), stepOf("fail"), stepOf("d"), stepOf("e")};
    host.selected = 4;
    host.markers = {4};
    EXPECT_EQ(runner.run(), kErrStepPattern);
    EXPECT_EQ(host.log.front(), "marker 4 off") << "the selected step's marker goes first";
    EXPECT_EQ(g_operations.size(), 3u);
    EXPECT_EQ(table[1].fields(), (std::vector<std::string>{"r2", "a", "b"}));
    EXPECT_EQ(host.errors, std::vector<std::string>{"-11 "});
    EXPECT_EQ(host.markers, std::vector<int>{2});
    EXPECT_EQ(std::count(host.log.begin(), host.log.end(), "modified"), 2);
}

TEST_F(RunnerTest, AStepThatFailsOnAFieldIsShownWithItsPlace) {
    const std::string slow(300, 'a');
    table = tableOf({"ax", slow}, 1);
    host.steps = {stepOf("(.*)(.*)(.*)x")};
    Runner dispatching(host);
    EXPECT_EQ(dispatching.run(), kErrPatternTooComplex);
    EXPECT_EQ(host.errors, std::vector<std::string>{"-19 " + FieldPlace(2, 1)});
    EXPECT_EQ(table[0].fields(), std::vector<std::string>{"ax"});
    EXPECT_EQ(table[1].fields(), std::vector<std::string>{slow});
    host.errors.clear();
    EXPECT_EQ(dispatching.step(), kErrPatternTooComplex);
    EXPECT_EQ(host.errors, std::vector<std::string>{"-19 " + FieldPlace(2, 1)});
    // A preview shows nothing itself but hands the place over with the code.
    host.errors.clear();
    StepEffect effect;
    std::string argument;
    EXPECT_EQ(dispatching.preview(0, effect, &argument), kErrPatternTooComplex);
    EXPECT_EQ(argument, FieldPlace(2, 1));
    EXPECT_TRUE(host.errors.empty());
    EXPECT_EQ(table[0].fields(), std::vector<std::string>{"ax"});
}

TEST_F(RunnerTest, StepOutOfMemoryIsMinusTwentyOneAndTheRunnerStaysUsable) {
    host.steps = {stepOf("a"), stepOf("oom"), stepOf("c")};
    EXPECT_EQ(runner.run(), kErrOutOfMemory);
    EXPECT_EQ(host.errors, std::vector<std::string>{"-21 "});
    EXPECT_EQ(host.markers, std::vector<int>{1});
    EXPECT_EQ(table[0], (Record{"r1", "a"})) << "the steps before it keep their changes";
    EXPECT_FALSE(runner.running());

    host.steps = {stepOf("d")};
    EXPECT_EQ(runner.run(), kOk);
    EXPECT_EQ(table[0], (Record{"r1", "a", "d"}));
}

TEST_F(RunnerTest, RunAndStepWithoutStepsShowMinusTwelve) {
    EXPECT_EQ(runner.run(), kErrNoSteps);
    EXPECT_EQ(runner.step(), kErrNoSteps);
    EXPECT_EQ(host.errors, (std::vector<std::string>{"-12 ", "-12 "}));
    EXPECT_EQ(host.log, (std::vector<std::string>{"error -12", "error -12"}));
}

TEST_F(RunnerTest, StepWithoutSelectionRunsTheFirstAndMarksTheSecond) {
    host.steps = {stepOf("a"), stepOf("b"), stepOf("c")};
    EXPECT_EQ(runner.step(), kOk);
    EXPECT_EQ(g_operations.size(), 1u);
    EXPECT_EQ(host.selected, 1);
    EXPECT_EQ(host.markers, std::vector<int>{1});
    EXPECT_EQ(host.log.back(), "marker 1 on");
    EXPECT_EQ(runner.step(), kOk);
    EXPECT_EQ(g_operations.back(), "b/ marks 111 repeat 256");
    EXPECT_EQ(host.selected, 2);
}

TEST_F(RunnerTest, StepOnTheLastStepLeavesSelectionAndNoMarker) {
    host.steps = {stepOf("a"), stepOf("b")};
    host.selected = 1;
    EXPECT_EQ(runner.step(), kOk);
    EXPECT_EQ(host.selected, 1);
    EXPECT_TRUE(host.markers.empty());
    EXPECT_EQ(host.log.back(), "ended 1 0");
}

TEST_F(RunnerTest, FailingStepKeepsSelectionAndMarker) {
    host.steps = {stepOf("a"), stepOf("fail"), stepOf("c")};
    host.selected = 1;
    EXPECT_EQ(runner.step(), kErrStepPattern);
    EXPECT_EQ(host.selected, 1);
    EXPECT_EQ(host.markers, std::vector<int>{1});
    EXPECT_EQ(host.errors, std::vector<std::string>{"-11 "});
}

TEST_F(RunnerTest, CommandsDuringAStepAreIgnored) {
    host.steps = {stepOf("a"), stepOf("b")};
    g_runner = &runner;
    EXPECT_FALSE(runner.running());
    EXPECT_EQ(runner.run(), kOk);
    EXPECT_FALSE(runner.running());
    EXPECT_EQ(g_nestedResult, kOk);
    EXPECT_EQ(g_operations.size(), 2u) << "the nested commands ran nothing";
}

TEST_F(RunnerTest, WithoutDocumentNothingIsMarkedModified) {
    host.table = nullptr;
    host.steps = {stepOf("a")};
    EXPECT_EQ(runner.run(), kErrFieldOutOfRange - kErrFieldOutOfRange); // "All" of no columns
    EXPECT_EQ(std::count(host.log.begin(), host.log.end(), "modified"), 0);
    EXPECT_EQ(std::count(host.log.begin(), host.log.end(), "changed"), 0);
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
        {1, 0, kOk, "A"},                         // DoCode: to half width
        {1, 1, kErrVariantTable, fullWidthA},     // DoKanji in symbol mode
        {1, 6, kErrVariantTable, fullWidthA},     // DoKigouToZen
        {2, 0, kErrVariantTable, fullWidthA},     // DoKanji in variant mode
        {3, 0, kErrSpecialKanjiList, fullWidthA}, // DoSpKanji
        {4, 0, kErrStepPattern, fullWidthA},      // DoPattern, empty pattern
        {5, 0, kOk, "B"},                         // DoSort: unsigned bytes
        {6, 0, kErrStepPattern, fullWidthA},      // DoSelect, empty pattern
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
