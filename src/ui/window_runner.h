// The runs of the windows: Run, Step and the preview over a snapshot of the editor's
// definition and the main window's document, and what the windows show while a step runs.
#pragma once

#include "processing/progress.h"
#include "processing/runner.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

namespace quillon {

class InputBlocker;
class TFVReg;

/// The label shown beside the gauge while a step runs (the program's own spelling).
inline constexpr const char* kRunningLabel = "Proccesing...";

/// The main window's runner and its observer. Each command first writes the editor's pending
/// edits into their step and runs a snapshot of the definition; the observer's events draw the
/// step marker, the gauge, the label and the status bar, and keep each step's effect in the
/// document's history. While a step runs it keeps user input out of every window (see
/// InputBlocker) and lets the windows handle their pending events at each progress report, so
/// they repaint and the gauge moves.
class WindowRunnerHost final : public RunObserver, public ProgressSink {
public:
    explicit WindowRunnerHost(TFVReg& window);
    ~WindowRunnerHost() override;

    /// The runner the commands use.
    Runner& runner() noexcept { return m_runner; }
    bool running() const noexcept { return m_runner.running(); }

    /// Run: every step on the document (an empty table without one); shows and returns the
    /// code of the step that failed (-12 without steps), or 0.
    int runAll();
    /// Step: the selected step (the first when none is), then the selection and the marker move
    /// to the next one; shows and returns a failure's code, or 0.
    int runNext();
    /// Runs step `index` on the document as a trial (see Runner::preview); shows nothing. Returns
    /// 0 or the step's code with its message's argument in `argument`; without a document, or
    /// while a run is in progress, does nothing and returns 0.
    int previewStep(int index, StepEffect& effect, std::string* argument = nullptr);
    /// Keeps a preview of step `index` as Step would have left it: the document keeps the effect
    /// and is modified, and the selection and the marker move to the next step. When the history
    /// cannot take it, the step is taken back and its message shown.
    void keepPreview(int index, StepEffect effect);

    // The editor's definition, as the commands and the batch see it; nothing without an editor.
    int stepCount() const;
    const TProcDef& step(int index) const;
    int selectedStep() const;
    void selectStep(int index);
    void commitEdits();
    void setStepMarker(int index, bool on);
    /// After an undo (`done` false) or a redo of the step that ran as `def` at row `index`:
    /// selects and marks the step that Step runs next, that one again after an undo, the one
    /// after it after a redo (none after the last, as Step leaves it). Nothing when the row no
    /// longer holds that step.
    void markStepAt(int index, const TProcDef& def, bool done);

    /// Shows the message of `code` with `argument` (a file's path, or the place of a field).
    void reportError(int code, const std::string& argument);
    /// Shows that the user stopped step `index` of the definition, which stays marked and
    /// selected, and that the steps before it stay done; no error.
    void reportCancelled(int index);
    /// Shows `text` in an information box, or in the error box when `failed`; the gauge goes
    /// back to 0 once it is closed, as after every message of a run.
    void reportText(const QString& text, bool failed);
    /// A step begins (busy cursor, gauge 0, label kRunningLabel, the cancel button), and ends.
    void beginStep(int index);
    void endStep();
    /// A batch begins (the grid is hidden) and ends (shown again, the document ended).
    void batchStarted();
    void batchEnded();

    // RunObserver
    ProgressSink& progress() override { return *this; }
    void stepStarted(int index) override;
    int stepFinished(int index, const TProcDef& def, int result, StepEffect* effect,
                     std::string& argument) override;
    void failed(int code, const std::string& argument) override;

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
    Runner m_runner;
    bool m_onDocument = false; // the running commands work on the open document's records
    std::uint64_t m_run = 0;   // the number the steps of the running Run share, 0 for Step
    std::optional<std::chrono::steady_clock::time_point> m_handled; // last handling in this step
    std::unique_ptr<InputBlocker> m_blocker;                        // present while a step runs
    bool m_cursorSet = false;
    QString m_stepName;      // the running step's kind and comment, for the status bar
    std::size_t m_total = 0; // the figures of the last report
    std::size_t m_done = 0;
    bool m_cancelRequested = false; // the user asked the running step to stop
    bool m_inRun = false;           // runAll is running its steps
    bool m_cancelAfterStep = false; // asked while a Run's step was being kept: stops the next
    int m_startedStep = -1;         // the step that began last, the one a cancel stopped
    std::optional<std::size_t> m_fieldsBefore; // the status bar's field count as the step began

    /// The definition as it stands once the pending edits are written back.
    ProcDefinition snapshot();
    /// The document's records, or null when no document is open.
    TCsvList* document();
    void moveToNext(int index);
    /// Shows the failure `code` of the step that began last.
    void reportFailure(int code, const std::string& argument);
    /// The gauge back at 0: a run's message was closed.
    void clearGauge();
    /// Handles the windows' events until the history can keep an effect of `bytes` at once.
    void waitForHistory(std::size_t bytes);
};

/// "<kind> <comment> で中止しました。..." for the step `def` that the user stopped.
QString CancelledText(const TProcDef& def);

} // namespace quillon
