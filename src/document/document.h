// The open document: its records, how they were read and are written back, the history of the
// steps that changed them, and whether they differ from what was last saved. The main window
// shows it and forwards its commands; it never keeps any of this state itself.
#pragma once

#include "core/csv_list.h"
#include "document/file_outcome.h"
#include "document/step_preview.h"
#include "processing/history.h"
#include "text/text_file.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quillon {

/// What a view of the document hears; every call comes after the change.
class DocumentObserver {
public:
    virtual ~DocumentObserver() = default;
    /// The document was opened (true) or ended (false), or told so again.
    virtual void openChanged(bool open) { static_cast<void>(open); }
    /// modified() became `modified`.
    virtual void modifiedChanged(bool modified) { static_cast<void>(modified); }
    /// The history's entries changed: a step was kept, undone or redone, or the history cleared.
    virtual void historyChanged() {}
    /// Undo or redo changed the records in place; the views read them again.
    virtual void recordsChanged() {}
};

/// The one document of the main window. The records may be held while the document is not open
/// (a pasted table, the records of a read that stopped part-way); modified() is only ever set
/// while it is open.
class Document {
public:
    /// `observer` hears of every change from now on, until removeObserver; it is not owned.
    void addObserver(DocumentObserver* observer);
    void removeObserver(DocumentObserver* observer);

    /// The records, or null before the first read and after release().
    TCsvList* table() noexcept { return m_table.get(); }
    const TCsvList* table() const noexcept { return m_table.get(); }
    bool isOpen() const noexcept { return m_open; }

    /// The document's file, in the file system's bytes (kept after the document ends).
    const std::string& path() const noexcept { return m_path; }
    void setPath(std::string path) { m_path = std::move(path); }
    /// The open option the records are read and written by (separator and header).
    int openOption() const noexcept { return m_openOption; }
    void setOpenOption(int option) noexcept { m_openOption = option; }
    /// How the next file is read: its encoding and line ends, or detect them.
    const ReadChoice& readChoice() const noexcept { return m_readChoice; }
    void setReadChoice(ReadChoice choice) { m_readChoice = choice; }
    /// How the records are written back: what they were read as (encoding, line ends, the
    /// characters code page 932 lacks), unless a save as says otherwise.
    TextFormat& format() noexcept { return m_format; }
    const TextFormat& format() const noexcept { return m_format; }
    /// How the last read ended (its refusal, its warning), for its message.
    const TextRead& lastRead() const noexcept { return m_lastRead; }
    /// The system's error number of the last read that failed, 0 when none is known.
    int lastErrorNumber() const noexcept { return m_errorNumber; }

    /// Releases the records, then reads the file at `path` by the open option and the read choice
    /// into new ones, and takes their format; true when it was read whole. The records of a read
    /// that failed part-way are kept; the open state does not change.
    bool read(const std::string& path);
    /// Replaces the records by the UTF-8 text `utf8` read as a TAB-separated table with no header
    /// (a paste), by the mapping a UTF-8 file is read with, so no character is lost; the document
    /// has no file then. It is to be written as code page 932 with CR LF unless it holds
    /// characters the code page lacks, then as UTF-8. Refused, with no records held, as
    /// Utf8ToCp932 refuses.
    EncodingProblem readPasted(std::string_view utf8);
    /// Releases the records (the document's end).
    void release() noexcept { m_table.reset(); }
    /// Why a save would lose characters (see CheckEncodable); no problem without records.
    EncodingProblem encodingProblem() const;
    /// Writes the records to `path` by the open option in the format and tells how it ended
    /// (see WriteOutcome): -7 when no records are held or a write failed, cannotCreate when the
    /// file cannot be created, -22 when the memory for writing cannot be had. Never throws for a
    /// file that cannot be written; modified() does not change: markSaved() says that the save
    /// counts.
    FileOutcome save(const std::string& path, Lacking lacking);

    /// Opens (true) or ends (false) the document; either way modified() is cleared and the
    /// history forgotten.
    void setOpen(bool open);

