#include "processing/pipeline_blocks_internal.h"

#include "core/clean_lines.h"
#include "core/csv_list.h"
#include "core/csv_rules.h"
#include "core/line_chunks.h"
#include "core/line_walker.h"
#include "processing/cluster_part.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <span>
#include <utility>

namespace quillon::detail {

namespace {

// Runs the steps [first, last) of `plan` over the block's records on worker `worker`. A block
// that failed still passes the InOrder turns, or the blocks after it would wait for ever.
void applySteps(Block& block, Plan& plan, std::size_t first, std::size_t last, int worker) {
    for (std::size_t i = first; i < last; ++i) {
        PlannedStep& step = *plan.steps[i];
        const bool inOrder = step.order == StepOrder::InOrder;
        if (inOrder)
            step.turn.wait(block.index);
        if (!block.error && block.failedStep < 0) {
            try {
                PreparedStep& prepared =
                    inOrder ? *step.shared : *step.perWorker[static_cast<std::size_t>(worker)];
                if (const int code = prepared.apply(block.records, {}); code != kOk) {
                    block.failedStep = static_cast<int>(i);
                    block.code = code;
                }
            } catch (...) {
                block.error = std::current_exception();
            }
        }
        if (inOrder)
            step.turn.pass();
    }
}

// Splits the block's input lines by the comma rules into records in `arena` that remember their
// lines (Record::inArenaFromLine), keeping the input, so that writeAsRead() can copy the lines
// of records that no step changed. The same records as SplitRecordLines gives.
void splitKeepingLines(Block& block, BlockArena& arena) {
    const std::string_view text =
        std::string_view(block.input).substr(0, InputEnd(block.input, 0, LineEnds::Input));
    FieldBuilder builder;
    std::size_t most = 0;
    constexpr std::size_t kLimit = std::numeric_limits<std::uint32_t>::max();
    for (std::size_t pos = 0; pos < text.size();) {
        const LineEnd end = FindLineEnd(text, pos, LineEnds::Input);
        const std::string_view line = text.substr(pos, end.end - pos);
        if (line.size() <= kLongLine && end.next <= kLimit) {
            splitLine(line, 0, builder);
            block.records.push_back(Record::inArenaFromLine(
                builder.view(), builder.ends, arena, static_cast<std::uint32_t>(pos),
                static_cast<std::uint32_t>(end.next - pos)));
        } else {
            block.records.push_back(splitRecord(line, 0, builder));
        }
        most = std::max(most, block.records.back().fieldCount());
        pos = end.next;
    }
    block.most = most;
    block.split = true;
}

// Appends the output lines of the block's records by the comma rules: a run of records that no
// step changed and whose lines follow one another is copied from the input as far as the writer
// would write those lines back as they were read; every other record is written.
void writeAsRead(Block& block) {
    const std::string_view input = block.input;
    const std::span<const Record> records = block.records;
    std::string& out = block.output;
    out.reserve(input.size() + input.size() / 8);
    std::size_t written = 0; // records before this are in `out`
    std::size_t i = 0;
    auto writeUpTo = [&](std::size_t end) {
        if (end > written)
            AppendRecordLines(out, records.subspan(written, end - written), 0);
        written = end;
    };
    while (i < records.size()) {
        std::uint32_t offset = 0;
        std::uint32_t size = 0;
        if (!records[i].lineAsRead(offset, size)) {
            ++i;
            continue;
        }
        // The records from i on whose lines lie end to end, from `offset` to `end`.
        std::size_t last = i + 1;
        std::size_t end = std::size_t{offset} + size;
        for (std::uint32_t o = 0, n = 0;
             last < records.size() && records[last].lineAsRead(o, n) && o == end; ++last)
            end += n;
        writeUpTo(i);
        for (std::size_t from = offset; i < last;) {
            const CleanRun run = CleanCommaLines(input.substr(0, end), from);
            out.append(input.substr(from, run.end - from));
            i += run.records;
            written = i;
            if (i == last)
                break;
            // A line the writer changes (a blank around a comma, a quote it does not need) is
            // written from its record; the run goes on after it.
            records[i].lineAsRead(offset, size);
            writeUpTo(++i);
            from = std::size_t{offset} + size;
        }
    }
    writeUpTo(records.size());
}

} // namespace

void AppendOutputLines(std::string& out, std::span<const Record> records,
                       const BlockFormat& format) {
    if (!format.keys && !format.wireOut) {
        AppendRecordLines(out, records, format.separator);
        return;
    }
    std::string key;
    for (const Record& record : records) {
        if (format.keys) {
            key.clear();
            AppendSortKey(key, record, *format.keys);
            AppendHexDigits(out, key);
            out += '\t';
        }
        if (format.wireOut)
            AppendWireLine(out, record);
        else
            AppendRecordLine(out, record, format.separator);
        out += "\r\n";
    }
}

void SplitBlock(Block& block, const BlockFormat& format, BlockArena* arena) {
    block.most = SplitRecordLines(block.input, format.separator, block.records, arena);
    std::string().swap(block.input);
    block.split = true;
    if (format.wireIn)
        block.most = DecodeWireRecords(block.records);
}

namespace {

// Writes queued beyond the one under way: enough to ride out an uneven pace of either side.
constexpr std::size_t kQueuedWrites = 4;
// Workers enough for blocks that no step touches (see the BlockRunner).
constexpr int kCopyWorkers = 4;

} // namespace

OrderedWriter::OrderedWriter(StreamEnds& ends, std::size_t spares)
    : m_ends(ends), m_spares(spares), m_thread([this] { run(); }) {}

OrderedWriter::~OrderedWriter() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

bool OrderedWriter::outcome() {
    if (m_error)
        std::rethrow_exception(std::exchange(m_error, nullptr));
    return !m_failed;
}

bool OrderedWriter::write(std::string bytes) {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_queue.size() < kQueuedWrites || m_failed || m_error; });
    if (!outcome())
        return false;
    m_queue.push_back(std::move(bytes));
    m_changed.notify_all();
    return true;
}

