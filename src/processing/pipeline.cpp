#include "processing/pipeline.h"

#include "core/csv_list.h"
#include "core/csv_rules.h"
#include "core/line_chunks.h"
#include "core/line_reader.h"
#include "core/messages.h"
#include "processing/field_list.h"
#include "processing/prepared_step.h"
#include "processing/thread_pool.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <exception>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <sys/stat.h>

namespace quillon {

namespace {

// The columns a step that sees the records chunk by chunk is prepared for: "All" then marks
// every field any record can have, whatever the whole file's column count turns out to be.
constexpr int kManyColumns = 1 << 16;
// Records per block when the steps after a sort work on the table.
constexpr std::size_t kTableBlock = 16384;

// Lets the blocks through one InOrder step one at a time, in block order.
class Turn {
public:
    void wait(std::size_t block) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_next == block; });
    }
    // Back to block 0, for another run over the table; no block may be waiting.
    void reset() {
        std::lock_guard lock(m_mutex);
        m_next = 0;
    }
    void pass() {
        {
            std::lock_guard lock(m_mutex);
            ++m_next;
        }
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::size_t m_next = 0;
};

// One step as one start runs it.
struct PlannedStep {
    const TProcDef* def = nullptr;
    StepOrder order = StepOrder::Any;
    std::unique_ptr<PreparedStep> shared;                 // InOrder; Whole once the table is read
    std::vector<std::unique_ptr<PreparedStep>> perWorker; // Any: one per worker
    const ColumnInsertion* insertion = nullptr;           // the columns the step inserts, if any
    Turn turn;
};

// The steps of one start, up to the first that fails while preparing.
struct Plan {
    std::vector<std::unique_ptr<PlannedStep>> steps;
    int code = kOk;         // the failing step's code; its index is steps.size()
    bool uncertain = false; // that code is -8 and more columns may make the list valid
    bool mayRestart = false;
    bool restartSeldom = false; // mayRestart only because a step may stop part-way
    std::size_t firstWhole = 0; // index of the first sort, steps.size() when none
};

// The column count that step `i` of `plan` sees when the input has `columns`: a step before it
// may have inserted columns.
int columnsBefore(const Plan& plan, std::size_t i, int columns) {
    for (std::size_t s = 0; s < std::min(i, plan.steps.size()); ++s)
        if (const ColumnInsertion* insertion = plan.steps[s]->insertion)
            columns = ColumnsAfter(*insertion, columns);
    return columns;
}

// The column names after the first `count` steps of `plan`.
std::vector<std::string> namesAfterSteps(const Plan& plan, std::size_t count,
                                         std::vector<std::string> names) {
    for (std::size_t s = 0; s < std::min(count, plan.steps.size()); ++s)
        if (const ColumnInsertion* insertion = plan.steps[s]->insertion)
            names = NamesAfter(*insertion, std::move(names));
    return names;
}

// The field list's marks for a step that sees records chunk by chunk, trimmed to the last
// marked field; the code is the list's own (-9, -10, or -8 for a number below 1).
int marksForAnyColumns(const TProcDef& def, FieldMarks& marks) {
    const int result = ParseFieldList(def.Fields, kManyColumns, marks);
    while (!marks.empty() && marks.back() == 0)
        marks.pop_back();
    return result;
}

