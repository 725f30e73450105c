#include "document/document.h"

#include "core/csv_io.h"
#include "core/messages.h"
#include "core/system_error.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <limits>
#include <new>

namespace quillon {

namespace {

// Text from other programs of this platform ends its lines with a lone LF; the reader ends lines
// at CR only, so such lines get the CR they lack.
std::string withCarriageReturns(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r'))
            out += '\r';
        out += bytes[i];
    }
    return out;
}

} // namespace

void Document::addObserver(DocumentObserver* observer) {
    if (observer &&
        std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
        m_observers.push_back(observer);
}

void Document::removeObserver(DocumentObserver* observer) {
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer),
                      m_observers.end());
}

bool Document::read(const std::string& path) {
    // The old records go before the new ones are read, so two tables never sit in memory
    // together.
    m_table.reset();
    m_table = std::make_unique<TCsvList>();
    errno = 0;
    m_lastRead = ReadTextFile(path, m_openOption, m_readChoice, *m_table);
    m_errorNumber = errno;
    if (m_lastRead.status == ReadStatus::OpenFailed && m_errorNumber == 0) {
        std::error_code ignored;
        if (std::filesystem::is_directory(path, ignored))
            m_errorNumber = EISDIR;
    }
    m_format = m_lastRead.format;
    return m_lastRead.status == ReadStatus::Ok;
}

EncodingProblem Document::readPasted(std::string_view utf8) {
    m_openOption = kSeparatorTab;
    m_path.clear();
    m_table.reset();
    m_table = std::make_unique<TCsvList>();
    m_lastRead = ReadTextBytes(withCarriageReturns(utf8), m_openOption,
                               ReadChoice{TextEncoding::Utf8, Newline::CrLf}, *m_table);
    m_format = m_lastRead.format;
    // Text from the clipboard has no encoding of its own: the program's unless that would lose
    // characters.
    m_format.encoding = m_format.foreign.empty() ? TextEncoding::Cp932 : TextEncoding::Utf8;
    if (m_lastRead.problem)
        m_table.reset();
    return m_lastRead.problem;
}

EncodingProblem Document::encodingProblem() const {
    return m_table ? CheckEncodable(*m_table, m_openOption, m_format) : EncodingProblem{};
}

FileOutcome Document::save(const std::string& path, Lacking lacking) {
    return WriteOutcome(path, [&] {
        return m_table && SaveTextFile(path, m_openOption, *m_table, m_format, lacking);
    });
}

void Document::setOpen(bool open) {
    m_open = open;
    m_history.clear();
    setModified(false);
    tell([open](DocumentObserver& o) { o.openChanged(open); });
    tell([](DocumentObserver& o) { o.historyChanged(); });
}

void Document::setModified(bool modified) {
    if (modified && !m_open)
        return;
    if (m_modified == modified)
        return;
    m_modified = modified;
    tell([modified](DocumentObserver& o) { o.modifiedChanged(modified); });
}

void Document::markSaved() {
    setModified(false);
    m_history.markSaved();
}

bool Document::discardPreview() {
    std::optional<StepEffect> effect = m_preview.finish();
    if (!effect)
        return false;
    if (m_table)
        effect->undo(*m_table);
    return true;
}

int Document::keepStep(const TProcDef& step, StepEffect effect, StepOrigin origin) {
    m_historyError = 0;
    const int error = m_history.push(step, std::move(effect), origin);
    if (error) {
        // The records must never be where undo cannot bring them back from: the step goes.
        try {
            if (m_table)
                effect.undo(*m_table);
        } catch (const std::bad_alloc&) {
            // Too little memory even to take the step back: it stays, kept over the limit, so
            // that undo can still reach the records as they were.
            const std::size_t limit = m_history.limit();
            m_history.setLimit(std::numeric_limits<std::size_t>::max());
            m_history.push(step, std::move(effect), origin);
            m_history.setLimit(limit);
            noteHistoryError(kErrHistoryWrite, error);
            tell([](DocumentObserver& o) { o.historyChanged(); });
            return kErrHistoryWrite;
        }
        noteHistoryError(kErrHistoryWrite, error);
        tell([](DocumentObserver& o) { o.recordsChanged(); });
    }
    tell([](DocumentObserver& o) { o.historyChanged(); });
    return error ? kErrHistoryWrite : 0;
}

void Document::noteHistoryError(int code, int errorNumber) {
    m_historyError = code;
    m_historyErrorArgument = PathWithReasonInParentheses(m_journalFolder, errorNumber);
}

std::size_t Document::walk(bool forward, std::size_t count) {
    m_historyError = 0;
    if (!m_table)
        return 0;
    std::size_t done = 0;
    while (done < count && (forward ? m_history.redo(*m_table) : m_history.undo(*m_table))) {
        // Each step of a large Run takes a while to take back, its journal's part to read.
        if (++done < count && m_betweenSteps)
            m_betweenSteps();
    }
    if (done < count && m_history.lastError())
        noteHistoryError(kErrHistoryRead, m_history.lastError());
    if (done > 0)
        historyMoved();
    else if (m_historyError)
        tell([](DocumentObserver& o) { o.historyChanged(); });
    return done;
}

bool Document::undo() {
    return walk(false, 1) == 1;
}

bool Document::redo() {
    return walk(true, 1) == 1;
}

bool Document::undoRun() {
    const std::size_t count = m_history.undoRunCount();
    return count > 0 && walk(false, count) == count;
}

bool Document::redoRun() {
    const std::size_t count = m_history.redoRunCount();
    return count > 0 && walk(true, count) == count;
}

bool Document::canRevert() const noexcept {
    return m_open && m_table && m_history.savedPosition() && !m_history.atSavedState();
}

bool Document::revert() {
    if (!canRevert())
        return false;
    const std::size_t saved = *m_history.savedPosition();
    const std::size_t position = m_history.undoCount();
    if (saved < position)
        return walk(false, position - saved) == position - saved;
    return walk(true, saved - position) == saved - position;
}

void Document::historyMoved() {
    tell([](DocumentObserver& o) { o.recordsChanged(); });
    setModified(!m_history.atSavedState());
    tell([](DocumentObserver& o) { o.historyChanged(); });
}

void Document::setHistoryLimit(std::size_t bytes) {
    m_history.setLimit(bytes);
    tell([](DocumentObserver& o) { o.historyChanged(); });
}

void Document::setJournalFolder(std::string folder) {
    m_journalFolder = std::move(folder);
    m_history.setJournalFolder(m_journalFolder);
}

} // namespace quillon
