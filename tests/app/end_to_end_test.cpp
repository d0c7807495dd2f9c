// SPDX-License-Identifier: MIT
#include "app/globals.h"
#include "display/display.h"
#include "program.h"
#include "settings/setting.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include <gtest/gtest.h>

#ifdef DRIVER_PATH

namespace {

// Cuts each trace line at its first '(' so only the call's name is left; a line with no '(' is
// kept whole, since find then yields npos.
std::vector<std::string> TracedNames(const std::string& trace) {
    std::vector<std::string> names;
    std::istringstream lines(trace);
    std::string line;
    while (std::getline(lines, line)) names.push_back(line.substr(0, line.find('(')));
    return names;
}

}  // namespace

// The program with the virtual board, as a user starts it in a fresh folder.
TEST(EndToEnd, AWholeRunWithTheVirtualBoard) {
    sim::TempDir dir;
    // The virtual board is copied into the fresh folder as QORDCI32.DLL, the driver the run then
    // loads.
    std::filesystem::copy_file(DRIVER_PATH, dir / "QORDCI32.DLL");
    // KIVO_TRACE names the file the virtual board writes its calls to, read back after the run;
    // the 1 overwrites any value already set.
    setenv("KIVO_TRACE", (dir / "trace.txt").c_str(), 1);
    sim::Program program(dir);
    bool painted = false;
    int exitCode = program.RunWith([&] {
        // Passes only if the surface has pixels and the default 640 x 480 client size.
        win::ReadSurface(DisplayWnd->Handle(), [&](const win::SurfaceView& view) {
            painted = view.pixels && view.width == 640 && view.height == 480;
        });
        program.ExitThroughMenu();
    });
    // Cleared so later tests in this process are not traced.
    unsetenv("KIVO_TRACE");

    EXPECT_EQ(exitCode, 0);
    EXPECT_TRUE(painted) << "the board painted nothing into the display window";
    EXPECT_TRUE(program.user.BoxTexts().empty());
    EXPECT_EQ(sim::ReadFile(program.SettingsPath()),
              "[SYSTEM]\nX=50\nY=50\nSize=3\nUserW=480\nUserH=360\n[FILE]\nFormat=2\nNumber=1\nName=TempFile\n");
    std::vector<std::string> names = TracedNames(sim::ReadFile(dir / "trace.txt"));
    // At least ten names keep both the first nine and the last two within range.
    ASSERT_GE(names.size(), 10u);
    // Start-up is Init, the board's ini read, five colour reads (one per picture row of the output
    // page) and two output window sets.
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 9),
              (std::vector<std::string>{"QOR_Init_32", "QOR_GetIniFile_32", "QOR_GetVideoColor_32",
                                        "QOR_GetVideoColor_32", "QOR_GetVideoColor_32", "QOR_GetVideoColor_32",
                                        "QOR_GetVideoColor_32", "QOR_SetOutputWindow_32", "QOR_SetOutputWindow_32"}));
    EXPECT_EQ(std::vector<std::string>(names.end() - 2, names.end()),
              (std::vector<std::string>{"QOR_SaveIniFile_32", "QOR_DeInit_32"}));
    EXPECT_TRUE(sim::Exists(dir / "QORDCI32.ini")) << "the board kept no settings beside itself";
}

// Esc in the settings window saves the live frame as a BMP in the working
// folder; a disk that fills up during the grab costs the user no file.
TEST(EndToEnd, EscSavesTheLiveFrameAndAFullDiskKeepsTheExistingFile) {
    sim::TempDir dir;
    // Makes dir the working folder, where the Esc grab writes its BMP files.
    sim::WorkingFolder here(dir.Path());
    std::filesystem::copy_file(DRIVER_PATH, dir / "QORDCI32.DLL");
    // The second Esc aims at number 2, so this file shows whether a failed grab costs the user an
    // existing file.
    sim::WriteFile(dir / "TempFile002.bmp", "the user's frame");
    sim::Program program(dir);
    std::string first;
    program.RunWith([&] {
        program.user.DoubleClick(*DisplayWnd, 30, 30);
        program.user.Key(*SettingWnd, vcl::TKey::Escape);
        first = sim::ReadFile(dir / "TempFile001.bmp");
        {
            // Only the second grab runs under the 4096-byte limit, far below the 1036854 bytes a
            // frame takes, so its write fails.
            sim::FileSizeLimit full(4096);
            program.user.Key(*SettingWnd, vcl::TKey::Escape);
        }
        program.ExitThroughMenu();
    });
    // The board's NTSC frame, 720 x 480, at 24 bits: the headers and 720 * 3 bytes a row.
    ASSERT_EQ(first.size(), 54u + 720u * 3u * 480u);
    EXPECT_EQ(first.substr(0, 2), "BM");
    EXPECT_EQ(program.user.BoxTexts(), (std::vector<std::string>{"ファイルを保存できませんでした [TempFile002.bmp]"}));
    EXPECT_EQ(sim::ReadFile(dir / "TempFile002.bmp"), "the user's frame");
    // No KIVOTEMP.BMP is left over from the failed write.
    EXPECT_FALSE(sim::Exists(dir / "KIVOTEMP.BMP"));
    // The first save moved the number from 1 to 2, and the failed one did not move it on.
    EXPECT_NE(sim::ReadFile(program.SettingsPath()).find("Number=2\n"), std::string::npos);
}

#endif
