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
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace quillon {

IoError::IoError(std::string path, int errorNumber)
    : std::runtime_error(PathWithReasonInParentheses(path, errorNumber)), m_path(std::move(path)),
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

// A folder where anyone may make a file but only its owner may remove it, such as /tmp: a link
// there may have been put in place of a file by another user.
bool stickyAndOpenToAll(const struct stat& folder) {
    return (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
}

// The rule the system applies to links it follows itself: in a sticky folder everyone may
// write, a link is followed only when it belongs to the one who follows it or to the folder's
// owner; a target named for output does not follow a final link there at all.
bool linkMayBeFollowed(const std::string& link, const struct stat& linkStat, bool output) {
    struct stat folder {};
    if (::stat(folderOf(link).c_str(), &folder) != 0 || !stickyAndOpenToAll(folder))
        return true;
    if (output)
        return false;
    return linkStat.st_uid == ::geteuid() || linkStat.st_uid == folder.st_uid;
}

// The file a save must replace: a symbolic link is followed, so the link itself survives, also
// one that points at a file not made yet. The links are read here, one by one, so that each is
// held to the rule the system would apply; the folders on the way are left to the system.
// Throws IoError for `path` when a link may not be followed.
std::string resolveTarget(const std::string& path, bool output = false) {
    std::string current = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            break;
        if (!linkMayBeFollowed(current, st, output && hops == 0))
            throw IoError(path, kUntrustedLink);
        std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : PATH_MAX), '\0');
        const ssize_t got = ::readlink(current.c_str(), link.data(), link.size());
        if (got <= 0)
            break;
        link.resize(static_cast<std::size_t>(got));
        current = link.front() == '/' ? link : folderOf(current) + "/" + link;
    }
    return current;
}

// Where SIGINT, SIGTERM and SIGHUP find the named temporary files to remove: one slot for each
// file that has a name, so that a checked batch loses none of its files' names to a later one.
// A slot is filled before it is marked armed and unmarked before it is reused, with those
// signals blocked; the handler only reads the slots.
constexpr std::array<int, 3> kCleanupSignals = {SIGINT, SIGTERM, SIGHUP};
constexpr std::size_t kTempNameSize = 32; // ".qln-", the process number, "-", 8 letters, zero
constexpr char kTempPrefix[] = ".qln-";
constexpr std::size_t kRandomLetters = 8;
// More named files than this at once are left, if a signal comes, to the next run in their
// folder (see removeStaleTemporaries).
constexpr std::size_t kArmedSlots = 4096;
struct ArmedName {
    volatile std::sig_atomic_t armed = 0;
    int folder = -1;
    char name[kTempNameSize] = {};
};
ArmedName g_names[kArmedSlots];
std::mutex g_slotGuard;       // the slots' owners, not the handler
std::size_t g_armedCount = 0; // slots armed; the handlers are installed while it is not 0
struct sigaction g_previous[kCleanupSignals.size()];
bool g_installed[kCleanupSignals.size()] = {};

