// Whole steps as folders: "input.csv", "steps.def" and "expected.csv", with the open option in
// "option" (default 0), the code the run ends with in "code" (default 0), and any table or list
// file the steps read beside them.
#include "core/csv_io.h"
#include "processing/def_file.h"
#include "processing/runner.h"
#include "support/run_recorder.h"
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

// Empty text gives the fallback. Text that does not start with a number makes std::stoi throw,
// which fails the test.
int numberIn(const fs::path& file, int fallback) {
    std::string text = ReadBytes(file.string());
    return text.empty() ? fallback : std::stoi(text);
}

class StepFolder : public ::testing::TestWithParam<std::string> {};

TEST_P(StepFolder, GivesTheExpectedFile) {
    const fs::path folder = dataFolder() / GetParam();
    const int option = numberIn(folder / "option", 0);
    const int code = numberIn(folder / "code", 0);
    const DefinitionRead definition = ReadDefinitionFile((folder / "steps.def").string());
    // The "code" file covers errors of the run only; a definition that cannot be read fails the
    // test whatever code is expected.
    ASSERT_EQ(definition.error, 0);
    TCsvList table;
    ASSERT_TRUE(ReadFile((folder / "input.csv").string(), option, table));
    testing::RunRecorder recorder;
    Runner runner;
    runner.setTableFolder(folder.string());
    EXPECT_EQ(runner.run(definition.steps, table, recorder), code);
    // A failing run must report its code exactly once, and a successful one must report nothing.
    EXPECT_EQ(recorder.failures, code == 0 ? std::vector<int>{} : std::vector<int>{code});
    // The table is compared after a failing run too, so expected.csv then holds what that run
    // leaves behind.
    EXPECT_EQ(Escaped(SaveToBuffer(table, option)),
              Escaped(ReadBytes((folder / "expected.csv").string())));
}

std::vector<std::string> folders() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dataFolder()))
        if (entry.is_directory())
            names.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order; sorting keeps the test order stable.
    std::sort(names.begin(), names.end());
    return names;
}

INSTANTIATE_TEST_SUITE_P(Data, StepFolder, ::testing::ValuesIn(folders()),
                         [](const ::testing::TestParamInfo<std::string>& folder) {
                             // The folder name becomes part of the test name, so it may hold only
                             // letters, digits and underscores.
                             return folder.param;
                         });

} // namespace
} // namespace quillon
