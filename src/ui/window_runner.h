// The step runner's surroundings in the windows: the editor's step list as the definition, the
// main window's document, gauge, label and messages.
#pragma once

#include "processing/progress.h"
#include "processing/runner.h"

#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace quillon {

class InputBlocker;
class TFVReg;

/// The host of the main window's runner. While a step runs it keeps user input out of every
/// window (see InputBlocker) and lets the windows handle their pending events at each progress
/// report, so they repaint and the gauge moves.
class WindowRunnerHost final : public RunnerHost, public ProgressSink {
public:
    explicit WindowRunnerHost(TFVReg& window);
    ~WindowRunnerHost() override;

    int stepCount() const override;
    const TProcDef& step(int index) const override;
    int selectedStep() const override;
    void selectStep(int index) override;
    void commitEdits() override;
    void setStepMarker(int index, bool on) override;

    TCsvList* document() override;
    void tableChanged() override;
    void setModified() override;
    bool recordsEffects() const override { return true; }
    void stepApplied(int index, const TProcDef& def, StepEffect effect) override;
    void reportError(int code, const std::string& argument) override;
    void reportFileError(int code, const std::string& path, int errorNumber) override;
    ProgressSink& progress() override { return *this; }

    void stepStarted(int index) override;
    void stepEnded(int index, int result) override;
    void batchStarted() override;
    void batchEnded() override;

    // ProgressSink
    void progress(int percent) override;
    void position(std::size_t total, std::size_t done) override;
    bool cancelled() const override { return m_cancelRequested; }

    /// Asks the running step to stop (the cancel button and Esc).
    void requestCancel() noexcept { m_cancelRequested = true; }

private:
    /// Least time between two handlings of the pending events while a step runs.
    static constexpr std::chrono::milliseconds kEventInterval{15};

    TFVReg& m_window;
    std::optional<std::chrono::steady_clock::time_point> m_handled; // last handling in this step
    std::unique_ptr<InputBlocker> m_blocker;                        // present while a step runs
    bool m_cursorSet = false;
    QString m_stepName;      // the running step's kind and comment, for the status bar
    std::size_t m_total = 0; // the figures of the last report
    std::size_t m_done = 0;
    bool m_cancelRequested = false; // the user asked the running step to stop
};

} // namespace quillon
