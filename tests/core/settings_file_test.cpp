/*
 * Parses settings text into sections and keys, reads and changes values, and writes the text back.
 * Lookups ignore letter case and fall back to a default given by the caller, while value() gives
 * nullopt for what is absent. Lines that are not understood stay in place through a rewrite, and
 * output lines end in CR LF whatever the input used.
 */
#include "core/settings_file.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace quillon {
namespace {

TEST(SettingsFile, ReadsValuesAcrossLineEndsAndLetterCase) {
    // LF, CR LF and a lone CR all end lines here, and the spaces around " Left = 12 " belong to
    // neither key nor value.
    SettingsFile f = SettingsFile::Parse("top=1\n[MainWindow]\r\n Left = 12 \r\nTop=x\r"
                                         "[recent]\n0=\"a b.csv\",4\n1=\"quoted\"\n"
                                         "[Recent]\n2=second section ignored\n");
    EXPECT_EQ(f.readInteger("mainwindow", "LEFT", 0), 12);
    EXPECT_EQ(f.readInteger("MainWindow", "Top", 7), 7) << "not an integer gives the default";
    EXPECT_EQ(f.readInteger("MainWindow", "Width", 488), 488) << "missing key";
    EXPECT_EQ(f.readString("Recent", "0", ""), "\"a b.csv\",4") << "quotes not around the whole";
    EXPECT_EQ(f.readString("Recent", "1", ""), "quoted") << "one matching pair is removed";
    EXPECT_EQ(f.value("Recent", "2"), std::nullopt) << "the first of two sections counts";
    EXPECT_EQ(f.value("", "top"), std::nullopt) << "lines before any section are in none";
}

// The default 9 is the value of no valid case, so getting it shows that the text was refused.
// "$10" and "0x1F" are hexadecimal, 16 and 31; "12a" is not cut down to 12, and 99999999999 does
// not fit 32 bits.
TEST(SettingsFile, IntegersTakeTheProgramsNotation) {
    struct Case {
        const char* text;
        int expected;
    } cases[] = {{"256", 256}, {"-3", -3}, {"$10", 16},       {"0x1F", 31},
                 {"", 9},      {"12a", 9}, {"99999999999", 9}};
    for (const Case& c : cases) {
        SettingsFile f = SettingsFile::Parse(std::string("[Option]\nRepeat=") + c.text + "\n");
        EXPECT_EQ(f.readInteger("Option", "Repeat", 9), c.expected) << c.text;
    }
}

TEST(SettingsFile, RewritingKeepsWhatItDoesNotKnow) {
    SettingsFile f = SettingsFile::Parse("; a comment\n[Other]\nmine=kept\n\n[Recent]\n0=a.csv,0\n"
                                         "junk line\n\n[Option]\nRepeat=10\n");
    // Found despite the lower case, and the section header keeps its own spelling in the output.
    f.writeString("recent", "0", "b.csv,1");
    // A new key goes after the last key of its section, ahead of the junk line and the blank line
    // that follow it.
    f.writeString("Recent", "1", "c.csv,0");
    // A section not yet present is added at the end of the text.
    f.writeInteger("MainWindow", "Left", -5);
    EXPECT_EQ(f.serialize(), "; a comment\r\n[Other]\r\nmine=kept\r\n\r\n[Recent]\r\n0=b.csv,1\r\n"
                             "1=c.csv,0\r\njunk line\r\n\r\n[Option]\r\nRepeat=10\r\n"
                             "[MainWindow]\r\nLeft=-5\r\n");
    SettingsFile again = SettingsFile::Parse(f.serialize());
    EXPECT_EQ(again.readInteger("MainWindow", "Left", 0), -5);
    EXPECT_EQ(again.readString("Other", "mine", ""), "kept");
}

TEST(SettingsFile, SaveReplacesTheFileAndLoadReadsItBack) {
    testing::TempDir dir;
    SettingsFile missing;
    // A missing file makes load() return false and leaves the settings empty and usable.
    EXPECT_FALSE(missing.load(dir.file("none.ini")));
    EXPECT_EQ(missing.serialize(), "");

    SettingsFile f;
    f.writeInteger("DefWindow", "Width", 312);
    ASSERT_TRUE(f.save(dir.file("q.ini")));
    EXPECT_EQ(dir.read("q.ini"), "[DefWindow]\r\nWidth=312\r\n");
    SettingsFile back;
    ASSERT_TRUE(back.load(dir.file("q.ini")));
    EXPECT_EQ(back.readInteger("DefWindow", "Width", 0), 312);

    // Saving creates the file but not the folder it belongs in.
    EXPECT_FALSE(f.save(dir.file("no-such-folder/q.ini")));
}

} // namespace
} // namespace quillon
