#include "processing/pipeline_blocks_internal.h"

#include "core/csv_list.h"
#include "core/line_chunks.h"
#include "processing/cluster_part.h"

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

void SplitBlock(Block& block, const BlockFormat& format) {
    block.most = SplitRecordLines(block.input, format.separator, block.records);
    std::string().swap(block.input);
    block.split = true;
    if (format.wireIn)
        block.most = DecodeWireRecords(block.records);
}

BlockRunner::BlockRunner(Plan& plan, std::size_t first, std::size_t last, BlockFormat format,
                         ThreadPool* pool)
    : m_plan(plan), m_first(first), m_last(last), m_format(format), m_pool(pool),
      m_most(pool ? 2 * static_cast<std::size_t>(pool->size()) + 1 : 1) {}

// Takes a block through the runner's steps, and into output lines when it ends as bytes.
void BlockRunner::process(Block& block, int worker) {
    try {
        if (!block.split)
            SplitBlock(block, m_format);
        block.read = block.records.size();
    } catch (...) {
        block.error = std::current_exception();
    }
    applySteps(block, m_plan, m_first, m_last, worker);
    if (block.toBytes && !block.error && block.failedStep < 0) {
        try {
            if (!block.view.empty())
                AppendOutputLines(block.output, block.view, m_format);
            else
                AppendOutputLines(block.output, block.records, m_format);
            std::vector<Record>().swap(block.records);
        } catch (...) {
            block.error = std::current_exception();
        }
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
