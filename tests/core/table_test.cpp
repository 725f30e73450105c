/*
 * Checks records and tables, splitting and joining by the comma rules, number parsing and message
 * texts. The lower-level record tests lay fields out as joined bytes and end offsets, then build
 * records from them on the heap or in a BlockArena. Both kinds must behave alike through changes,
 * copies and moves, although an arena record has to go to the heap to grow. Records made from a
 * line also carry its place, which must be lost as soon as their bytes may differ from it.
 */
#include "core/csv_list.h"
#include "core/int_parse.h"
#include "core/messages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quillon {
namespace {

TEST(RecordOps, SetAppendAndCopy) {
    Record r{"ab", "", "cde"};
    EXPECT_EQ(r.fieldCount(), 3u);
    r.setField(1, "xyz");
    r.setField(0, "A");   // shorter
    r.setField(2, "CDE"); // same length, in place
    r.appendField("tail");
    EXPECT_EQ(r.fields(), (std::vector<std::string>{"A", "xyz", "CDE", "tail"}));
    Record copy = r;
    // The copy has bytes of its own, so emptying its first field must not reach the record it came
    // from.
    copy.setField(0, "");
    EXPECT_EQ(r.field(0), "A");
    EXPECT_EQ(copy.field(0), "");
    Record empty;
    // Appending an empty field still counts: a record with one empty field differs from one with
    // none.
    empty.appendField("");
    EXPECT_EQ(empty.fieldCount(), 1u);
    EXPECT_EQ(empty.field(0), "");
}

// The fields of `fields` as a record's bytes and field ends.
struct Laid {
    std::string bytes;
    // Where each field stops in `bytes`; it starts at the end before it, or at 0. {"ab", "",
    // "cde"} gives "abcde" with ends 2, 2 and 5, so an empty field repeats the end before it.
    std::vector<std::uint32_t> ends;
};
Laid laidOut(const std::vector<std::string>& fields) {
    Laid laid;
    for (const std::string& field : fields) {
        laid.bytes += field;
        laid.ends.push_back(static_cast<std::uint32_t>(laid.bytes.size()));
    }
    return laid;
}

TEST(RecordOps, RecordsInAnArenaChangeAsRecordsOfTheirOwn) {
    // Every change is made to a record of the arena and to one from the heap; each must give the
    // same fields, and none may free the arena's memory (the sanitizer build would see it).
    const std::vector<std::vector<std::string>> rows = {
        {"ab", "", "cde"},
        {""},
        {std::string(300000, 'x'), "larger than a chunk"},
        std::vector<std::string>(2000, "w"), // the wide layout, which the heap keeps
    };
    BlockArena arena;
    for (int round = 0; round < 2; ++round) {
        for (const auto& fields : rows) {
            SCOPED_TRACE(fields.size());
            const Laid laid = laidOut(fields);
            Record kept = Record::inArena(laid.bytes, laid.ends, arena);
            Record heap(laid.bytes, laid.ends);
            EXPECT_EQ(kept, heap);
            EXPECT_EQ(kept.isWide(), heap.isWide());
            for (Record* r : {&kept, &heap}) {
                r->setField(0, "AB");
                // In the row with a single field this is field 0 again, and the longer text
                // replaces the "AB" just set.
                r->setField(fields.size() - 1, "longer than it was");
                r->appendField("tail");
            }
            EXPECT_EQ(kept, heap);
            Record copy = kept;
            Record moved = std::move(kept);
            EXPECT_EQ(copy, heap);
            EXPECT_EQ(moved, heap);
            // A fresh record is needed here, because `kept` was changed and then moved from.
            Record grown = Record::inArena(laid.bytes, laid.ends, arena);
            EXPECT_TRUE(grown.hasRoomFor(grown.block().size()));
            EXPECT_FALSE(grown.hasRoomFor(grown.block().size() + 64)) << "no room in an arena";
            grown.reserveBlock(grown.block().size() + 64); // onto the heap, then freed there
            EXPECT_TRUE(grown.hasRoomFor(grown.block().size() + 64));
            EXPECT_EQ(grown.fields(), fields);
        }
        // The records of this round have gone out of scope by now, so none still points into
        // memory that is about to be handed out again.
        arena.reset(); // the second round reuses the chunks
    }
}

TEST(RecordOps, AssignWritesIntoTheOwnBlockWhenTheFieldsFit) {
    const Laid three = laidOut({"abc", "de", "f"});
    const Laid shorter = laidOut({"a", "", "f"});
    const Laid longer = laidOut({"abcd", "de", "f"});
    const Laid fewer = laidOut({"ab", "c"});
    BlockArena arena;
    for (bool inArena : {false, true}) {
        SCOPED_TRACE(inArena);
        Record r = inArena ? Record::inArena(three.bytes, three.ends, arena)
                           : Record(three.bytes, three.ends);
        const void* block = r.blockAddress();
        // The block was made for three fields in 6 bytes. Three fields in 2 bytes fit and 7 bytes
        // do not; two fields are refused although they take just 3 bytes, since the field count
        // differs.
        EXPECT_TRUE(r.fitsInPlace(shorter.ends));
        EXPECT_FALSE(r.fitsInPlace(longer.ends));
        EXPECT_FALSE(r.fitsInPlace(fewer.ends));
        r.assign(shorter.bytes, shorter.ends);
        EXPECT_EQ(r.blockAddress(), block);
        EXPECT_EQ(r.fields(), (std::vector<std::string>{"a", "", "f"}));
        // Where the fields do not fit, assign must still take them. The address is no longer
        // compared, as the record may then lie in another block.
        r.assign(longer.bytes, longer.ends);
        EXPECT_EQ(r.fields(), (std::vector<std::string>{"abcd", "de", "f"}));
        r.assign(fewer.bytes, fewer.ends);
        EXPECT_EQ(r.fields(), (std::vector<std::string>{"ab", "c"}));
    }
}

TEST(RecordOps, ARecordRemembersItsLineUntilItChanges) {
    const Laid laid = laidOut({"ab", "cd"});
    BlockArena arena;
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
    // The line's offset of 40 and size of 7 are given apart from the fields, which take 4 bytes;
    // lineAsRead hands both back through its arguments.
    Record r = Record::inArenaFromLine(laid.bytes, laid.ends, arena, 40, 7);
    ASSERT_TRUE(r.lineAsRead(offset, size));
    EXPECT_EQ(offset, 40u);
    EXPECT_EQ(size, 7u);
    Record moved = std::move(r);
    EXPECT_TRUE(moved.lineAsRead(offset, size)) << "the same bytes, moved";
    EXPECT_FALSE(Record(moved).lineAsRead(offset, size)) << "a copy has no line";
    EXPECT_FALSE(Record::inArena(laid.bytes, laid.ends, arena).lineAsRead(offset, size));
    // Every change where the bytes lie forgets the line.
    Record same = Record::inArenaFromLine(laid.bytes, laid.ends, arena, 0, 7);
    // The new text is as long as the old and the layout stays the same, yet the line no longer
    // matches the bytes.
    same.setField(0, "xy");
    EXPECT_FALSE(same.lineAsRead(offset, size));
    Record shorter = Record::inArenaFromLine(laid.bytes, laid.ends, arena, 0, 7);
    const Laid less = laidOut({"a", "cd"});
    shorter.assign(less.bytes, less.ends);
    EXPECT_FALSE(shorter.lineAsRead(offset, size));
    Record traded = Record::inArenaFromLine(laid.bytes, laid.ends, arena, 0, 7);
    // Asking for the writable block is enough to forget the line, since the caller may change
    // bytes through it unseen. The result itself is not needed.
    static_cast<void>(traded.writableBlock());
    EXPECT_FALSE(traded.lineAsRead(offset, size));
}

TEST(TableOps, MoveShiftsTheRecordsBetween) {
    TCsvList t;
    for (const char* s : {"0", "1", "2", "3"})
        t.append(Record{s});
    // The target is the index the record has afterwards: 0,1,2,3 becomes 1,2,0,3. Moving 3 to the
    // front gives 3,1,2,0, and removing index 1 leaves 3,2,0.
    t.move(0, 2);
    EXPECT_EQ(t[0].field(0), "1");
    EXPECT_EQ(t[2].field(0), "0");
    t.move(3, 0);
    EXPECT_EQ(t[0].field(0), "3");
    t.remove(1);
    ASSERT_EQ(t.count(), 3u);
    EXPECT_EQ(t[1].field(0), "2");
}

TEST(CommaRules, SplitAndJoin) {
    // Blanks outside the quotes are dropped, while the blank and the backslashes inside them are
    // kept as they are.
    EXPECT_EQ(SplitCommaRules(" \"C:\\a b\\x.csv\", 4 "),
              (std::vector<std::string>{"C:\\a b\\x.csv", "4"}));
    EXPECT_EQ(JoinCommaRules(std::vector<std::string>{"a b", "4"}), "\"a b\",4");
    // An empty field between two tabs counts, but a tab at the end adds none.
    EXPECT_EQ(SplitTabs("a\t\tb\t"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_TRUE(SplitCommaRules("").empty());
}

struct IntCase {
    const char* text;
    // Empty where the text must be refused as a number.
    std::optional<std::int32_t> value;
};

TEST(ParseInt32, PlatformNotation) {
    // Hexadecimal may fill all 32 bits, so $FFFFFFFF wraps to -1, while decimal 2147483648 is out
    // of range. A sign goes before the prefix, a prefix without digits is refused, and blanks are
    // allowed in front but not behind.
    const IntCase cases[] = {
        {"0", 0},
        {"-0", 0},
        {"+12", 12},
        {"  7", 7},
        {"$1F", 31},
        {"x10", 16},
        {"X10", 16},
        {"0x1f", 31},
        {"0X1F", 31},
        {"-$10", -16},
        {"$FFFFFFFF", -1},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"2147483648", std::nullopt},
        {"$100000000", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"$", std::nullopt},
        {"12 ", std::nullopt},
        {"1a", std::nullopt},
        {"all", std::nullopt},
        {"0x", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseInt32(c.text), c.value) << "text: '" << c.text << "'";
}

TEST(Messages, FormatPutsArgumentUnchanged) {
    EXPECT_EQ(FormatMessage(kErrFileOpen, "/tmp/a b.csv"), "ﾌｧｲﾙを開けません, /tmp/a b.csv");
    // A message with no place for an argument drops the one it is given.
    EXPECT_EQ(FormatMessage(kErrFieldOutOfRange, "ignored"), "処理対象ﾌｨｰﾙﾄﾞ番号が範囲外です");
    // The argument is put in as plain text: percent signs in a file name must not be taken as
    // format directives.
    EXPECT_EQ(FormatMessage(kErrFileWrite, "100%s%d"), "ﾌｧｲﾙに書き込めません, 100%s%d");
    EXPECT_EQ(FormatMessage(kErrKanjiList), "特殊漢字変換ﾃｰﾌﾞﾙを読めません");
    EXPECT_EQ(FormatMessage(kErrBraceRange), "{ }内の範囲指定が誤っています");
    EXPECT_EQ(FormatMessage(kErrOutOfMemory), "ﾒﾓﾘが不足しています");
    EXPECT_EQ(FormatMessage(kErrFileOutOfMemory, "a.csv"), "ﾒﾓﾘが不足しています, a.csv");
    // Numbers without a message give an empty template.
    EXPECT_TRUE(MessageTemplate(-16).empty());
    EXPECT_TRUE(MessageTemplate(-38).empty());
    EXPECT_TRUE(MessageTemplate(1).empty());
}

TEST(Messages, AFieldIsNamedByItsRecordAndNumber) {
    // FieldPlace takes the record number first and the field number second, and both appear
    // exactly as passed.
    EXPECT_EQ(FormatMessage(kErrPatternTooComplex, FieldPlace(12, 3)),
              "ﾊﾟﾀｰﾝの照合が複雑すぎます (ﾚｺｰﾄﾞ 12, ﾌｨｰﾙﾄﾞ 3)");
    EXPECT_EQ(FormatMessage(kErrFieldTooLong, FieldPlace(1, 20)),
              "置換後のﾌｨｰﾙﾄﾞが長すぎます (ﾚｺｰﾄﾞ 1, ﾌｨｰﾙﾄﾞ 20)");
}

} // namespace
} // namespace quillon
