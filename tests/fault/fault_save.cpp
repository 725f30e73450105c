// quillon-fault-save IN OUT [OPTION]: reads IN, then saves it to OUT with the fault library
// armed (when it is preloaded), so that only the save's own calls are counted and failed.
// Prints "ok", "false REASON" or "IoError WHAT" and exits 0, 1 or 2; 3 when IN cannot be read.
#include "core/csv_io.h"
#include "core/system_error.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <new>
#include <string>

namespace {
void call(const char* name) {
    if (void* f = ::dlsym(RTLD_DEFAULT, name))
        reinterpret_cast<void (*)()>(f)();
}
} // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        return 64;
    const int option = argc > 3 ? std::atoi(argv[3]) : 0;
    quillon::TCsvList table;
    if (quillon::ReadTableFile(argv[1], option, table) != quillon::ReadStatus::Ok)
        return 3;
    int error = 0;
    bool ok = false;
    call("quillon_fault_arm");
    try {
        errno = 0;
        ok = quillon::SaveToFile(argv[2], option, table);
        error = errno;
    } catch (const quillon::IoError& e) {
        call("quillon_fault_disarm");
        std::printf("IoError %s\n", e.what());
        return 2;
    } catch (const std::bad_alloc&) {
        call("quillon_fault_disarm");
        std::printf("bad_alloc\n");
        return 4;
    }
    call("quillon_fault_disarm");
    if (ok) {
        std::printf("ok\n");
        return 0;
    }
    std::printf("false %s\n", quillon::PathWithReasonInParentheses(argv[2], error).c_str());
    return 1;
}
