#include "processing/pipeline.h"

#include "core/csv_list.h"
#include "core/csv_rules.h"
#include "core/line_chunks.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "processing/cluster_part.h"
#include "processing/field_list.h"
#include "processing/pipeline_blocks_internal.h"
#include "processing/pipeline_plan_internal.h"
#include "processing/sort_key.h"
#include "processing/thread_pool.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <optional>
#include <span>
#include <sys/stat.h>

namespace quillon {

namespace {

using detail::Block;
using detail::BlockFormat;
using detail::BlockRunner;
using detail::ColumnsBefore;
using detail::NamesAfterSteps;
using detail::Plan;
using detail::PlannedStep;

// Records per block when the steps after a sort work on the table.
constexpr std::size_t kTableBlock = 16384;
// Records per block when the table is written: a block's output lines are given room for the
// worst case, about twice its records' bytes, and twice the workers' blocks are in flight, so
// with a table's blocks of 16384 records that room came to as much as the table itself.
constexpr std::size_t kWriteBlock = 2048;
// Input bytes per block at most when steps run on the blocks: the records of such a block stay
// in the worker's own cache through all of its steps, and the blocks in flight on every core
// fit in the shared one, where chunks of a megabyte had each step fetch the records from memory
// again and fault in fresh pages for every block.
constexpr std::size_t kStepBlockBytes = std::size_t{1} << 18;

// What one start ended with.
struct Attempt {
    PipelineResult result;
    std::size_t columns = 0;   // the whole input's column count, once read to its end
    int restartBefore = -1;    // start over with the steps before this one,
    int restartCode = kOk;     // which stopped part-way with this code
    bool restartExact = false; // start over with the column count found

    void readFailed(ReadStatus status, int error) {
        result.read = status;
        result.readError = error;
    }
    void stepFailed(std::size_t step, int code) {
        result.failedStep = static_cast<int>(step);
        result.code = code;
    }
    // Takes the step that stopped part-way on a block of `runner`, so the next start runs it on
    // the whole table.
    void restartAt(const BlockRunner& runner) {
        restartBefore = runner.stoppedStep();
        restartCode = runner.stopCode();
    }
};

// The first chunk of the input, and what its first line tells.
struct FirstChunk {
    std::unique_ptr<Block> block = std::make_unique<Block>();
    std::vector<std::string> items; // the header's items; empty without a header
    std::size_t itemCount = 0;      // the first line's items (SplitFirstLine)
    std::size_t bytes = 0;          // bytes of record lines in the chunk
};

// Room in `table` for the records the file's size suggests, so that the table does not grow by
// doubling, with the old and the new array both held for a moment.
void reserveTable(int fd, const FirstChunk& first, std::vector<Record>& table) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || first.bytes == 0)
        return;
    const auto size = static_cast<double>(st.st_size);
    const double estimate = size / static_cast<double>(first.bytes) *
                            static_cast<double>(first.block->records.size()) * 1.05;
    table.reserve(static_cast<std::size_t>(std::min(estimate, 1e9)));
}

// Blocks of `records` records over the table's records [0, count), made by `fill(block, begin,
// end)`: the source of a BlockRunner over a table.
template <class Fill>
auto tableBlocks(std::size_t count, Fill fill, std::size_t records = kTableBlock) {
    return [count, fill, records, begin = std::size_t{0}]() mutable -> std::unique_ptr<Block> {
        if (begin >= count)
            return nullptr;
        auto block = std::make_unique<Block>();
        const std::size_t end = std::min(count, begin + records);
        fill(*block, begin, end);
        block->split = true;
        begin = end;
        return block;
    };
}

class PipelineRun {
public:
    PipelineRun(const PreparedDefinition& steps, StreamEnds& ends, const PipelineOptions& options)
        : m_steps(steps), m_ends(ends), m_options(options), m_part(options.part),
          m_separator(RuleOf(options.openOption)), m_header(HasHeader(options.openOption)) {}

    PipelineResult run() {
        std::size_t limit = m_steps.size();
        std::optional<std::size_t> exactColumns;
        for (;;) {
            Attempt attempt = once(limit, exactColumns);
            if (attempt.restartBefore < 0 && !attempt.restartExact) {
                if (attempt.result.failedStep < 0 && m_steps.empty())
                    attempt.result.code = kErrNoSteps;
                return attempt.result;
            }
            if (!m_ends.restart()) {
                attempt.result.written = false;
                return attempt.result;
            }
            if (attempt.restartBefore >= 0)
                m_wholeStep = static_cast<std::size_t>(attempt.restartBefore);
            if (attempt.restartExact)
                exactColumns = attempt.columns;
        }
    }

private:
    const PreparedDefinition& m_steps;
    StreamEnds& m_ends;
    const PipelineOptions& m_options;
    const ClusterPart& m_part;
    int m_separator;

