// Candidate duplicates on generated people: each record a name, its reading and a birth date;
// a share of the people written a second time the ways this program cleans (half-width or
// hiragana readings, full-width digits, hyphens for the prolonged mark, blanks, the IBM code of
// 髙 and 﨑). Prints the recall of the planted pairs, the precision of the proposed pairs and the
// time. Usage: quillon-bench-candidates [records] [table file] [method] [prefix]; with a prefix
// the records are also written to PREFIX.csv and their groups to PREFIX.METHOD.groups, which
// quillon-batch --candidates 1,2,3 must write alike.
#include "core/csv_list.h"
#include "processing/candidates.h"
#include "processing/conversion_table.h"
#include "processing/thread_pool.h"
#include "text/char_convert.h"
#include "text/cp932_codec.h"

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

using namespace quillon;

namespace {

// Names and readings are built as UTF-16 and stored as code page 932 bytes; the byte patterns that
// `variant` searches for hold only in that encoding.
std::string sj(std::u16string_view text) {
    return EncodeCp932(text);
}

struct Person {
    std::string name, reading, birth;
};

const char16_t* const kSurnames[] = {u"高橋", u"山崎", u"田中", u"佐藤", u"鈴木", u"伊藤",
                                     u"渡辺", u"中村", u"小林", u"加藤", u"吉田", u"山田"};
const char16_t* const kGiven[] = {u"太郎", u"花子", u"一郎", u"美咲", u"健",
                                  u"由美", u"翔太", u"陽菜", u"大輔", u"愛"};
// The prolonged mark is left out on purpose: `reading` adds it separately, so it never begins a
// part.
const char16_t kKana[] =
    u"アイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリ"
    u"ルレロワンガギグゲゴザジズゼゾダデドバビブベボパピプペポ";

// Two parts of 2 to 4 kana with one half-width blank between them; each part ends in a prolonged
// mark one time in four.
std::string reading(std::mt19937_64& random) {
    std::u16string text;
    // The array counts the literal's closing null, so 1 is taken off to keep it from being drawn
    // as a kana.
    const std::size_t kanaCount = sizeof kKana / sizeof kKana[0] - 1;
    for (int part = 0; part < 2; ++part) {
        const int length = 2 + static_cast<int>(random() % 3);
        for (int i = 0; i < length; ++i)
            text += kKana[random() % kanaCount];
        if (random() % 4 == 0)
            text += u'ー';
        if (part == 0)
            text += u' ';
    }
    return sj(text);
}

// One way of writing `person` again.
Person variant(const Person& person, std::mt19937_64& random) {
    Person copy = person;
    std::string out;
    // Six equally likely ways, 0 to 5; the date's minus signs under `default` are number 5.
    switch (random() % 6) {
    case 0:
        // The field is replaced only when the conversion returns true. The comma expression merely
        // gives `&&` a right-hand value.
        ConvertChars(CharConversion::KanaToHan, copy.reading, out) && (copy.reading = out, true);
        break;
    case 1:
        ConvertChars(CharConversion::KataToHira, copy.reading, out) && (copy.reading = out, true);
        break;
    case 2:
        ConvertChars(CharConversion::AlnumToZen, copy.birth, out) && (copy.birth = out, true);
        break;
    case 3: // the prolonged mark as a hyphen, the blank as a full-width one
        // Each pass removes one two-byte mark and puts in a byte that cannot match again, so the
        // loop ends.
        for (std::size_t at; (at = copy.reading.find("\x81\x5b")) != std::string::npos;)
            copy.reading.replace(at, 2, "-");
        if (const auto at = copy.reading.find(' '); at != std::string::npos)
            copy.reading.replace(at, 1, "\x81\x40");
        break;
    case 4: // 髙 and 﨑 as Windows writes them
        // A name with neither kanji gets a blank inside. Every character takes two bytes, so the
        // offset is rounded down to even, or the blank would split one: 田中健 has 6 bytes, 6 / 2 = 3
        // becomes 2, and the blank follows 田.
        if (copy.name.starts_with("\x8d\x82"))
            copy.name.replace(0, 2, "\xfb\xfc");
        else if (const auto at = copy.name.find("\x8d\xe8"); at != std::string::npos)
            copy.name.replace(at, 2, "\xfa\xb1");
        else
            copy.name.insert(copy.name.size() / 2 & ~std::size_t{1}, " ");
        break;
    default: // the date's hyphens as full-width minus signs
        // The full-width minus holds no byte equal to '-', so the search runs out after both
        // hyphens.
        for (std::size_t at; (at = copy.birth.find('-')) != std::string::npos;)
            copy.birth.replace(at, 1, "\x81\x7c");
        break;
    }
    return copy;
}

} // namespace

