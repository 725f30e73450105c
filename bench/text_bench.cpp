// Throughput of the width and kana conversions on person/address fields, one call per field
// with a reused output buffer, the way the conversion steps call them.
//
//   quillon-bench-text                       Google Benchmark run (bytes/second per conversion)
//   quillon-bench-text --write-corpus=PATH     writes the same fields, one per line, for other
//   tools
#include "text/char_convert.h"
#include "text/cp932_codec.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace {

using quillon::CharConversion;

// A small deterministic generator (the standard distributions differ between libraries).
class Random {
public:
    // The seed fixes the whole sequence, so equal seeds followed by the same calls give equal
    // numbers.
    explicit Random(std::uint64_t seed) : m_state(seed) {}
    // Steps a linear congruential generator modulo 2^64, relying on unsigned wraparound. The low
    // bits of such a state repeat after short periods, so the shift drops 33 of them and leaves a
    // 31-bit value. n must not be zero, and a result can never reach 2^31.
    std::size_t below(std::size_t n) {
        m_state = m_state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<std::size_t>((m_state >> 33) % n);
    }
    // N is deduced from the array itself, so the index stays in range when entries are added or
    // removed.
    template <typename T, std::size_t N> const T& pick(const T (&items)[N]) {
        return items[below(N)];
    }

private:
    std::uint64_t m_state;
};

// 髙 and 﨑 lie outside JIS X 0208 and exist in CP932 only as vendor extensions, so the names also
// exercise those codes.
const std::u16string_view kSurnames[] = {u"山田", u"佐藤", u"鈴木", u"髙橋", u"田中", u"渡邊",
                                         u"伊藤", u"山﨑", u"中村", u"小林", u"齋藤", u"加藤"};
// Entry i is the reading of kSurnames[i]; makeFields uses one index for both arrays, so they must
// keep the same length and order.
const std::u16string_view kSurnameReadings[] = {u"ヤマダ",   u"サトウ",   u"スズキ",   u"タカハシ",
                                                u"タナカ",   u"ワタナベ", u"イトウ",   u"ヤマザキ",
                                                u"ナカムラ", u"コバヤシ", u"サイトウ", u"カトウ"};
const std::u16string_view kGiven[] = {u"太郎", u"花子", u"一郎", u"美穂", u"健太",
                                      u"陽子", u"翔太", u"由美", u"大輔", u"恵子"};
// Parallel to kGiven in the same way.
const std::u16string_view kGivenReadings[] = {u"タロウ",   u"ハナコ", u"イチロウ", u"ミホ",
                                              u"ケンタ",   u"ヨウコ", u"ショウタ", u"ユミ",
                                              u"ダイスケ", u"ケイコ"};
// A voiced half-width kana is two characters, base and mark: ﾔﾏﾀﾞ is four bytes in CP932, while
// ヤマダ is three characters and six bytes.
const std::u16string_view kHalfReadings[] = {u"ﾔﾏﾀﾞ ﾀﾛｳ", u"ｻﾄｳ ﾊﾅｺ",   u"ｽｽﾞｷ ｲﾁﾛｳ",
                                             u"ﾀｶﾊｼ ﾐﾎ",  u"ﾜﾀﾅﾍﾞ ｹﾝﾀ", u"ﾔﾏｻﾞｷ ﾕﾐ"};
const std::u16string_view kHiraReadings[] = {u"やまだ　たろう", u"さとう　はなこ",
                                             u"すずき　いちろう", u"たかはし　みほ"};
const std::u16string_view kPrefectures[] = {
    u"東京都千代田区丸の内", u"大阪府大阪市北区梅田", u"神奈川県横浜市西区みなとみらい",
    u"愛知県名古屋市中村区名駅", u"福岡県福岡市博多区博多駅前"};
const std::u16string_view kCompanies[] = {u"㈱山田商事",         u"（株）ＡＢＣシステム",
                                          u"株式会社サトウ工業", u"有限会社スズキ",
                                          u"ＸＹＺ㈲",           u"（有）タナカ電機"};
// Four different characters that look alike between digits; the third is the kana long vowel mark.
const std::u16string_view kDashes[] = {u"-", u"－", u"ー", u"‐"};

// Adds the drawn value to the zero of the chosen width, as both digit ranges are contiguous: 7
// gives '7' or '７'. Leading zeros are kept, so the length is always count.
std::u16string digits(Random& random, int count, bool fullWidth) {
    std::u16string s;
    for (int i = 0; i < count; ++i)
        s += static_cast<char16_t>((fullWidth ? u'０' : u'0') + random.below(10));
    return s;
}

