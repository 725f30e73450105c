// The settings file and the recent list without any window.
#include "document/app_settings.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace quillon {
namespace {

// The list holds four entries with the newest at index 0. Recording five paths pushes out /a.csv,
// so the order is e, d, c, b and /b.csv sits at index 3.
TEST(RecentListTest, NewestFirstAtMostFourAndOneEntryPerPathWhateverItsCase) {
    RecentList recent;
    for (const char* path : {"/a.csv", "/b.csv", "/c.csv", "/d.csv", "/e.csv"})
        recent.record(path, 1);
    ASSERT_EQ(recent.count(), 4);
    EXPECT_EQ(recent.at(0).path, "/e.csv");
    EXPECT_EQ(recent.at(3).path, "/b.csv");
    // This matches /c.csv apart from case, so the old entry gives way to one at the front with the
    // new spelling and option. The order becomes C, e, d, b, which is why the count stays at 4 and
    // /b.csv is still last.
    recent.record("/C.CSV", 5);
    ASSERT_EQ(recent.count(), 4);
    EXPECT_EQ(recent.at(0).path, "/C.CSV");
    EXPECT_EQ(recent.at(0).openOption, 5);
    EXPECT_EQ(recent.at(3).path, "/b.csv");
    // Only ASCII letters fold: "é" and "É" are other bytes.
    EXPECT_FALSE(RecentList::samePath("/\xC3\xA9.csv", "/\xC3\x89.csv"));
    // Appending to a full list must not push the count past four.
    recent.append("/f.csv", 0);
    EXPECT_EQ(recent.count(), 4);
}

// The path is only named and never written, so each value below comes from the defaults and not
// from a file.
TEST(AppSettingsTest, AMissingFileGivesTheDefaults) {
    testing::TempDir dir;
    const AppSettings settings = ReadAppSettings(dir.file("none.ini"));
    EXPECT_EQ(settings.mainWindow, (WindowBounds{0, 0, 488, 420}));
    EXPECT_EQ(settings.definitionWindow, (WindowBounds{488, 0, 312, 420}));
    EXPECT_EQ(settings.recent.count(), 0);
    EXPECT_FALSE(settings.openOption);
    EXPECT_EQ(settings.repeatLimit, 256);
    EXPECT_EQ(settings.historyMegabytes, 512);
    EXPECT_EQ(settings.definitionFile, "Default.def");
}

TEST(AppSettingsTest, WritingKeepsWhatItDoesNotWriteAndReadsBack) {
    testing::TempDir dir;
    const std::string path =
        dir.write("q.ini", "[Option]\r\nRepeat=9\r\nDef=my.def\r\n[Other]\r\nKey=kept\r\n");
    AppSettings settings = ReadAppSettings(path);
    settings.mainWindow = {10, 20, 300, 200};
    // Recorded first, so the next call moves it to index 1, the oldest place. Its option 5 is then
    // the one expected in openOption after reading back, not the 1 of the newer entry.
    settings.recent.record("/x/a,b.csv", 5); // a comma, quoted by the line's rules
    settings.recent.record("/x/c.csv", 1);
    ASSERT_TRUE(WriteAppSettings(path, settings));
    const AppSettings back = ReadAppSettings(path);
    EXPECT_EQ(back.mainWindow, (WindowBounds{10, 20, 300, 200}));
    ASSERT_EQ(back.recent.count(), 2);
    EXPECT_EQ(back.recent.at(1).path, "/x/a,b.csv");
    EXPECT_EQ(back.openOption, 5) << "the next open starts with the oldest entry's option";
    // Repeat and Def were never touched between the read and the write, so both must come back
    // with the values the file began with.
    EXPECT_EQ(back.repeatLimit, 9);
    EXPECT_EQ(back.definitionFile, "my.def");
    EXPECT_NE(dir.read("q.ini").find("Key=kept"), std::string::npos);
}

// Entries keep the encoding and line ends their file was read as, after the two items older
// programs read; an entry without them, or with a name this program does not know, detects.
TEST(AppSettingsTest, RecentEntriesKeepTheirEncodingAndLineEnds) {
    testing::TempDir dir;
    const std::string path =
        dir.write("q.ini", "[Recent]\r\n0=/old.csv,4\r\n1=/odd.csv,1,ebcdic,lf\r\n2=/none.csv\r\n");
    AppSettings settings = ReadAppSettings(path);
    // The items of a line are judged separately: in entry 1 the unknown encoding name leaves the
    // encoding unset, yet the lf after it still counts. Entry 2 has no option and gets 0.
    ASSERT_EQ(settings.recent.count(), 3);
    EXPECT_EQ(settings.recent.at(0).openOption, 4);
    EXPECT_EQ(settings.recent.at(0).readChoice().encoding, TextEncoding::Auto);
    EXPECT_EQ(settings.recent.at(0).readChoice().newline, std::nullopt);
    EXPECT_EQ(settings.recent.at(1).encoding, std::nullopt);
    EXPECT_EQ(settings.recent.at(1).newline, std::optional(Newline::Lf));
    EXPECT_EQ(settings.recent.at(2).openOption, 0);

    // Without this the three entries read above would stay in the list and shift the numbering
    // that the text check below relies on.
    settings.recent.clear();
    settings.recent.record(RecentEntry{"/b.csv", 8, TextEncoding::Utf8Bom, Newline::Cr});
    settings.recent.record(RecentEntry{"/a.csv", 1, TextEncoding::Cp932, Newline::CrLf});
    settings.folders = {"/data", "/defs", ""};
    ASSERT_TRUE(WriteAppSettings(path, settings));
    // The whole text is compared to fix the order of items (path, option, encoding, line end) as
    // well as their spelling. /a.csv was recorded last, so it takes key 0.
    EXPECT_NE(dir.read("q.ini").find("0=/a.csv,1,cp932,crlf\r\n1=/b.csv,8,utf-8-bom,cr\r\n"),
              std::string::npos)
        << dir.read("q.ini");
    const AppSettings back = ReadAppSettings(path);
    EXPECT_EQ(back.recent.at(1).readChoice().encoding, TextEncoding::Utf8Bom);
    EXPECT_EQ(back.recent.at(1).readChoice().newline, std::optional(Newline::Cr));
    EXPECT_EQ(back.folders, (LastFolders{"/data", "/defs", ""}));
}

} // namespace
} // namespace quillon
