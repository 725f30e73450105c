#include "processing/input_feed.h"

#include "core/file_replace.h"
#include "core/whole_file.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quillon {

namespace {

constexpr std::size_t kReadBytes = std::size_t{1} << 16;

// Sends all of `data` to the socket `fd`; false when its reader has gone. A socket, not a
// pipe, so that a reader gone raises no SIGPIPE whoever handles that signal.
bool sendAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

void closeIfOpen(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

} // namespace

std::string TemporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    return folder && *folder ? folder : "/tmp";
}

int OpenUnnamedTemporary() {
    return OpenUnnamedTemporaryIn(TemporaryFolder());
}

int OpenUnnamedTemporaryIn(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0)
        return fd;
    // A file system without unnamed files gets a named one that is unlinked at once.
    std::string name = folder + "/quillon-XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0)
        ::unlink(name.c_str());
    return fd;
}

InputFeed::InputFeed(int from, std::function<void()> spooling)
    : m_from(from), m_spooling(std::move(spooling)) {}

InputFeed::~InputFeed() {
    stop();
    closeIfOpen(m_spool);
}

int InputFeed::open() {
    std::unique_lock lock(m_mutex);
    if (!m_started) {
        m_started = true;
        int ends[2];
        int stops[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
            return -1;
        if (::pipe2(stops, O_CLOEXEC) != 0) {
            ::close(ends[0]);
            ::close(ends[1]);
            return -1;
        }
        m_readEnd = ends[0];
        m_writeEnd = ends[1];
        m_stopRead = stops[0];
        m_stopWrite = stops[1];
        m_thread = std::thread([this] { run(); });
        return m_readEnd;
    }
    if (m_decision != Decision::Keep)
        return -1;
    // A second start reads what was kept, once the thread has read the input to its end.
    m_finished.wait(lock, [&] { return m_done; });
    if (m_failed || ::lseek(m_spool, 0, SEEK_SET) != 0)
        return -1;
    return m_spool;
}

void InputFeed::close(int fd) {
    std::lock_guard lock(m_mutex);
    // The thread sees its reader gone and, unless the input is kept, stops reading.
    if (fd == m_readEnd)
        closeIfOpen(m_readEnd);
}

void InputFeed::keep(bool mayRestart) {
    bool spooling = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_decision != Decision::Open)
            return;
        if (mayRestart) {
            m_spool = OpenUnnamedTemporary();
            if (m_spool < 0 || !WriteAll(m_spool, m_early.data(), m_early.size())) {
                m_failed = true;
                m_error = errno;
            }
            spooling = true;
        }
        m_decision = mayRestart ? Decision::Keep : Decision::Drop;
        std::string().swap(m_early);
    }
    if (spooling && m_spooling)
        m_spooling();
}

bool InputFeed::failed() const {
    std::lock_guard lock(m_mutex);
    return m_failed;
}

int InputFeed::readError() const {
    std::lock_guard lock(m_mutex);
    return m_error;
}

// Keeps what was read as the decision says; false once nothing more needs reading.
bool InputFeed::record(const char* data, std::size_t size) {
    std::lock_guard lock(m_mutex);
    if (m_decision == Decision::Open) {
        m_early.append(data, size);
    } else if (m_decision == Decision::Keep && !m_failed && !WriteAll(m_spool, data, size)) {
        m_failed = true;
        m_error = errno;
        return false;
    }
    return true;
}

void InputFeed::run() {
    std::string buffer(kReadBytes, '\0');
    bool piping = true;
    for (;;) {
        pollfd waits[2] = {{m_from, POLLIN, 0}, {m_stopRead, POLLIN, 0}};
        if (::poll(waits, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (waits[1].revents != 0)
            break;
        const ssize_t got = ReadSome(m_from, buffer.data(), buffer.size());
        if (got <= 0) {
            if (got < 0) {
                std::lock_guard lock(m_mutex);
                m_failed = true;
                m_error = errno;
            }
            break;
        }
        const auto size = static_cast<std::size_t>(got);
        if (!record(buffer.data(), size))
            break;
        if (piping && !sendAll(m_writeEnd, buffer.data(), size)) {
            // The conversion stopped reading (to start over, or for good).
            piping = false;
            closeIfOpen(m_writeEnd);
        }
        if (!piping) {
            std::lock_guard lock(m_mutex);
            if (m_decision != Decision::Keep)
                break;
        }
    }
    closeIfOpen(m_writeEnd); // the end of the input, for the first start
    std::lock_guard lock(m_mutex);
    m_done = true;
    m_finished.notify_all();
}

void InputFeed::stop() {
    if (!m_thread.joinable())
        return;
    {
        std::lock_guard lock(m_mutex);
        closeIfOpen(m_readEnd); // a thread blocked sending gets its error
    }
    const char stopNow = 0;
    if (::write(m_stopWrite, &stopNow, 1) < 0) {
        // The pipe is ours and empty: this cannot fail short of the process's end.
    }
    m_thread.join();
    closeIfOpen(m_stopRead);
    closeIfOpen(m_stopWrite);
}

} // namespace quillon
