// quillon-bench-ui-headless FILE [OPTION]: reads FILE into a record table, as the window's Open
// does but without a window, and prints the read time and the peak resident memory.
#include "core/csv_io.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fputs("usage: quillon-bench-ui-headless FILE [OPEN-OPTION]\n", stderr);
        return 2;
    }
    const int option = argc == 3 ? std::atoi(argv[2]) : 0;
    quillon::TCsvList table;
    const auto start = std::chrono::steady_clock::now();
    if (!quillon::ReadFile(argv[1], option, table)) {
        std::fprintf(stderr, "quillon-bench-ui-headless: cannot read %s\n", argv[1]);
        return 1;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("records=%zu read_s=%.4f maxrss_kib=%ld\n", table.count(), seconds,
                usage.ru_maxrss);
    return 0;
}
