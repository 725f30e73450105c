// A library preloaded into a test program (LD_PRELOAD) that makes one chosen system call fail:
// the k-th call of write, fsync, rename, linkat, close, open, read or fchmod, or every write
// once a number of bytes has been written, so the tests see what a failing disk does to a save;
// or that changes a file behind the program's back just before it is put in place.
//
// Settings, from the environment:
//   QUILLON_FAULT_CALL=write|fsync|rename|linkat|close|open|read|fchmod  the call to fail
//   QUILLON_FAULT_AT=k              fail its k-th call (from 1) after arming, and only that one;
//                                   "k+" fails the k-th and every later one
//   QUILLON_FAULT_ERRNO=n           the error it fails with (default EIO)
//   QUILLON_FAULT_WRITE_LIMIT=n     writes stop at n bytes in all: the write that crosses it
//                                   is cut short there, later ones fail with ENOSPC
//   QUILLON_FAULT_NO_TMPFILE=1      open with O_TMPFILE fails with EOPNOTSUPP, as on a file
//                                   system without unnamed files (not counted)
//   QUILLON_FAULT_SWAP_ON_FSYNC=FROM:TO  at the first fsync, rename FROM over TO (another
//                                   program putting a file in place while this one runs)
//   QUILLON_FAULT_APPEND_ON_FSYNC=path  at the first fsync, append a line to path (another
//                                   program writing to the file)
//   QUILLON_FAULT_COUNT_FILE=path   at exit, write how many calls of each kind were made
//   QUILLON_FAULT_ARMED=1           count from the start; otherwise from quillon_fault_arm()
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

enum Call { kWrite, kFsync, kRename, kLinkat, kClose, kOpen, kRead, kFchmod, kCallCount };
const char* const kNames[kCallCount] = {"write", "fsync", "rename", "linkat",
                                        "close", "open",  "read",   "fchmod"};

struct Settings {
    int call = -1;
    long at = 0;
    bool andLater = false; // fail every call from the at-th on
    int error = EIO;
    const char* swapOnFsync = nullptr;
    const char* appendOnFsync = nullptr;
    long long writeLimit = -1;
    bool noTmpfile = false;
    const char* countFile = nullptr;
};

Settings g_settings;
std::atomic<bool> g_armed{false};
std::atomic<long> g_counts[kCallCount];
std::atomic<long long> g_written{0};

