// Phone numbers as people write them, each with what the five forms make of it.
#include "processing/phone_number.h"

#include "record_generator.h"
#include "support/table_builder.h"
#include "text/text_encoding.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

namespace quillon {
namespace {

// The code page 932 bytes of a UTF-8 text written in the test.
std::string sjis(std::string_view utf8) {
    std::string out;
    ForeignChars foreign;
    EXPECT_EQ(Utf8ToCp932(utf8, out, foreign).code, 0) << utf8;
    return out;
}

struct Case {
    const char* written; // UTF-8; the test hands the formatter its code page 932 bytes
    const char* region;
    // The field in forms 0 to 3 (UTF-8); national null for an invalid field.
    const char* national;
    const char* digits;
    const char* e164;
    const char* international;
};

const Case kCases[] = {
    // Fixed lines with area codes of one to four digits after the 0.
    {"03-1234-5678", "JP", "03-1234-5678", "0312345678", "+81312345678", "+81 3-1234-5678"},
    {"045-123-4567", "JP", "045-123-4567", "0451234567", "+81451234567", "+81 45-123-4567"},
    {"0466-12-3456", "JP", "0466-12-3456", "0466123456", "+81466123456", "+81 466-12-3456"},
    {"0126723456", "JP", "01267-2-3456", "0126723456", "+81126723456", "+81 1267-2-3456"},
    // Mobiles, IP phones, free dial, navi dial.
    {"09012345678", "JP", "090-1234-5678", "09012345678", "+819012345678", "+81 90-1234-5678"},
    {"080 1234 5678", "JP", "080-1234-5678", "08012345678", "+818012345678", "+81 80-1234-5678"},
    {"050-1234-5678", "JP", "050-1234-5678", "05012345678", "+815012345678", "+81 50-1234-5678"},
    {"0120123456", "JP", "0120-123-456", "0120123456", "+81120123456", "+81 120-123-456"},
    {"0800-123-4567", "JP", "0800-123-4567", "08001234567", "+818001234567", "+81 800-123-4567"},
    {"0570-123-456", "JP", "0570-123-456", "0570123456", "+81570123456", "+81 570-123-456"},
    // With the country code, with and without "+", with the trunk 0 in parentheses.
    {"+81 3 1234 5678", "JP", "03-1234-5678", "0312345678", "+81312345678", "+81 3-1234-5678"},
    {"+81-90-1234-5678", "JP", "090-1234-5678", "09012345678", "+819012345678", "+81 90-1234-5678"},
    {"81312345678", "JP", "03-1234-5678", "0312345678", "+81312345678", "+81 3-1234-5678"},
    {"+81(0)3-1234-5678", "JP", "03-1234-5678", "0312345678", "+81312345678", "+81 3-1234-5678"},
    // Written forms: widths, dashes of every kind, parentheses, blanks, labels.
    {"０３－１２３４－５６７８", "JP", "03-1234-5678", "0312345678", "+81312345678",
     "+81 3-1234-5678"},
    {"03‐1234―5678", "JP", "03-1234-5678", "0312345678", "+81312345678", "+81 3-1234-5678"},
    {"03ー1234ｰ5678", "JP", "03-1234-5678", "0312345678", "+81312345678", "+81 3-1234-5678"},
    {"03(1234)5678", "JP", "03-1234-5678", "0312345678", "+81312345678", "+81 3-1234-5678"},
    {"（０３）１２３４－５６７８", "JP", "03-1234-5678", "0312345678", "+81312345678",
     "+81 3-1234-5678"},
    {"　03 1234　5678 ", "JP", "03-1234-5678", "0312345678", "+81312345678", "+81 3-1234-5678"},
    {"TEL 03-1234-5678", "JP", "03-1234-5678", "0312345678", "+81312345678", "+81 3-1234-5678"},
    {"Tel.03-1234-5678", "JP", "03-1234-5678", "0312345678", "+81312345678", "+81 3-1234-5678"},
    {"ＴＥＬ：０３－１２３４－５６７８", "JP", "03-1234-5678", "0312345678", "+81312345678",
     "+81 3-1234-5678"},
    {"電話 03-1234-5678", "JP", "03-1234-5678", "0312345678", "+81312345678", "+81 3-1234-5678"},
    {"℡090-1234-5678", "JP", "090-1234-5678", "09012345678", "+819012345678", "+81 90-1234-5678"},
    // Extensions, kept after the number in one way of writing.
    {"03-1234-5678 内線 123", "JP", "03-1234-5678 内線123", "0312345678 内線123",
     "+81312345678 内線123", "+81 3-1234-5678 内線123"},
    {"03-1234-5678 ext. 45", "JP", "03-1234-5678 内線45", "0312345678 内線45",
     "+81312345678 内線45", "+81 3-1234-5678 内線45"},
    {"03-1234-5678#9", "JP", "03-1234-5678 内線9", "0312345678 内線9", "+81312345678 内線9",
     "+81 3-1234-5678 内線9"},
    {"03-1234-5678（内線１２）", "JP", "03-1234-5678 内線12", "0312345678 内線12",
     "+81312345678 内線12", "+81 3-1234-5678 内線12"},
    // Two numbers in one field: both written, in order.
    {"03-1234-5678/090-1234-5678", "JP", "03-1234-5678/090-1234-5678", "0312345678/09012345678",
     "+81312345678/+819012345678", "+81 3-1234-5678/+81 90-1234-5678"},
    {"0312345678 内線1／09012345678", "JP", "03-1234-5678 内線1/090-1234-5678",
     "0312345678 内線1/09012345678", "+81312345678 内線1/+819012345678",
     "+81 3-1234-5678 内線1/+81 90-1234-5678"},
    // Another region, and a number of another country read in Japan.
    {"(650) 253-0000", "US", "(650) 253-0000", "6502530000", "+16502530000", "+1 650-253-0000"},
    {"+1 650 253 0000", "JP", "+1 650-253-0000", "+16502530000", "+16502530000", "+1 650-253-0000"},
    {"03-1234-5678", "US", nullptr, nullptr, nullptr, nullptr},
    // Invalid: lengths, letters, a number the plan does not hold, an empty part, a bad extension.
    {"03-1234-567", "JP", nullptr, nullptr, nullptr, nullptr},
    {"03-1234-56789", "JP", nullptr, nullptr, nullptr, nullptr},
    {"090-1234-567", "JP", nullptr, nullptr, nullptr, nullptr},
    {"12345", "JP", nullptr, nullptr, nullptr, nullptr},
    {"03-1234-567O", "JP", nullptr, nullptr, nullptr, nullptr},
    {"abc", "JP", nullptr, nullptr, nullptr, nullptr},
    {"0000000000", "JP", nullptr, nullptr, nullptr, nullptr},
    {"+", "JP", nullptr, nullptr, nullptr, nullptr},
    {"03-1234-5678/", "JP", nullptr, nullptr, nullptr, nullptr},
    {"03-1234-5678/abc", "JP", nullptr, nullptr, nullptr, nullptr},
    {"03-1234-5678 内線", "JP", nullptr, nullptr, nullptr, nullptr},
    {"03-1234-5678 内線 12a", "JP", nullptr, nullptr, nullptr, nullptr},
    {"TEL:", "JP", nullptr, nullptr, nullptr, nullptr},
};

TEST(PhoneFormatter, WritesEachWrittenFormInEveryFormOrCallsItInvalid) {
    constexpr PhoneForm kForms[] = {PhoneForm::National, PhoneForm::Digits, PhoneForm::E164,
                                    PhoneForm::International, PhoneForm::CheckOnly};
    for (const PhoneForm form : kForms) {
        std::optional<PhoneFormatter> formatterJp = PhoneFormatter::create("JP", form);
        std::optional<PhoneFormatter> formatterUs = PhoneFormatter::create("us", form);
        ASSERT_TRUE(formatterJp && formatterUs);
        for (const Case& c : kCases) {
            SCOPED_TRACE(std::string(c.written) + " in " + c.region + ", form " +
                         std::to_string(static_cast<int>(form)));
            PhoneFormatter& formatter =
                std::string_view(c.region) == "US" ? *formatterUs : *formatterJp;
            const char* const expected[] = {c.national, c.digits, c.e164, c.international, nullptr};
            // Twice: the second answer comes from the formatter's cache.
            for (int pass = 0; pass < 2; ++pass) {
                std::string out = "stale";
                const PhoneVerdict verdict = formatter.format(sjis(c.written), out);
                EXPECT_EQ(verdict, c.national ? PhoneVerdict::Valid : PhoneVerdict::Invalid);
                const char* want = expected[static_cast<int>(form)];
                EXPECT_EQ(out, want ? sjis(want) : std::string());
            }
        }
    }
}

// Fields in every shape the formatter meets: the table above, the benchmark generator's phone
// fields, and digits at random after the beginnings of every kind of number (area codes of each
// length, services, country codes with and without "+", the prefix for abroad, codes of
// countries whose rules the cache leaves to the library, codes no country has).
std::vector<std::string> numbersOfEveryShape() {
    std::vector<std::string> fields;
    for (const Case& c : kCases)
        fields.push_back(sjis(c.written));
    RecordGenerator generator(21);
    for (int i = 0; i < 2000; ++i)
        fields.push_back(generator.nextRecord()[5]);
    const char* const beginnings[] = {
        "",     "0",    "03",   "045",  "0466",  "01267", "090",   "080",   "070", "050",
        "0120", "0800", "0570", "0990", "060",   "020",   "00",    "0077",  "+81", "81",
        "+810", "8103", "010",  "0101", "01081", "0100",  "+1",    "+44",   "+49", "+86",
        "+54",  "+55",  "+800", "+0",   "+999",  "1",     "+8100", "81003", "+",   "+3"};
    std::mt19937 random(8);
    for (int i = 0; i < 4000; ++i) {
        std::string number = beginnings[random() % std::size(beginnings)];
        for (auto digits = random() % 14; digits > 0; --digits)
            number.push_back(static_cast<char>('0' + random() % 10));
        fields.push_back(number);
    }
    return fields;
}

// Numbers sharing leading digits share one answer of the library in the cache, each carrying its
// own later digits; whatever the digits, the cached answer is the one the library gives.
TEST(PhoneFormatter, CachedAnswersAreTheLibrarysForEveryNumber) {
    const std::vector<std::string> fields = numbersOfEveryShape();
    for (const char* region : {"JP", "US"}) {
        for (const PhoneForm form : {PhoneForm::National, PhoneForm::Digits, PhoneForm::E164,
                                     PhoneForm::International, PhoneForm::CheckOnly}) {
            std::optional<PhoneFormatter> cached = PhoneFormatter::create(region, form);
            std::optional<PhoneFormatter> library = PhoneFormatter::create(region, form, true);
            ASSERT_TRUE(cached && library);
            std::size_t mismatches = 0;
            for (const std::string& field : fields) {
                std::string fromCache;
                std::string fromLibrary;
                const PhoneVerdict verdict = cached->format(field, fromCache);
                if (verdict == library->format(field, fromLibrary) && fromCache == fromLibrary)
                    continue;
                ADD_FAILURE() << testing::Escaped(field) << " in " << region << ", form "
                              << static_cast<int>(form) << ": " << fromCache << " against "
                              << fromLibrary;
                ASSERT_LT(++mismatches, 10u);
            }
        }
    }
}

// A field of one number in digits and separators of either width is read in one pass; with a
// label before it, the same field is read by the whole rules. Both readings agree.
TEST(PhoneFormatter, ReadsPlainNumbersAsTheWholeRulesDo) {
    const char* const signs[] = {"0",  "1",  "3", "9",  "０", "３", "９", " ",  "\t", "　",
                                 "-",  "－", "‐", "―",  "ー", "ｰ",  ".",  "．", "(",  ")",
                                 "（", "）", "+", "＋", "5",  "8",  "６", "7",  "2",  "4"};
    std::vector<std::string> encoded;
    for (const char* sign : signs)
        encoded.push_back(sjis(sign));
    std::optional<PhoneFormatter> formatter = PhoneFormatter::create("JP", PhoneForm::National);
    ASSERT_TRUE(formatter);
    std::mt19937 random(932);
    for (int i = 0; i < 4000; ++i) {
        std::string field;
        for (auto count = random() % 16; count > 0; --count)
            field += encoded[random() % encoded.size()];
        std::string plain;
        const PhoneVerdict verdict = formatter->format(field, plain);
        if (verdict == PhoneVerdict::Empty)
            continue; // a label alone is no number
        std::string labelled;
        EXPECT_EQ(formatter->format("TEL " + field, labelled), verdict) << testing::Escaped(field);
        EXPECT_EQ(labelled, plain) << testing::Escaped(field);
    }
}

TEST(PhoneFormatter, LeavesEmptyAndBlankFieldsUncounted) {
    std::optional<PhoneFormatter> formatter = PhoneFormatter::create("", PhoneForm::National);
    ASSERT_TRUE(formatter);
    EXPECT_EQ(formatter->region(), "JP");
    for (const char* field : {"", " ", "　 "}) {
        std::string out;
        EXPECT_EQ(formatter->format(sjis(field), out), PhoneVerdict::Empty) << field;
        EXPECT_EQ(out, "");
    }
}

TEST(PhoneFormatter, KnowsOnlyTheLibrarysRegions) {
    for (const char* region : {"JP", "jp", "Us", "GB"})
        EXPECT_TRUE(PhoneFormatter::create(region, PhoneForm::E164)) << region;
    for (const char* region : {"ZZ", "XX", "J", "JPN", "1A", "\x82\x60\x82\x61"})
        EXPECT_FALSE(PhoneFormatter::create(region, PhoneForm::E164)) << region;
}

// Bytes the code page cannot decode are no digits and no signs, and a field of endless digits is
// no number: the field is invalid, and the formatter neither crashes nor writes anything.
TEST(PhoneFormatter, CallsUndecodableBytesAndEndlessDigitsInvalid) {
    std::optional<PhoneFormatter> formatter = PhoneFormatter::create("JP", PhoneForm::National);
    ASSERT_TRUE(formatter);
    for (const std::string& field :
         {std::string("03-1234-5678\x80"), std::string("\xfd\xfe"), "03" + std::string(100000, '1'),
          std::string("03\x00"
                      "12345678",
                      11),
          std::string("\x82")}) {
        std::string out;
        EXPECT_EQ(formatter->format(field, out), PhoneVerdict::Invalid) << testing::Escaped(field);
        EXPECT_EQ(out, "");
    }
}

// Copies on many threads share one cache: all at once over the same numbers, a fresh one
// learning as they go (two threads meeting new digits together), every thread gets the answers
// one formatter alone gets.
TEST(PhoneFormatter, CopiesOnManyThreadsGiveTheSameAnswers) {
    std::optional<PhoneFormatter> alone = PhoneFormatter::create("JP", PhoneForm::International);
    std::optional<PhoneFormatter> shared = PhoneFormatter::create("JP", PhoneForm::International);
    ASSERT_TRUE(alone && shared);
    std::vector<std::string> fields = numbersOfEveryShape();
    fields.resize(3000);
    std::vector<std::string> expected;
    for (const std::string& field : fields) {
        std::string out;
        alone->format(field, out);
        expected.push_back(out);
    }
    std::vector<std::vector<std::string>> results(8);
    std::vector<std::thread> threads;
    for (std::vector<std::string>& result : results)
        threads.emplace_back([&result, &fields, copy = *shared]() mutable {
            for (int round = 0; round < 3; ++round) {
                result.clear();
                for (const std::string& field : fields) {
                    std::string out;
                    copy.format(field, out);
                    result.push_back(out);
                }
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    for (const std::vector<std::string>& result : results)
        EXPECT_EQ(result, expected);
}

} // namespace
} // namespace quillon