bool OrderedWriter::finish() {
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return (m_queue.empty() && !m_writing) || m_failed || m_error; });
    return outcome();
}

bool OrderedWriter::spare(std::string& buffer) {
    std::lock_guard lock(m_mutex);
    if (m_spare.empty())
        return false;
    buffer = std::move(m_spare.back());
    m_spare.pop_back();
    return true;
}

void OrderedWriter::run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [&] { return !m_queue.empty() || m_stopping; });
        // After a failure the rest is dropped: nothing after a gap may reach the output.
        if (m_queue.empty() || m_failed || m_error) {
            if (m_stopping)
                return;
            m_queue.clear();
            continue;
        }
        std::string bytes = std::move(m_queue.front());
        m_queue.pop_front();
        m_writing = true;
        lock.unlock();
        bool written = false;
        std::exception_ptr error;
        try {
            written = m_ends.write(bytes);
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        m_writing = false;
        m_failed = m_failed || (!written && !error);
        if (error)
            m_error = error;
        if (m_spare.size() < m_spares)
            m_spare.push_back(std::move(bytes));
        m_changed.notify_all();
    }
}

BlockRunner::BlockRunner(Plan& plan, std::size_t first, std::size_t last, BlockFormat format,
                         ThreadPool* pool)
    : m_plan(plan), m_first(first), m_last(last), m_format(format), m_pool(pool),
      m_most(BlocksInFlight(pool ? pool->size() : 1)),
      m_arenas(static_cast<std::size_t>(pool ? pool->size() : 1)) {
    // Blocks that no step touches take a few workers to keep up with the reading; more in
    // flight would only fault in more fresh buffers.
    if (first == last && pool)
        m_most = std::min(m_most, BlocksInFlight(kCopyWorkers));
}

// Takes a block through the runner's steps, and into output lines when it ends as bytes.
void BlockRunner::process(Block& block, int worker) {
    // Lines that no step touches go straight from the input to the output: most are written
    // back as they were read, and then no record is made for them at all.
    if (m_first == m_last && block.toBytes && !block.split && block.view.empty() &&
        !m_format.wireIn && !m_format.wireOut && !m_format.keys) {
        try {
            const LineCounts counts =
                TranscribeRecordLines(block.input, m_format.separator, block.output);
            std::string().swap(block.input);
            block.split = true;
            block.read = counts.records;
            block.most = counts.most;
        } catch (...) {
            block.error = std::current_exception();
        }
        return;
    }
    // Records that end here as output lines take their blocks from the worker's arena, which
    // the records of its last block have left. By the comma rules they also remember their
    // lines, so that the lines of records that no step changes are written as they were read.
    BlockArena* arena = nullptr;
    bool asRead = false;
    if (block.toBytes && !block.split) {
        arena = &m_arenas[static_cast<std::size_t>(worker)];
        arena->reset();
        asRead = m_format.separator == 0 && !m_format.wireIn && !m_format.wireOut &&
                 !m_format.keys && block.view.empty();
    }
    try {
        if (asRead)
            splitKeepingLines(block, *arena);
        else if (!block.split)
            SplitBlock(block, m_format, arena);
        block.read = block.records.size();
    } catch (...) {
        block.error = std::current_exception();
    }
    applySteps(block, m_plan, m_first, m_last, worker);
    if (block.toBytes && !block.error && block.failedStep < 0) {
        try {
            if (asRead)
                writeAsRead(block);
            else if (!block.view.empty())
                AppendOutputLines(block.output, block.view, m_format);
            else
                AppendOutputLines(block.output, block.records, m_format);
        } catch (...) {
            block.error = std::current_exception();
        }
    }
    // Whatever happened, no record may outlive the arena's next reset.
    if (block.toBytes) {
        std::vector<Record>().swap(block.records);
        std::string().swap(block.input);
    }
}

void BlockRunner::submit(std::unique_ptr<Block> block) {
    Block* raw = block.get();
    m_flight.push_back(std::move(block));
    m_pool->submit([this, raw](int worker) {
        process(*raw, worker);
        raw->done.set_value();
    });
}

void BlockRunner::drain() {
    for (auto& block : m_flight)
        block->done.get_future().wait();
    m_flight.clear();
}

bool BlockRunner::accepted(Block& block) {
    if (block.error)
        std::rethrow_exception(block.error);
    if (block.failedStep >= 0) {
        m_stoppedStep = block.failedStep;
        m_stopCode = block.code;
        return false;
    }
    return true;
}

} // namespace quillon::detail