template <class F> F next(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

__attribute__((constructor)) void readSettings() {
    if (const char* call = std::getenv("QUILLON_FAULT_CALL"))
        for (int i = 0; i < kCallCount; ++i)
            if (std::strcmp(call, kNames[i]) == 0)
                g_settings.call = i;
    if (const char* at = std::getenv("QUILLON_FAULT_AT")) {
        g_settings.at = std::atol(at);
        g_settings.andLater = std::strchr(at, '+') != nullptr;
    }
    g_settings.swapOnFsync = std::getenv("QUILLON_FAULT_SWAP_ON_FSYNC");
    g_settings.appendOnFsync = std::getenv("QUILLON_FAULT_APPEND_ON_FSYNC");
    if (const char* error = std::getenv("QUILLON_FAULT_ERRNO"))
        g_settings.error = std::atoi(error);
    if (const char* limit = std::getenv("QUILLON_FAULT_WRITE_LIMIT"))
        g_settings.writeLimit = std::atoll(limit);
    if (const char* off = std::getenv("QUILLON_FAULT_NO_TMPFILE"))
        g_settings.noTmpfile = std::strcmp(off, "1") == 0;
    g_settings.countFile = std::getenv("QUILLON_FAULT_COUNT_FILE");
    if (const char* armed = std::getenv("QUILLON_FAULT_ARMED"))
        g_armed = std::strcmp(armed, "1") == 0;
}

__attribute__((destructor)) void writeCounts() {
    if (!g_settings.countFile)
        return;
    if (std::FILE* out = std::fopen(g_settings.countFile, "w")) {
        for (int i = 0; i < kCallCount; ++i)
            std::fprintf(out, "%s %ld\n", kNames[i], g_counts[i].load());
        std::fclose(out);
    }
}

// True when this call is the one to fail; counts armed calls.
bool failNow(Call call) {
    if (!g_armed)
        return false;
    const long number = ++g_counts[call];
    if (g_settings.call != call || number < g_settings.at ||
        (number > g_settings.at && !g_settings.andLater))
        return false;
    errno = g_settings.error;
    return true;
}

bool refusesTmpfile(int flags) {
    if (g_settings.noTmpfile && (flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return true;
    }
    return false;
}

} // namespace

extern "C" {

void quillon_fault_arm() {
    g_armed = true;
}
void quillon_fault_disarm() {
    g_armed = false;
}

ssize_t write(int fd, const void* data, size_t size) {
    static auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
    if (failNow(kWrite))
        return -1;
    if (g_armed && g_settings.writeLimit >= 0 && fd > 2) {
        const long long room = g_settings.writeLimit - g_written.load();
        if (room <= 0) {
            errno = ENOSPC;
            return -1;
        }
        if (static_cast<long long>(size) > room)
            size = static_cast<size_t>(room);
        const ssize_t put = real(fd, data, size);
        if (put > 0)
            g_written += put;
        return put;
    }
    return real(fd, data, size);
}

// Changes a file as another program would, once, at the first fsync: the program has read its
// file and written the new one, and has not yet put it in place.
void changeBehindTheBack() {
    static std::atomic<bool> done{false};
    if (!g_armed || done.exchange(true))
        return;
    if (const char* swap = g_settings.swapOnFsync) {
        const char* colon = std::strchr(swap, ':');
        if (colon) {
            static auto realRename = next<int (*)(const char*, const char*)>("rename");
            const std::string from(swap, colon);
            realRename(from.c_str(), colon + 1);
        }
    }
    if (const char* path = g_settings.appendOnFsync) {
        if (std::FILE* out = std::fopen(path, "ab")) {
            std::fputs("changed,meanwhile\r\n", out);
            std::fclose(out);
        }
    }
}

int fsync(int fd) {
    static auto real = next<int (*)(int)>("fsync");
    changeBehindTheBack();
    return failNow(kFsync) ? -1 : real(fd);
}

ssize_t read(int fd, void* data, size_t size) {
    static auto real = next<ssize_t (*)(int, void*, size_t)>("read");
    return failNow(kRead) ? -1 : real(fd, data, size);
}

int fchmod(int fd, mode_t mode) {
    static auto real = next<int (*)(int, mode_t)>("fchmod");
    return failNow(kFchmod) ? -1 : real(fd, mode);
}

int rename(const char* from, const char* to) {
    static auto real = next<int (*)(const char*, const char*)>("rename");
    return failNow(kRename) ? -1 : real(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
    static auto real = next<int (*)(int, const char*, int, const char*)>("renameat");
    return failNow(kRename) ? -1 : real(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
    static auto real = next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
    return failNow(kRename) ? -1 : real(fromDir, from, toDir, to, flags);
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
    static auto real = next<int (*)(int, const char*, int, const char*, int)>("linkat");
    return failNow(kLinkat) ? -1 : real(fromDir, from, toDir, to, flags);
}

int close(int fd) {
    static auto real = next<int (*)(int)>("close");
    if (failNow(kClose)) {
        // A failing close still releases the descriptor, as the system's does.
        const int error = errno;
        real(fd);
        errno = error;
        return -1;
    }
    return real(fd);
}

static mode_t modeOf(int flags, va_list args) {
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE
               ? static_cast<mode_t>(va_arg(args, unsigned))
               : 0;
}

int open(const char* path, int flags, ...) {
    static auto real = next<int (*)(const char*, int, ...)>("open");
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    if (refusesTmpfile(flags) || failNow(kOpen))
        return -1;
    return real(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    static auto real = next<int (*)(const char*, int, ...)>("open64");
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    if (refusesTmpfile(flags) || failNow(kOpen))
        return -1;
    return real(path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...) {
    static auto real = next<int (*)(int, const char*, int, ...)>("openat");
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    if (refusesTmpfile(flags) || failNow(kOpen))
        return -1;
    return real(dir, path, flags, mode);
}

int openat64(int dir, const char* path, int flags, ...) {
    static auto real = next<int (*)(int, const char*, int, ...)>("openat64");
    va_list args;
    va_start(args, flags);
    const mode_t mode = modeOf(flags, args);
    va_end(args);
    if (refusesTmpfile(flags) || failNow(kOpen))
        return -1;
    return real(dir, path, flags, mode);
}

} // extern "C"