Plan makePlan(const ProcDefinition& steps, std::size_t limit, int columns, bool exact,
              const PipelineOptions& options, int workers, std::size_t wholeStep) {
    Plan plan;
    const std::size_t count = std::min(limit, steps.size());
    for (std::size_t i = 0; i < count; ++i) {
        const TProcDef& def = steps[i];
        FieldMarks marks;
        int result = marksForAnyColumns(def, marks);
        if (result == kOk) {
            FieldMarks exactMarks;
            result = ParseFieldList(def.Fields, columnsBefore(plan, i, columns), exactMarks);
            if (result != kOk && !exact)
                plan.uncertain = true;
        }
        auto planned = std::make_unique<PlannedStep>();
        planned->def = &def;
        if (result == kOk && def.ProcKind == kProcSort) {
            // Its keys are made when it runs, from the table's own column count.
            planned->order = StepOrder::Whole;
        } else if (result == kOk) {
            result = PrepareStep(def, marks, options.env, planned->shared);
        }
        if (result != kOk) {
            plan.code = result;
            break;
        }
        if (planned->order != StepOrder::Whole) {
            PreparedStep& step = *planned->shared;
            planned->order = step.order();
            // A step applies its Do operation to each run, whose search state starts afresh, so
            // a step whose results depend on the records before runs on the whole table; and so
            // does a step that stopped part-way before, so that it stops where the whole-table
            // path stops and names that record.
            if (planned->order == StepOrder::InOrder || i == wholeStep)
                planned->order = StepOrder::Whole;
            plan.mayRestart = plan.mayRestart || step.mayStopPartWay();
            if (planned->order == StepOrder::Any) {
                for (int w = 0; w < workers; ++w)
                    planned->perWorker.push_back(step.clone());
                planned->shared.reset();
            }
            planned->insertion = planned->shared ? planned->shared->insertedColumns()
                                                 : planned->perWorker.front()->insertedColumns();
        }
        plan.steps.push_back(std::move(planned));
    }
    plan.firstWhole = plan.steps.size();
    for (std::size_t i = 0; i < plan.steps.size(); ++i)
        if (plan.steps[i]->order == StepOrder::Whole) {
            plan.firstWhole = i;
            break;
        }
    const bool streamsOut = plan.firstWhole == plan.steps.size();
    const bool forColumns =
        plan.uncertain || (streamsOut && HasHeader(options.openOption) && !exact);
    plan.restartSeldom = plan.mayRestart && !forColumns;
    plan.mayRestart = plan.mayRestart || forColumns;
    return plan;
}

// How blocks are read and written.
struct BlockFormat {
    int separator = 0;
    bool wireIn = false;
    bool wireOut = false;
    const SortKeyPlan* keys = nullptr; // emitted before each line when set
};

