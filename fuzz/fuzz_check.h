// The one check macro of the fuzz targets: a failed check names its target and line and aborts,
// which libFuzzer and the replay under CTest both report.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace quillon::fuzz {

[[noreturn]] inline void checkFailed(const char* file, int line, const char* condition) {
    std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
    std::abort();
}

} // namespace quillon::fuzz

#define FUZZ_CHECK(ok)                                                                             \
    do {                                                                                           \
        if (!(ok))                                                                                 \
            ::quillon::fuzz::checkFailed(__FILE__, __LINE__, #ok);                                 \
    } while (false)