    // Adds lines to `chunk` until it ends outside quotes, so that no record of the standard
    // reading is cut between two blocks; false when a read failed on the way.
    bool completeRecords(LineReader& reader, std::string& chunk) const {
        std::string more;
        // Only the added lines are read again: a quote left open early in a large file would
        // otherwise cost a pass over the whole chunk for every line added.
        for (bool open = EndsInsideQuotes(chunk, m_separator); open;) {
            if (!reader.nextLines(1, more))
                return !reader.failed();
            open = EndsInsideQuotes(more, m_separator, true);
            chunk += more;
        }
        return true;
    }
    bool m_header;
    std::optional<ThreadPool> m_pool;
    // A step that stopped part-way on a run in an earlier start: it runs on the whole table.
    std::size_t m_wholeStep = static_cast<std::size_t>(-1);

    // How records are written at the end, the key fields kept in `keys`.
    BlockFormat outputFormat(std::size_t columns, SortKeyPlan& keys) const {
        BlockFormat format{m_separator, false, m_part.wireOut, nullptr};
        if (m_part.keysOf) {
            keys = SortKeyPlanFor(*m_part.keysOf, static_cast<int>(columns));
            format.keys = &keys;
        }
        return format;
    }

    int workers() const { return m_pool ? m_pool->size() : 1; }

    // The most the reader reads at once: a chunk, or less for a smaller file, so that a file
    // of one record does not map a chunk's buffer.
    std::size_t readSize(int fd) const {
        const std::size_t chunk = std::max<std::size_t>(m_options.chunkBytes, 1 << 16);
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0)
            return chunk;
        return std::min(chunk, static_cast<std::size_t>(st.st_size) + 1);
    }
    ThreadPool* pool() { return m_pool ? &*m_pool : nullptr; }

    bool writeHeader(const std::vector<std::string>& names, Attempt& attempt) {
        if (!m_header || m_ends.write(HeaderLine(names, m_separator)))
            return true;
        attempt.result.written = false;
        return false;
    }

    bool codesDiffer(const Plan& plan, std::size_t limit, std::size_t guess,
                     std::size_t columns) const;
    bool readFirstChunk(LineReader& reader, FirstChunk& first, Attempt& attempt);
    Attempt once(std::size_t limit, std::optional<std::size_t> exactColumns);
    bool streamBlocks(Plan& plan, LineReader& reader, FirstChunk& first, std::size_t& most,
                      std::vector<Record>& table, const BlockFormat& format, Attempt& attempt);
    Attempt finishWithTable(Attempt attempt, Plan& plan, std::vector<Record> table,
                            const std::vector<std::string>& items);
    bool applyWholeStep(Plan& plan, std::size_t i, std::vector<Record>& table, Attempt& attempt);
    bool applyOnTable(Plan& plan, std::size_t first, std::size_t last, std::vector<Record>& table,
                      Attempt& attempt);
    bool writeTable(std::vector<Record>& table, const std::vector<std::string>& names,
                    std::size_t columns, Attempt& attempt);
    void releaseTable(std::vector<Record>& table);
};

// The field-list codes of the steps up to `limit` depend on the column count only through -8;
// true when `columns` gives any of them another code than `guess` did.
bool PipelineRun::codesDiffer(const Plan& plan, std::size_t limit, std::size_t guess,
                              std::size_t columns) const {
    for (std::size_t i = 0; i < std::min(limit, m_steps.size()); ++i) {
        FieldMarks a;
        FieldMarks b;
        const std::string& fields = m_steps.steps()[i].Fields;
        const int before =
            ParseFieldList(fields, ColumnsBefore(plan, i, static_cast<int>(guess)), a);
        const int after =
            ParseFieldList(fields, ColumnsBefore(plan, i, static_cast<int>(columns)), b);
        if (before != after)
            return true;
        if (before != kOk)
            return false;
    }
    return false;
}

