// The settings file of the windows: where the two windows stood, the recently opened files and
// the options, read and written below the windows.
#pragma once

#include "text/text_file.h"

#include <optional>
#include <string>
#include <vector>

namespace quillon {

/// A window's place on the screen as the settings file keeps it, in pixels.
struct WindowBounds {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    friend bool operator==(const WindowBounds&, const WindowBounds&) = default;
};

/// One recently opened file.
struct RecentEntry {
    std::string path;   ///< in the file system's bytes
    int openOption = 0; ///< the open option of the entry's last successful open
    /// What the file was last read as; none for an entry written before entries kept it, which
    /// is read back by detecting both.
    std::optional<TextEncoding> encoding = std::nullopt;
    std::optional<Newline> newline = std::nullopt;

    /// How the entry is to be read again: its own encoding and line ends, or detection.
    ReadChoice readChoice() const;
};

/// The folder each kind of file dialog was last confirmed in, in the file system's bytes; empty
/// when none was yet.
struct LastFolders {
    std::string data;       ///< data files: open, save as, batch
    std::string definition; ///< definition files
    std::string list;       ///< list files of the steps

    friend bool operator==(const LastFolders&, const LastFolders&) = default;
};

/// The list of recently opened files behind the Reopen menu: at most four entries, newest
/// first, never two whose paths differ only in the case of ASCII letters.
class RecentList {
public:
    static constexpr int kMaxEntries = 4;

    /// Puts `path` at the top: an entry of the same path (ASCII letters compared without case) is
    /// removed first, otherwise the oldest entry when the list is full.
    void record(const std::string& path, int openOption);
    /// As above, with the encoding and line ends the file was read as.
    void record(RecentEntry entry);
    /// Appends an entry read from the settings, below those held; ignored when the list is full.
    void append(const std::string& path, int openOption);
    void append(RecentEntry entry);
    void clear() noexcept { m_entries.clear(); }

    int count() const noexcept { return static_cast<int>(m_entries.size()); }
    const RecentEntry& at(int i) const { return m_entries.at(static_cast<std::size_t>(i)); }

    /// True when `a` and `b` are equal apart from the case of ASCII letters.
    static bool samePath(const std::string& a, const std::string& b) noexcept;

private:
    std::vector<RecentEntry> m_entries;
};

/// What the settings file holds for the windows.
struct AppSettings {
    WindowBounds mainWindow{0, 0, 488, 420};
    WindowBounds definitionWindow{488, 0, 312, 420};
    RecentList recent;
    LastFolders folders;
    /// The open option of the last recent entry read (the one the next open starts with).
    std::optional<int> openOption;
    int repeatLimit = 256;                      ///< most passes of a repeated replacement
    int historyMegabytes = 512;                 ///< most memory the undo history may hold
    std::string definitionFile = "Default.def"; ///< the definition opened at start
};

/// Reads the settings file at `path`; a missing file, key or malformed value gives the default.
AppSettings ReadAppSettings(const std::string& path);

/// Writes the two windows' bounds, the recent list and the last folders into the settings file at
/// `path`, keeping every other key it holds (the options are the user's to edit); false when it
/// could not be written (its folder must exist).
bool WriteAppSettings(const std::string& path, const AppSettings& settings);

} // namespace quillon
