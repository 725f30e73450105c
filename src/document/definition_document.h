// The open processing definition: its steps in order, the file they belong to, and whether they
// changed since they were read or saved. Views observe it; none of them owns a step.
#pragma once

#include "document/file_outcome.h"
#include "processing/def_file.h"
#include "processing/proc_def.h"

#include <string>
#include <vector>

namespace quillon {

/// What a view of a definition hears of its changes. A change of the steps is told twice: the
/// "before" call while the steps are still as they were, the other once the change is made.
class DefinitionObserver {
public:
    virtual ~DefinitionObserver() = default;
    /// The change that the call of the same name reports next is about to be made.
    virtual void beforeReset() {}
    virtual void beforeInsert(int index) { static_cast<void>(index); }
    virtual void beforeRemove(int index) { static_cast<void>(index); }
    virtual void beforeMove(int from, int to) {
        static_cast<void>(from);
        static_cast<void>(to);
    }
    /// Every step may have changed: the definition was read or replaced whole.
    virtual void stepsReset() {}
    /// A step now stands at `index`; those from `index` on moved one place down.
    virtual void stepInserted(int index) { static_cast<void>(index); }
    /// The step at `index` is gone; those after it moved one place up.
    virtual void stepRemoved(int index) { static_cast<void>(index); }
    /// The step at `from` now stands at `to`; the steps between moved by one towards `from`.
    virtual void stepMoved(int from, int to) {
        static_cast<void>(from);
        static_cast<void>(to);
    }
    /// The values of the step at `index` changed.
    virtual void stepChanged(int index) { static_cast<void>(index); }
    /// modified() became `modified`.
    virtual void modifiedChanged(bool modified) { static_cast<void>(modified); }
};

/// The definition being edited. Every change of its steps marks it modified; reading or saving
/// it clears that.
class DefinitionDocument {
public:
    /// `observer` hears of every change from now on, until removeObserver; it is not owned.
    void addObserver(DefinitionObserver* observer);
    void removeObserver(DefinitionObserver* observer);

    int count() const noexcept { return static_cast<int>(m_steps.size()); }
    /// The step at `index` (0 to count() - 1).
    const TProcDef& step(int index) const { return m_steps.at(static_cast<std::size_t>(index)); }
    /// A copy of the steps, which no later edit changes (what a run works through).
    ProcDefinition snapshot() const { return m_steps; }

    /// Appends `def` and returns its index.
    int append(TProcDef def);
    /// Inserts `def` before `index` (count() appends); an index out of range does nothing.
    void insert(int index, TProcDef def);
    /// Removes the step at `index`; an index out of range does nothing.
    void remove(int index);
    /// Moves the step at `from` so that it stands at `to`; out of range or equal does nothing.
    void move(int from, int to);
    /// Replaces the step at `index` by `def`; the same values, or an index out of range, change
    /// nothing and leave modified() as it is.
    void replace(int index, TProcDef def);
    /// Replaces every step by `steps`; modified() is cleared.
    void reset(ProcDefinition steps);

    /// Replaces the steps by those of the definition file at `path` (the lines read before a
    /// malformed one, when there is one) and returns how reading went; modified() is cleared
    /// either way. The file name stays as it was.
    DefinitionRead read(const std::string& path);
    /// Writes the steps to `path`; on success modified() is cleared. A failed write gives -7
    /// with the path (the old file untouched); a file that cannot be created gives cannotCreate
    /// with the system's reason. Never throws for a file that cannot be written.
    FileOutcome save(const std::string& path);

    /// The file the definition is saved to by default (empty: none chosen yet).
    const std::string& fileName() const noexcept { return m_fileName; }
    void setFileName(std::string name) { m_fileName = std::move(name); }

    bool modified() const noexcept { return m_modified; }
    /// Sets or clears the modified state, as the user's edits of a step's page do.
    void setModified(bool modified);

private:
    ProcDefinition m_steps;
    std::string m_fileName;
    bool m_modified = false;
    std::vector<DefinitionObserver*> m_observers;

    template <class Call> void tell(Call call) {
        // A copy: an observer may remove itself while it is told.
        const std::vector<DefinitionObserver*> observers = m_observers;
        for (DefinitionObserver* observer : observers)
            call(*observer);
    }
    bool inRange(int index) const noexcept { return index >= 0 && index < count(); }
};

} // namespace quillon