// Reads the first chunk, takes the header off it and splits its records; false when a read
// failed.
bool PipelineRun::readFirstChunk(LineReader& reader, FirstChunk& first, Attempt& attempt) {
    std::string& input = first.block->input;
    if (!reader.nextLines(m_options.chunkBytes, input) && reader.failed()) {
        attempt.readFailed(ReadStatus::ReadFailed, reader.error());
        return false;
    }
    reader.shrink();
    if (!completeRecords(reader, input)) {
        attempt.readFailed(ReadStatus::ReadFailed, reader.error());
        return false;
    }
    const LineEnd firstEnd = FindRecordEnd(input, m_separator);
    const std::string_view firstLine = std::string_view(input).substr(0, firstEnd.end);
    // Only a header's items are ever written; of any other first line its count is enough, and
    // a line of a hundred million commas is never held as that many strings.
    if (m_header) {
        first.items = SplitFirstLine(firstLine, m_separator);
        first.itemCount = first.items.size();
        input.erase(0, firstEnd.next);
        if ((input.empty() && !reader.nextLines(m_options.chunkBytes, input) && reader.failed()) ||
            !completeRecords(reader, input)) {
            attempt.readFailed(ReadStatus::ReadFailed, reader.error());
            return false;
        }
    } else {
        detail::FieldCounter counter;
        detail::splitFirstLine(firstLine, m_separator, counter);
        first.itemCount = counter.count;
    }
    // Every file read gives at least one record, of an empty line when it has no record line.
    if (input.empty())
        input.assign("\r");
    first.bytes = input.size();
    BlockFormat format{m_separator, m_part.wireIn, false, nullptr};
    detail::SplitBlock(*first.block, format);
    return true;
}

Attempt PipelineRun::once(std::size_t limit, std::optional<std::size_t> exactColumns) {
    Attempt attempt;
    const int fd = m_ends.openInput();
    if (fd < 0) {
        attempt.readFailed(ReadStatus::OpenFailed, errno);
        return attempt;
    }
    struct Closer {
        StreamEnds& ends;
        int fd;
        ~Closer() { ends.closeInput(fd); }
    } closer{m_ends, fd};

    LineReader reader(fd, LineEnds::Input, readSize(fd));
    FirstChunk first;
    if (!readFirstChunk(reader, first, attempt))
        return attempt;
    // Threads only for an input of more than one chunk: a small file is done before they
    // would have started.
    if (!m_pool && m_options.jobs > 1 && !reader.atEnd())
        m_pool.emplace(m_options.jobs);
    std::size_t most =
        std::max({std::size_t{1}, first.itemCount, first.block->most, m_part.leastColumns});
    const std::size_t guess = exactColumns ? *exactColumns : most;

    Plan plan = detail::MakePlan(m_steps, {limit, static_cast<int>(guess), exactColumns.has_value(),
                                           workers(), m_wholeStep, m_header});
    SortKeyPlan keys;
    const auto guessAfter =
        static_cast<std::size_t>(ColumnsBefore(plan, plan.steps.size(), static_cast<int>(guess)));
    const BlockFormat format = outputFormat(guessAfter, keys);
    if (m_part.keysOf && !exactColumns) {
        plan.mayRestart = true;
        plan.restartSeldom = false;
    }
    m_ends.beginOutput(plan.mayRestart, plan.restartSeldom);
    // Column names are made for a header line only: a line of a hundred million commas would
    // take that many strings.
    if (plan.streamsOut() && m_header &&
        !writeHeader(
            NamesAfterSteps(plan, plan.steps.size(), ColumnNamesOf(first.items, guess, true)),
            attempt))
        return attempt;

    std::vector<Record> table;
    if (!plan.streamsOut())
        reserveTable(fd, first, table);
    if (!streamBlocks(plan, reader, first, most, table, format, attempt))
        return attempt;
    attempt.result.stoppedAtEofByte = reader.stoppedAtEofByte();
    attempt.columns = most;
    attempt.result.columns = most;
    attempt.result.firstLineItems = first.itemCount;
    if (!exactColumns && most != guess &&
        ((plan.streamsOut() && m_header) || m_part.keysOf ||
         codesDiffer(plan, plan.steps.size() + 1, guess, most))) {
        attempt.restartExact = true;
        return attempt;
    }
    if (plan.code != kOk && plan.steps.size() <= plan.firstWhole)
        attempt.stepFailed(plan.steps.size(), plan.code);
    if (plan.streamsOut())
        return attempt;
    return finishWithTable(std::move(attempt), plan, std::move(table), first.items);
}

