// The pipeline's blocks of records and the runner that takes them through a run of planned steps
// on a pool of threads, handing them back in order. Internal to the pipeline.
#pragma once

#include "processing/pipeline.h"
#include "processing/pipeline_plan_internal.h"
#include "processing/sort_key.h"
#include "processing/thread_pool.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace quillon::detail {

/// How blocks are read and written.
struct BlockFormat {
    int separator = 0;
    bool wireIn = false;               ///< input lines are wire lines
    bool wireOut = false;              ///< records are written as wire lines
    const SortKeyPlan* keys = nullptr; ///< emitted before each line when set
};

/// Appends the output lines of `records` by `format`, each with its CR LF.
void AppendOutputLines(std::string& out, std::span<const Record> records,
                       const BlockFormat& format);

/// One block of records on its way through a run of steps.
struct Block {
    std::size_t index = 0;        ///< its place in the run, from 0
    std::string input;            ///< whole input lines, until split
    std::vector<Record> records;  ///< the records, once split
    std::span<const Record> view; ///< records written where they lie, in place of `records`
    bool split = false;           ///< `records` holds the records
    bool toBytes = false;         ///< the block ends as output lines, else as records
    std::string output;           ///< the output lines, when toBytes
    std::size_t read = 0;         ///< records the block had before the steps
    std::size_t most = 0;         ///< most fields of any of them
    int failedStep = -1;          ///< a step that stopped part-way, and its code
    int code = kOk;
    std::exception_ptr error;
    std::promise<void> done;
};

/// Splits the block's input lines into its records by `format` (wire lines decoded), their
/// blocks in `arena` when one is given.
void SplitBlock(Block& block, const BlockFormat& format, BlockArena* arena = nullptr);

/// Writes output to the ends on a thread of its own, in the order it was handed in, so that
/// reading and sharing out the next chunks overlaps writing the last ones; at most a few writes
/// wait, so that a slow output holds up the reading instead of filling memory.
class OrderedWriter {
public:
    /// Keeps up to `spares` buffers of finished writes for reuse: as many as there are blocks
    /// on their way, so that in the steady state no chunk needs fresh memory.
    OrderedWriter(StreamEnds& ends, std::size_t spares);
    /// Waits for the writes still queued, then ends the thread.
    ~OrderedWriter();
    OrderedWriter(const OrderedWriter&) = delete;
    OrderedWriter& operator=(const OrderedWriter&) = delete;

    /// Queues `bytes`, waiting while the queue is full; false once a write has failed. Rethrows
    /// what a write threw.
    bool write(std::string bytes);
    /// Waits until every queued write is done; false when one failed. Rethrows what one threw.
    bool finish();
    /// Moves the buffer of a finished write into `buffer` for reuse, its bytes left as written
    /// so that a reader filling it again grows nothing (LineReader::nextLines); false when none.
    bool spare(std::string& buffer);

private:
    StreamEnds& m_ends;
    std::size_t m_spares;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::string> m_queue;
    std::vector<std::string> m_spare;
    bool m_writing = false; // the thread holds a buffer it writes
    bool m_failed = false;
    bool m_stopping = false;
    std::exception_ptr m_error;
    std::thread m_thread;

    void run();
    bool outcome(); // under the lock: false when a write failed, rethrowing what one threw
};

/// The most blocks a BlockRunner with `workers` threads has on their way at once.
constexpr std::size_t BlocksInFlight(int workers) noexcept {
    return workers > 1 ? 2 * static_cast<std::size_t>(workers) + 1 : 1;
}

/// Hands blocks to the workers in order and takes them back in the same order, with a bounded
/// number in flight; with no pool everything happens on the calling thread.
class BlockRunner {
public:
    /// Runs the steps [first, last) of `plan`, which must outlive the runner.
    BlockRunner(Plan& plan, std::size_t first, std::size_t last, BlockFormat format,
                ThreadPool* pool);
    ~BlockRunner() { drain(); }

    /// Feeds the blocks that `next()` gives (a null one ends them) and hands each, done and in
    /// order, to `take(block)`, which returns false to stop. Rethrows what a block threw. False
    /// when it stopped: at a block whose step stopped part-way (see stoppedStep) or by `take`.
    template <class Next, class Take> bool run(Next&& next, Take&& take) {
        for (std::unique_ptr<Block> block = next(); block; block = next())
            if (!add(std::move(block), take)) {
                drain();
                return false;
            }
        while (!m_flight.empty())
            if (!takeFront(take)) {
                drain();
                return false;
            }
        return true;
    }

    /// The step that stopped part-way on a block, or -1; its code in stopCode().
    int stoppedStep() const noexcept { return m_stoppedStep; }
    int stopCode() const noexcept { return m_stopCode; }

private:
    Plan& m_plan;
    std::size_t m_first;
    std::size_t m_last;
    BlockFormat m_format;
    ThreadPool* m_pool;
    std::size_t m_most;
    std::size_t m_next = 0;
    std::deque<std::unique_ptr<Block>> m_flight;
    // One per worker: the records of a block that ends as output lines live only while the
    // worker takes it through the steps, so each block reuses the memory of the one before.
    std::vector<BlockArena> m_arenas;
    int m_stoppedStep = -1;
    int m_stopCode = kOk;

    void process(Block& block, int worker);
    void submit(std::unique_ptr<Block> block);
    // Waits for every block still in flight, without taking them: after a stop.
    void drain();
    // The block's outcome before `take` sees it: false when a step stopped on it.
    bool accepted(Block& block);

    template <class Take> bool add(std::unique_ptr<Block> block, Take& take) {
        block->index = m_next++;
        if (!m_pool) {
            process(*block, 0);
            return accepted(*block) && take(*block);
        }
        submit(std::move(block));
        while (m_flight.size() >= m_most)
            if (!takeFront(take))
                return false;
        return true;
    }

    template <class Take> bool takeFront(Take& take) {
        std::unique_ptr<Block> block = std::move(m_flight.front());
        m_flight.pop_front();
        block->done.get_future().wait();
        return accepted(*block) && take(*block);
    }
};

} // namespace quillon::detail
