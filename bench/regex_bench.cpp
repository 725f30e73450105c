// quillon-bench-regex: times the pattern engine on the fields of a record file, and its slowest
// patterns on synthetic subjects. Not a test; bench/regex_bench.sh runs it beside Perl.
//
//   quillon-bench-regex fields CSV OUTDIR   writes OUTDIR/{phone,name,name_padded}.txt, one
//                                           field per line, for both engines to read
//   quillon-bench-regex run CASE IN OUT     replaces every line of IN by CASE, prints the time of
//                                           the replacement loop (best of 3), writes OUT
//   quillon-bench-regex worst               times nested and stacked quantifiers, with no budget
//   quillon-bench-regex budget CSV DEF HINTS [RANDOM] [CAP]
//                                           the steps that real patterns take from a field's
//                                           budget, and the slowest searches of a pattern of at
//                                           most 40 bytes on a field of at most 300 bytes, with the
//                                           budget and without it (cut off after CAP seconds)
#include "core/csv_io.h"
#include "core/csv_list.h"
#include "processing/def_file.h"
#include "regex/reg.h"
#include "text/text_encoding.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct BenchCase {
    const char* name;
    const char* pattern; // code page 932 bytes
    const char* replacement;
    bool repeat;
};

// ‹[-－‐]›, ‹(\d+)[-－]?(\d+)[-－]?(\d+)›, ‹^ +›, ‹ +$›.
const BenchCase kCases[] = {
    {"hyphens", "[-\x81\x7C\x81\x5D]", "", true},
    {"phone", "(\\d+)[-\x81\x7C]?(\\d+)[-\x81\x7C]?(\\d+)", "$1-$2-$3", false},
    {"leading", "^ +", "", false},
    {"trailing", " +$", "", false},
};

std::vector<std::string> readLines(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < all.size()) {
        std::size_t lf = all.find('\n', start);
        if (lf == std::string::npos)
            lf = all.size();
        lines.emplace_back(all, start, lf - start);
        start = lf + 1;
    }
    return lines;
}

bool writeLines(const std::string& path, const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines) {
        out += line;
        out += '\n';
    }
    std::ofstream file(path, std::ios::binary);
    file.write(out.data(), static_cast<std::streamsize>(out.size()));
    return static_cast<bool>(file);
}

int extractFields(const char* csv, const std::string& outDir) {
    quillon::TCsvList table;
    if (!quillon::ReadFile(csv, quillon::kSeparatorComma, table)) {
        std::fprintf(stderr, "cannot read %s\n", csv);
        return 1;
    }
    std::vector<std::string> phone;
    std::vector<std::string> name;
    std::vector<std::string> padded;
    for (std::size_t i = 0; i < table.count(); ++i) {
        const quillon::Record& r = table[i];
        if (r.fieldCount() > 5)
            phone.emplace_back(r.field(5));
        if (r.fieldCount() > 1) {
            name.emplace_back(r.field(1));
            // The reader drops blanks around unquoted fields, so the padded copy adds 0 to 3
            // blanks on each side, as a hand-typed list would have them.
            padded.push_back(std::string(i % 4, ' ') + std::string(r.field(1)) +
                             std::string((i / 4) % 4, ' '));
        }
    }
    if (!writeLines(outDir + "/phone.txt", phone) || !writeLines(outDir + "/name.txt", name) ||
        !writeLines(outDir + "/name_padded.txt", padded)) {
        std::fprintf(stderr, "cannot write into %s\n", outDir.c_str());
        return 1;
    }
    std::printf("%zu records\n", table.count());
    return 0;
}

int runCase(const char* caseName, const char* in, const char* out) {
    const BenchCase* found = nullptr;
    for (const BenchCase& c : kCases)
        if (std::strcmp(c.name, caseName) == 0)
            found = &c;
    if (!found) {
        std::fprintf(stderr, "unknown case %s\n", caseName);
        return 1;
    }
    const std::vector<std::string> input = readLines(in);
    quillon::TRegNodeList list;
    if (quillon::RegCompile(found->pattern, false, list) != 0) {
        std::fprintf(stderr, "pattern of %s does not compile\n", caseName);
        return 1;
    }
    std::vector<std::string> work;
    double best = 1e100;
    std::size_t changed = 0;
    for (int round = 0; round < 3; ++round) {
        work = input;
        std::string scratch;
        changed = 0;
        const auto start = Clock::now();
        for (std::string& text : work)
            changed += quillon::RegReplacePasses(list, text, found->replacement, found->repeat, 256,
                                                 scratch);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        best = std::min(best, seconds);
    }
    std::printf("%.6f %zu\n", best, changed);
    return writeLines(out, work) ? 0 : 1;
}

