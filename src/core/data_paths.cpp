/*
 * Works out where the program reads and writes its data files and settings on Linux. The process's
 * surroundings are gathered into a DataEnvironment, and DataFoldersFor turns that into candidate
 * folders without touching the disk. The lookups then test those folders in a fixed order, and
 * choosing where to write builds on the same search. None of the path functions creates anything,
 * so a path in the user's folders may need MakeParentFolders before the file can be opened for
 * writing.
 */
#include "core/data_paths.h"

#include "core/file_path.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace quillon {

namespace {

constexpr std::string_view kFolderName = "quillon";

std::string environmentValue(const char* name) {
    // getenv gives null for an unset variable, which std::string must not be built from; unset and
    // empty therefore look the same to callers.
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

bool isRegularFile(const std::string& path) {
    struct stat status {};
    // stat follows symbolic links, so a link to a regular file counts; any failure, such as a
    // folder that may not be searched, reads as no file.
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool isFolder(const std::string& path) {
    struct stat status {};
    return !path.empty() && ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The folder part of `path`: "." for a bare name, "/" for a name in the root.
std::string parentOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    // "/usr/bin/app" gives "/usr/bin"; for "/app" the slash is at 0, and substr would give an
    // empty string instead of the root.
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// A file that exists may be written when it is writable; a new one when its folder is.
bool mayWrite(const std::string& path) {
    if (::access(path.c_str(), F_OK) == 0)
        return ::access(path.c_str(), W_OK) == 0;
    return ::access(parentOf(path).c_str(), W_OK) == 0;
}

// `base`/quillon, where `base` is the XDG variable's value when it is absolute (the XDG rules
// ignore a relative one) and `home`/`fallback` otherwise; empty without either.
std::string xdgFolder(const std::string& value, const std::string& home,
                      std::string_view fallback) {
    if (!value.empty() && value.front() == '/')
        return JoinPath(value, kFolderName);
    if (home.empty())
        return {};
    return JoinPath(JoinPath(home, fallback), kFolderName);
}

} // namespace

DataEnvironment CurrentDataEnvironment() {
    DataEnvironment environment;
    char buffer[PATH_MAX];
    // readlink writes no terminating zero, so the string is built from the returned length; on
    // failure the length is -1 and the program folder stays empty, meaning unknown.
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length > 0)
        environment.programFolder = parentOf(std::string(buffer, static_cast<std::size_t>(length)));
    environment.home = environmentValue("HOME");
    environment.dataHome = environmentValue("XDG_DATA_HOME");
    environment.configHome = environmentValue("XDG_CONFIG_HOME");
    return environment;
}

DataFolders DataFoldersFor(const DataEnvironment& environment) {
    DataFolders folders;
    folders.user = xdgFolder(environment.dataHome, environment.home, ".local/share");
    folders.beside = environment.programFolder;
    // A program in /usr/bin gives /usr/share/quillon. Without the check, parentOf would turn an
    // unknown folder into ".", and the working directory's share folder would pass for an
    // installation.
    if (!environment.programFolder.empty())
        folders.installed = JoinPath(parentOf(environment.programFolder), "share/quillon");
    return folders;
}

DataFolders CurrentDataFolders() {
    return DataFoldersFor(CurrentDataEnvironment());
}

FoundFile FindDataFile(const DataFolders& folders, std::string_view name) {
    // An absolute name skips the search. Neither origin given here makes DataFileToWrite redirect
    // it to the user folder.
    if (!name.empty() && name.front() == '/')
        return {std::string(name),
                isRegularFile(std::string(name)) ? DataOrigin::Working : DataOrigin::Nowhere};
    const std::pair<const std::string*, DataOrigin> order[] = {
        {&folders.working, DataOrigin::Working},
        {&folders.user, DataOrigin::User},
        {&folders.beside, DataOrigin::Beside},
        {&folders.installed, DataOrigin::Installed},
    };
    for (const auto& [folder, origin] : order) {
        // Only the working directory stands for itself when empty; an unknown folder is skipped.
        if (folder->empty() && origin != DataOrigin::Working)
            continue;
        std::string path = JoinPath(*folder, name);
        if (isRegularFile(path))
            return {std::move(path), origin};
    }
    // The path is still usable when nothing was found: a new file goes to the working folder.
    return {JoinPath(folders.working, name), DataOrigin::Nowhere};
}

std::string DataFileToWrite(const DataFolders& folders, std::string_view name) {
    FoundFile found = FindDataFile(folders, name);
    // Once written, the user's copy is found first from then on, because the user folder is
    // searched before these two.
    const bool toUser = found.origin == DataOrigin::Installed ||
                        (found.origin == DataOrigin::Beside && !mayWrite(found.path));
    if (toUser && !folders.user.empty())
        return JoinPath(folders.user, name);
    return std::move(found.path);
}

std::string HelpFilePath(const DataFolders& folders, std::string_view name) {
    const std::string beside = JoinPath(folders.beside, name);
    if (isRegularFile(beside) || folders.installed.empty())
        return beside;
    std::string installed = JoinPath(folders.installed, name);
    return isRegularFile(installed) ? installed : beside;
}

std::vector<std::string> StepDataFolders(const DataFolders& folders) {
    // The working folder is listed even when empty, so the list always has a first entry for
    // FindInFolders to fall back on.
    std::vector<std::string> list{folders.working};
    for (const std::string* folder : {&folders.user, &folders.beside, &folders.installed})
        if (!folder->empty())
            list.push_back(*folder);
    return list;
}

std::string FindInFolders(const std::vector<std::string>& folders, std::string_view name) {
    for (const std::string& folder : folders) {
        std::string path = JoinPath(folder, name);
        if (isRegularFile(path))
            return path;
    }
    return JoinPath(folders.empty() ? std::string_view() : folders.front(), name);
}

bool MakeParentFolders(const std::string& path) {
    const std::string folder = parentOf(path);
    if (isFolder(folder))
        return true;
    // Missing folders are made from the top down as the recursion returns. "/" and "." are their
    // own parents, so without this test they would recurse forever.
    if (folder != "/" && folder != "." && !MakeParentFolders(folder))
        return false;
    // The XDG rules ask for 0700 on folders they create; another user has no business there.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    // EEXIST is let through because another process may have just made the folder, but a plain
    // file gives it too, hence this second look.
    if (isFolder(folder))
        return true;
    errno = ENOTDIR; // a file of that name stands where the folder should be
    return false;
}

std::string SettingsFilePathFor(const DataEnvironment& environment, std::string_view fileName) {
    const std::string beside = JoinPath(environment.programFolder, fileName);
    const DataFolders folders = DataFoldersFor(environment);
    // An existing share folder marks an installed program, whose settings go to the user's config
    // folder even when the program's own folder is writable.
    const bool installed = !folders.installed.empty() && isFolder(folders.installed);
    if (!installed && mayWrite(beside))
        return beside;
    const std::string config = xdgFolder(environment.configHome, environment.home, ".config");
    return config.empty() ? beside : JoinPath(config, fileName);
}

} // namespace quillon
