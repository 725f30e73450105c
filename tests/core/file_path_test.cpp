/*
 * Pins down JoinPath: an empty folder adds no slash, a folder's closing slash is not doubled, a
 * name starting with a slash replaces the folder, and an empty name leaves the folder with a
 * closing slash.
 */
#include "core/file_path.h"

#include <gtest/gtest.h>

namespace quillon {
namespace {

TEST(JoinPath, PutsOneSlashBetweenFolderAndName) {
    struct Case {
        std::string_view folder, name, path;
    };
    const Case cases[] = {
        {"", "list.txt", "list.txt"},
        {"/a/b", "list.txt", "/a/b/list.txt"},
        {"/a/b/", "list.txt", "/a/b/list.txt"},
        {"a", "sub/list.txt", "a/sub/list.txt"},
        {"/a", "/etc/list.txt", "/etc/list.txt"},
        {"/", "list.txt", "/list.txt"},
        {"/a", "", "/a/"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JoinPath(c.folder, c.name), c.path) << c.folder << " + " << c.name;
}

} // namespace
} // namespace quillon
