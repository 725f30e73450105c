/*
 * Checks where named data files are read from and where an edit of one is written. One test
 * derives the folders from environment strings alone; the others build a small tree in a temporary
 * folder, put files into it and ask for paths. Lookup goes through the working, user, program and
 * installed folders in that order, and writing depends on it: an edit sent to the user's folder
 * takes effect because that folder is searched before the installed one. Answers follow the files
 * and permissions present at the call, so several tests change the tree between two calls.
 */
#include "core/data_paths.h"

#include "support/temp_dir.h"
#include "support/unprivileged.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace quillon {
namespace {

namespace fs = std::filesystem;

TEST(DataFoldersFor, TakesTheUserFolderFromTheEnvironmentAndTheInstalledOneFromTheProgram) {
    struct Case {
        const char* programFolder;
        const char* home;
        const char* dataHome;
        const char* user;
        const char* installed;
    };
    // The installed folder is share/quillon under the parent of the program's folder, so
    // "/opt/q/bin" gives "/opt/q/share/quillon" and "/bin" gives "/share/quillon". An absolute
    // data home wins over the home folder; with neither known, the user folder is empty.
    const Case cases[] = {
        {"/usr/bin", "/home/a", "", "/home/a/.local/share/quillon", "/usr/share/quillon"},
        {"/opt/q/bin", "/home/a", "/data", "/data/quillon", "/opt/q/share/quillon"},
        // The XDG rules ignore a relative value.
        {"/usr/bin", "/home/a", "rel", "/home/a/.local/share/quillon", "/usr/share/quillon"},
        {"/usr/bin", "", "", "", "/usr/share/quillon"},
        {"/bin", "/h", "", "/h/.local/share/quillon", "/share/quillon"},
    };
    for (const Case& c : cases) {
        const DataFolders folders = DataFoldersFor({c.programFolder, c.home, c.dataHome, ""});
        EXPECT_EQ(folders.user, c.user) << c.programFolder << " " << c.home << " " << c.dataHome;
        EXPECT_EQ(folders.beside, c.programFolder);
        EXPECT_EQ(folders.installed, c.installed) << c.programFolder;
    }
}

// A prefix with the program's folder and the installed data, a working directory and a user's
// data folder, every one of them empty to begin with.
class DataFiles : public ::testing::Test {
protected:
    DataFiles() {
        for (const char* folder : {"work", "user", "prefix/bin", "prefix/share/quillon"})
            fs::create_directories(m_root.path() / folder);
        // Filled by position as working, user, beside and installed. The four have the same type,
        // so a changed order of members would mix them up without a compile error.
        m_folders = {path("work"), path("user"), path("prefix/bin"), path("prefix/share/quillon")};
    }

    // Only builds the path; nothing is created.
    std::string path(const std::string& name) const { return m_root.file(name); }
    // The contents don't matter, since the lookups are checked only by the path and origin they
    // give. The folder must already exist.
    void put(const std::string& name) const { m_root.write(name, "x"); }

