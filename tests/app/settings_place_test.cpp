// SPDX-License-Identifier: MIT
// Where the program keeps its settings file: beside its executable when it
// runs from a folder of its own, in the user's settings folder when it stands
// in the installed layout; the same file and keys in both places.
#include "app/globals.h"
#include "app/install_layout.h"
#include "display/display.h"
#include "fake_driver.h"
#include "program.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <set>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// What a run writes at exit when it read no settings: all eight keys at their starting values, in
// this order.
const char* const kDefaultFile =
    "[SYSTEM]\nX=50\nY=50\nSize=3\nUserW=480\nUserH=360\n[FILE]\nFormat=2\nNumber=1\nName=TempFile\n";

// Every path below the folder, sub-folders included; comparing the set before and after a run
// shows whether the run added anything there.
std::set<std::string> FilesUnder(const std::string& folder) {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) files.insert(entry.path().string());
    return files;
}

// An installed program, or a folder of its own, in a temporary folder, with
// XDG_CONFIG_HOME pointing into that folder while it lives.
class SettingsPlace : public ::testing::Test {
protected:
    SettingsPlace() {
        fake::Install();
        // Kept so the destructor can put the caller's value back; left empty when the variable was
        // unset.
        if (const char* value = std::getenv("XDG_CONFIG_HOME")) savedConfig_ = value;
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    }
    ~SettingsPlace() override {
        // An empty optional means the variable was unset before, so it is removed rather than set
        // to an empty string.
        if (savedConfig_) setenv("XDG_CONFIG_HOME", savedConfig_->c_str(), 1);
        else unsetenv("XDG_CONFIG_HOME");
        fake::Uninstall();
    }

    // The program's executable as `path` under the root, with the
    // system-API library as `library` there.
    void Lay(const std::string& path, const std::string& library) {
        // Both parent folders are made first because the executable and the library may sit in
        // different sub-folders. The files stay empty, since only where they stand is checked.
        // Setting the executable name here overrides the one Program gave it under `unused`.
        fs::create_directories(fs::path(root / path).parent_path());
        fs::create_directories(fs::path(root / library).parent_path());
        sim::WriteFile(root / path, "");
        sim::WriteFile(root / library, "");
        vcl::Application->SetExeName(root / path);
    }

    int RunToExit() {
        return program.RunWith([&] { program.ExitThroughMenu(); });
    }

    sim::TempDir root;
    sim::TempDir parent;
    // Lies under `parent`, not `root`, so settings written there never show up in
    // FilesUnder(root); the folder itself does not exist until the program makes it.
    const std::string config = parent / "config";
    sim::TempDir unused;
    // Built on `unused` only because Program needs a folder; each test moves the executable under
    // `root` by Lay before running.
    sim::Program program{unused};

private:
    std::optional<std::string> savedConfig_;
};

}  // namespace

TEST_F(SettingsPlace, AnInstalledProgramWritesIntoTheUsersSettingsFolderMadeOnTheFirstWrite) {
    Lay("usr/bin/DUVEZ", "usr/lib/duvez/libplatform_win.so");
    // Taken after Lay, so the laid-out files themselves count as already there.
    auto before = FilesUnder(root.Path());

    EXPECT_EQ(RunToExit(), 0);

    EXPECT_EQ(sim::ReadFile(config + "/DUVEZ/DUVEZ.ini"), kDefaultFile);
    struct stat info{};
    ASSERT_EQ(stat(config.c_str(), &info), 0);
    // Only the permission bits are compared; 0700 gives the owner read, write and enter, and
    // nobody else anything.
    EXPECT_EQ(info.st_mode & 0777, 0700u) << "the settings folders are the user's alone";
    EXPECT_EQ(FilesUnder(root.Path()), before) << "nothing is written beside the installed program";
    EXPECT_TRUE(program.user.BoxTexts().empty());
}

TEST_F(SettingsPlace, AnInstalledProgramReadsItsSettingsFromThereAndNotBesideItself) {
    Lay("usr/bin/DUVEZ", "usr/lib/duvez/libplatform_win.so");
    fs::create_directories(config + "/DUVEZ");
    sim::WriteFile(config + "/DUVEZ/DUVEZ.ini", "[SYSTEM]\nX=123\nY=45\n");
    // A decoy beside the executable with other values: were it read, the window would open at
    // 999,999.
    sim::WriteFile(root / "usr/bin/DUVEZ.ini", "[SYSTEM]\nX=999\nY=999\n");

    int left = 0, top = 0;
    program.RunWith([&] {
        left = DisplayWnd->Left();
        top = DisplayWnd->Top();
        program.ExitThroughMenu();
    });

    EXPECT_EQ(left, 123);
    EXPECT_EQ(top, 45);
    EXPECT_EQ(sim::ReadFile(root / "usr/bin/DUVEZ.ini"), "[SYSTEM]\nX=999\nY=999\n");
    // The saved file keeps the values read and gains the keys that were missing, such as Name.
    EXPECT_NE(sim::ReadFile(config + "/DUVEZ/DUVEZ.ini").find("Name=TempFile\n"), std::string::npos);
}