struct WorstCase {
    const char* pattern;
    char fill;
};

int runWorst() {
    const WorstCase cases[] = {
        {"(a*)*b", 'a'},   {".*.*.*x", 'a'},   {"(.*)(.*)(.*)x", 'a'}, {"(a|aa)*b", 'a'},
        {"(a+)+b", 'a'},   {"a*a*a*a*b", 'a'}, {".*a.*a.*x", 'a'},     {"((a*)*)*b", 'a'},
        {"(\\d+)*x", '1'}, {"(.+)+$x", 'a'},
    };
    std::printf("%-16s %14s %14s\n", "pattern", "100 bytes (s)", "1000 bytes (s)");
    for (const WorstCase& c : cases) {
        quillon::TRegNodeList list;
        if (quillon::RegCompile(c.pattern, false, list) != 0)
            return 1;
        std::printf("%-16s", c.pattern);
        double previous = 0;
        for (std::size_t size : {std::size_t{100}, std::size_t{1000}}) {
            // The growth from 100 to 1000 bytes is at most the fifth power here; skip a run that
            // could take longer than about ten minutes.
            if (size == 1000 && previous * 1e5 > 600) {
                std::printf(" %14s", "skipped");
                continue;
            }
            const std::string subject(size, c.fill);
            std::string result;
            // The engine's own time, as if there were no budget.
            quillon::RegBudget unlimited;
            unlimited.steps = std::int64_t{1} << 62;
            const auto start = Clock::now();
            quillon::RegReplace(list, subject, "#", result, &unlimited);
            previous = std::chrono::duration<double>(Clock::now() - start).count();
            std::printf(" %14.6f", previous);
            std::fflush(stdout);
        }
        std::printf("\n");
    }
    return 0;
}

// --- The search budget ---------------------------------------------------------------------

// A pattern as a step or a hint uses it.
struct RealPattern {
    std::string origin; // where it comes from, for the report
    std::string pattern;
    std::string replacement;
    bool repeat;
    bool ignoreCase;
};

std::vector<RealPattern> realPatterns(const char* definitionPath, const char* hintPath) {
    std::vector<RealPattern> patterns;
    for (const BenchCase& c : kCases)
        patterns.push_back(
            {std::string("bench ") + c.name, c.pattern, c.replacement, c.repeat, false});
    const quillon::DefinitionRead definition = quillon::ReadDefinitionFile(definitionPath);
    for (std::size_t i = 0; i < definition.steps.size(); ++i) {
        const quillon::TProcDef& step = definition.steps[i];
        const std::string origin = "definition step " + std::to_string(i + 1);
        if (step.ProcKind == quillon::kProcPattern)
            patterns.push_back({origin, step.Param1, step.Param2,
                                (step.Flags & quillon::kFlagRepeat) != 0,
                                (step.Flags & quillon::kFlagIgnoreCase) != 0});
        if (step.ProcKind == quillon::kProcSelect)
            patterns.push_back({origin, step.Param1, std::string(), false, false});
    }
    quillon::TCsvList hints;
    quillon::ReadTableFile(hintPath, quillon::kSeparatorComma, hints);
    for (std::size_t i = 0; i < hints.count(); ++i) {
        const quillon::Record& hint = hints[i];
        if (hint.fieldCount() >= 2)
            patterns.push_back({"hint " + std::to_string(i + 1), std::string(hint.field(1)),
                                hint.fieldCount() > 2 ? std::string(hint.field(2)) : "",
                                hint.fieldCount() > 3 && hint.field(3) == "1", false});
    }
    return patterns;
}

// The steps one field's passes take, as the pattern step spends them.
std::int64_t stepsOf(quillon::TRegNodeList& list, const RealPattern& p, std::string_view field,
                     std::string& text, std::string& scratch) {
    quillon::RegBudget budget;
    text.assign(field);
    quillon::RegReplacePasses(list, text, p.replacement, p.repeat, 256, scratch, &budget);
    return budget.taken;
}

