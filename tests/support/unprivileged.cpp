/*
 * Runs a check under an ordinary user's permissions and hands back its text. A process that is not
 * root calls the check directly. Under root, a forked child drops its rights, runs the check and
 * sends the text through a pipe, which the parent reads to the end before collecting the exit
 * status.
 */
#include "support/unprivileged.h"

#include <cerrno>
#include <exception>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace quillon::testing {

namespace {

constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

// Writes all of `text` to `fd`, retrying after interruptions.
void writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        // write may accept only part of the text, so the loop continues from `done`.
        const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return;
        done += static_cast<std::size_t>(put);
    }
}

std::string readAll(int fd) {
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return text;
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

} // namespace

bool RunningAsRoot() {
    return ::geteuid() == 0;
}

bool DropRootRights() {
    if (!RunningAsRoot())
        return true;
    // Groups must go first: after setuid the process lacks the right to change them.
    return ::setgroups(0, nullptr) == 0 && ::setgid(kNoGroup) == 0 && ::setuid(kNobody) == 0 &&
           ::geteuid() == kNobody;
}

std::string CheckWithoutRootRights(const std::function<std::string()>& check) {
    if (!RunningAsRoot())
        return check();
    int channel[2];
    if (::pipe(channel) != 0)
        return "no pipe to the child";
    const pid_t pid = ::fork();
    if (pid < 0)
        return "no child process";
    if (pid == 0) {
        ::close(channel[0]);
        // Stays the result if DropRootRights fails, so the check never runs as root.
        std::string found = "the child kept root's rights";
        try {
            if (DropRootRights())
                found = check();
        } catch (const std::exception& e) {
            found = std::string("exception: ") + e.what();
        } catch (...) {
            found = "an exception";
        }
        writeAll(channel[1], found);
        // No exit handlers: they belong to the parent (test framework, leak checker).
        ::_exit(0);
    }
    ::close(channel[1]);
    // Read before waiting: a text larger than the pipe's capacity blocks the child until it is
    // read. The end arrives only once the parent's own write end is closed too.
    std::string found = readAll(channel[0]);
    ::close(channel[0]);
    int status = 0;
    // A child that crashes before writing leaves `found` empty, which would otherwise count as
    // success.
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        found += "the child did not finish";
    return found;
}

} // namespace quillon::testing
