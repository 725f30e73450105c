// The open document: its records, how they were read and are written back, the history of the
// steps that changed them, and whether they differ from what was last saved. The main window
// shows it and forwards its commands; it never keeps any of this state itself.
#pragma once

#include "core/csv_list.h"
#include "processing/history.h"
#include "text/text_file.h"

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
    /// The system's error number of the last read or save that failed, 0 when none is known.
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
    /// Writes the records to `path` by the open option in the format; false when no records are
    /// held or a write failed (lastErrorNumber() tells why). Throws IoError when the file cannot
    /// be created, std::bad_alloc when the memory for writing cannot be had. modified() does not
    /// change: markSaved() says that the save counts.
    bool save(const std::string& path, Lacking lacking);

    /// Opens (true) or ends (false) the document; either way modified() is cleared and the
    /// history forgotten.
    void setOpen(bool open);

    bool modified() const noexcept { return m_modified; }
    /// Sets or clears the modified state; setting it does nothing while the document is not open.
    void setModified(bool modified);
    /// The records were saved as they stand: not modified, and the history's saved point here.
    void markSaved();

    /// The steps kept on the records, for undo and redo.
    const TableHistory& history() const noexcept { return m_history; }
    /// A step changed the records with `effect`: it becomes the history's newest entry.
    void keepStep(const TProcDef& step, StepEffect effect);
    /// Takes back the newest step, or does the next undone one again; false, and nothing done,
    /// when there is none or no records are held. modified() then says whether the records
    /// differ from the last save.
    bool undo();
    bool redo();
    /// The most bytes the history may hold.
    void setHistoryLimit(std::size_t bytes);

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
    std::vector<DocumentObserver*> m_observers;

    template <class Call> void tell(Call call) {
        // A copy: an observer may remove itself while it is told.
        const std::vector<DocumentObserver*> observers = m_observers;
        for (DocumentObserver* observer : observers)
            call(*observer);
    }
    void historyMoved();
};

} // namespace quillon
