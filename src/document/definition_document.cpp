/*
 * Keeps an ordered list of steps and reports its changes to observers. Inserting, removing, moving
 * and resetting follow one order: announce the change, alter the list, report it done, then update
 * the modified flag, which is told only when it flips. Appending goes through insert and reading
 * through reset, so they notify in the same way.
 */
#include "document/definition_document.h"

#include "core/file_replace.h"
#include "core/messages.h"

#include <algorithm>
#include <cerrno>

namespace quillon {

void DefinitionDocument::addObserver(DefinitionObserver* observer) {
    // Null and an observer already held are ignored, so each is told once per change.
    if (observer &&
        std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
        m_observers.push_back(observer);
}

void DefinitionDocument::removeObserver(DefinitionObserver* observer) {
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer),
                      m_observers.end());
}

void DefinitionDocument::setModified(bool modified) {
    if (m_modified == modified)
        return;
    m_modified = modified;
    tell([modified](DefinitionObserver& o) { o.modifiedChanged(modified); });
}

int DefinitionDocument::append(TProcDef def) {
    // Taken before the insert, which raises count().
    const int index = count();
    insert(index, std::move(def));
    return index;
}

void DefinitionDocument::insert(int index, TProcDef def) {
    if (index < 0 || index > count())
        return;
    tell([index](DefinitionObserver& o) { o.beforeInsert(index); });
    m_steps.insert(m_steps.begin() + index, std::move(def));
    tell([index](DefinitionObserver& o) { o.stepInserted(index); });
    setModified(true);
}

void DefinitionDocument::remove(int index) {
    if (!inRange(index))
        return;
    tell([index](DefinitionObserver& o) { o.beforeRemove(index); });
    m_steps.erase(m_steps.begin() + index);
    tell([index](DefinitionObserver& o) { o.stepRemoved(index); });
    setModified(true);
}

void DefinitionDocument::move(int from, int to) {
    if (!inRange(from) || !inRange(to) || from == to)
        return;
    tell([from, to](DefinitionObserver& o) { o.beforeMove(from, to); });
    const auto first = m_steps.begin();
    // Only the span between the two places is rotated. In A B C D E, moving 1 to 3 turns B C D
    // into C D B and gives A C D B E; moving 3 to 1 turns it into D B C and gives A D B C E.
    if (from < to)
        std::rotate(first + from, first + from + 1, first + to + 1);
    else
        std::rotate(first + to, first + from, first + from + 1);
    tell([from, to](DefinitionObserver& o) { o.stepMoved(from, to); });
    setModified(true);
}

void DefinitionDocument::replace(int index, TProcDef def) {
    // The range test must come first, since the comparison indexes m_steps unchecked.
    if (!inRange(index) || m_steps[static_cast<std::size_t>(index)] == def)
        return;
    m_steps[static_cast<std::size_t>(index)] = std::move(def);
    tell([index](DefinitionObserver& o) { o.stepChanged(index); });
    setModified(true);
}

void DefinitionDocument::reset(ProcDefinition steps) {
    tell([](DefinitionObserver& o) { o.beforeReset(); });
    m_steps = std::move(steps);
    tell([](DefinitionObserver& o) { o.stepsReset(); });
    // The flag is cleared last, so an observer that asks modified() during stepsReset still gets
    // the earlier state.
    setModified(false);
}

DefinitionRead DefinitionDocument::read(const std::string& path) {
    DefinitionRead read = ReadDefinitionFile(path);
    // The steps before a bad line are kept, as the user may mend the rest by hand.
    reset(std::move(read.steps));
    // The steps were moved out of the result above, so the caller gets a copy of them back.
    read.steps = m_steps;
    return read;
}

FileOutcome DefinitionDocument::save(const std::string& path) {
    FileOutcome outcome = WriteOutcome(path, [&] { return SaveDefinitionFile(path, m_steps); });
    // After a failed write the flag stays as it was, and unsaved edits still count as unsaved.
    if (outcome.ok())
        setModified(false);
    return outcome;
}

} // namespace quillon
