// Whole steps as folders: "input.csv", "steps.def" and "expected.csv", with the open option in
// "option" (default 0), the code the run ends with in "code" (default 0), and any table or list
// file the steps read beside them.
#include "core/csv_io.h"
#include "processing/def_file.h"
#include "processing/runner.h"
#include "support/table_builder.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace quillon {
namespace {

namespace fs = std::filesystem;
using testing::Escaped;
using testing::ReadBytes;

fs::path dataFolder() {
    return fs::path(__FILE__).parent_path() / "data" / "steps";
}

int numberIn(const fs::path& file, int fallback) {
    std::string text = ReadBytes(file.string());
    return text.empty() ? fallback : std::stoi(text);
}

// The window as the runner sees it: the folder's table is the open document and its definition
// the editor's steps; the codes shown are written down.
class FolderHost final : public RunnerHost {
public:
    ProcDefinition steps;
    TCsvList table;
    std::vector<int> shown;
    NullProgress quiet;

    int stepCount() const override { return static_cast<int>(steps.size()); }
    const TProcDef& step(int index) const override {
        return steps[static_cast<std::size_t>(index)];
    }
    TCsvList* document() override { return &table; }
    void reportError(int code, const std::string&) override { shown.push_back(code); }
    ProgressSink& progress() override { return quiet; }
};

class StepFolder : public ::testing::TestWithParam<std::string> {};

TEST_P(StepFolder, GivesTheExpectedFile) {
    const fs::path folder = dataFolder() / GetParam();
    const int option = numberIn(folder / "option", 0);
    const int code = numberIn(folder / "code", 0);
    FolderHost host;
    DefinitionRead definition = ReadDefinitionFile((folder / "steps.def").string());
    ASSERT_EQ(definition.error, 0);
    host.steps = std::move(definition.steps);
    ASSERT_TRUE(ReadFile((folder / "input.csv").string(), option, host.table));
    Runner runner(host);
    runner.setTableFolder(folder.string());
    EXPECT_EQ(runner.run(), code);
    EXPECT_EQ(host.shown, code == 0 ? std::vector<int>{} : std::vector<int>{code});
    EXPECT_EQ(Escaped(SaveToBuffer(host.table, option)),
              Escaped(ReadBytes((folder / "expected.csv").string())));
}

std::vector<std::string> folders() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dataFolder()))
        if (entry.is_directory())
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

INSTANTIATE_TEST_SUITE_P(Data, StepFolder, ::testing::ValuesIn(folders()),
                         [](const ::testing::TestParamInfo<std::string>& folder) {
                             return folder.param;
                         });

} // namespace
} // namespace quillon
