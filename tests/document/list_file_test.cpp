// The list file as the kanji-list page writes it.
#include "document/list_file.h"

#include "core/messages.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace quillon {
namespace {

TEST(ListFileTest, EveryLineEndsWithCrLfAndTheFoldersAreMade) {
    testing::TempDir dir;
    EXPECT_EQ(ListFileBytes({}), "");
    const std::string bytes = ListFileBytes({"\x87\x40\t1", "", "x"});
    EXPECT_EQ(bytes, "\x87\x40\t1\r\n\r\nx\r\n");
    const FileOutcome saved = SaveListFile(dir.file("user/lists/Sp.txt"), bytes);
    EXPECT_TRUE(saved.ok());
    EXPECT_EQ(dir.read("user/lists/Sp.txt"), bytes);
}

TEST(ListFileTest, AFileThatCannotBeWrittenIsAValueWithItsReason) {
    testing::TempDir dir;
    dir.write("plain", "x");
    // A folder that is a regular file: refused even to the superuser.
    const FileOutcome saved = SaveListFile(dir.file("plain/Sp.txt"), "a\r\n");
    EXPECT_FALSE(saved.ok());
    EXPECT_NE(saved.errorNumber, 0);
    EXPECT_EQ(saved.path, dir.file("plain/Sp.txt"));
}

} // namespace
} // namespace quillon
