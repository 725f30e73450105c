// The main window's document without any window: reading, saving, the modified state its
// observers hear, undo and redo over the history, and a paste.
#include "document/document.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace quillon {
namespace {

class StateLog final : public DocumentObserver {
public:
    std::vector<std::string> events;
    void openChanged(bool open) override { events.push_back(open ? "open" : "ended"); }
    void modifiedChanged(bool modified) override {
        events.push_back(modified ? "modified" : "unmodified");
    }
    void recordsChanged() override { events.push_back("records"); }
};

// Rewrites the first field of record `index` as a step would, keeping the old bytes for undo.
void rewriteFirstField(Document& document, std::size_t index, std::string_view text) {
    TCsvList& table = *document.table();
    StepEffect effect;
    effect.keepRewritten(index, table[index]);
    table.at(index).setField(0, text);
    TProcDef step;
    step.ProcKind = kProcPattern;
    document.keepStep(step, std::move(effect));
    document.setModified(true);
}

TEST(DocumentTest, ReadingGivesTheRecordsAndTheSystemsReasonOnFailure) {
    testing::TempDir dir;
    Document document;
    EXPECT_TRUE(document.read(dir.write("a.csv", "x,y\r\n1,2\r\n")));
    ASSERT_NE(document.table(), nullptr);
    EXPECT_EQ(document.table()->count(), 2u);
    EXPECT_FALSE(document.isOpen()); // reading is not opening

    struct Case {
        const char* name;
        std::string path;
        int errorNumber;
    } cases[] = {
        {"missing", dir.file("none.csv"), ENOENT},
        {"a folder", dir.path().string(), EISDIR},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(document.read(c.path)) << c.name;
        EXPECT_EQ(document.lastRead().status, ReadStatus::OpenFailed) << c.name;
        EXPECT_EQ(document.lastErrorNumber(), c.errorNumber) << c.name;
    }
}

TEST(DocumentTest, ModifiedIsOnlySetWhileOpenAndClearedByOpeningAndEnding) {
    Document document;
    StateLog log;
    document.addObserver(&log);
    document.setModified(true);
    EXPECT_FALSE(document.modified());
    document.setOpen(true);
    document.setModified(true);
    document.setModified(true);
    document.setOpen(false);
    EXPECT_FALSE(document.modified());
    EXPECT_EQ(log.events, (std::vector<std::string>{"open", "modified", "unmodified", "ended"}));
}

TEST(DocumentTest, UndoAndRedoSayWhetherTheRecordsDifferFromTheLastSave) {
    testing::TempDir dir;
    Document document;
    ASSERT_TRUE(document.read(dir.write("a.csv", "a\r\nb\r\n")));
    document.setOpen(true);
    rewriteFirstField(document, 0, "A");
    ASSERT_TRUE(document.save(dir.file("a.csv"), Lacking::Refuse).ok());
    document.markSaved();
    EXPECT_EQ(dir.read("a.csv"), "A\r\nb\r\n");
    rewriteFirstField(document, 1, "B");

    StateLog log;
    document.addObserver(&log);
    EXPECT_TRUE(document.undo()); // back at the save
    EXPECT_FALSE(document.modified());
    EXPECT_EQ((*document.table())[1].field(0), "b");
    EXPECT_TRUE(document.undo()); // before the save
    EXPECT_TRUE(document.modified());
    EXPECT_EQ((*document.table())[0].field(0), "a");
    EXPECT_FALSE(document.undo());
    EXPECT_TRUE(document.redo());
    EXPECT_FALSE(document.modified());
    EXPECT_EQ(log.events, (std::vector<std::string>{"records", "unmodified", "records", "modified",
                                                    "records", "unmodified"}));
    // Opening again forgets the history.
    document.setOpen(true);
    EXPECT_FALSE(document.redo());
    EXPECT_EQ(document.history().undoCount(), 0u);
}

// A failed save is a value naming the file, never an exception for the window to catch.
TEST(DocumentTest, ASaveWithoutRecordsOrIntoAMissingFolderFails) {
    testing::TempDir dir;
    Document document;
    const FileOutcome none = document.save(dir.file("a.csv"), Lacking::Refuse);
    EXPECT_EQ(none.status, kErrFileWrite);
    EXPECT_EQ(none.path, dir.file("a.csv"));
    EXPECT_FALSE(none.cannotCreate);
    ASSERT_TRUE(document.read(dir.write("a.csv", "a\r\n")));
    dir.write("plain", "x");
    const FileOutcome uncreatable = document.save(dir.file("plain/b.csv"), Lacking::Refuse);
    EXPECT_TRUE(uncreatable.cannotCreate);
    EXPECT_EQ(uncreatable.errorNumber, ENOTDIR);
    EXPECT_EQ(uncreatable.path, dir.file("plain/b.csv"));
    EXPECT_FALSE(uncreatable.ok());
    document.release();
    EXPECT_EQ(document.table(), nullptr);
}

// Opening a TAB or one-field-per-line file with its header and saving it gives the same file,
// in code page 932 and in UTF-8 (with a character the code page lacks in the header).
TEST(DocumentTest, OpenAndSaveKeepATabOrLineFilesHeader) {
    struct Case {
        const char* name;
        std::string file;
        int option;
        TextEncoding encoding;
    };
    const Case cases[] = {
        {"tab_cp932", "id,no\t\x8e\x81\x96\xbc \xb6\xc5\t\"tel\"\r\n1\tx\t2\r\n", 5,
         TextEncoding::Cp932},
        {"tab_utf8", "\xE9\xB7\x97\xE5\xA4\x96 \xE6\xB0\x8F,\xE5\x90\x8D\t\"b\"\r\nx\ty\r\n", 5,
         TextEncoding::Utf8},
        {"line_cp932", "id, no \"\x8e\x81\x96\xbc\"\r\nr1\r\n", 6, TextEncoding::Cp932},
        {"line_utf8", "\xE9\xB7\x97 a,b\r\nr1\r\n", 6, TextEncoding::Utf8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir;
        Document document;
        document.setOpenOption(c.option);
        document.setReadChoice({c.encoding, Newline::CrLf});
        ASSERT_TRUE(document.read(dir.write("a.txt", c.file)));
        ASSERT_TRUE(document.save(dir.file("a.txt"), Lacking::Refuse).ok());
        EXPECT_EQ(dir.read("a.txt"), c.file);
    }
}

TEST(DocumentTest, APasteIsReadAsTabSeparatedLinesWhateverTheirEnds) {
    Document document;
    document.setOpenOption(kSeparatorComma);
    document.setPath("/old.csv");
    EXPECT_FALSE(document.readPasted("a\tb\nc\td\r\ne\tf"));
    ASSERT_NE(document.table(), nullptr);
    EXPECT_EQ(document.openOption(), kSeparatorTab);
    EXPECT_EQ(document.path(), "") << "pasted records have no file";
    ASSERT_EQ(document.table()->count(), 3u);
    EXPECT_EQ((*document.table())[1].field(1), "d");
    EXPECT_EQ((*document.table())[2].field(0), "e");
    EXPECT_EQ(document.format().encoding, TextEncoding::Cp932);
    EXPECT_EQ(document.format().newline, Newline::CrLf);
}

// A pasted character that code page 932 lacks is mapped as a UTF-8 file maps it, and the records
// are to be written as UTF-8, so that the first save loses nothing.
TEST(DocumentTest, APasteKeepsCharactersTheCodePageLacks) {
    testing::TempDir dir;
    Document document;
    const std::string text = "\xE9\xB7\x97\xE5\xA4\x96\tx\n"; // 鷗外
    EXPECT_FALSE(document.readPasted(text));
    ASSERT_NE(document.table(), nullptr);
    EXPECT_EQ(document.format().foreign.size(), 1u);
    EXPECT_EQ(document.format().encoding, TextEncoding::Utf8);
    EXPECT_FALSE(document.encodingProblem());
    ASSERT_TRUE(document.save(dir.file("out.txt"), Lacking::Refuse).ok());
    EXPECT_EQ(dir.read("out.txt"), "\xE9\xB7\x97\xE5\xA4\x96\tx\r\n");

    // More lacking characters than the code page has codes to stand for them: refused whole.
    std::string many;
    for (char32_t c = 0x20000; c < 0x20000 + ForeignChars::kCapacity + 1; ++c)
        many += Utf8Of(c);
    EXPECT_TRUE(document.readPasted(many));
    EXPECT_EQ(document.table(), nullptr);
}

} // namespace
} // namespace quillon