extern "C" void removeTempAndReraise(int signal) {
    for (ArmedName& slot : g_names)
        if (slot.armed) {
            ::unlinkat(slot.folder, slot.name, 0);
            slot.armed = 0;
        }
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

// Arms the cleanup for `name` in the folder `folder`; call with the signals blocked. Returns
// the slot to disarm, or -1 when every slot is taken.
int armCleanup(int folder, const char* name) {
    std::lock_guard<std::mutex> lock(g_slotGuard);
    int slot = -1;
    for (std::size_t i = 0; i < kArmedSlots && slot < 0; ++i)
        if (!g_names[i].armed)
            slot = static_cast<int>(i);
    if (slot < 0)
        return -1;
    ArmedName& armed = g_names[static_cast<std::size_t>(slot)];
    armed.folder = folder;
    std::memcpy(armed.name, name, kTempNameSize);
    armed.armed = 1;
    if (g_armedCount++ > 0)
        return slot;
    for (std::size_t i = 0; i < kCleanupSignals.size(); ++i) {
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
    return slot;
}

// Disarms `slot` (and sets it to -1); call with the signals blocked.
void disarmCleanup(int& slot) {
    if (slot < 0)
        return;
    std::lock_guard<std::mutex> lock(g_slotGuard);
    g_names[static_cast<std::size_t>(slot)].armed = 0;
    slot = -1;
    if (--g_armedCount > 0)
        return;
    for (std::size_t i = 0; i < kCleanupSignals.size(); ++i)
        if (g_installed[i]) {
            ::sigaction(kCleanupSignals[i], &g_previous[i], nullptr);
            g_installed[i] = false;
        }
}

// A fresh short name: ".qln-", this process's number, "-" and 8 random letters and digits. The
// number tells a later run whether the process that made the file still runs.
void makeTempName(char (&name)[kTempNameSize]) {
    static const char kLetters[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::array<unsigned char, kRandomLetters> random{};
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
    char letters[kRandomLetters + 1] = {};
    for (std::size_t i = 0; i < random.size(); ++i)
        letters[i] = kLetters[random[i] % (sizeof kLetters - 1)];
    std::snprintf(name, kTempNameSize, "%s%ld-%s", kTempPrefix, static_cast<long>(::getpid()),
                  letters);
}

// The process number in a temporary file's name, or 0 when the name is not one of ours.
pid_t ownerProcess(const char* name) {
    if (std::strncmp(name, kTempPrefix, sizeof kTempPrefix - 1) != 0)
        return 0;
    char* end = nullptr;
    const long number = std::strtol(name + sizeof kTempPrefix - 1, &end, 10);
    if (end == name + sizeof kTempPrefix - 1 || *end != '-' || number <= 0)
        return 0;
    return static_cast<pid_t>(number);
}

// Whether `folder` is seen for the first time (lately): each folder seen is held open, so that
// its inode number cannot pass to a new folder while it is remembered.
bool firstVisit(int folder) {
    struct stat self {};
    if (::fstat(folder, &self) != 0)
        return false;
    struct Seen {
        dev_t device;
        ino_t inode;
        int fd;
    };
    constexpr std::size_t kRemembered = 64;
    static std::mutex guard;
    static std::deque<Seen> seen;
    std::lock_guard<std::mutex> lock(guard);
    for (const Seen& s : seen)
        if (s.device == self.st_dev && s.inode == self.st_ino)
            return false;
    const int held = ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (held < 0)
        return true;
    if (seen.size() == kRemembered) {
        ::close(seen.front().fd);
        seen.pop_front();
    }
    seen.push_back({self.st_dev, self.st_ino, held});
    return true;
}

// Removes the temporary files this user's processes left in `folder` when they were killed
// before they could (SIGKILL, a power loss); once per folder and process, since a batch
// writes many files into one folder. A file whose process still runs is left alone.
void removeStaleTemporaries(int folder) {
    if (!firstVisit(folder))
        return;
    const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing < 0)
        return;
    DIR* entries = ::fdopendir(listing);
    if (!entries) {
        ::close(listing);
        return;
    }
    const pid_t me = ::getpid();
    while (const dirent* entry = ::readdir(entries)) {
        const pid_t owner = ownerProcess(entry->d_name);
        if (owner == 0 || owner == me || ::kill(owner, 0) == 0 || errno != ESRCH)
            continue;
        struct stat st {};
        if (::fstatat(folder, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode) && (st.st_uid == ::geteuid() || ::geteuid() == 0))
            ::unlinkat(folder, entry->d_name, 0);
    }
    ::closedir(entries);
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
        removeStaleTemporaries(folder);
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
                m_slot = armCleanup(folder, m_name);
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
        if (m_fd < 0)
            return true;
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
            m_slot = armCleanup(m_folder, m_name);
            m_named = true;
            int done = ::linkat(AT_FDCWD, proc, m_folder, m_name, AT_SYMLINK_FOLLOW);
            if (done != 0 && errno == ENOENT) // no /proc: the privileged way, where allowed
                done = ::linkat(m_fd, "", m_folder, m_name, AT_EMPTY_PATH);
            if (done == 0)
                return true;
            const int error = errno;
            disarmCleanup(m_slot);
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
        disarmCleanup(m_slot);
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
        disarmCleanup(m_slot);
        m_named = false;
        errno = error;
    }

private:
    int m_folder;
    int m_fd = -1;
    int m_slot = -1; // where the signal cleanup finds the name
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

// The identity of the file whose status is `st`.
FileIdentity identityOf(const struct stat& st) {
    FileIdentity identity;
    identity.device = static_cast<std::uint64_t>(st.st_dev);
    identity.inode = static_cast<std::uint64_t>(st.st_ino);
    identity.size = static_cast<std::int64_t>(st.st_size);
    identity.modifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 +
                          static_cast<std::int64_t>(st.st_mtim.tv_nsec);
    return identity;
}

// Whether this process may rename over or remove the entry of the file `file` in `folder`: in a
// sticky folder only the file's owner, the folder's owner and the administrator may. Asked
// before anything is linked there, since a second link of another user's file could not be
// removed again.
bool mayRemoveEntry(int folder, const struct stat& file) {
    struct stat st {};
    if (::fstat(folder, &st) != 0 || !(st.st_mode & S_ISVTX))
        return true;
    const uid_t me = ::geteuid();
    return me == 0 || file.st_uid == me || st.st_uid == me;
}

// Copies the regular file `name` of `from` into a new file `copyName` of `to`, with its mode
// (and owner, where allowed), flushed; false (with errno) when that failed, nothing left.
bool copyInto(int from, const std::string& name, int to, const char* copyName) {
    const Descriptor source(::openat(from, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (source.get() < 0 || ::fstat(source.get(), &st) != 0)
        return false;
    const int fd = ::openat(to, copyName, O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    [[maybe_unused]] int ignored = ::fchown(fd, st.st_uid, st.st_gid);
    char buffer[1 << 16];
    bool ok = ::fchmod(fd, st.st_mode & 07777) == 0;
    while (ok) {
        const ssize_t got = ::read(source.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            ok = got == 0;
            break;
        }
        ok = WriteAll(fd, buffer, static_cast<std::size_t>(got));
    }
    ok = ok && ::fsync(fd) == 0;
    const int error = errno;
    ok = ::close(fd) == 0 && ok;
    if (!ok) {
        ::unlinkat(to, copyName, 0);
        errno = error;
    }
    return ok;
}

// A second name, in `to`, for the file `name` of `from`: a hard link, or with `copy` a copy
// where the file system makes no links here. Empty (with errno) when neither could be made.
std::string keepSecondName(int from, const std::string& name, int to, bool copy) {
    char kept[kTempNameSize];
    for (int attempt = 0; attempt < 100; ++attempt) {
        makeTempName(kept);
        if (::linkat(from, name.c_str(), to, kept, 0) == 0)
            return kept;
        if (errno == EEXIST)
            continue;
        if (copy && copyInto(from, name, to, kept))
            return kept;
        return {};
    }
    return {};
}

} // namespace

std::optional<FileIdentity> IdentityOf(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return std::nullopt;
    return identityOf(st);
}

// What a prepared replacement keeps until it is put in place or dropped: the flushed temporary
// file, still unnamed where the file system allows, with the folder it goes into; or a device's
// or pipe's bytes held in memory. While it is committed, the second names of the original and
// of an older backup, by which a failed commit puts back what it replaced.
struct PreparedReplacement::State {
    std::string target;                   // the file replaced: a symbolic link followed
    std::string backup;                   // where the original goes; empty for none
    std::optional<FileIdentity> expected; // the file that was read
    std::unique_ptr<Descriptor> folder;   // the target's folder
    std::unique_ptr<Descriptor> backupFolder;
    std::unique_ptr<TempFile> temp; // removed with the state, unless put in place
    int held = -1;                  // a device's or pipe's bytes, until they are written
    bool existed = false;           // the target was there when the commit began
    std::string original;  // a second name of the original, in the backup's folder (or target's)
    std::string older;     // a second name of an older backup, in the backup's folder
    bool backedUp = false; // the original is at the backup path
    bool replaced = false; // the new file is at the target

    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() {
        const int error = errno;
        temp.reset();
        if (held >= 0)
            ::close(held);
        if (!original.empty())
            ::unlinkat(keepFolder(), original.c_str(), 0);
        if (!older.empty())
            ::unlinkat(backupFolder->get(), older.c_str(), 0);
        errno = error;
    }

    int keepFolder() const { return backupFolder ? backupFolder->get() : folder->get(); }
    std::string targetName() const { return nameOf(target); }
    std::string backupName() const { return nameOf(backup); }

    // Readies the put in place: names and closes the temporary file, and checks that the
    // target is the file that was read and may be replaced here. False (with errno) when a
    // step failed.
    bool stage();
    // Keeps second names of the original and an older backup for the backup (with `keep`, of
    // the original also without one), so that a failed commit can put them back. False (with
    // errno) when the backup's could not be made.
    bool keepOriginals(bool keep);
    // The original to the backup path; false (with errno) when that failed.
    bool backUp();
    // The new bytes in place; false (with errno) when that failed.
    bool putInPlace();
    // Undoes backUp() and putInPlace() as far as it can; false when the target stays replaced.
    bool putBack();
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

bool PreparedReplacement::State::stage() {
    if (!temp)
        return true; // a device or pipe: nothing to name, nothing to put back
    if (!temp->link() || !temp->close())
        return false;
    struct stat st {};
    existed = ::fstatat(folder->get(), targetName().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (!existed && errno != ENOENT)
        return false;
    if (expected && (!existed || identityOf(st) != *expected)) {
        errno = kChangedWhileRead;
        return false;
    }
    if (existed && !mayRemoveEntry(folder->get(), st)) {
        errno = EPERM;
        return false;
    }
    return true;
}

bool PreparedReplacement::State::keepOriginals(bool keep) {
    if (!temp || !existed)
        return true;
    if (backup.empty()) {
        if (keep) // no put back where no second name can be made: said at the end
            original = keepSecondName(folder->get(), targetName(), folder->get(), false);
        return true;
    }
    backupFolder = std::make_unique<Descriptor>(
        ::open(folderOf(backup).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (backupFolder->get() < 0)
        return false;
    struct stat old {};
    if (::fstatat(backupFolder->get(), backupName().c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(old.st_mode)) {
            errno = EISDIR;
            return false;
        }
        if (!mayRemoveEntry(backupFolder->get(), old)) {
            errno = EPERM;
            return false;
        }
        older = keepSecondName(backupFolder->get(), backupName(), backupFolder->get(), true);
        if (older.empty())
            return false;
    } else if (errno != ENOENT) {
        return false;
    }
    original = keepSecondName(folder->get(), targetName(), backupFolder->get(), true);
    return !original.empty();
}

bool PreparedReplacement::State::backUp() {
    if (!temp || backup.empty() || original.empty())
        return true;
    const int to = backupFolder->get();
    if (::renameat(to, original.c_str(), to, backupName().c_str()) != 0)
        return false;
    original.clear();
    backedUp = true;
    return true;
}

bool PreparedReplacement::State::putInPlace() {
    if (temp) {
        if (!temp->renameOver(targetName()))
            return false;
        replaced = true;
        // The rename is done and the new file whole; a folder that cannot be flushed only leaves
        // the rename less sure to outlive a power loss, which no answer of ours could mend.
        [[maybe_unused]] const int flushed = ::fsync(folder->get());
        return true;
    }
    const int fd = ::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    if (fd < 0)
        return false;
    replaced = true; // a device's or pipe's bytes, once written, cannot be taken back
    bool ok = copyHeld(held, fd);
    const int error = errno;
    if (::close(fd) != 0 && ok)
        return false;
    errno = error;
    return ok;
}

bool PreparedReplacement::State::putBack() {
    const int error = errno;
    if (replaced && temp) {
        int done = -1;
        if (backedUp)
            done = ::renameat(backupFolder->get(), backupName().c_str(), folder->get(),
                              targetName().c_str());
        else if (!original.empty())
            done = ::renameat(keepFolder(), original.c_str(), folder->get(), targetName().c_str());
        else if (!existed)
            done = ::unlinkat(folder->get(), targetName().c_str(), 0);
        if (done == 0) {
            replaced = false;
            if (backedUp) {
                backedUp = false; // the backup path holds nothing of ours any more
                if (older.empty() || ::renameat(backupFolder->get(), older.c_str(),
                                                backupFolder->get(), backupName().c_str()) == 0)
                    older.clear();
            }
            original.clear();
        }
    } else if (backedUp) {
        // The target still holds the original; the backup path gets back what it held.
        const int to = backupFolder->get();
        const int done = older.empty() ? ::unlinkat(to, backupName().c_str(), 0)
                                       : ::renameat(to, older.c_str(), to, backupName().c_str());
        if (done == 0) {
            backedUp = false;
            older.clear();
        }
    }
    errno = error;
    return !replaced;
}

PreparedReplacement::PreparedReplacement() = default;
PreparedReplacement::PreparedReplacement(PreparedReplacement&& other) noexcept = default;
PreparedReplacement& PreparedReplacement::operator=(PreparedReplacement&& other) noexcept = default;
PreparedReplacement::~PreparedReplacement() = default;

void PreparedReplacement::abort() noexcept {
    m_state.reset();
}

bool PreparedReplacement::commit() {
    PreparedReplacement* self = this;
    return commitAll(&self, 1) == 1;
}

std::size_t PreparedReplacement::commitAll(PreparedReplacement* const* files, std::size_t count) {
    std::size_t failed = count;
    auto fail = [&](std::size_t i) {
        files[i]->m_error = errno;
        failed = i;
    };
    // No signal ends the program between the first name and the last rename: a name that is
    // given is always either renamed or removed before one can.
    SignalBlock blocked;
    // A second name of each original is kept only where a later failure could need it.
    const bool keep = count > 1;
    for (std::size_t i = 0; i < count && failed == count; ++i) {
        if (!files[i]->m_state)
            failed = i;
        else if (!files[i]->m_state->stage())
            fail(i);
    }
    for (std::size_t i = 0; i < count && failed == count; ++i)
        if (!files[i]->m_state->keepOriginals(keep)) {
            files[i]->m_backupFailed = true;
            fail(i);
        }
    // Files first, devices and pipes last: what is written to them cannot be put back.
    for (const bool devices : {false, true})
        for (std::size_t i = 0; i < count && failed == count; ++i) {
            State& state = *files[i]->m_state;
            if (devices == (state.temp != nullptr))
                continue;
            if (!state.backUp()) {
                files[i]->m_backupFailed = true;
                fail(i);
            } else if (!state.putInPlace()) {
                fail(i);
            }
        }
    if (failed < count)
        for (std::size_t i = count; i-- > 0;)
            if (files[i]->m_state)
                files[i]->m_state->putBack();
    for (std::size_t i = 0; i < count; ++i) {
        files[i]->m_replaced = files[i]->m_state && files[i]->m_state->replaced;
        files[i]->abort();
    }
    return failed;
}

PreparedReplacement PrepareReplacement(const std::string& path,
                                       const std::function<bool(int fd)>& write,
                                       const ReplaceOptions& options) {
    PreparedReplacement prepared;
    prepared.m_path = path;
    prepared.m_backup = options.backup;
    auto state = std::make_unique<PreparedReplacement::State>();
    state->target = resolveTarget(path, options.output);
    state->backup = options.backup;
    state->expected = options.expected;
    const std::string& target = state->target;
    struct stat st {};
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (!exists && errno != ENOENT)
        throw IoError(path, errno); // a name too long, a loop of links, a folder not searchable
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
            // Keep the owner where we may (running as the owner's administrator); ignore
            // refusal. Before the mode, since a change of owner clears the set-id bits.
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
    std::vector<PreparedReplacement*> all;
    all.reserve(files.size());
    for (PreparedReplacement& file : files)
        all.push_back(&file);
    return PreparedReplacement::commitAll(all.data(), all.size());
}

bool ReplaceFile(const std::string& path, const std::function<bool(int fd)>& write,
                 const ReplaceOptions& options) {
    const std::string target = resolveTarget(path, options.output);
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode))
            throw IoError(path, EISDIR);
        int failure = 0;
        const bool ok = writeInPlace(path, target, write, failure);
        if (!ok)
            errno = failure;
        return ok;
    }
    PreparedReplacement prepared = PrepareReplacement(path, write, options);
    if (prepared.ready() && prepared.commit())
        return true;
    if (options.backupFailed)
        *options.backupFailed = prepared.backupFailed();
    errno = prepared.errorNumber();
    return false;
}

} // namespace quillon
