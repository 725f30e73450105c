// quillon-gen [--header] N OUT.csv [SEED]: writes N generated person records ("-" writes to
// standard output), optionally after a header line naming the fields.
#include "record_generator.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

namespace {

constexpr std::uint64_t kDefaultSeed = 1;

// Refuses a leading sign before strtoull sees it, because strtoull would accept "-1" and wrap it
// to 18446744073709551615. `value` is written only on success, so a default such as the seed
// survives a failure.
bool parseCount(const char* text, std::uint64_t& value) {
    if (!*text || *text == '-' || *text == '+')
        return false;
    // strtoull reports overflow through errno and does not clear it on success, so an old error
    // would make a good number fail.
    errno = 0;
    char* end = nullptr;
    unsigned long long parsed = std::strtoull(text, &end, 10);
    if (errno != 0 || *end != '\0')
        return false;
    value = parsed;
    return true;
}

int usage() {
    std::fputs("usage: quillon-gen [--header] N OUT.csv [SEED]\n"
               "  writes N person records (code page 932, comma rules, CR LF) to OUT.csv,\n"
               "  or to standard output when OUT.csv is -; the same N and SEED give the same\n"
               "  bytes. --header writes a line naming the fields first.\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    std::uint64_t count = 0;
    std::uint64_t seed = kDefaultSeed;
    const bool header = argc > 1 && std::strcmp(argv[1], "--header") == 0;
    // Dropping the flag from argc and argv leaves N, OUT and SEED at the same indexes with or
    // without it.
    if (header) {
        --argc;
        ++argv;
    }
    if (argc < 3 || argc > 4 || !parseCount(argv[1], count) ||
        (argc == 4 && !parseCount(argv[3], seed)))
        return usage();
    const std::string target = argv[2];
    const bool toStdout = target == "-";
    try {
        // Built before the output is opened: "wb" empties an existing file, and a generator that
        // throws here leaves that file untouched.
        quillon::RecordGenerator generator(seed);
        std::FILE* out = toStdout ? stdout : std::fopen(target.c_str(), "wb");
        if (!out) {
            std::fprintf(stderr, "quillon-gen: cannot create %s: %s\n", target.c_str(),
                         std::strerror(errno));
            return 1;
        }
        // Lines collect up to 1 MiB per write; the extra 4096 bytes reserved give the line that
        // crosses the limit room without growing the buffer.
        constexpr std::size_t kFlushAt = 1 << 20;
        std::string buffer;
        buffer.reserve(kFlushAt + 4096);
        if (header)
            buffer += generator.headerLine() + "\r\n";
        bool ok = true;
        for (std::uint64_t i = 0; i < count && ok; ++i) {
            generator.appendLine(buffer);
            if (buffer.size() >= kFlushAt) {
                ok = std::fwrite(buffer.data(), 1, buffer.size(), out) == buffer.size();
                buffer.clear();
            }
        }
        if (ok && !buffer.empty())
            ok = std::fwrite(buffer.data(), 1, buffer.size(), out) == buffer.size();
        // fflush stands before `ok` so that it runs even after a failed write. It also brings out
        // errors that stdio's buffering had held back.
        ok = std::fflush(out) == 0 && ok;
        if (!toStdout)
            ok = std::fclose(out) == 0 && ok;
        if (!ok) {
            std::fprintf(stderr, "quillon-gen: writing %s failed: %s\n", target.c_str(),
                         std::strerror(errno));
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quillon-gen: %s\n", e.what());
        return 1;
    }
    return 0;
}
