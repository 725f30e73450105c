// Standard input that cannot be sought (a pipe, a terminal) as the batch's streamed input: read
// on a thread of its own into a socket that the conversion reads, so that output comes while input
// still arrives, and kept for a second start only when the run says it may need one.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace quillon {

/// The temporary folder: $TMPDIR when set and not empty, else /tmp.
std::string TemporaryFolder();

/// A read-write descriptor of a file in the temporary folder ($TMPDIR, else /tmp) that no name
/// reaches and that goes when it is closed, or -1; where bytes wait that cannot be read again or
/// taken back at their real place.
int OpenUnnamedTemporary();
/// The same in `folder`; -1 with errno set when no such file can be made there.
int OpenUnnamedTemporaryIn(const std::string& folder);

/// Feeds the descriptor `from` (standard input) to the conversion. What was read is held in
/// memory only until keep() is called (the first chunk or so), then in an unnamed temporary file
/// when the run may start over, or dropped when it may not.
class InputFeed {
public:
    /// Feeds from `from`; `spooling` is told once when what is read starts going to a file.
    InputFeed(int from, std::function<void()> spooling);
    ~InputFeed();
    InputFeed(const InputFeed&) = delete;
    InputFeed& operator=(const InputFeed&) = delete;

    /// The first time, a descriptor reading the input as it arrives; after that, a descriptor
    /// reading it again from its start (once all of it was read), or -1 when it was not kept.
    int open();
    /// Done with a descriptor from open().
    void close(int fd);
    /// The run's word, given once per start before anything is written: `mayRestart` keeps what
    /// is read for a second start; the first word decides.
    void keep(bool mayRestart);
    /// True when reading the input, or keeping it, failed; readError() is the system's reason.
    bool failed() const;
    int readError() const;

private:
    enum class Decision { Open, Keep, Drop };

    int m_from;
    std::function<void()> m_spooling;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_finished;
    Decision m_decision = Decision::Open;
    std::string m_early; // what was read before the decision
    int m_spool = -1;    // the kept input, once the decision is Keep
    int m_readEnd = -1;  // the socket the first start reads
    int m_writeEnd = -1; // its other end, the thread's
    int m_stopRead = -1; // readable once the thread must stop
    int m_stopWrite = -1;
    bool m_started = false;
    bool m_done = false; // the thread has read the input to its end, or stopped
    bool m_failed = false;
    int m_error = 0;

    void run();
    bool record(const char* data, std::size_t size);
    void stop();
};

} // namespace quillon
