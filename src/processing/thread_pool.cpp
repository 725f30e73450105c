/*
 * Threads share one queue guarded by m_mutex: submit appends a task and wakes a thread, and work
 * pops from the front. forEach builds on submit, blocking its caller on a mutex and condition of
 * its own until its runners finish. Destruction sets a stop flag that threads heed once the queue
 * is empty.
 */
#include "processing/thread_pool.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <sched.h>

namespace quillon {

ThreadPool::ThreadPool(int workers) {
    const int count = workers < 1 ? 1 : workers;
    m_threads.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        m_threads.emplace_back([this, i] { work(i); });
}

ThreadPool::~ThreadPool() {
    {
        // Setting the flag under the lock keeps a worker between its check and its sleep from
        // missing the wake-up.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
}

void ThreadPool::submit(std::function<void(int)> task) {
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    m_wake.notify_one();
}

void ThreadPool::work(int worker) {
    for (;;) {
        std::function<void(int)> task;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [&] { return m_stopping || !m_tasks.empty(); });
            if (m_tasks.empty())
                return;
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        // Run with the lock released, so other workers can take tasks meanwhile; an escaping
        // exception would terminate the process.
        task(worker);
    }
}

void ThreadPool::forEach(std::size_t count, const std::function<void(std::size_t, int)>& task) {
    if (count == 0)
        return;
    std::mutex mutex;
    std::condition_variable done;
    std::atomic<std::size_t> next{0};
    // One runner per worker, each taking the next index until none is left: no queue of count
    // entries, and uneven items even out. A runner touches nothing of this frame after it has
    // said it is done.
    const std::size_t runners = std::min<std::size_t>(count, m_threads.size());
    std::size_t running = runners;
    std::exception_ptr error; // the first task's that threw; the others still run
    for (std::size_t r = 0; r < runners; ++r) {
        submit([&](int worker) {
            // fetch_add hands each index to one runner, and each runner overshoots once: count 3
            // with 2 runners leaves next at 5.
            for (std::size_t i; (i = next.fetch_add(1)) < count;) {
                try {
                    task(i, worker);
                } catch (...) {
                    std::lock_guard lock(mutex);
                    if (!error)
                        error = std::current_exception();
                }
            }
            // Notifying under the lock stops the waiter from returning and destroying done during
            // the call.
            std::lock_guard lock(mutex);
            if (--running == 0)
                done.notify_all();
        });
    }
    std::unique_lock lock(mutex);
    done.wait(lock, [&] { return running == 0; });
    if (error)
        std::rethrow_exception(error);
}

int UsableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    // The affinity mask can allow fewer processors than the machine has; hardware_concurrency is
    // the fallback and may itself report 0.
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0)
            return count;
    }
    const unsigned hardware = std::thread::hardware_concurrency();
    return hardware > 0 ? static_cast<int>(hardware) : 1;
}

} // namespace quillon