// The most steps a field took, for every pattern over every field of the records and over the
// hints' samples, against the shared budget alone (not counting the steps a field's bytes bring).
int reportRealUse(const char* csv, const char* definitionPath, const char* hintPath) {
    quillon::TCsvList table;
    if (!quillon::ReadFile(csv, quillon::kSeparatorComma, table)) {
        std::fprintf(stderr, "cannot read %s\n", csv);
        return 1;
    }
    quillon::TCsvList hints;
    quillon::ReadTableFile(hintPath, quillon::kSeparatorComma, hints);
    std::vector<std::string_view> fields;
    for (const quillon::Record& record : table.records())
        for (std::size_t f = 0; f < record.fieldCount(); ++f)
            fields.push_back(record.field(f));
    for (const quillon::Record& hint : hints.records())
        if (hint.fieldCount() > 4)
            fields.push_back(hint.field(4)); // the sample
    std::printf("%zu fields; for each pattern the most steps one field took:\n", fields.size());
    std::printf("%-22s %12s %10s\n", "pattern of", "most steps", "of budget");
    const auto share = [](std::int64_t steps) {
        return 100.0 * static_cast<double>(steps) / static_cast<double>(quillon::kRegStepBudget);
    };
    std::int64_t most = 0;
    std::string text;
    std::string scratch;
    for (const RealPattern& p : realPatterns(definitionPath, hintPath)) {
        quillon::TRegNodeList list;
        if (quillon::RegCompile(p.pattern, p.ignoreCase, list) != 0)
            continue;
        std::int64_t worst = 0;
        for (std::string_view field : fields)
            worst = std::max(worst, stepsOf(list, p, field, text, scratch));
        most = std::max(most, worst);
        std::printf("%-22s %12lld %9.4f%%\n", p.origin.c_str(), static_cast<long long>(worst),
                    share(worst));
    }
    std::printf("most steps of any field: %lld, %.4f %% of the budget of %lld steps\n\n",
                static_cast<long long>(most), share(most),
                static_cast<long long>(quillon::kRegStepBudget));
    return 0;
}

// The code page's `bytes` as UTF-8 for the report.
std::string printable(std::string_view bytes) {
    std::string out;
    quillon::Cp932ToUtf8(bytes, quillon::ForeignChars(), out);
    return out;
}

struct SlowCase {
    std::string pattern;
    std::string subject;
    double seconds = 0;
    std::int64_t steps = 0;
    quillon::RegLimit stopped = quillon::RegLimit::none;
};

// One search of `c` under the field budget, timed.
void timeWithBudget(SlowCase& c) {
    quillon::TRegNodeList list;
    quillon::RegCompile(c.pattern, false, list);
    quillon::RegBudget budget;
    std::string result;
    const auto start = Clock::now();
    quillon::RegReplace(list, c.subject, "#", result, &budget);
    c.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    c.steps = budget.taken;
    c.stopped = budget.stopped;
}

