// SPDX-License-Identifier: MIT
// Ended from outside (a logout, a shutdown, kill, Ctrl+C in its terminal),
// the program ends as through its menu: where the window stood and what the
// user chose are written, and the board is released.
#include "app/globals.h"
#include "display/display.h"
#include "fake_driver.h"
#include "program.h"
#include "settings/setting.h"

#include <csignal>
#include <cstring>

#include <gtest/gtest.h>

using Names = std::vector<std::string>;

TEST(EndRequest, EachEndSignalSavesTheSettingsAndReleasesTheBoard) {
    for (int signalNumber : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(strsignal(signalNumber));
        std::signal(signalNumber, SIG_DFL);
        fake::Install();
        sim::TempDir folder;
        sim::Program program(folder);
        int exitCode = program.RunWith([&] {
            TDisplayWnd& w = *DisplayWnd;
            program.user.MouseDown(w, vcl::mbLeft, 10, 10);
            program.user.MouseMove(w, 40, 30);
            program.user.MouseUp(w, vcl::mbLeft, 40, 30);
            program.user.DoubleClick(w, 60, 60);  // the settings window, left open
            program.user.Type(*SettingWnd->FileNameEdit, "Kept");
            std::raise(signalNumber);
        });
        EXPECT_EQ(exitCode, 0);
        EXPECT_EQ(sim::ReadFile(program.SettingsPath()),
                  "[SYSTEM]\nX=80\nY=70\nSize=3\nUserW=480\nUserH=360\n[FILE]\nFormat=2\nNumber=1\nName=Kept\n");
        Names names = fake::board().Names();
        ASSERT_GE(names.size(), 2u);
        EXPECT_EQ(Names(names.end() - 2, names.end()), (Names{"QOR_SaveIniFile_32", "QOR_DeInit_32"}));
        EXPECT_EQ(BoardDll, nullptr);
        for (const win::TrayIcon& icon : win::TrayIcons()) EXPECT_NE(icon.owner, DisplayWnd->Handle()) << "icon left";
        EXPECT_TRUE(program.user.BoxTexts().empty());
        fake::Uninstall();
        std::signal(signalNumber, SIG_DFL);
    }
}
