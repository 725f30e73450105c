// The progress line of quillon-batch on standard error: the file, the step and the records done,
// redrawn in place, cleared before any message so that a message stands on a line of its own.
#pragma once

#include "processing/progress.h"

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string>

namespace quillon {

/// A line redrawn at most every tenth of a second; shows nothing unless enabled.
class ProgressLine final : public ProgressSink {
public:
    ProgressLine(std::FILE* stream, bool enabled) : m_stream(stream), m_enabled(enabled) {}

    /// A file begins: the line shows its name alone.
    void startFile(const std::string& name);
    /// Step `number` (from 1) of `count` begins on the file read whole.
    void startStep(int number, int count);
    /// `done` records of the file are through.
    void records(std::size_t done);
    /// Takes the line off the screen; the next draw puts it back.
    void clear();

    void position(std::size_t total, std::size_t done) override;
    void progress(int percent) override;

private:
    std::FILE* m_stream;
    bool m_enabled;
    bool m_shown = false;
    std::string m_file;
    int m_step = 0;
    int m_steps = 0; // 0: the steps run together, as on a streamed file
    std::size_t m_done = 0;
    std::chrono::steady_clock::time_point m_last{};

    void draw(bool now);
};

} // namespace quillon