// Eight fields per record: ID, name, reading, postal code, address, phone, e-mail, company.
std::vector<std::string> makeFields(std::size_t records) {
    Random random(932);
    std::vector<std::string> fields;
    fields.reserve(records * 8);
    for (std::size_t r = 0; r < records; ++r) {
        std::size_t s = random.below(std::size(kSurnames));
        std::size_t g = random.below(std::size(kGiven));
        // One draw sets the digit width of the postal code, address and phone, so a record is
        // consistent in itself; the ID and e-mail digits stay half width.
        bool wide = random.below(2) == 0;
        std::u16string_view dash = random.pick(kDashes);
        std::u16string reading;
        // One reading in ten is hiragana, three in ten are half-width katakana and the other six
        // are full-width katakana. Only the last group matches the name drawn above.
        switch (random.below(10)) {
        case 0:
            reading = random.pick(kHiraReadings);
            break;
        case 1:
        case 2:
        case 3:
            reading = random.pick(kHalfReadings);
            break;
        default:
            reading =
                std::u16string(kSurnameReadings[s]) + u"　" + std::u16string(kGivenReadings[g]);
        }
        std::u16string record[8] = {
            digits(random, 6, false),
            std::u16string(kSurnames[s]) + u"　" + std::u16string(kGiven[g]),
            reading,
            digits(random, 3, wide) + std::u16string(dash) + digits(random, 4, wide),
            std::u16string(random.pick(kPrefectures)) + digits(random, 1, wide) + u"丁目" +
                digits(random, 2, wide) + std::u16string(dash) + digits(random, 1, wide) +
                (random.below(3) == 0 ? u"　サンハイツ１０１号" : u""),
            wide ? u"０３（" + digits(random, 4, true) + u"）" + digits(random, 4, true)
                 : u"03-" + digits(random, 4, false) + u"-" + digits(random, 4, false),
            u"user" + digits(random, 4, false) + u"@example.co.jp",
            std::u16string(random.pick(kCompanies)),
        };
        // The conversions work on CP932 bytes, so encoding happens here, outside any measured
        // loop.
        for (const std::u16string& field : record)
            fields.push_back(quillon::EncodeCp932(field));
    }
    return fields;
}

// Built on the first call and kept until exit: 100,000 records, 800,000 fields. The benchmarks
// call it before their timed loops, so building it is not measured.
const std::vector<std::string>& corpus() {
    static const std::vector<std::string> fields = makeFields(100000);
    return fields;
}

// One iteration is a pass over the whole corpus.
void convertAll(benchmark::State& state, CharConversion kind) {
    const std::vector<std::string>& fields = corpus();
    std::size_t bytes = 0;
    for (const std::string& f : fields)
        bytes += f.size();
    // Declared outside the loop so that its capacity can carry over from field to field, instead
    // of measuring an allocation for each.
    std::string out;
    for (auto _ : state) {
        std::size_t changed = 0;
        for (const std::string& f : fields)
            changed += quillon::ConvertChars(kind, f, out);
        // Makes the sum count as used, so the compiler cannot discard the calls as dead work.
        benchmark::DoNotOptimize(changed);
    }
    // Counts input bytes, not output, which keeps the rates comparable between conversions that
    // lengthen and shorten the text.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}

// Same loop as convertAll but with no output buffer; comparing the two for one conversion shows
// what producing the text costs.
void scanAll(benchmark::State& state, CharConversion kind) {
    const std::vector<std::string>& fields = corpus();
    std::size_t bytes = 0;
    for (const std::string& f : fields)
        bytes += f.size();
    for (auto _ : state) {
        std::size_t changed = 0;
        for (const std::string& f : fields)
            changed += quillon::WouldConvert(kind, f);
        benchmark::DoNotOptimize(changed);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}

void decodeAll(benchmark::State& state) {
    const std::vector<std::string>& fields = corpus();
    std::size_t bytes = 0;
    for (const std::string& f : fields)
        bytes += f.size();
    std::u16string out;
    for (auto _ : state) {
        for (const std::string& f : fields) {
            quillon::DecodeCp932(f, out);
            // Uses the decoded buffer after each field, since there is no count to sum here.
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes));
}

// The second argument becomes part of the benchmark's name, as in convertAll/AlnumToHan, which
// --benchmark_filter can select.
BENCHMARK_CAPTURE(convertAll, AlnumToHan, CharConversion::AlnumToHan);
BENCHMARK_CAPTURE(convertAll, AlnumToZen, CharConversion::AlnumToZen);
BENCHMARK_CAPTURE(convertAll, KanaToHan, CharConversion::KanaToHan);
BENCHMARK_CAPTURE(convertAll, KanaToZen, CharConversion::KanaToZen);
BENCHMARK_CAPTURE(convertAll, HiraToKata, CharConversion::HiraToKata);
BENCHMARK_CAPTURE(convertAll, KataToHira, CharConversion::KataToHira);
BENCHMARK_CAPTURE(scanAll, AlnumToHan, CharConversion::AlnumToHan);
BENCHMARK_CAPTURE(scanAll, KataToHira, CharConversion::KataToHira);
BENCHMARK(decodeAll);

bool writeCorpus(const char* path) {
    // Binary mode keeps the CP932 bytes and the CR LF written below from being translated on
    // platforms that do so.
    std::FILE* file = std::fopen(path, "wb");
    if (!file)
        return false;
    for (const std::string& f : corpus()) {
        std::fwrite(f.data(), 1, f.size(), file);
        std::fputs("\r\n", file);
    }
    return std::fclose(file) == 0;
}

} // namespace

int main(int argc, char** argv) {
    constexpr std::string_view kWrite = "--write-corpus=";
    // Runs before the library sees the arguments, because it would report this option as
    // unrecognized. The first match writes the file and ends the program without benchmarking.
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // substr clamps to the argument's length, so a shorter argument simply compares unequal.
        if (arg.substr(0, kWrite.size()) == kWrite) {
            if (!writeCorpus(argv[i] + kWrite.size())) {
                std::fprintf(stderr, "cannot write %s\n", argv[i] + kWrite.size());
                return 1;
            }
            return 0;
        }
    }
    // Initialize removes the flags it knows from argv, so whatever remains is a mistyped or
    // unknown option and stops the run.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
