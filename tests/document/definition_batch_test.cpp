// A definition edited as the editor edits it, run as a batch and the result opened as the
// window opens a document, all without a window.
#include "core/messages.h"
#include "document/definition_document.h"
#include "document/document.h"
#include "processing/batch.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace quillon {
namespace {

class QuietReporter final : public BatchReporter {
public:
    int messages = 0;
    void message(int, const std::string&) override { ++messages; }
};

TEST(DefinitionBatchTest, TheBatchRunsTheDefinitionAsItStoodWhenItWasAskedFor) {
    testing::TempDir dir;
    DefinitionDocument definition;
    ASSERT_EQ(definition.read(dir.write("a.def", "4,0,0,1,-,/,\r\n")).error, kOk);
    TProcDef step = definition.step(0);
    step.Param2 = "";
    definition.replace(0, step); // the editor's edit: the dash is removed
    ASSERT_TRUE(definition.modified());

    BatchRequest request;
    request.steps = definition.snapshot();
    request.openOption = kSeparatorComma;
    for (const char* name : {"one.csv", "two.csv"}) {
        const std::string path = dir.write(name, "03-1234,x\r\n");
        request.files.push_back({path, path});
    }
    step.Param2 = "#";
    definition.replace(0, step); // an edit after the request changes nothing of it
    QuietReporter reporter;
    const BatchResult result = RunBatch(request, reporter);
    EXPECT_EQ(result.filesWritten, 2);
    EXPECT_EQ(reporter.messages, 0);

    Document document;
    ASSERT_TRUE(document.read(dir.file("two.csv")));
    document.setOpen(true);
    ASSERT_EQ(document.table()->count(), 1u);
    EXPECT_EQ((*document.table())[0].field(0), "031234");
    EXPECT_FALSE(document.modified());
}

} // namespace
} // namespace quillon
