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

// A name holding escape sequences must reach a terminal as text; code page 932 trail bytes
// (0x5C among them) and UTF-8 outside the C1 range pass unchanged.
TEST(PrintableName, EscapesControlCharactersOnly) {
    struct Case {
        std::string_view name, printed;
    };
    const Case cases[] = {
        {"plain.csv", "plain.csv"},
        {"a\x1b[31mred\x1b[0m.csv", "a\\x1B[31mred\\x1B[0m.csv"},
        {"line\nbreak\r\t.csv", "line\\x0Abreak\\x0D\\x09.csv"},
        {std::string_view("nul\0.csv", 8), "nul\\x00.csv"},
        {"del\x7f", "del\\x7F"},
        {"csi\xc2\x9b"
         "2J",
         "csi\\xC2\\x9B2J"},
        {"\xe5\x90\x8d\xe5\x89\x8d.csv", "\xe5\x90\x8d\xe5\x89\x8d.csv"}, // 名前.csv
        {"\x95\x5c.csv", "\x95\x5c.csv"}, // a code page 932 character with a 0x5C trail
        {"\xc2\xa9", "\xc2\xa9"},         // U+00A9 is no control character
        {"end\xc2", "end\xc2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PrintableName(c.name), c.printed) << c.name;
}

} // namespace
} // namespace quillon