    testing::TempDir m_root;
    DataFolders m_folders;
};

TEST_F(DataFiles, AreLookedForInTheWorkingUserProgramAndInstalledFoldersInTurn) {
    struct Case {
        std::vector<std::string> present; // folders holding Itaiji.txt
        DataOrigin origin;
        const char* folder; // expected folder of the path
    };
    // Each case takes away the folder that won before, so the next in turn must be chosen. With no
    // file anywhere, the path still points into the working folder.
    const Case cases[] = {
        {{"work", "user", "prefix/bin", "prefix/share/quillon"}, DataOrigin::Working, "work"},
        {{"user", "prefix/bin", "prefix/share/quillon"}, DataOrigin::User, "user"},
        {{"prefix/bin", "prefix/share/quillon"}, DataOrigin::Beside, "prefix/bin"},
        {{"prefix/share/quillon"}, DataOrigin::Installed, "prefix/share/quillon"},
        {{}, DataOrigin::Nowhere, "work"},
    };
    for (const Case& c : cases) {
        // The cases share one tree, so files of the previous case have to go first. Removing a
        // file that is not there is no error.
        for (const char* folder : {"work", "user", "prefix/bin", "prefix/share/quillon"})
            fs::remove(path(std::string(folder) + "/Itaiji.txt"));
        for (const std::string& folder : c.present)
            put(folder + "/Itaiji.txt");
        const FoundFile found = FindDataFile(m_folders, "Itaiji.txt");
        EXPECT_EQ(found.origin, c.origin) << c.folder;
        EXPECT_EQ(found.path, path(std::string(c.folder) + "/Itaiji.txt"));
    }
}

TEST_F(DataFiles, SkipFoldersAndUnknownPlaces) {
    // A folder of the file's name is no data file; an unknown user folder is not the working one.
    fs::create_directory(path("work/Hint.txt"));
    // The folder work/Hint.txt comes first in the search, so only skipping it lets this file be
    // found.
    put("prefix/share/quillon/Hint.txt");
    m_folders.user.clear();
    EXPECT_EQ(FindDataFile(m_folders, "Hint.txt").origin, DataOrigin::Installed);

    // An absolute name is taken as it stands instead of being joined to the search folders, and is
    // still reported as Nowhere if it doesn't exist.
    const std::string absolute = path("prefix/share/quillon/Hint.txt");
    EXPECT_EQ(FindDataFile(m_folders, absolute).path, absolute);
    EXPECT_EQ(FindDataFile(m_folders, path("none.txt")).origin, DataOrigin::Nowhere);
}

TEST_F(DataFiles, AnEditOfAnInstalledFileGoesToTheUsersFolderWhichIsReadFromThenOn) {
    put("prefix/share/quillon/SpKanji.txt");
    // Asking for the target writes nothing; the put below stands for the save.
    const std::string target = DataFileToWrite(m_folders, "SpKanji.txt");
    EXPECT_EQ(target, path("user/SpKanji.txt"));
    ASSERT_TRUE(MakeParentFolders(target));
    put("user/SpKanji.txt");
    EXPECT_EQ(FindDataFile(m_folders, "SpKanji.txt").path, target);
    // The copy in the user's folder is now the one found, so a second edit goes to the same file.
    EXPECT_EQ(DataFileToWrite(m_folders, "SpKanji.txt"), target);
}

TEST_F(DataFiles, AnEditStaysWhereTheFileWasFoundWhenThatIsTheUsersOwn) {
    // A null present means that no folder holds the file.
    struct Case {
        const char* present;
        const char* written;
    };
    const Case cases[] = {
        {"work/Itaiji.txt", "work/Itaiji.txt"},
        {"prefix/bin/Itaiji.txt", "prefix/bin/Itaiji.txt"}, // a build tree, writable
        {nullptr, "work/Itaiji.txt"},                       // a new file, as before
    };
    for (const Case& c : cases) {
        fs::remove(path("work/Itaiji.txt"));
        fs::remove(path("prefix/bin/Itaiji.txt"));
        if (c.present)
            put(c.present);
        EXPECT_EQ(DataFileToWrite(m_folders, "Itaiji.txt"), path(c.written)) << c.written;
    }
    // Without a home folder there is nowhere else: the write fails where the file is and says so.
    put("prefix/share/quillon/Hint.txt");
    // With the user folder unknown, the installed path itself is returned, so the caller gets the
    // error from the real place.
    m_folders.user.clear();
    EXPECT_EQ(DataFileToWrite(m_folders, "Hint.txt"), path("prefix/share/quillon/Hint.txt"));
}

TEST_F(DataFiles, AnEditOfAFileBesideAProgramWhoseFolderIsReadOnlyGoesToTheUsersFolder) {
    put("prefix/bin/Itaiji.txt");
    // The check below runs without root rights, so others must be able to pass through the top
    // folder to reach the ones under it.
    ASSERT_EQ(::chmod(m_root.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(path("prefix/bin/Itaiji.txt").c_str(), 0444), 0);
    // With the file at 0444 and its folder at 0555, the file can be neither overwritten nor
    // replaced by a new one. Root would get past both, hence the check without its rights.
    ASSERT_EQ(::chmod(path("prefix/bin").c_str(), 0555), 0);
    const std::string expected = path("user/Itaiji.txt");
    EXPECT_EQ(testing::CheckWithoutRootRights([&]() -> std::string {
                  const std::string target = DataFileToWrite(m_folders, "Itaiji.txt");
                  return target == expected ? "" : "written to " + target;
              }),
              "");
}

TEST_F(DataFiles, StepsSearchTheSameFoldersInTheSameOrder) {
    put("user/SpKanji.txt");
    put("prefix/share/quillon/SpKanji.txt");
    put("prefix/share/quillon/Itaiji.txt");
    const std::vector<std::string> folders = StepDataFolders(m_folders);
    ASSERT_EQ(folders.size(), 4u);
    EXPECT_EQ(FindInFolders(folders, "SpKanji.txt"), path("user/SpKanji.txt"));
    EXPECT_EQ(FindInFolders(folders, "Itaiji.txt"), path("prefix/share/quillon/Itaiji.txt"));
    // A missing file gives its path in the first folder of the list, and with an empty list the
    // bare name.
    EXPECT_EQ(FindInFolders(folders, "none.txt"), path("work/none.txt"));
    EXPECT_EQ(FindInFolders({}, "none.txt"), "none.txt");

    // Joining a name to an empty folder would make a relative path and so search the current
    // folder by mistake.
    m_folders.user.clear();
    EXPECT_EQ(StepDataFolders(m_folders).size(), 3u) << "an unknown folder is left out";
}

TEST_F(DataFiles, HelpLiesBesideTheProgramElseInTheInstalledFolder) {
    // With no help file at all, the answer is the path beside the program. The files are then
    // added in reverse order of preference, so each step must change the answer.
    EXPECT_EQ(HelpFilePath(m_folders, "help.html"), path("prefix/bin/help.html"));
    put("prefix/share/quillon/help.html");
    EXPECT_EQ(HelpFilePath(m_folders, "help.html"), path("prefix/share/quillon/help.html"));
    put("prefix/bin/help.html");
    EXPECT_EQ(HelpFilePath(m_folders, "help.html"), path("prefix/bin/help.html"));
}

TEST_F(DataFiles, MakeParentFoldersMakesEveryMissingFolderOrSaysWhy) {
    // The last part of the path is taken as the file and is not created; only a, b and c are.
    EXPECT_TRUE(MakeParentFolders(path("a/b/c/file.txt")));
    EXPECT_TRUE(fs::is_directory(path("a/b/c")));
    // New folders are open to their owner alone, mode 0700, which is also what the XDG rules ask
    // for.
    EXPECT_EQ(fs::status(path("a/b")).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_TRUE(MakeParentFolders(path("a/b/c/file.txt"))) << "a second time";

    put("plain");
    // Cleared first, so the value checked below must come from this call. A regular file stands
    // where a folder is needed, which gives ENOTDIR.
    errno = 0;
    EXPECT_FALSE(MakeParentFolders(path("plain/sub/file.txt")));
    EXPECT_EQ(errno, ENOTDIR);
}

TEST_F(DataFiles, SettingsLieBesideAWritableProgramUnlessItIsInstalled) {
    // The strings are, in order, the program's folder, the home folder, the data home and the
    // configuration home.
    const DataEnvironment build{path("prefix/bin"), path("home"), "", ""};
    // With share/quillon beside its bin folder, the program is installed: its folder is not the
    // user's, even for a user who may write there.
    EXPECT_EQ(SettingsFilePathFor(build, "quillon.ini"), path("home/.config/quillon/quillon.ini"));
    const DataEnvironment withConfig{path("prefix/bin"), path("home"), "", path("config")};
    EXPECT_EQ(SettingsFilePathFor(withConfig, "quillon.ini"), path("config/quillon/quillon.ini"));

    // Without share/quillon the same program counts as not installed, and its writable folder
    // takes the settings.
    fs::remove_all(path("prefix/share"));
    EXPECT_EQ(SettingsFilePathFor(build, "quillon.ini"), path("prefix/bin/quillon.ini"));
    ASSERT_EQ(::chmod(m_root.path().c_str(), 0755), 0);
    // Once the program's folder is read-only, the settings go back under the home folder. For root
    // the folder would still be writable, so this is also checked without root rights.
    ASSERT_EQ(::chmod(path("prefix/bin").c_str(), 0555), 0);
    const std::string expected = path("home/.config/quillon/quillon.ini");
    EXPECT_EQ(testing::CheckWithoutRootRights([&]() -> std::string {
                  const std::string settings = SettingsFilePathFor(build, "quillon.ini");
                  return settings == expected ? "" : "settings at " + settings;
              }),
              "");
}

} // namespace
} // namespace quillon
