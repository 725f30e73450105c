// A run observer for tests without windows: what a run told, kept as values to compare.
#pragma once

#include "processing/history.h"
#include "processing/progress.h"
#include "processing/runner.h"

#include <string>
#include <vector>

namespace quillon::testing {

/// Writes down what a run tells and keeps the effect of every step that succeeded in a history,
/// as a window keeps it for undo.
class RunRecorder final : public RunObserver {
public:
    /// Where the steps report their progress; a quiet sink while null.
    ProgressSink* sink = nullptr;
    std::vector<int> failures;              ///< the codes of failed(), in order
    std::vector<std::string> failurePlaces; ///< their arguments
    std::vector<int> started;               ///< the indexes of stepStarted(), in order
    std::vector<int> results;               ///< the results of stepFinished(), in order
    TableHistory history;                   ///< the effects handed over, newest last
    int kept = 0;                           ///< steps whose effect was handed over

    ProgressSink& progress() override { return sink ? *sink : m_quiet; }
    void stepStarted(int index) override { started.push_back(index); }
    int stepFinished(int index, const TProcDef& def, int result, StepEffect* effect,
                     std::string& argument) override;
    void failed(int code, const std::string& argument) override {
        failures.push_back(code);
        failurePlaces.push_back(argument);
    }

private:
    NullProgress m_quiet;
};

} // namespace quillon::testing
