#include "core/file_replace.h"

#include "core/system_error.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillon {

IoError::IoError(std::string path, int errorNumber)
    : std::runtime_error(PathWithReason(path, errorNumber)), m_path(std::move(path)),
      m_errorNumber(errorNumber) {}

namespace {

mode_t defaultFileMode() {
    mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

std::string folderOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a save must replace: a symbolic link is followed, so the link itself survives, also
// one that points at a file not made yet.
std::string resolveTarget(const std::string& path) {
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            break;
        if (char* real = ::realpath(current.c_str(), nullptr)) {
            std::string resolved(real);
            std::free(real);
            return resolved;
        }
        std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX), '\0');
        const ssize_t got = ::readlink(current.c_str(), link.data(), link.size());
        if (got <= 0)
            break;
        link.resize(static_cast<std::size_t>(got));
        current = link.front() == '/' ? link : folderOf(current) + "/" + link;
    }
    return current;
}

// Where SIGINT, SIGTERM and SIGHUP find the named temporary file to remove. Written only with
// those signals blocked, read only by the handler.
constexpr std::array<int, 3> kCleanupSignals = {SIGINT, SIGTERM, SIGHUP};
constexpr std::size_t kTempNameSize = 16; // ".qln" and 11 letters and digits, and the zero
volatile std::sig_atomic_t g_armed = 0;
int g_tempFolder = -1;
char g_tempName[kTempNameSize] = {};
struct sigaction g_previous[kCleanupSignals.size()];
bool g_installed[kCleanupSignals.size()] = {};

extern "C" void removeTempAndReraise(int signal) {
    if (g_armed)
        ::unlinkat(g_tempFolder, g_tempName, 0);
    g_armed = 0;
    for (std::size_t i = 0; i < kCleanupSignals.size(); ++i)
        if (kCleanupSignals[i] == signal && g_installed[i]) {
            ::sigaction(signal, &g_previous[i], nullptr);
            g_installed[i] = false;
        }
    // Delivered once this handler returns, to whatever handled the signal before.
    ::raise(signal);
}

// Blocks the cleanup signals for its lifetime, so the handler never sees a half-set name.
class SignalBlock {
public:
    SignalBlock() {
        sigset_t set;
        sigemptyset(&set);
        for (int s : kCleanupSignals)
            sigaddset(&set, s);
        ::pthread_sigmask(SIG_BLOCK, &set, &m_old);
    }
    ~SignalBlock() { ::pthread_sigmask(SIG_SETMASK, &m_old, nullptr); }
    SignalBlock(const SignalBlock&) = delete;
    SignalBlock& operator=(const SignalBlock&) = delete;

private:
    sigset_t m_old;
};

// Arms the cleanup for `name` in the folder `folder`; call with the signals blocked.
void armCleanup(int folder, const char* name) {
    g_tempFolder = folder;
    std::memcpy(g_tempName, name, kTempNameSize);
    g_armed = 1;
    for (std::size_t i = 0; i < kCleanupSignals.size(); ++i) {
        if (g_installed[i])
            continue;
        struct sigaction current {};
        ::sigaction(kCleanupSignals[i], nullptr, &current);
        // A signal the program ignores (a run under nohup) stays ignored.
        if (current.sa_handler == SIG_IGN) {
            g_installed[i] = false;
            continue;
        }
        struct sigaction action {};
        action.sa_handler = removeTempAndReraise;
        sigemptyset(&action.sa_mask);
        for (int s : kCleanupSignals)
            sigaddset(&action.sa_mask, s);
        g_installed[i] = ::sigaction(kCleanupSignals[i], &action, &g_previous[i]) == 0;
    }
}

// Call with the signals blocked.
void disarmCleanup() {
    g_armed = 0;
    for (std::size_t i = 0; i < kCleanupSignals.size(); ++i)
        if (g_installed[i]) {
            ::sigaction(kCleanupSignals[i], &g_previous[i], nullptr);
            g_installed[i] = false;
        }
}

