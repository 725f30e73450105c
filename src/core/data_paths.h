// Where the program's own files lie: the shipped data files beside the program in a build tree or
// under <prefix>/share/quillon once installed, the user's copies of them, and the settings file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillon {

/// What the folders are worked out from: the running program's place and the environment.
struct DataEnvironment {
    std::string programFolder; ///< absolute folder of the running program
    std::string home;          ///< $HOME; empty when unset
    std::string dataHome;      ///< $XDG_DATA_HOME; empty when unset
    std::string configHome;    ///< $XDG_CONFIG_HOME; empty when unset
};

/// The folders a data file is looked for in, searched in the order of the fields.
struct DataFolders {
    std::string working;   ///< the working directory; empty: relative names as they stand
    std::string user;      ///< the user's copies; empty when no home folder is known
    std::string beside;    ///< the program's own folder (a build tree keeps the data there)
    std::string installed; ///< <program folder>/../share/quillon
};

/// Where a data file was found.
enum class DataOrigin { Working, User, Beside, Installed, Nowhere };

/// A data file's path and the folder it came from.
struct FoundFile {
    std::string path;  ///< the path to read; for Nowhere, the name in the working directory
    DataOrigin origin; ///< which folder holds it
};

/// The running program's place (from /proc/self/exe) and the environment's folders.
DataEnvironment CurrentDataEnvironment();

/// The folders for `environment`: the user's under $XDG_DATA_HOME/quillon (an unset or relative
/// value counts as ~/.local/share), the installed one relative to the program's folder.
DataFolders DataFoldersFor(const DataEnvironment& environment);

/// DataFoldersFor(CurrentDataEnvironment()).
DataFolders CurrentDataFolders();

/// The first of the working directory, the user's folder, the program's folder and the installed
/// folder that holds the regular file `name`; an absolute `name` is only itself. Never throws.
FoundFile FindDataFile(const DataFolders& folders, std::string_view name);

/// Where an edit of `name` is written: where it was found, except that a file from the installed
/// folder, or one beside the program that may not be written, goes to the user's folder (which
/// is searched before either, so the copy is read from then on).
std::string DataFileToWrite(const DataFolders& folders, std::string_view name);

/// The help file `name` beside the program, else in the installed folder; the path beside the
/// program when neither holds it, so that a message names where it was looked for first.
std::string HelpFilePath(const DataFolders& folders, std::string_view name);

/// The folders a step looks for "Itaiji.txt" and a relative list file in, in order; the empty
/// first entry stands for the working directory.
std::vector<std::string> StepDataFolders(const DataFolders& folders);

/// The first of `folders`/`name` naming a regular file; `folders.front()`/`name` (or `name`)
/// when none does. An absolute `name` is only itself.
std::string FindInFolders(const std::vector<std::string>& folders, std::string_view name);

/// Creates the folder holding `path` and any missing folder above it; false when one cannot be
/// made (errno says why). Folders made here may be entered only by their owner.
bool MakeParentFolders(const std::string& path);

/// The settings file: `programFolder`/`fileName` when that may be written and the program is not
/// an installed one (a <prefix>/bin whose <prefix>/share/quillon exists, where nothing of the
/// user's belongs), otherwise `fileName` in $XDG_CONFIG_HOME/quillon (~/.config/quillon).
std::string SettingsFilePathFor(const DataEnvironment& environment, std::string_view fileName);

} // namespace quillon