TEST_F(SettingsPlace, RemovingTheInstalledFilesWhileItRunsDoesNotMoveTheSettings) {
    Lay("usr/bin/DUVEZ", "usr/lib/duvez/libplatform_win.so");

    EXPECT_EQ(program.RunWith([&] {
        // Removed while the program runs; the write at exit must still go to the user's settings
        // folder, where the start placed it.
        fs::remove(root / "usr/lib/duvez/libplatform_win.so");  // the package is removed
        program.ExitThroughMenu();
    }),
              0);

    EXPECT_EQ(sim::ReadFile(config + "/DUVEZ/DUVEZ.ini"), kDefaultFile);
    EXPECT_FALSE(fs::exists(root / "usr/bin/DUVEZ.ini")) << "nothing is written beside the removed program";
    EXPECT_TRUE(program.user.BoxTexts().empty());
}

TEST(InstallLayout, OnlyTheInstalledLayoutCountsAsInstalled) {
    struct Case {
        const char* name;
        std::initializer_list<const char*> files;
        bool installed;
    };
    // The executable is bin/DUVEZ under each case's root.
    const Case cases[] = {
        {"installed", {"usr/bin/DUVEZ", "usr/lib/duvez/libplatform_win.so", "usr/lib/duvez/QORDCI32.DLL"}, true},
        {"a private folder without the system-API library", {"usr/bin/DUVEZ", "usr/lib/duvez/QORDCI32.DLL"}, false},
        {"a lib folder of another name", {"usr/bin/DUVEZ", "usr/lib/other/libplatform_win.so"}, false},
        {"a build folder", {"usr/bin/DUVEZ", "usr/bin/libplatform_win.so", "usr/bin/QORDCI32.DLL"}, false},
        {"a folder where the system-API library should be", {"usr/bin/DUVEZ", "usr/lib/duvez/libplatform_win.so/inside"},
         false},
    };
    // Each case lays its files in a fresh root, so no case sees another's files.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::TempDir root;
        for (const char* file : c.files) {
            fs::create_directories(fs::path(root / file).parent_path());
            sim::WriteFile(root / file, "x");
        }
        // Of these cases only the first counts as installed: libplatform_win.so as a regular file
        // in lib/duvez beside the bin folder. QORDCI32.DLL alone, another lib folder, libraries
        // beside the executable, or a folder in the library's place do not.
        EXPECT_EQ(IsInstalledExecutable(root / "usr/bin/DUVEZ"), c.installed);
        // The private library folder follows from the executable's path alone, as
        // bin/../lib/duvez/, whether or not anything is there; the path is not normalised.
        EXPECT_EQ(PrivateLibraryFolder(root / "usr/bin/DUVEZ"), root / "usr/bin/../lib/duvez/");
    }
}

TEST_F(SettingsPlace, AProgramInAFolderOfItsOwnKeepsItsSettingsBesideItself) {
    // A build folder, or a copy of one: the libraries beside the executable.
    Lay("bin/DUVEZ", "bin/libplatform_win.so");

    // A library beside the executable marks a folder of its own, so the settings file is
    // bin/DUVEZ.ini.
    EXPECT_EQ(RunToExit(), 0);

    EXPECT_EQ(sim::ReadFile(root / "bin/DUVEZ.ini"), kDefaultFile);
    EXPECT_FALSE(fs::exists(config)) << "the user's settings folder is not touched";
}

TEST_F(SettingsPlace, AnUnwritableSettingsFolderIsReportedByTheFilesName) {
    Lay("usr/bin/DUVEZ", "usr/lib/duvez/libplatform_win.so");
    // A plain file at the config path keeps the DUVEZ folder from being made under it, so the
    // write at exit fails.
    sim::WriteFile(config, "a file where the folder would go");

    EXPECT_EQ(RunToExit(), 0);

    // Exactly one message box, and it carries the full path of the file that could not be written;
    // the run still ends with 0.
    ASSERT_EQ(program.user.Boxes().size(), 1u);
    EXPECT_NE(program.user.Boxes()[0].text.find(config + "/DUVEZ/DUVEZ.ini"), std::string::npos)
        << program.user.Boxes()[0].text;
    EXPECT_EQ(sim::ReadFile(config), "a file where the folder would go");
}
