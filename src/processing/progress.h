// How long-running steps report how far they are, without knowing who listens.
#pragma once

#include <cstddef>
#include <exception>

namespace quillon {

/// The listener of a running step: the window's gauge, the batch command's bar, or nothing.
class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    /// Called with the percentage (0 to 100) whenever DoProgress acts, then lets the listener
    /// handle what is pending (repaint, input).
    virtual void progress(int percent) = 0;
    /// Called just before progress() with the figures it was computed from, for listeners that
    /// show a record count rather than a percentage.
    virtual void position(std::size_t total, std::size_t done) {
        static_cast<void>(total);
        static_cast<void>(done);
    }
    /// True once the listener wants the running step to stop; asked after each progress().
    virtual bool cancelled() const { return false; }
};

/// Thrown out of a step by DoProgress when its listener has cancelled it. The step leaves the
/// table as a whole, consistent table; whoever ran it restores it from the step's effect.
class StepCancelled final : public std::exception {
public:
    const char* what() const noexcept override { return "step cancelled"; }
};

/// A listener that ignores every report.
class NullProgress final : public ProgressSink {
public:
    void progress(int) override {}
};

/// The progress report that every step calls once per record or pass: acts only when `done` is
/// a multiple of 100, with done * 100 / total percent (100 when total is not positive). Throws
/// StepCancelled when the listener has cancelled the step, so a step must call it only where the
/// table and the step's recorded effect agree.
inline void DoProgress(ProgressSink& sink, std::size_t total, std::size_t done) {
    if (done % 100 != 0)
        return;
    sink.position(total, done);
    sink.progress(total > 0 ? static_cast<int>(done * 100 / total) : 100);
    if (sink.cancelled())
        throw StepCancelled();
}

} // namespace quillon