int main(int argc, char** argv) {
    const std::size_t count = argc > 1 ? std::stoul(argv[1]) : 1000000;
    const std::string tablePath = argc > 2 ? argv[2] : "data/Itaiji.txt";
    const std::string method = argc > 3 ? argv[3] : "fingerprint";
    const std::string prefix = argc > 4 ? argv[4] : "";
    // A fixed seed lets runs of the same build with different methods be compared on the same
    // records.
    std::mt19937_64 random(24);
    std::vector<Record> records;
    // Runs parallel to `records`: entry i is the index in `people` of the person whom record i
    // describes.
    std::vector<std::uint32_t> personOf;
    std::vector<Person> people;
    std::size_t planted = 0;
    while (records.size() < count) {
        Person p;
        // 12 and 10 are the lengths of the two name arrays and must change with them.
        p.name = sj(std::u16string(kSurnames[random() % 12]) + kGiven[random() % 10]);
        p.reading = reading(random);
        char birth[16];
        // Days stop at 28 so that every month has them; years run from 1940 to 2009.
        std::snprintf(birth, sizeof birth, "%04d-%02d-%02d", 1940 + static_cast<int>(random() % 70),
                      1 + static_cast<int>(random() % 12), 1 + static_cast<int>(random() % 28));
        p.birth = birth;
        const auto id = static_cast<std::uint32_t>(people.size());
        people.push_back(p);
        // Joining the fields and splitting them again makes each record from a comma-rules line,
        // the form also saved to the CSV.
        auto add = [&](const Person& q) {
            const std::string fields[] = {q.name, q.reading, q.birth};
            records.push_back(SplitLine(JoinCommaRules(fields), 0));
            personOf.push_back(id);
        };
        add(p);
        // The size is checked again because `add(p)` may have filled the last place; the total is
        // then exactly `count`.
        if (random() % 10 == 0 && records.size() < count) {
            add(variant(p, random));
            ++planted;
        }
    }

    DoubleByteTable table{};
    if (!LoadItaiji(tablePath, table))
        std::fprintf(stderr, "no table at %s: variant kanji are not folded\n", tablePath.c_str());
    const KeyFolding folding(&table);
    CandidateOptions options;
    // Counted from 0; the same fields are 1,2,3 on the quillon-batch command line.
    options.fields = {0, 1, 2};
    // Any other method name runs as Fingerprint, though the report and the groups file still carry
    // the name as typed.
    options.method = method == "bigram"    ? CandidateMethod::Bigram
                     : method == "nearest" ? CandidateMethod::Nearest
                                           : CandidateMethod::Fingerprint;
    ThreadPool pool(static_cast<int>(std::thread::hardware_concurrency()));
    const auto start = std::chrono::steady_clock::now();
    const std::vector<CandidateGroup> groups = FindCandidates(records, options, folding, &pool);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    // Every pair inside a group counts as proposed: a group of 3 gives 3 pairs. Two people who
    // happen to be generated alike have different ids, so their pair counts as false.
    std::size_t proposed = 0, truePairs = 0;
    for (const CandidateGroup& g : groups)
        for (std::size_t i = 0; i < g.records.size(); ++i)
            for (std::size_t j = i + 1; j < g.records.size(); ++j) {
                ++proposed;
                truePairs += personOf[g.records[i]] == personOf[g.records[j]];
            }
    if (!prefix.empty()) {
        auto save = [](const std::string& path, const std::string& bytes) {
            std::FILE* file = std::fopen(path.c_str(), "wb");
            // The result of `fclose` is checked too, since buffered bytes may fail to reach the
            // disk only then.
            if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
                std::fclose(file) != 0)
                std::fprintf(stderr, "cannot write %s\n", path.c_str());
        };
        std::string lines;
        for (const Record& record : records) {
            AppendRecordLine(lines, record, 0);
            lines += "\r\n";
        }
        save(prefix + ".csv", lines);
        save(prefix + "." + method + ".groups", CandidateLines(records, options, groups));
    }
    std::printf("records %zu, planted pairs %zu, groups %zu, proposed pairs %zu\n", records.size(),
                planted, groups.size(), proposed);
    // With 100 planted, 120 proposed and 90 true pairs, recall is 90.00 % and precision 75.00 %.
    // With nothing proposed, precision is given as 100 to avoid dividing by zero.
    std::printf("recall %.2f %%, precision %.2f %%, %.2f s on %u threads (%s)\n",
                100.0 * static_cast<double>(truePairs) / static_cast<double>(planted),
                proposed ? 100.0 * static_cast<double>(truePairs) / static_cast<double>(proposed)
                         : 100.0,
                seconds, std::thread::hardware_concurrency(), method.c_str());
    return 0;
}