// A fresh short name: ".qln" and 11 random letters and digits.
void makeTempName(char (&name)[kTempNameSize]) {
    static const char kLetters[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::array<unsigned char, kTempNameSize - 5> random{};
    if (::getrandom(random.data(), random.size(), GRND_NONBLOCK) !=
        static_cast<ssize_t>(random.size())) {
        static std::atomic<unsigned long> counter{0};
        unsigned long seed = static_cast<unsigned long>(::getpid()) * 2654435761u ^
                             static_cast<unsigned long>(std::time(nullptr)) ^ ++counter * 40503u;
        for (auto& r : random) {
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
            r = static_cast<unsigned char>(seed >> 33);
        }
    }
    std::memcpy(name, ".qln", 4);
    for (std::size_t i = 0; i < random.size(); ++i)
        name[4 + i] = kLetters[random[i] % (sizeof kLetters - 1)];
    name[kTempNameSize - 1] = '\0';
}

// The file systems that cannot make unnamed files say so with one of these.
bool unnamedFilesRefused(int error) {
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

// The temporary file of one replacement: unnamed where possible, else short and named with the
// signal cleanup armed; removed by discard() or named by link().
class TempFile {
public:
    // Opens the temporary file in `folder` (an open descriptor); throws IoError for `path`.
    TempFile(int folder, const std::string& path) : m_folder(folder) {
        m_fd = ::openat(folder, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (m_fd >= 0)
            return;
        if (!unnamedFilesRefused(errno))
            throw IoError(path, errno);
        for (int attempt = 0; attempt < 100; ++attempt) {
            SignalBlock blocked;
            makeTempName(m_name);
            m_fd = ::openat(folder, m_name, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
            if (m_fd >= 0) {
                armCleanup(folder, m_name);
                m_named = true;
                return;
            }
            if (errno != EEXIST)
                break;
        }
        throw IoError(path, errno);
    }
    ~TempFile() {
        if (m_fd >= 0)
            ::close(m_fd);
        discard();
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    int fd() const noexcept { return m_fd; }

    // Closes the descriptor; false (with errno) when the close reported an error.
    bool close() {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

    // Gives an unnamed file its short name; a named one has it already. Call before close().
    bool link() {
        if (m_named)
            return true;
        char proc[64];
        std::snprintf(proc, sizeof proc, "/proc/self/fd/%d", m_fd);
        for (int attempt = 0; attempt < 100; ++attempt) {
            SignalBlock blocked;
            makeTempName(m_name);
            // Armed before the name exists, so no signal finds it named and unwatched.
            armCleanup(m_folder, m_name);
            m_named = true;
            int done = ::linkat(AT_FDCWD, proc, m_folder, m_name, AT_SYMLINK_FOLLOW);
            if (done != 0 && errno == ENOENT) // no /proc: the privileged way, where allowed
                done = ::linkat(m_fd, "", m_folder, m_name, AT_EMPTY_PATH);
            if (done == 0)
                return true;
            const int error = errno;
            disarmCleanup();
            m_named = false;
            errno = error;
            if (error != EEXIST)
                return false;
        }
        return false;
    }

    // Renames the named file over `target` in the same folder; false (with errno) on failure.
    bool renameOver(const std::string& target) {
        SignalBlock blocked;
        if (::renameat(m_folder, m_name, m_folder, target.c_str()) != 0)
            return false;
        disarmCleanup();
        m_named = false;
        return true;
    }

    // Removes the named file, if any; errno is kept.
    void discard() noexcept {
        if (!m_named)
            return;
        const int error = errno;
        SignalBlock blocked;
        ::unlinkat(m_folder, m_name, 0);
        disarmCleanup();
        m_named = false;
        errno = error;
    }

private:
    int m_folder;
    int m_fd = -1;
    bool m_named = false;
    char m_name[kTempNameSize] = {};
};

class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const noexcept { return m_fd; }

private:
    int m_fd;
};

// Writes a device or pipe directly: it cannot be replaced by a rename.
bool writeInPlace(const std::string& path, const std::string& target,
                  const std::function<bool(int fd)>& write, int& failure) {
    const int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0)
        throw IoError(path, errno);
    bool ok;
    try {
        ok = write(fd);
    } catch (...) {
        ::close(fd);
        throw;
    }
    if (!ok)
        failure = errno;
    if (::close(fd) != 0 && ok) {
        failure = errno;
        ok = false;
    }
    return ok;
}

} // namespace

bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t put = ::write(fd, data, size);
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += put;
        size -= static_cast<std::size_t>(put);
    }
    return true;
}

namespace {

// The whole replacement; false with the system's error number in `failure`. Its descriptors and
// temporary file are gone when it returns, so nothing closes over the error number afterwards.
bool replace(const std::string& path, const std::function<bool(int fd)>& write, int& failure) {
    auto fail = [&](int error) {
        failure = error;
        return false;
    };
    const std::string target = resolveTarget(path);
    struct stat st {};
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (!exists && errno != ENOENT)
        throw IoError(path, errno); // a name too long, a loop of links, a folder not searchable
    if (exists && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode))
            throw IoError(path, EISDIR);
        return writeInPlace(path, target, write, failure);
    }
    if (exists && ::access(target.c_str(), W_OK) != 0)
        throw IoError(path, errno); // a read-only file stays read-only: no rename over it

    const Descriptor folder(::open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0)
        throw IoError(path, errno);
    TempFile temp(folder.get(), path);
    if (exists && (st.st_uid != ::geteuid() || st.st_gid != ::getegid())) {
        // Keep the owner where we may (running as the owner's administrator); ignore refusal.
        // Before the mode, since a change of owner clears the set-id bits.
        [[maybe_unused]] int ignored = ::fchown(temp.fd(), st.st_uid, st.st_gid);
    }
    const mode_t mode = exists ? (st.st_mode & 07777) : defaultFileMode();
    if (::fchmod(temp.fd(), mode) != 0)
        return fail(errno);
    errno = 0;
    if (!write(temp.fd()))
        return fail(errno);
    if (::fsync(temp.fd()) != 0)
        return fail(errno);
    if (!temp.link())
        return fail(errno);
    if (!temp.close())
        return fail(errno);
    if (!temp.renameOver(nameOf(target)))
        return fail(errno);
    // The rename is done and the new file whole; a folder that cannot be flushed only leaves
    // the rename less sure to outlive a power loss, which no answer of ours could mend.
    [[maybe_unused]] const int flushed = ::fsync(folder.get());
    return true;
}

} // namespace