// The same search with no budget to speak of, in a child process stopped after `cap` seconds;
// the seconds it took, or a negative number when it was stopped.
double timeWithoutBudget(const SlowCase& c, unsigned cap) {
    int channel[2];
    if (::pipe(channel) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(channel[0]);
        ::alarm(cap);
        quillon::TRegNodeList list;
        quillon::RegCompile(c.pattern, false, list);
        quillon::RegBudget unlimited;
        unlimited.steps = std::int64_t{1} << 62;
        std::string result;
        const auto start = Clock::now();
        quillon::RegReplace(list, c.subject, "#", result, &unlimited);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        [[maybe_unused]] const ssize_t put = ::write(channel[1], &seconds, sizeof seconds);
        ::_exit(0);
    }
    ::close(channel[1]);
    double seconds = -1;
    if (::read(channel[0], &seconds, sizeof seconds) != sizeof seconds)
        seconds = -1;
    ::close(channel[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return seconds;
}

// Patterns of at most 40 bytes put together from pieces that backtrack.
std::vector<std::string> randomPatterns(std::size_t count) {
    const char* const pieces[] = {"(.*)",    "(.+)",  ".*",      "a*",        "(a*)*",
                                  "(a|aa)*", "(a+)+", "x",       ",",         "(.*),",
                                  "[a-c]*",  "\\d*",  "(\\w+)*", "a",         "(a?)",
                                  "$",       "(.*)*", "((a*)*)", "\x82\xA0*", "(ab|a)*"};
    std::mt19937 rng(20240601);
    std::vector<std::string> patterns;
    while (patterns.size() < count) {
        std::string pattern;
        const std::size_t parts = 2 + rng() % 6;
        for (std::size_t i = 0; i < parts; ++i) {
            const std::string piece = pieces[rng() % std::size(pieces)];
            if (pattern.size() + piece.size() > 38)
                break;
            pattern += piece;
        }
        pattern += "x"; // a last literal that no subject holds keeps every search failing
        quillon::TRegNodeList list;
        if (quillon::RegCompile(pattern, false, list) == 0)
            patterns.push_back(pattern);
    }
    return patterns;
}

// Prints `cases` with the budget and without it: the field is told by its first bytes.
void printCases(const std::vector<SlowCase>& cases, unsigned cap) {
    std::printf("%-40s %-12s %10s %12s %8s %12s\n", "pattern", "field", "budget s", "steps",
                "stopped", "no budget s");
    for (const SlowCase& c : cases) {
        const double unbounded = timeWithoutBudget(c, cap);
        char without[32];
        if (unbounded < 0)
            std::snprintf(without, sizeof without, "> %u", cap);
        else
            std::snprintf(without, sizeof without, "%.4f", unbounded);
        const char* kind = c.subject[1] == 'b'   ? "abc,"
                           : c.subject[0] == 'a' ? "a"
                           : c.subject[0] == '1' ? "1"
                                                 : "\xE3\x81\x82";
        char field[32];
        std::snprintf(field, sizeof field, "%s %zu B", kind, c.subject.size());
        std::printf("%-40s %-12s %10.4f %12lld %8s %12s\n", printable(c.pattern).c_str(), field,
                    c.seconds, static_cast<long long>(c.steps),
                    c.stopped == quillon::RegLimit::steps ? "yes" : "no", without);
        std::fflush(stdout);
    }
}

int reportSlowest(std::size_t randomCount, unsigned cap) {
    const auto repeated = [](std::string_view unit, std::size_t bytes) {
        std::string text;
        while (text.size() < bytes)
            text += unit;
        return text.substr(0, bytes);
    };
    // The searches that took a user minutes before there was a budget.
    std::vector<SlowCase> known = {
        {"(.*)(.*)(.*)x", repeated("a", 200)},
        {"(.*)(.*)(.*)x", repeated("a", 300)},
        {"(.*)(.*)(.*)(.*)(.*)x", repeated("a", 100)},
        {"(.*),(.*),(.*),(.*)x", repeated("abc,", 200)},
        {"(a*)*(a*)*b", repeated("a", 300)},
        {"(a|aa)*b", repeated("a", 300)},
    };
    for (SlowCase& c : known)
        timeWithBudget(c);
    std::printf("Searches that once took minutes (no budget cut off at %u s):\n", cap);
    printCases(known, cap);

    const std::string subjects[] = {repeated("a", 300), repeated("abc,", 300), repeated("1", 300),
                                    repeated("\x82\xA0", 300)};
    std::vector<SlowCase> cases;
    for (const std::string& pattern : randomPatterns(randomCount))
        for (const std::string& subject : subjects)
            cases.push_back({pattern, subject});
    for (SlowCase& c : cases)
        timeWithBudget(c);
    std::sort(cases.begin(), cases.end(),
              [](const SlowCase& a, const SlowCase& b) { return a.seconds > b.seconds; });
    cases.resize(std::min<std::size_t>(cases.size(), 12));
    std::printf("\nThe slowest of %zu random patterns of at most 40 bytes on four fields of 300 "
                "bytes:\n",
                randomCount);
    printCases(cases, cap);
    return 0;
}

int runBudget(int argc, char** argv) {
    const std::size_t randomCount = argc > 5 ? std::strtoul(argv[5], nullptr, 10) : 200;
    const unsigned cap = argc > 6 ? static_cast<unsigned>(std::strtoul(argv[6], nullptr, 10)) : 60;
    if (const int code = reportRealUse(argv[2], argv[3], argv[4]); code != 0)
        return code;
    return reportSlowest(randomCount, cap);
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "fields") == 0)
        return extractFields(argv[2], argv[3]);
    if (argc == 5 && std::strcmp(argv[1], "run") == 0)
        return runCase(argv[2], argv[3], argv[4]);
    if (argc == 2 && std::strcmp(argv[1], "worst") == 0)
        return runWorst();
    if (argc >= 5 && argc <= 7 && std::strcmp(argv[1], "budget") == 0)
        return runBudget(argc, argv);
    std::fprintf(stderr, "usage: quillon-bench-regex fields CSV OUTDIR | run CASE IN OUT | worst"
                         " | budget CSV DEF HINTS [RANDOM] [CAP]\n");
    return 2;
}
