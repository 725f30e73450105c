// The definition document without any window: its edits, what its observers hear, and its file.
#include "document/definition_document.h"

#include "core/messages.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillon {
namespace {

// The comment is the step's only distinguishing mark, so tests can follow a step through edits by
// its letter. The other values set here show up in a saved file as 4 and All.
TProcDef stepNamed(const std::string& comment) {
    TProcDef def;
    def.ProcKind = kProcPattern;
    def.Fields = "All";
    def.Comment = comment;
    return def;
}

// Joins the comments in step order, so a single string shows both which steps are left and how
// they are arranged.
std::string comments(const DefinitionDocument& definition) {
    std::string out;
    for (int i = 0; i < definition.count(); ++i)
        out += definition.step(i).Comment;
    return out;
}

// Writes what it hears as one line per call, which a test compares whole.
class EventLog final : public DefinitionObserver {
public:
    // All calls share one list, so the order between different kinds of call, such as an insert
    // before its modified, is checked too.
    std::vector<std::string> events;
    void stepsReset() override { events.push_back("reset"); }
    void stepInserted(int index) override { events.push_back("insert " + std::to_string(index)); }
    void stepRemoved(int index) override { events.push_back("remove " + std::to_string(index)); }
    void stepMoved(int from, int to) override {
        events.push_back("move " + std::to_string(from) + " " + std::to_string(to));
    }
    void stepChanged(int index) override { events.push_back("change " + std::to_string(index)); }
    void modifiedChanged(bool modified) override {
        events.push_back(modified ? "modified" : "unmodified");
    }
};

// Filling the document through reset leaves it unmodified, which the move test relies on: there
// only a move that takes effect may set the flag.
DefinitionDocument abcd() {
    DefinitionDocument definition;
    definition.reset({stepNamed("a"), stepNamed("b"), stepNamed("c"), stepNamed("d")});
    return definition;
}

struct MoveCase {
    int from;
    int to;
    const char* order; // the comments afterwards; unchanged when the move does nothing
};

// The target is the index the step has once it has been taken out. For 0 to 3, removing a leaves
// bcd, and index 3 is then the end, giving bcda. With four steps the last valid index is 3, so 0
// to 4 does nothing, like -1 to 0 and 2 to 2, and the document stays unmodified.
TEST(DefinitionDocumentTest, MoveTakesTheStepToItsNewPlace) {
    const MoveCase cases[] = {
        {0, 3, "bcda"}, {3, 0, "dabc"},  {1, 2, "acbd"}, {2, 1, "acbd"},
        {2, 2, "abcd"}, {-1, 0, "abcd"}, {0, 4, "abcd"},
    };
    for (const MoveCase& c : cases) {
        DefinitionDocument definition = abcd();
        definition.move(c.from, c.to);
        EXPECT_EQ(comments(definition), c.order) << c.from << " to " << c.to;
        EXPECT_EQ(definition.modified(), std::string(c.order) != "abcd")
            << c.from << " to " << c.to;
    }
}

// Modified is heard once, after the first edit, because the later edits find the flag already set.
// The equal replace and the removal at index 9, beyond the last step, are silent. The reset clears
// the flag, so unmodified follows it.
TEST(DefinitionDocumentTest, ObserversHearEveryChangeAfterItIsMade) {
    DefinitionDocument definition = abcd();
    EventLog log;
    definition.addObserver(&log);
    definition.append(stepNamed("e"));
    definition.remove(0);
    definition.move(0, 2);
    TProcDef changed = definition.step(1);
    definition.replace(1, changed); // the same values: no change
    changed.Param1 = "x";
    definition.replace(1, changed);
    definition.remove(9);
    definition.reset({});
    EXPECT_EQ(log.events, (std::vector<std::string>{"insert 4", "modified", "remove 0", "move 0 2",
                                                    "change 1", "reset", "unmodified"}));
    definition.removeObserver(&log);
    definition.append(stepNamed("f"));
    EXPECT_EQ(log.events.size(), 7u);
}

// The snapshot holds its own steps: removing a from the document leaves all four in it, with a
// still first.
TEST(DefinitionDocumentTest, ASnapshotDoesNotFollowLaterEdits) {
    DefinitionDocument definition = abcd();
    const ProcDefinition snapshot = definition.snapshot();
    definition.remove(0);
    ASSERT_EQ(snapshot.size(), 4u);
    EXPECT_EQ(snapshot[0].Comment, "a");
}

TEST(DefinitionDocumentTest, ReadingKeepsTheStepsBeforeAMalformedLine) {
    testing::TempDir dir;
    const std::string path =
        dir.write("bad.def", "4,0,0,All,a,b,one\r\n9,x\r\n4,0,0,All,,,two\r\n");
    DefinitionDocument definition = abcd();
    definition.append(stepNamed("e"));
    ASSERT_TRUE(definition.modified());
    const DefinitionRead read = definition.read(path);
    EXPECT_EQ(read.error, kErrDefinitionFormat);
    EXPECT_EQ(read.line, 2);
    EXPECT_EQ(comments(definition), "one");
    EXPECT_FALSE(definition.modified());
}

TEST(DefinitionDocumentTest, SavingWritesEveryStepAndClearsModified) {
    testing::TempDir dir;
    DefinitionDocument definition;
    definition.append(stepNamed("a"));
    definition.append(stepNamed("b"));
    const FileOutcome saved = definition.save(dir.file("out.def"));
    EXPECT_TRUE(saved.ok());
    EXPECT_FALSE(definition.modified());
    // The bytes are compared in full, which fixes the item order, the empty items between All and
    // the comment, and the CRLF after the last step too.
    EXPECT_EQ(dir.read("out.def"), "4,0,0,All,,,a\r\n4,0,0,All,,,b\r\n");
    DefinitionDocument back;
    EXPECT_EQ(back.read(dir.file("out.def")).error, kOk);
    EXPECT_EQ(back.snapshot(), definition.snapshot());
}

TEST(DefinitionDocumentTest, AFileThatCannotBeCreatedIsAValueAndKeepsModified) {
    testing::TempDir dir;
    dir.write("plain", "x");
    DefinitionDocument definition = abcd();
    // The reset inside abcd leaves the flag clear, so it is set by hand. Otherwise the last check
    // could not show that a failed save keeps it.
    definition.setModified(true);
    // A folder that is a regular file: refused even to the superuser.
    const FileOutcome saved = definition.save(dir.file("plain/a.def"));
    EXPECT_FALSE(saved.ok());
    EXPECT_TRUE(saved.cannotCreate);
    EXPECT_NE(saved.errorNumber, 0);
    EXPECT_EQ(saved.path, dir.file("plain/a.def"));
    EXPECT_TRUE(definition.modified());
}

} // namespace
} // namespace quillon