bool ReplaceFile(const std::string& path, const std::function<bool(int fd)>& write) {
    int failure = 0;
    const bool ok = replace(path, write, failure);
    if (!ok)
        errno = failure;
    return ok;
}

// What a prepared replacement keeps until it is put in place or dropped: the flushed temporary
// file, still unnamed where the file system allows, with the folder it goes into; or a device's
// or pipe's bytes held in memory.
struct PreparedReplacement::State {
    std::string target;                 // the file replaced: a symbolic link followed
    std::unique_ptr<Descriptor> folder; // the target's folder
    std::unique_ptr<TempFile> temp;     // removed with the state, unless put in place
    int held = -1;                      // a device's or pipe's bytes, until they are written

    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() {
        const int error = errno;
        temp.reset();
        if (held >= 0)
            ::close(held);
        errno = error;
    }

    // Gives the temporary file its short name, the one step before the rename that can fail
    // for want of room; false (with errno) when it failed.
    bool name() { return !temp || temp->link(); }
    // Puts the bytes in place; false (with errno) when that failed.
    bool putInPlace();
};

namespace {

// Copies what `from` holds, from its start, into `to`.
bool copyHeld(int from, int to) {
    if (::lseek(from, 0, SEEK_SET) != 0)
        return false;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(from, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return got == 0;
        if (!WriteAll(to, buffer, static_cast<std::size_t>(got)))
            return false;
    }
}

// A batch holds two descriptors for each of its files until it puts them in place, more than
// the soft limit (often 1024) allows for a large one: the limit goes up to the hard one, once.
void raiseDescriptorLimit() {
    static const bool raised = [] {
        struct rlimit limit {};
        if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max)
            return false;
        limit.rlim_cur = limit.rlim_max;
        return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
    }();
    static_cast<void>(raised);
}

} // namespace