    bool modified() const noexcept { return m_modified; }
    /// Sets or clears the modified state; setting it does nothing while the document is not open.
    void setModified(bool modified);
    /// The records were saved as they stand: not modified, and the history's saved point here.
    void markSaved();

    /// The step tried on the records and not yet kept.
    StepPreview& preview() noexcept { return m_preview; }
    const StepPreview& preview() const noexcept { return m_preview; }
    /// Ends the preview and takes its step back, so that the records are as they were before
    /// it; false, and nothing done, when no preview shows.
    bool discardPreview();

    /// The steps kept on the records, for undo and redo.
    const TableHistory& history() const noexcept { return m_history; }
    /// A step changed the records with `effect`: it becomes the history's newest entry. 0, or
    /// kErrHistoryWrite when the journal could not take what memory cannot hold: the step is
    /// then taken back off the records (they are as before it) and historyError() says why.
    int keepStep(const TProcDef& step, StepEffect effect, StepOrigin origin = {});
    /// Lets the history make room for an effect of `bytes` in its journal while the caller
    /// waits as it likes (see TableHistory::makeRoom and pushWouldWait); keepStep then takes it
    /// at once.
    void makeHistoryRoom(std::size_t bytes) { m_history.makeRoom(bytes); }
    /// A number for the steps of one Run to share in their StepOrigin.
    std::uint64_t newRun() noexcept { return m_history.newRun(); }
    /// Takes back the newest step, or does the next undone one again; false, and nothing done,
    /// when there is none, no records are held, or the journal could not give the step back
    /// (historyError() then tells why). modified() then says whether the records differ from the
    /// last save.
    bool undo();
    bool redo();
    /// Takes back, or does again, every step of the Run that undo or redo would reach, newest
    /// first; false when that step ran alone or stopped part-way for historyError().
    bool undoRun();
    bool redoRun();
    /// True when undo and redo can bring the records back to what was opened or last saved, and
    /// they differ from it now.
    bool canRevert() const noexcept;
    /// Undoes or redoes steps until the records are what was opened or last saved; false when
    /// that cannot be reached or a step could not be given back (historyError()).
    bool revert();
    /// Called between two steps of an undo or redo of several (undoRun, redoRun, revert), with
    /// the records whole, so that a window can handle its pending events meanwhile; the caller
    /// keeps commands out while it walks. Empty: nothing is called.
    void setBetweenSteps(std::function<void()> hook) { m_betweenSteps = std::move(hook); }
    /// The last failure of the history, with the message's argument: kErrHistoryWrite or
    /// kErrHistoryRead, or 0.
    int historyError() const noexcept { return m_historyError; }
    const std::string& historyErrorArgument() const noexcept { return m_historyErrorArgument; }
    /// The most bytes the history may hold in memory.
    void setHistoryLimit(std::size_t bytes);
    /// The folder of the history's journal files (the temporary folder), for what does not fit.
    void setJournalFolder(std::string folder);
    /// How the journal writes (pwrite unless set), for tests that run out of disk.
    void setJournalWrite(const JournalWrite& write) { m_history.setJournalWrite(write); }

private:
    std::unique_ptr<TCsvList> m_table;
    bool m_open = false;
    std::string m_path;
    int m_openOption = 0;
    ReadChoice m_readChoice{TextEncoding::Auto, std::nullopt};
    TextFormat m_format;
    TextRead m_lastRead;
    int m_errorNumber = 0;
    bool m_modified = false;
    TableHistory m_history;
    StepPreview m_preview;
    std::string m_journalFolder;
    int m_historyError = 0;
    std::string m_historyErrorArgument;
    std::vector<DocumentObserver*> m_observers;
    std::function<void()> m_betweenSteps;

    template <class Call> void tell(Call call) {
        // A copy: an observer may remove itself while it is told.
        const std::vector<DocumentObserver*> observers = m_observers;
        for (DocumentObserver* observer : observers)
            call(*observer);
    }
    void historyMoved();
    void noteHistoryError(int code, int errorNumber);
    /// Undoes (`forward` false) or redoes up to `count` steps; how many were.
    std::size_t walk(bool forward, std::size_t count);
};

} // namespace quillon