// Takes the input's blocks through the steps before the first on the whole table: written out
// when nothing needs the whole table, else gathered in `table`. Keeps the most fields of a
// record in `most`; false when the start ends here (a read or write failed, or a step stopped).
bool PipelineRun::streamBlocks(Plan& plan, LineReader& reader, FirstChunk& first, std::size_t& most,
                               std::vector<Record>& table, const BlockFormat& format,
                               Attempt& attempt) {
    const bool streamsOut = plan.streamsOut();
    const std::size_t blockBytes = plan.firstWhole > 0
                                       ? std::min(m_options.chunkBytes, kStepBlockBytes)
                                       : m_options.chunkBytes;
    std::size_t mostFields = first.block->most;
    std::size_t records = 0;
    // An input of more than one chunk is written on a thread of its own while the calling
    // thread reads and converts, also with one worker: the job count is the threads that
    // convert, and this one only waits on the output. A one-chunk input starts no thread.
    // Written blocks' buffers hold the next chunks, so that reading a chunk does not fault in
    // fresh pages each time (at most the blocks in flight come back before one is taken again).
    std::optional<detail::OrderedWriter> writer;
    if (streamsOut && (m_pool || !reader.atEnd()))
        writer.emplace(m_ends, detail::BlocksInFlight(workers()) + 8);
    auto take = [&](Block& block) {
        most = std::max(most, block.most);
        mostFields = std::max(mostFields, block.most);
        records += block.read;
        if (streamsOut) {
            if (!(writer ? writer->write(std::move(block.output)) : m_ends.write(block.output))) {
                attempt.result.written = false;
                return false;
            }
        } else {
            table.insert(table.end(), std::make_move_iterator(block.records.begin()),
                         std::make_move_iterator(block.records.end()));
        }
        if (m_options.recordsRead)
            m_options.recordsRead(records);
        return true;
    };
    std::unique_ptr<Block> pending = std::move(first.block);
    auto next = [&]() -> std::unique_ptr<Block> {
        std::unique_ptr<Block> block = std::move(pending);
        if (!block) {
            block = std::make_unique<Block>();
            if (writer)
                writer->spare(block->input);
            if (!reader.nextLines(blockBytes, block->input) ||
                !completeRecords(reader, block->input))
                return nullptr;
            reader.shrink();
        }
        block->toBytes = streamsOut;
        return block;
    };
    BlockFormat streamed = format;
    streamed.wireIn = m_part.wireIn;
    BlockRunner runner(plan, 0, plan.firstWhole, streamed, pool());
    const bool done = runner.run(next, take);
    attempt.result.mostFields = mostFields;
    if (done && writer && !writer->finish()) {
        attempt.result.written = false;
        return false;
    }
    if (!done) {
        attempt.restartAt(runner);
        return false;
    }
    if (reader.failed()) {
        attempt.readFailed(ReadStatus::ReadFailed, reader.error());
        return false;
    }
    return true;
}

// The steps from the first on the whole table on, over the table, then the table written.
Attempt PipelineRun::finishWithTable(Attempt attempt, Plan& plan, std::vector<Record> table,
                                     const std::vector<std::string>& items) {
    const auto columns = static_cast<int>(attempt.columns);
    std::size_t i = plan.firstWhole;
    while (i < plan.steps.size()) {
        if (plan.steps[i]->order == StepOrder::Whole) {
            if (!applyWholeStep(plan, i, table, attempt))
                break;
            ++i;
            continue;
        }
        std::size_t end = i;
        while (end < plan.steps.size() && plan.steps[end]->order != StepOrder::Whole)
            ++end;
        if (!applyOnTable(plan, i, end, table, attempt))
            return attempt;
        i = end;
    }
    if (attempt.result.failedStep < 0 && plan.code != kOk)
        attempt.stepFailed(plan.steps.size(), plan.code);
    // The layout the steps that ran left.
    const std::size_t ran = attempt.result.failedStep >= 0
                                ? static_cast<std::size_t>(attempt.result.failedStep)
                                : plan.steps.size();
    // Names only for a header line: a table of a hundred million columns has no use for them.
    std::vector<std::string> names;
    if (m_header)
        names = NamesAfterSteps(plan, ran, ColumnNamesOf(items, attempt.columns, true));
    writeTable(table, names, static_cast<std::size_t>(ColumnsBefore(plan, ran, columns)), attempt);
    return attempt;
}

