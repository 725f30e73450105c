// quillon-bench-regex: times the pattern engine on the fields of a record file, and its slowest
// patterns on synthetic subjects. Not a test; bench/regex_bench.sh runs it beside Perl.
//
//   quillon-bench-regex fields CSV OUTDIR   writes OUTDIR/{phone,name,name_padded}.txt, one
//                                           field per line, for both engines to read
//   quillon-bench-regex run CASE IN OUT     replaces every line of IN by CASE, prints the time of
//                                           the replacement loop (best of 3), writes OUT
//   quillon-bench-regex worst               times nested and stacked quantifiers
#include "core/csv_io.h"
#include "core/csv_list.h"
#include "regex/reg.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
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
            const auto start = Clock::now();
            quillon::RegReplace(list, subject, "#", result);
            previous = std::chrono::duration<double>(Clock::now() - start).count();
            std::printf(" %14.6f", previous);
            std::fflush(stdout);
        }
        std::printf("\n");
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "fields") == 0)
        return extractFields(argv[2], argv[3]);
    if (argc == 5 && std::strcmp(argv[1], "run") == 0)
        return runCase(argv[2], argv[3], argv[4]);
    if (argc == 2 && std::strcmp(argv[1], "worst") == 0)
        return runWorst();
    std::fprintf(stderr,
                 "usage: quillon-bench-regex fields CSV OUTDIR | run CASE IN OUT | worst\n");
    return 2;
}
