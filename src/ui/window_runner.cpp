#include "ui/window_runner.h"

#include "core/messages.h"
#include "core/system_error.h"
#include "processing/proc_def.h"
#include "ui/cp932_text.h"
#include "ui/definition_editor.h"
#include "ui/definition_editor_link.h"
#include "ui/history_commands.h"
#include "ui/input_blocker.h"
#include "ui/main_window.h"
#include "ui/my_list_view.h"
#include "ui/record_status_bar.h"
#include "ui/record_table_model.h"
#include "ui/user_prompts.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QToolButton>

#include <thread>
#include <utility>

namespace quillon {

WindowRunnerHost::WindowRunnerHost(TFVReg& window) : m_window(window) {
    // A step that fails or is cancelled leaves the document as it was, and each can be undone.
    m_runner.setRecordsEffects(true);
    // A step over a large table goes as fast as the batch's, on every processor; the window
    // still hears its progress and its cancel.
    m_runner.setWorkers(UsableProcessors());
}

WindowRunnerHost::~WindowRunnerHost() {
    if (m_cursorSet)
        QApplication::restoreOverrideCursor();
}

// --- The commands -------------------------------------------------------------------------------

ProcDefinition WindowRunnerHost::snapshot() {
    // The property page may hold edits of the selected step that were not written back yet;
    // every step must run with what the editor shows.
    commitEdits();
    ProcDefinition steps;
    steps.reserve(static_cast<std::size_t>(stepCount()));
    for (int i = 0; i < stepCount(); ++i)
        steps.push_back(step(i));
    return steps;
}

TCsvList* WindowRunnerHost::document() {
    return m_window.isDocumentOpen() ? m_window.table() : nullptr;
}

int WindowRunnerHost::runAll() {
    if (running())
        return kOk;
    m_startedStep = -1;
    const ProcDefinition steps = snapshot();
    if (const int selected = selectedStep(); selected >= 0 && !steps.empty())
        setStepMarker(selected, false);
    TCsvList empty;
    TCsvList* table = document();
    m_onDocument = table != nullptr;
    // The steps of one Run share a number, by which the menu takes them back together.
    m_run = m_onDocument ? m_window.document().newRun() : 0;
    m_inRun = true;
    const int result = m_runner.run(steps, table ? *table : empty, *this);
    m_inRun = false;
    m_cancelAfterStep = false;
    return result;
}

int WindowRunnerHost::runNext() {
    if (running())
        return kOk;
    m_startedStep = -1;
    const ProcDefinition steps = snapshot();
    if (steps.empty()) {
        reportError(kErrNoSteps, {});
        return kErrNoSteps;
    }
    int index = selectedStep();
    if (index < 0 || index >= static_cast<int>(steps.size()))
        index = 0;
    TCsvList empty;
    TCsvList* table = document();
    m_onDocument = table != nullptr;
    m_run = 0;
    std::string argument;
    const int result = m_runner.runStep(steps, index, table ? *table : empty, *this, &argument);
    if (result != kOk) {
        reportFailure(result, argument);
        return result;
    }
    moveToNext(index);
    return kOk;
}

int WindowRunnerHost::previewStep(int index, StepEffect& effect, std::string* argument) {
    TCsvList* table = document();
    if (running() || !table)
        return kOk;
    const ProcDefinition steps = snapshot();
    m_onDocument = true;
    return m_runner.preview(steps, index, *table, *this, effect, argument);
}

void WindowRunnerHost::keepPreview(int index, StepEffect effect) {
    if (running() || index < 0 || index >= stepCount() || !document())
        return;
    if (const int refused = m_window.document().keepStep(step(index), std::move(effect), {index}))
        reportError(refused, m_window.document().historyErrorArgument());
    else {
        m_window.setModified();
        moveToNext(index);
    }
}

void WindowRunnerHost::markStepAt(int index, const TProcDef& def, bool done) {
    if (index < 0 || index >= stepCount() || !(step(index) == def))
        return;
    if (!done) {
        selectStep(index);
        setStepMarker(index, true);
    } else if (index + 1 < stepCount()) {
        moveToNext(index);
    } else {
        selectStep(index); // the last step: selected, and no step marked
    }
}

void WindowRunnerHost::moveToNext(int index) {
    if (index + 1 < stepCount()) {
        selectStep(index + 1);
        setStepMarker(index + 1, true);
    }
}

// --- The run's events
// -----------------------------------------------------------------------------

void WindowRunnerHost::stepStarted(int index) {
    m_startedStep = index;
    beginStep(index);
    setStepMarker(index, true);
}

int WindowRunnerHost::stepFinished(int index, const TProcDef& def, int result, StepEffect* effect,
                                   std::string& argument) {
    if (result == kOk)
        setStepMarker(index, false);
    int refused = kOk;
    // The status bar's field count from what the step changed, not from a walk of the table;
    // a step that changed much of a large table is counted faster by the walk, which reads the
    // records in order on several threads.
    std::optional<std::size_t> largest;
    if (const TCsvList* table = m_window.table();
        effect && m_onDocument && table && m_fieldsBefore &&
        effect->rewritten().size() + effect->removed().size() <= table->count() / 16 + 1024)
        largest = LargestFieldCountAfter(*effect, *table, *m_fieldsBefore);
    if (effect && m_onDocument) {
        waitForHistory(effect->memoryBytes());
        refused = m_window.document().keepStep(def, std::move(*effect), {index, m_run});
        if (refused == kOk) {
            m_window.setModified();
        } else {
            // Taken back: the step keeps its marker as a failed one does.
            argument = m_window.document().historyErrorArgument();
            setStepMarker(index, true);
            largest = m_fieldsBefore; // the step was taken back
        }
    }
    if (m_onDocument) {
        m_window.listView()->thawRows();
        // Both tell the views that the records changed, and each makes them read the whole
        // table again: the rows are set again only when their number or the columns changed.
        TMyListView* grid = m_window.listView();
        const RecordTableModel* model = grid->recordModel();
        RecordStatusBar* status = m_window.recordStatusBar();
        if (status)
            status->setFieldCountHint(largest);
        if (const TCsvList* table = m_window.table();
            table && (static_cast<std::size_t>(model->rowCount()) != table->count() ||
                      model->columnCount() != table->columnCount() + 1))
            grid->setItemCount(table->count());
        grid->requestRepaint();
        if (status)
            status->setFieldCountHint(std::nullopt);
    }
    endStep();
    return refused;
}

void WindowRunnerHost::waitForHistory(std::size_t bytes) {
    // The history writes its oldest steps to the journal while the next ones run; when this
    // step needs the room such a write makes, the windows stay live until it has. A write begun
    // after the step before may not make all of it: a second round writes the rest.
    Document& document = m_window.document();
    for (int round = 0; round < 2; ++round) {
        document.makeHistoryRoom(bytes);
        while (document.history().pushWouldWait(bytes)) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(kEventInterval / 3);
        }
    }
}