bool PreparedReplacement::State::putInPlace() {
    if (temp) {
        if (!name() || !temp->close() || !temp->renameOver(nameOf(target)))
            return false;
        // As in ReplaceFile: the rename is done; the folder's flush only makes it surer.
        [[maybe_unused]] const int flushed = ::fsync(folder->get());
        return true;
    }
    const int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = copyHeld(held, fd);
    const int error = errno;
    if (::close(fd) != 0 && ok)
        return false;
    errno = error;
    return ok;
}

PreparedReplacement::PreparedReplacement() = default;
PreparedReplacement::PreparedReplacement(PreparedReplacement&& other) noexcept = default;
PreparedReplacement& PreparedReplacement::operator=(PreparedReplacement&& other) noexcept = default;
PreparedReplacement::~PreparedReplacement() = default;

void PreparedReplacement::abort() noexcept {
    m_state.reset();
}

bool PreparedReplacement::commit() {
    if (!m_state)
        return false;
    const bool ok = m_state->putInPlace();
    if (!ok)
        m_error = errno;
    m_state.reset();
    return ok;
}

PreparedReplacement PrepareReplacement(const std::string& path,
                                       const std::function<bool(int fd)>& write) {
    PreparedReplacement prepared;
    prepared.m_path = path;
    auto state = std::make_unique<PreparedReplacement::State>();
    state->target = resolveTarget(path);
    const std::string& target = state->target;
    struct stat st {};
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (!exists && errno != ENOENT)
        throw IoError(path, errno);
    int fd;
    if (exists && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode))
            throw IoError(path, EISDIR);
        // A device or pipe cannot be replaced by a rename: what goes to it waits in memory, so
        // that it too is written only when every file is ready.
        if (::access(target.c_str(), W_OK) != 0)
            throw IoError(path, errno);
        fd = ::memfd_create("quillon-held", MFD_CLOEXEC);
        if (fd < 0)
            throw IoError(path, errno);
        state->held = fd;
    } else {
        if (exists && ::access(target.c_str(), W_OK) != 0)
            throw IoError(path, errno); // a read-only file stays read-only: no rename over it
        raiseDescriptorLimit();
        state->folder = std::make_unique<Descriptor>(
            ::open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (state->folder->get() < 0)
            throw IoError(path, errno);
        state->temp = std::make_unique<TempFile>(state->folder->get(), path);
        fd = state->temp->fd();
        if (exists && (st.st_uid != ::geteuid() || st.st_gid != ::getegid())) {
            // As ReplaceFile: the owner where we may, before the mode, which it would clear.
            [[maybe_unused]] int ignored = ::fchown(fd, st.st_uid, st.st_gid);
        }
        const mode_t mode = exists ? (st.st_mode & 07777) : defaultFileMode();
        if (::fchmod(fd, mode) != 0) {
            prepared.m_error = errno;
            return prepared;
        }
    }
    errno = 0;
    bool ok = write(fd);
    if (!ok)
        prepared.m_error = errno;
    if (ok && state->temp && ::fsync(fd) != 0) {
        prepared.m_error = errno;
        ok = false;
    }
    if (ok)
        prepared.m_state = std::move(state);
    return prepared;
}

std::size_t CommitReplacements(std::vector<PreparedReplacement>& files) {
    std::size_t failed = files.size();
    {
        // No signal ends the program between the first name and the last rename: a name that
        // is given is always either renamed or removed before one can.
        SignalBlock blocked;
        for (std::size_t i = 0; i < files.size() && failed == files.size(); ++i)
            if (!files[i].ready() || !files[i].m_state->name()) {
                if (files[i].m_state)
                    files[i].m_error = errno;
                failed = i;
            }
        for (std::size_t i = 0; i < files.size() && failed == files.size(); ++i)
            if (!files[i].commit())
                failed = i;
        for (PreparedReplacement& file : files)
            file.abort();
    }
    return failed;
}

} // namespace quillon