// Step `i`, which runs on the whole table, prepared for the table's columns and applied; false
// when it failed (the steps after it do not run).
bool PipelineRun::applyWholeStep(Plan& plan, std::size_t i, std::vector<Record>& table,
                                 Attempt& attempt) {
    const PlannedStep& step = *plan.steps[i];
    const int columns = ColumnsBefore(plan, i, static_cast<int>(attempt.columns));
    FieldMarks marks;
    int code = ParseFieldList(step.def->Fields, columns, marks);
    // The preparation every file shares, for this table's fields: no file is read again here.
    std::unique_ptr<PreparedStep> whole;
    if (code == kOk)
        code = m_steps.code(i);
    if (code == kOk) {
        whole = m_steps.copy(i, &marks);
        ApplyContext context;
        context.pool = pool();
        context.errorArgument = &attempt.result.argument;
        // Over the whole table a step that stops part-way has left it as it was, as the batch
        // shows it.
        code = whole->apply(table, context);
    }
    if (code != kOk)
        attempt.stepFailed(i, code);
    return code == kOk;
}

// Runs the steps [first, last), none of them on the whole table, over the table in blocks.
bool PipelineRun::applyOnTable(Plan& plan, std::size_t first, std::size_t last,
                               std::vector<Record>& table, Attempt& attempt) {
    // Turns count blocks from 0 for each run over the table.
    for (std::size_t i = first; i < last; ++i)
        plan.steps[i]->turn.reset();
    std::vector<Record> result;
    result.reserve(table.size());
    auto take = [&](Block& block) {
        result.insert(result.end(), std::make_move_iterator(block.records.begin()),
                      std::make_move_iterator(block.records.end()));
        return true;
    };
    auto next = tableBlocks(table.size(), [&](Block& block, std::size_t begin, std::size_t end) {
        block.records.assign(std::make_move_iterator(table.begin() + static_cast<long>(begin)),
                             std::make_move_iterator(table.begin() + static_cast<long>(end)));
    });
    BlockRunner runner(plan, first, last, BlockFormat{m_separator, false, false, nullptr}, pool());
    if (!runner.run(next, take)) {
        attempt.restartAt(runner);
        return false;
    }
    table.swap(result);
    return true;
}

// Releases the records on the workers, a part each: after a sort they lie all over the heap,
// and one thread freeing them all took as long as sorting them.
void PipelineRun::releaseTable(std::vector<Record>& table) {
    ThreadPool* workers = pool();
    if (!workers || table.size() < kTableBlock) {
        ReleaseRecords(table);
        return;
    }
    // In address order, and each worker a stretch of addresses of its own: neighbours are
    // merged by the thread that freed them, and the threads seldom want the same heap.
    std::sort(table.begin(), table.end(), [](const Record& a, const Record& b) {
        return std::less<const void*>()(a.blockAddress(), b.blockAddress());
    });
    const auto parts = static_cast<std::size_t>(workers->size());
    workers->forEach(parts, [&](std::size_t part, int) {
        for (std::size_t i = table.size() * part / parts; i < table.size() * (part + 1) / parts;
             ++i)
            table[i] = Record();
    });
    std::vector<Record>().swap(table);
}

// Writes the header line and the table's lines, made in blocks on the workers.
bool PipelineRun::writeTable(std::vector<Record>& table, const std::vector<std::string>& names,
                             std::size_t columns, Attempt& attempt) {
    if (!writeHeader(names, attempt))
        return false;
    Plan none;
    SortKeyPlan keys;
    const BlockFormat format = outputFormat(columns, keys);
    auto take = [&](Block& block) {
        if (m_ends.write(block.output))
            return true;
        attempt.result.written = false;
        return false;
    };
    auto next = tableBlocks(
        table.size(),
        [&](Block& block, std::size_t begin, std::size_t end) {
            block.view = std::span<const Record>(table.data() + begin, end - begin);
            block.toBytes = true;
        },
        kWriteBlock);
    BlockRunner runner(none, 0, 0, format, pool());
    const bool written = runner.run(next, take);
    releaseTable(table);
    return written;
}

} // namespace

PipelineResult RunPipeline(const PreparedDefinition& steps, StreamEnds& ends,
                           const PipelineOptions& options) {
    PipelineRun run(steps, ends, options);
    return run.run();
}

PipelineResult RunPipeline(const ProcDefinition& steps, StreamEnds& ends,
                           const PipelineOptions& options) {
    return RunPipeline(PreparedDefinition(steps, options.env), ends, options);
}

} // namespace quillon