void WindowRunnerHost::failed(int code, const std::string& argument) {
    reportFailure(code, argument);
}

void WindowRunnerHost::reportFailure(int code, const std::string& argument) {
    if (code == kErrCancelled && m_startedStep >= 0 && m_startedStep < stepCount())
        reportCancelled(m_startedStep);
    else
        reportError(code, argument);
}

// --- The editor's definition
// ----------------------------------------------------------------------

namespace {

// Stands for a definition editor that holds no steps.
const TProcDef kNoStep{};

} // namespace

int WindowRunnerHost::stepCount() const {
    const DefinitionSteps* steps = m_window.definitionSteps();
    return steps ? steps->stepCount() : 0;
}

const TProcDef& WindowRunnerHost::step(int index) const {
    const DefinitionSteps* steps = m_window.definitionSteps();
    return steps ? steps->step(index) : kNoStep;
}

int WindowRunnerHost::selectedStep() const {
    const DefinitionSteps* steps = m_window.definitionSteps();
    return steps ? steps->selectedStep() : -1;
}

void WindowRunnerHost::selectStep(int index) {
    if (DefinitionSteps* steps = m_window.definitionSteps())
        steps->selectStep(index);
}

void WindowRunnerHost::commitEdits() {
    if (DefinitionSteps* steps = m_window.definitionSteps())
        steps->commitEdits();
}

void WindowRunnerHost::setStepMarker(int index, bool on) {
    if (DefinitionSteps* steps = m_window.definitionSteps())
        steps->setStepMarker(index, on);
}

