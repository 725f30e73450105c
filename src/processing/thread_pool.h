// A fixed set of worker threads that run tasks in the order they were handed in.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace quillon {

/// Workers numbered 0 to size() - 1; a task is told which worker runs it, so that it can use
/// that worker's own scratch. Tasks start in the order they were handed in.
class ThreadPool {
public:
    /// Starts `workers` threads (at least one).
    explicit ThreadPool(int workers);
    /// Runs the tasks still queued, then ends the threads.
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    int size() const noexcept { return static_cast<int>(m_threads.size()); }
    /// Queues `task`, which must not throw; it runs on some worker with that worker's number.
    void submit(std::function<void(int worker)> task);
    /// Runs `task(i, worker)` for every i below `count` on the workers and returns when all ran;
    /// rethrows the first exception a task threw. Not for use from inside a task.
    void forEach(std::size_t count, const std::function<void(std::size_t i, int worker)>& task);

private:
    std::vector<std::thread> m_threads;
    std::deque<std::function<void(int)>> m_tasks;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;

    void work(int worker);
};

/// The number of processors this process may run on (at least 1).
int UsableProcessors();

} // namespace quillon