void appendOutputLines(std::string& out, std::span<const Record> records,
                       const BlockFormat& format) {
    if (!format.keys && !format.wireOut) {
        AppendRecordLines(out, records, format.separator);
        return;
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string key;
    for (const Record& record : records) {
        if (format.keys) {
            key.clear();
            AppendSortKey(key, record, *format.keys);
            for (const char c : key) {
                const auto b = static_cast<unsigned char>(c);
                out += kDigits[b >> 4];
                out += kDigits[b & 15];
            }
            out += '\t';
        }
        if (format.wireOut)
            AppendWireLine(out, record);
        else
            AppendRecordLine(out, record, format.separator);
        out += "\r\n";
    }
}

// One block of records on its way through a run of steps.
struct Block {
    std::size_t index = 0;
    std::string input;            // whole input lines, until split
    std::vector<Record> records;  // the records, once split
    std::span<const Record> view; // records written where they lie, in place of `records`
    bool split = false;
    bool toBytes = false; // the block ends as output lines, else as records
    std::string output;
    std::size_t read = 0; // records the block had before the steps
    std::size_t most = 0; // most fields of any of them
    int failedStep = -1;  // a step that stopped part-way, and its code
    int code = kOk;
    std::exception_ptr error;
    std::promise<void> done;
};

// Takes a block through the steps [first, last) of the plan on worker `worker`. A block that
// failed still passes the InOrder turns, or the blocks after it would wait for ever.
void processBlock(Block& block, Plan& plan, std::size_t first, std::size_t last,
                  const BlockFormat& format, int worker) {
    try {
        if (!block.split) {
            block.most = SplitRecordLines(block.input, format.separator, block.records);
            std::string().swap(block.input);
            block.split = true;
            if (format.wireIn) {
                block.most = 0;
                for (Record& record : block.records) {
                    record = FromWireFields(record);
                    block.most = std::max(block.most, record.fieldCount());
                }
            }
        }
        block.read = block.records.size();
    } catch (...) {
        block.error = std::current_exception();
    }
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
    if (block.toBytes && !block.error && block.failedStep < 0) {
        try {
            if (!block.view.empty())
                appendOutputLines(block.output, block.view, format);
            else
                appendOutputLines(block.output, block.records, format);
            std::vector<Record>().swap(block.records);
        } catch (...) {
            block.error = std::current_exception();
        }
    }
}

// Hands blocks to the workers in order and takes them back in the same order, with a bounded
// number in flight; with one job everything happens on the calling thread.
class BlockRunner {
public:
    BlockRunner(Plan& plan, std::size_t first, std::size_t last, BlockFormat format,
                ThreadPool* pool)
        : m_plan(plan), m_first(first), m_last(last), m_format(format), m_pool(pool),
          m_most(pool ? 2 * static_cast<std::size_t>(pool->size()) + 1 : 1) {}

    // Queues `block`; returns the blocks that are done meanwhile, in order, through `take`,
    // which returns false to stop taking (the caller then drains).
    template <class Take> bool add(std::unique_ptr<Block> block, Take&& take) {
        block->index = m_next++;
        if (!m_pool) {
            processBlock(*block, m_plan, m_first, m_last, m_format, 0);
            return take(*block);
        }
        Block* raw = block.get();
        m_flight.push_back(std::move(block));
        m_pool->submit([this, raw](int worker) {
            processBlock(*raw, m_plan, m_first, m_last, m_format, worker);
            raw->done.set_value();
        });
        while (m_flight.size() >= m_most)
            if (!takeFront(take))
                return false;
        return true;
    }

    template <class Take> bool finish(Take&& take) {
        while (!m_flight.empty())
            if (!takeFront(take))
                return false;
        return true;
    }

    // Waits for every block still in flight, without taking them: after a failure.
    void drain() {
        for (auto& block : m_flight)
            block->done.get_future().wait();
        m_flight.clear();
    }

    ~BlockRunner() { drain(); }

private:
    Plan& m_plan;
    std::size_t m_first;
    std::size_t m_last;
    BlockFormat m_format;
    ThreadPool* m_pool;
    std::size_t m_most;
    std::size_t m_next = 0;
    std::deque<std::unique_ptr<Block>> m_flight;

    template <class Take> bool takeFront(Take&& take) {
        std::unique_ptr<Block> block = std::move(m_flight.front());
        m_flight.pop_front();
        block->done.get_future().wait();
        return take(*block);
    }
};

// What one start ended with.
struct Attempt {
    PipelineResult result;
    std::size_t columns = 0;   // the whole input's column count, once read to its end
    int restartBefore = -1;    // start over with the steps before this one,
    int restartCode = kOk;     // which stopped part-way with this code
    bool restartExact = false; // start over with the column count found
};

class PipelineRun {
public:
    PipelineRun(const ProcDefinition& steps, StreamEnds& ends, const PipelineOptions& options)
        : m_steps(steps), m_ends(ends), m_options(options),
          m_separator(SeparatorOf(options.openOption)), m_header(HasHeader(options.openOption)) {
        if (options.jobs > 1)
            m_pool.emplace(options.jobs);
    }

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
    const ProcDefinition& m_steps;
    StreamEnds& m_ends;
    const PipelineOptions& m_options;
    int m_separator;
    bool m_header;
    std::optional<ThreadPool> m_pool;
    // A step that stopped part-way on a run in an earlier start: it runs on the whole table.
    std::size_t m_wholeStep = static_cast<std::size_t>(-1);

    // How records are written at the end, the key fields kept in `keys`.
    // The batch has read the variant table of folded keys before any file, so that it fails
    // here only if the file went meanwhile; the keys are then those of the values as they are.
    BlockFormat outputFormat(std::size_t columns, SortKeyPlan& keys) const {
        BlockFormat format{m_separator, false, m_options.wireOut, nullptr};
        if (m_options.keysOf) {
            FieldMarks marks;
            ParseFieldList(m_options.keysOf->Fields, static_cast<int>(columns), marks);
            if (PrepareSortKeyPlan(*m_options.keysOf, marks, m_options.env, keys) != kOk)
                keys = SortKeyPlanOf(marks, nullptr);
            format.keys = &keys;
        }
        return format;
    }

    int workers() const { return m_pool ? m_pool->size() : 1; }
    ThreadPool* pool() { return m_pool ? &*m_pool : nullptr; }

    // The field-list codes of the steps up to `limit` depend on the column count only through
    // -8; true when `columns` gives any of them another code than `guess` did.
    bool codesDiffer(const Plan& plan, std::size_t limit, std::size_t guess,
                     std::size_t columns) const {
        for (std::size_t i = 0; i < std::min(limit, m_steps.size()); ++i) {
            FieldMarks a;
            FieldMarks b;
            const int before = ParseFieldList(m_steps[i].Fields,
                                              columnsBefore(plan, i, static_cast<int>(guess)), a);
            const int after = ParseFieldList(m_steps[i].Fields,
                                             columnsBefore(plan, i, static_cast<int>(columns)), b);
            if (before != after)
                return true;
            if (before != kOk)
                return false;
        }
        return false;
    }

    Attempt once(std::size_t limit, std::optional<std::size_t> exactColumns);
    Attempt finishWithTable(Attempt attempt, Plan& plan, std::vector<Record> table,
                            const std::vector<std::string>& items);
    bool applyOnTable(Plan& plan, std::size_t first, std::size_t last, std::vector<Record>& table,
                      Attempt& attempt);
    bool writeTable(std::vector<Record>& table, const std::vector<std::string>& names,
                    std::size_t columns, Attempt& attempt);
    void releaseTable(std::vector<Record>& table);
};

Attempt PipelineRun::once(std::size_t limit, std::optional<std::size_t> exactColumns) {
    Attempt attempt;
    const int fd = m_ends.openInput();
    if (fd < 0) {
        attempt.result.read = ReadStatus::OpenFailed;
        attempt.result.readError = errno;
        return attempt;
    }
    struct Closer {
        StreamEnds& ends;
        int fd;
        ~Closer() { ends.closeInput(fd); }
    } closer{m_ends, fd};

    LineReader reader(fd, LineEnds::Input, std::max<std::size_t>(m_options.chunkBytes, 1 << 16));
    auto first = std::make_unique<Block>();
    if (!reader.nextLines(m_options.chunkBytes, first->input) && reader.failed()) {
        attempt.result.read = ReadStatus::ReadFailed;
        attempt.result.readError = reader.error();
        return attempt;
    }
    reader.shrink();
    const LineEnd firstEnd = FindLineEnd(first->input, 0, LineEnds::Input);
    const std::string_view firstLine = std::string_view(first->input).substr(0, firstEnd.end);
    // Only a header's items are ever written; of any other first line its count is enough, and
    // a line of a hundred million commas is never held as that many strings.
    std::vector<std::string> items;
    std::size_t itemCount = 0;
    if (m_header) {
        items = SplitCommaRules(firstLine);
        itemCount = items.size();
        first->input.erase(0, firstEnd.next);
        if (first->input.empty() && !reader.nextLines(m_options.chunkBytes, first->input) &&
            reader.failed()) {
            attempt.result.read = ReadStatus::ReadFailed;
            attempt.result.readError = reader.error();
            return attempt;
        }
    } else {
        detail::FieldCounter counter;
        detail::splitCommaRules(firstLine, counter);
        itemCount = counter.count;
    }
    // Every file read gives at least one record, of an empty line when it has no record line.
    if (first->input.empty())
        first->input.assign("\r");
    const std::size_t firstBytes = first->input.size();
    first->most = SplitRecordLines(first->input, m_separator, first->records);
    first->split = true;
    std::string().swap(first->input);
    if (m_options.wireIn) {
        first->most = 0;
        for (Record& record : first->records) {
            record = FromWireFields(record);
            first->most = std::max(first->most, record.fieldCount());
        }
    }
    std::size_t mostFields = first->most;
    std::size_t most = std::max({std::size_t{1}, itemCount, first->most, m_options.leastColumns});
    const std::size_t guess = exactColumns ? *exactColumns : most;

    Plan plan = makePlan(m_steps, limit, static_cast<int>(guess), exactColumns.has_value(),
                         m_options, workers(), m_wholeStep);
    const bool streamsOut = plan.firstWhole == plan.steps.size();
    SortKeyPlan keys;
    const auto guessAfter =
        static_cast<std::size_t>(columnsBefore(plan, plan.steps.size(), static_cast<int>(guess)));
    BlockFormat format = outputFormat(guessAfter, keys);
    if (m_options.keysOf && !exactColumns) {
        plan.mayRestart = true;
        plan.restartSeldom = false;
    }
    m_ends.beginOutput(plan.mayRestart, plan.restartSeldom);
    if (streamsOut && m_header &&
        !m_ends.write(
            HeaderLine(namesAfterSteps(plan, plan.steps.size(), ColumnNamesOf(items, guess, true)),
                       m_separator))) {
        attempt.result.written = false;
        return attempt;
    }

    std::vector<Record> table;
    if (!streamsOut) {
        // Room for the records the file's size suggests, so that the table does not grow by
        // doubling, with the old and the new array both held for a moment.
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && firstBytes > 0) {
            const auto size = static_cast<double>(st.st_size);
            const double estimate = size / static_cast<double>(firstBytes) *
                                    static_cast<double>(first->records.size()) * 1.05;
            table.reserve(static_cast<std::size_t>(std::min(estimate, 1e9)));
        }
    }
    std::size_t records = 0;
    bool stopped = false;
    auto take = [&](Block& block) {
        if (block.error)
            std::rethrow_exception(block.error);
        if (block.failedStep >= 0) {
            attempt.restartBefore = block.failedStep;
            attempt.restartCode = block.code;
            stopped = true;
            return false;
        }
        most = std::max(most, block.most);
        mostFields = std::max(mostFields, block.most);
        records += block.read;
        if (streamsOut) {
            if (!m_ends.write(block.output)) {
                attempt.result.written = false;
                stopped = true;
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
    {
        BlockFormat streamed = format;
        streamed.wireIn = m_options.wireIn;
        BlockRunner runner(plan, 0, plan.firstWhole, streamed, pool());
        first->toBytes = streamsOut;
        bool going = runner.add(std::move(first), take);
        while (going) {
            auto block = std::make_unique<Block>();
            block->toBytes = streamsOut;
            if (!reader.nextLines(m_options.chunkBytes, block->input))
                break;
            reader.shrink();
            going = runner.add(std::move(block), take);
        }
        if (going)
            going = runner.finish(take);
        if (!going)
            runner.drain();
    }
    if (stopped)
        return attempt;
    if (reader.failed()) {
        attempt.result.read = ReadStatus::ReadFailed;
        attempt.result.readError = reader.error();
        return attempt;
    }
    attempt.result.stoppedAtEofByte = reader.stoppedAtEofByte();
    attempt.columns = most;
    attempt.result.columns = most;
    attempt.result.firstLineItems = itemCount;
    attempt.result.mostFields = mostFields;
    if (!exactColumns && most != guess &&
        ((streamsOut && m_header) || m_options.keysOf ||
         codesDiffer(plan, plan.steps.size() + 1, guess, most))) {
        attempt.restartExact = true;
        return attempt;
    }
    if (plan.code != kOk && plan.steps.size() <= plan.firstWhole) {
        attempt.result.failedStep = static_cast<int>(plan.steps.size());
        attempt.result.code = plan.code;
    }
    if (streamsOut)
        return attempt;
    return finishWithTable(std::move(attempt), plan, std::move(table), items);
}

// The steps from the first sort on, over the table, then the table written.
Attempt PipelineRun::finishWithTable(Attempt attempt, Plan& plan, std::vector<Record> table,
                                     const std::vector<std::string>& items) {
    const auto columns = static_cast<int>(attempt.columns);
    std::size_t i = plan.firstWhole;
    while (i < plan.steps.size()) {
        PlannedStep& step = *plan.steps[i];
        if (step.order == StepOrder::Whole) {
            FieldMarks marks;
            const int code =
                ParseFieldList(step.def->Fields, columnsBefore(plan, i, columns), marks);
            if (code != kOk) {
                attempt.result.failedStep = static_cast<int>(i);
                attempt.result.code = code;
                break;
            }
            std::unique_ptr<PreparedStep> whole;
            if (const int prepared = PrepareStep(*step.def, marks, m_options.env, whole);
                prepared != kOk) {
                attempt.result.failedStep = static_cast<int>(i);
                attempt.result.code = prepared;
                break;
            }
            ApplyContext context;
            context.pool = pool();
            context.errorArgument = &attempt.result.argument;
            // Over the whole table a step that stops part-way has left it as it was, as the
            // batch shows it: the steps after it do not run.
            if (const int result = whole->apply(table, context); result != kOk) {
                attempt.result.failedStep = static_cast<int>(i);
                attempt.result.code = result;
                break;
            }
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
    if (attempt.result.failedStep < 0 && plan.code != kOk) {
        attempt.result.failedStep = static_cast<int>(plan.steps.size());
        attempt.result.code = plan.code;
    }
    // The layout the steps that ran left.
    const std::size_t ran = attempt.result.failedStep >= 0
                                ? static_cast<std::size_t>(attempt.result.failedStep)
                                : plan.steps.size();
    // Names only for a header line: a table of a hundred million columns has no use for them.
    std::vector<std::string> names;
    if (m_header)
        names = namesAfterSteps(plan, ran, ColumnNamesOf(items, attempt.columns, true));
    writeTable(table, names, static_cast<std::size_t>(columnsBefore(plan, ran, columns)), attempt);
    return attempt;
}

// Runs the steps [first, last), none of them a sort, over the table in blocks.
bool PipelineRun::applyOnTable(Plan& plan, std::size_t first, std::size_t last,
                               std::vector<Record>& table, Attempt& attempt) {
    // Turns count blocks from 0 for each run over the table.
    for (std::size_t i = first; i < last; ++i)
        plan.steps[i]->turn.reset();
    std::vector<Record> result;
    result.reserve(table.size());
    bool failed = false;
    auto take = [&](Block& block) {
        if (block.error)
            std::rethrow_exception(block.error);
        if (block.failedStep >= 0) {
            attempt.restartBefore = block.failedStep;
            attempt.restartCode = block.code;
            failed = true;
            return false;
        }
        result.insert(result.end(), std::make_move_iterator(block.records.begin()),
                      std::make_move_iterator(block.records.end()));
        return true;
    };
    BlockRunner runner(plan, first, last, BlockFormat{m_separator, false, false, nullptr}, pool());
    bool going = true;
    for (std::size_t begin = 0; going && begin < table.size(); begin += kTableBlock) {
        auto block = std::make_unique<Block>();
        const std::size_t end = std::min(table.size(), begin + kTableBlock);
        block->records.assign(std::make_move_iterator(table.begin() + static_cast<long>(begin)),
                              std::make_move_iterator(table.begin() + static_cast<long>(end)));
        block->split = true;
        going = runner.add(std::move(block), take);
    }
    if (going)
        runner.finish(take);
    else
        runner.drain();
    if (failed)
        return false;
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
    if (m_header && !m_ends.write(HeaderLine(names, m_separator))) {
        attempt.result.written = false;
        return false;
    }
    Plan none;
    SortKeyPlan keys;
    const BlockFormat format = outputFormat(columns, keys);
    auto take = [&](Block& block) {
        if (block.error)
            std::rethrow_exception(block.error);
        if (!m_ends.write(block.output)) {
            attempt.result.written = false;
            return false;
        }
        return true;
    };
    BlockRunner runner(none, 0, 0, format, pool());
    bool going = true;
    for (std::size_t begin = 0; going && begin < table.size(); begin += kTableBlock) {
        auto block = std::make_unique<Block>();
        const std::size_t end = std::min(table.size(), begin + kTableBlock);
        block->view = std::span<const Record>(table.data() + begin, end - begin);
        block->split = true;
        block->toBytes = true;
        going = runner.add(std::move(block), take);
    }
    if (going)
        going = runner.finish(take);
    if (!going)
        runner.drain();
    releaseTable(table);
    return going;
}

} // namespace

void AppendWireLine(std::string& out, const Record& record) {
    static constexpr char kDigits[] = "0123456789abcdef";
    for (std::size_t f = 0; f < record.fieldCount(); ++f) {
        if (f > 0)
            out += ',';
        out += '=';
        for (const char c : record.field(f)) {
            const auto b = static_cast<unsigned char>(c);
            out += kDigits[b >> 4];
            out += kDigits[b & 15];
        }
    }
}

Record FromWireFields(const Record& fields) {
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    std::vector<std::string> decoded;
    decoded.reserve(fields.fieldCount());
    for (std::size_t f = 0; f < fields.fieldCount(); ++f) {
        const std::string_view text = fields.field(f);
        std::string bytes;
        bool wire = !text.empty() && text[0] == '=' && text.size() % 2 == 1;
        for (std::size_t i = 1; wire && i + 1 < text.size(); i += 2) {
            const int high = digit(text[i]);
            const int low = digit(text[i + 1]);
            wire = high >= 0 && low >= 0;
            bytes += static_cast<char>(high << 4 | low);
        }
        decoded.push_back(wire ? std::move(bytes) : std::string(text));
    }
    std::vector<std::string_view> views(decoded.begin(), decoded.end());
    return Record(views);
}

PipelineResult RunPipeline(const ProcDefinition& steps, StreamEnds& ends,
                           const PipelineOptions& options) {
    PipelineRun run(steps, ends, options);
    return run.run();
}

} // namespace quillon
