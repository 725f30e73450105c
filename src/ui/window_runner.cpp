#include "ui/window_runner.h"

#include "processing/proc_def.h"
#include "ui/cp932_text.h"
#include "ui/definition_editor.h"
#include "ui/definition_editor_link.h"
#include "ui/file_error_text.h"
#include "ui/history_commands.h"
#include "ui/input_blocker.h"
#include "ui/main_window.h"
#include "ui/my_list_view.h"
#include "ui/record_status_bar.h"
#include "ui/user_prompts.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QToolButton>

namespace quillon {

namespace {

// Stands for a definition editor that holds no steps.
const TProcDef kNoStep{};

} // namespace

WindowRunnerHost::WindowRunnerHost(TFVReg& window) : m_window(window) {}

void WindowRunnerHost::stepApplied(int, const TProcDef& def, StepEffect effect) {
    m_window.document().keepStep(def, std::move(effect));
}

WindowRunnerHost::~WindowRunnerHost() {
    if (m_cursorSet)
        QApplication::restoreOverrideCursor();
}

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

TCsvList* WindowRunnerHost::document() {
    return m_window.isDocumentOpen() ? m_window.table() : nullptr;
}

void WindowRunnerHost::tableChanged() {
    if (const TCsvList* table = m_window.table())
        m_window.listView()->setItemCount(table->count());
    m_window.listView()->requestRepaint();
}

void WindowRunnerHost::setModified() {
    m_window.setModified();
}

void WindowRunnerHost::reportError(int code, const std::string& argument) {
    // The runner's arguments are the paths of a batch's files, or the place of a field (UTF-8).
    m_window.prompts().showError(
        code, QDir::toNativeSeparators(QFile::decodeName(QByteArray::fromStdString(argument))));
}

void WindowRunnerHost::reportFileError(int code, const std::string& path, int errorNumber) {
    m_window.prompts().showError(
        code, PathWithReason(QFile::decodeName(QByteArray::fromStdString(path)), errorNumber));
}

void WindowRunnerHost::stepStarted(int index) {
    m_handled.reset(); // the first report of a step shows the gauge at once
    m_stepName = StepCaption(step(index));
    m_done = 0;
    m_total = 0;
    if (RecordStatusBar* status = m_window.recordStatusBar())
        status->showStepProgress(m_stepName, 0, 0);
    if (!m_cursorSet) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_cursorSet = true;
    }
    m_window.gauge()->setValue(0);
    m_window.progressLabel()->setText(QString::fromLatin1(kRunningLabel));
    m_cancelRequested = false;
    // The cancel button and Esc are the only input that gets through while the step runs; they
    // only raise the flag that the step's next progress report reads.
    QToolButton* cancel = m_window.cancelButton();
    cancel->setEnabled(true);
    m_blocker = std::make_unique<InputBlocker>(cancel, Qt::Key_Escape, [this] { requestCancel(); });
}

void WindowRunnerHost::stepEnded(int, int) {
    // Input comes back before any message of the step is shown, so its box can be answered.
    m_blocker.reset();
    if (RecordStatusBar* status = m_window.recordStatusBar())
        status->clearStepProgress();
    m_window.cancelButton()->setEnabled(false);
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
