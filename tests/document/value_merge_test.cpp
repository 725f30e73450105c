// A merge kept in the definition: the list extended and the value-replacement step found or added,
// and nothing changed when the list or a value cannot be used.
#include "core/messages.h"
#include "document/value_merge.h"
#include "regex/reg.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace quillon {
namespace {

using testing::TempDir;

// Fields holds the field's number as text, counted from 1, while a ValueMerge counts fields from
// 0: a merge of field 0 belongs to the step with "1".
TProcDef valueStep(const char* fields, const char* list) {
    TProcDef def;
    def.ProcKind = kProcValue;
    def.Fields = fields;
    def.Param1 = list;
    return def;
}

TEST(ValueMerge, ExtendsTheListAndReusesTheStepOfThatListAndField) {
    TempDir dir;
    DefinitionDocument definition;
    // This step differs from the merge below in both list and field, so the merge must not reuse
    // it and adds its own at index 1.
    definition.append(valueStep("2", "Names.txt"));
    const std::string list = dir.file("Values.txt");

    // Values.txt does not exist yet, so this merge also creates the list. Of the two values only
    // "TANAKA" gets a line, as "Tanaka" is the value kept.
    const MergeResult first =
        MergeValues(definition, {0, {"TANAKA", "Tanaka"}, "Tanaka", "Values.txt"}, list);
    ASSERT_EQ(first.status, kOk);
    EXPECT_EQ(first.step, 1); // the step of another list is another step
    ASSERT_EQ(definition.count(), 2);
    EXPECT_EQ(definition.step(1).ProcKind, kProcValue);
    EXPECT_EQ(definition.step(1).Fields, "1");
    EXPECT_EQ(definition.step(1).Param1, "Values.txt");
    EXPECT_TRUE(definition.modified());

    // The same list and field again: step 1 is reused and the count stays at 2. The list gains one
    // line after the first, its value quoted because it holds a blank.
    const MergeResult second =
        MergeValues(definition, {0, {"Tanaka", "TANAKA T"}, "Tanaka", "Values.txt"}, list);
    ASSERT_EQ(second.status, kOk);
    EXPECT_EQ(second.step, 1);
    EXPECT_EQ(definition.count(), 2);
    EXPECT_EQ(dir.read("Values.txt"), "TANAKA,Tanaka\r\n\"TANAKA T\",Tanaka\r\n");
}

TEST(ValueMerge, WhatCannotBeUsedChangesNeitherTheListNorTheDefinition) {
    struct Case {
        const char* name;
        const char* list; // the list's bytes before; null: a folder stands in its place
        ValueMerge merge;
        std::size_t line;
        const char* reason;
    };
    // The line is counted from 1 and names the bad line of the list: "alone" is the second. It is
    // 0 when the reason lies elsewhere, as in a value, the folder or another step. The overlong
    // value is one byte above kRegMaxResult.
    const Case cases[] = {
        {"a bad line",
         "a,b\r\nalone\r\n",
         {0, {"x", "y"}, "y", "Values.txt"},
         2,
         "置換後の値がありません"},
        {"a value holding a comma",
         "a,b\r\n",
         {0, {"x,1", "y"}, "y", "Values.txt"},
         0,
         "値にｶﾝﾏか引用符があります"},
        {"a kept value holding a quote",
         "a,b\r\n",
         {0, {"x", "y"}, "\"y\"", "Values.txt"},
         0,
         "値にｶﾝﾏか引用符があります"},
        {"a value longer than a field",
         "a,b\r\n",
         {0, {std::string(kRegMaxResult + 1, 'x'), "y"}, "y", "Values.txt"},
         0,
         "値がﾌｨｰﾙﾄﾞの長さの上限を超えています"},
        {"a folder in the list's place", nullptr, {0, {"x", "y"}, "y", "Values.txt"}, 0, ""},
        {"a list another field's step reads",
         "",
         {1, {"x", "y"}, "y", "Values.txt"},
         0,
         "ほかのﾌｨｰﾙﾄﾞの値の置換も読むﾘｽﾄです"},
    };
    for (const Case& c : cases) {
        TempDir here;
        if (c.list)
            here.write("Values.txt", c.list);
        else
            ::mkdir(here.file("Values.txt").c_str(), 0700);
        DefinitionDocument definition;
        // The step reads Values.txt for field "1". Merges of field 0 fit it, so they fail for
        // their own reason; the last case merges field 1, which is "2" here, and fails because of
        // this step.
        definition.append(valueStep("1", "Values.txt"));
        // Cleared after the append, so that modified() below tells only of what the merge did.
        definition.setModified(false);
        const MergeResult result = MergeValues(definition, c.merge, here.file("Values.txt"));
        EXPECT_EQ(result.status, kErrValueList) << c.name;
        EXPECT_EQ(result.line, c.line) << c.name;
        EXPECT_EQ(result.reason, c.reason) << c.name;
        EXPECT_EQ(result.step, -1) << c.name;
        EXPECT_EQ(definition.count(), 1) << c.name;
        EXPECT_FALSE(definition.modified()) << c.name;
        // The folder case has no bytes to compare.
        if (c.list) {
            EXPECT_EQ(here.read("Values.txt"), c.list) << c.name;
        }
    }
}

} // namespace
} // namespace quillon