// --- What the windows show
// ------------------------------------------------------------------------

QString CancelledText(const TProcDef& def) {
    return StepCaption(def) +
           QStringLiteral(" で中止しました。それまでの処理は残っています (元に戻す: Ctrl+Z)");
}

void WindowRunnerHost::reportError(int code, const std::string& argument) {
    // The runner's arguments are the paths of a batch's files, or the place of a field (UTF-8).
    m_window.prompts().showError(
        code, QDir::toNativeSeparators(QFile::decodeName(QByteArray::fromStdString(argument))));
    clearGauge();
}

void WindowRunnerHost::reportCancelled(int index) {
    // The stopped step is where Step goes on, so the list shows it marked.
    selectStep(index);
    setStepMarker(index, true);
    reportText(CancelledText(step(index)), false);
}

void WindowRunnerHost::reportText(const QString& text, bool failed) {
    if (failed)
        m_window.prompts().showErrorText(text);
    else
        m_window.prompts().showInformation(text);
    clearGauge();
}

void WindowRunnerHost::clearGauge() {
    m_window.gauge()->setValue(0);
}

void WindowRunnerHost::beginStep(int index) {
    m_handled.reset(); // the first report of a step shows the gauge at once
    m_stepName = StepCaption(step(index));
    m_done = 0;
    m_total = 0;
    m_fieldsBefore.reset();
    if (RecordStatusBar* status = m_window.recordStatusBar()) {
        m_fieldsBefore = status->shownFieldCount();
        status->showStepProgress(m_stepName, 0, 0);
    }
    if (!m_cursorSet) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_cursorSet = true;
    }
    m_window.gauge()->setValue(0);
    m_window.progressLabel()->setText(QString::fromLatin1(kRunningLabel));
    // A cancel that came while the Run's step before was kept (the history waiting for its
    // journal) stops this one at its first report, as if it had come a moment later.
    m_cancelRequested = std::exchange(m_cancelAfterStep, false);
    // A large table's records are with the runner's workers while the step runs; the grid
    // shows them as they were before it.
    if (m_onDocument)
        m_window.listView()->freezeShownRows();
    // The cancel button and Esc are the only input that gets through while the step runs; they
    // only raise the flag that the step's next progress report reads.
    QToolButton* cancel = m_window.cancelButton();
    cancel->setEnabled(true);
    m_blocker = std::make_unique<InputBlocker>(cancel, Qt::Key_Escape, [this] { requestCancel(); });
}

void WindowRunnerHost::endStep() {
    // Input comes back before any message of the step is shown, so its box can be answered.
    m_blocker.reset();
    m_window.listView()->thawRows();
    if (RecordStatusBar* status = m_window.recordStatusBar())
        status->clearStepProgress();
    m_window.cancelButton()->setEnabled(false);
    m_cancelAfterStep = m_cancelRequested && m_inRun;
    m_cancelRequested = false;
    m_window.gauge()->setValue(100);
    m_window.progressLabel()->clear();
    if (m_cursorSet) {
        QApplication::restoreOverrideCursor();
        m_cursorSet = false;
    }
}

void WindowRunnerHost::batchStarted() {
    m_window.listView()->hide();
}

void WindowRunnerHost::batchEnded() {
    m_window.listView()->removeAllRows();
    m_window.listView()->show();
    m_window.ChangeOpenState(false);
}

void WindowRunnerHost::position(std::size_t total, std::size_t done) {
    m_total = total;
    m_done = done;
}

void WindowRunnerHost::progress(int percent) {
    QProgressBar* gauge = m_window.gauge();
    if (gauge->value() != percent)
        gauge->setValue(percent);
    // Reports come every 100 records, which on a large table is thousands of times a second;
    // handling the events at each would cost more than the step. A screen refresh apart is as
    // live for the user.
    const auto now = std::chrono::steady_clock::now();
    if (m_handled && now - *m_handled < kEventInterval)
        return;
    if (RecordStatusBar* status = m_window.recordStatusBar())
        status->showStepProgress(m_stepName, static_cast<qint64>(m_done),
                                 static_cast<qint64>(m_total));
    QCoreApplication::processEvents();
    m_handled = std::chrono::steady_clock::now();
}

} // namespace quillon
