// quillon-bench-csv IN OUT [OPTION]: reads IN into a record table and saves it to OUT, the way
// Open and Save do, and prints the time of each half and the peak resident memory.
#include "core/csv_io.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// The steady clock is not moved by changes to the system time, so a measured span cannot come out
// negative.
double secondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fputs("usage: quillon-bench-csv IN OUT [OPEN-OPTION]\n", stderr);
        // Exit status 2 is for mistakes on the command line; a failed read, a failed save or an
        // exception gives 1.
        return 2;
    }
    const std::string in = argv[1];
    const std::string out = argv[2];
    // Stays null unless a third argument is parsed; the check below tests argc first, so null is
    // not dereferenced. With "12x" it ends on the x and the option is refused, and an empty
    // argument is caught by its first character.
    char* end = nullptr;
    const int option = argc == 4 ? static_cast<int>(std::strtol(argv[3], &end, 10)) : 0;
    if (argc == 4 && (*argv[3] == '\0' || *end != '\0')) {
        std::fputs("quillon-bench-csv: the open option must be a number\n", stderr);
        return 2;
    }
    try {
        quillon::TCsvList table;
        const auto start = std::chrono::steady_clock::now();
        if (!quillon::ReadFile(in, option, table)) {
            std::fprintf(stderr, "quillon-bench-csv: cannot read %s\n", in.c_str());
            return 1;
        }
        const double readSeconds = secondsSince(start);
        // The second clock starts after the read has been checked, so write_s covers the save
        // alone while total_s runs from the first start.
        const auto saveStart = std::chrono::steady_clock::now();
        if (!quillon::SaveToFile(out, option, table)) {
            std::fprintf(stderr, "quillon-bench-csv: writing %s failed\n", out.c_str());
            return 1;
        }
        const double writeSeconds = secondsSince(saveStart);
        const double totalSeconds = secondsSince(start);

        // The peak belongs to the whole process, so it covers both halves.
        struct rusage usage {};
        ::getrusage(RUSAGE_SELF, &usage);
        struct stat st {};
        ::stat(in.c_str(), &st);
        std::printf("records=%zu columns=%d input_bytes=%lld read_s=%.4f write_s=%.4f "
                    "total_s=%.4f maxrss_kib=%ld\n",
                    table.count(), table.columnCount(), static_cast<long long>(st.st_size),
                    readSeconds, writeSeconds, totalSeconds, usage.ru_maxrss);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "quillon-bench-csv: %s\n", e.what());
        return 1;
    }
    return 0;
}
