#include "processing/apply_on_workers.h"

#include "core/messages.h"
#include "processing/history.h"
#include "processing/thread_pool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>

namespace quillon {

namespace {

// Records per part: enough that handing one out costs nothing beside its work, few enough that
// the parts finish close together and the reports between them come often.
constexpr std::size_t kPartRecords = 16384;
// Tables smaller than this are applied on the calling thread.
constexpr std::size_t kPartsFrom = 4 * kPartRecords;
// How long the calling thread waits for a part before it reports again.
constexpr std::chrono::milliseconds kReportInterval{10};

struct Part {
    std::size_t begin = 0; // its first record's place in the table
    std::vector<Record> records;
    StepEffect effect;
    std::string argument;
    int code = kOk;
    std::exception_ptr error;
};

// Puts every part's records back into `records`, in order, the parts moved on the workers.
void gather(std::vector<Part>& parts, std::vector<Record>& records, ThreadPool& pool) {
    std::vector<std::size_t> starts(parts.size() + 1, 0);
    for (std::size_t p = 0; p < parts.size(); ++p)
        starts[p + 1] = starts[p] + parts[p].records.size();
    records.clear();
    records.resize(starts.back());
    pool.forEach(parts.size(), [&](std::size_t p, int) {
        std::move(parts[p].records.begin(), parts[p].records.end(),
                  records.begin() + static_cast<std::ptrdiff_t>(starts[p]));
        std::vector<Record>().swap(parts[p].records);
    });
}

} // namespace

std::optional<int> ApplyOnWorkers(PreparedStep& step, TCsvList& table, const ApplyContext& context,
                                  ThreadPool& pool) {
    std::vector<Record>& records = table.records();
    const std::size_t n = records.size();
    if (pool.size() < 2 || n < kPartsFrom || !context.effect || !context.effect->empty())
        return std::nullopt;

    std::vector<std::unique_ptr<PreparedStep>> copies;
    for (int w = 0; w < pool.size(); ++w)
        copies.push_back(step.clone());
    std::vector<Part> parts((n + kPartRecords - 1) / kPartRecords);
    for (std::size_t p = 0; p < parts.size(); ++p) {
        parts[p].begin = p * kPartRecords;
        parts[p].records.reserve(std::min(n, (p + 1) * kPartRecords) - parts[p].begin);
    }
    // The window's thread waits in forEach, so nothing reads the table while the parts take
    // its records.
    pool.forEach(parts.size(), [&](std::size_t p, int) {
        const auto begin = records.begin() + static_cast<std::ptrdiff_t>(parts[p].begin);
        const auto end = records.begin() +
                         static_cast<std::ptrdiff_t>(std::min(n, parts[p].begin + kPartRecords));
        std::move(begin, end, std::back_inserter(parts[p].records));
    });
    records.clear();

    std::mutex mutex;
    std::condition_variable partDone;
    std::size_t ended = 0;          // parts ended, under the mutex
    std::size_t recordsDone = 0;    // their records
    std::atomic<bool> stop = false; // parts not begun yet are left as they are
    for (std::size_t p = 0; p < parts.size(); ++p) {
        pool.submit([&, p](int worker) {
            Part& part = parts[p];
            const std::size_t count = part.records.size();
            if (!stop.load(std::memory_order_relaxed)) {
                try {
                    ApplyContext own;
                    own.effect = &part.effect;
                    own.errorArgument = &part.argument;
                    part.code = copies[static_cast<std::size_t>(worker)]->apply(part.records, own);
                } catch (...) {
                    part.error = std::current_exception();
                }
            }
            const std::lock_guard<std::mutex> lock(mutex);
            ++ended;
            recordsDone += count;
            partDone.notify_one();
        });
    }
    // The calling thread reports as the parts end; a cancel stops the parts not begun.
    std::exception_ptr cancelled;
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (ended < parts.size()) {
            partDone.wait_for(lock, kReportInterval);
            if (cancelled || !context.progress)
                continue;
            const std::size_t done = recordsDone;
            lock.unlock();
            try {
                DoProgress(*context.progress, n, done - done % 100);
            } catch (...) {
                cancelled = std::current_exception();
                stop = true;
            }
            lock.lock();
        }
    }
    // The last report, with every record done: a cancel there is seen as a step's cancel at its
    // last record is.
    if (!cancelled && context.progress) {
        try {
            DoProgress(*context.progress, n, n - n % 100);
        } catch (...) {
            cancelled = std::current_exception();
        }
    }

    std::exception_ptr error = cancelled;
    bool whole = true; // the parts stand for one run over the table
    for (const Part& part : parts) {
        if (part.error && !error)
            error = part.error;
        if (part.code != kOk || !part.effect.order().empty())
            whole = false;
    }
    // Back as it was, each part by its own effect: for the run over the whole table, which
    // stops where one run stops and names that place, or for whoever handles the error.
    // The parts are undone on the workers too: a cancel late in a large step waits for it.
    const auto takeBack = [&] {
        try {
            pool.forEach(parts.size(), [&](std::size_t p, int) {
                TCsvList own;
                own.records().swap(parts[p].records);
                parts[p].effect.undo(own);
                own.records().swap(parts[p].records);
            });
        } catch (...) {
            gather(parts, records, pool); // whatever happened, no record stays behind
            throw;
        }
        gather(parts, records, pool);
    };
    if (error || !whole) {
        takeBack();
        if (error)
            std::rethrow_exception(error);
        return std::nullopt;
    }
    try {
        std::vector<StepEffect*> effects;
        std::vector<std::size_t> offsets;
        for (Part& part : parts) {
            effects.push_back(&part.effect);
            offsets.push_back(part.begin);
        }
        context.effect->appendParts(effects, offsets, pool);
    } catch (const std::bad_alloc&) {
        takeBack(); // the effect holds no entry of the parts
        throw;
    }
    gather(parts, records, pool);
    return kOk;
}

} // namespace quillon
