// SPDX-License-Identifier: MIT
#include "program.h"

#include "app/globals.h"
#include "app/winmain.h"
#include "board/kivodll.h"
#include "display/display.h"
#include "vcl/forms.h"
#include "vcl/sysutils.h"

#include <filesystem>

namespace sim {

namespace {
// Clears what a run of the entry point leaves in the globals, so each Program starts with no
// windows, no board and no failure flag from an earlier run.
void ResetGlobals() {
    DisplayWnd = nullptr;
    SettingWnd = nullptr;
    BoardDll = nullptr;
    StartupFailed = 0;
}
}  // namespace

Program::Program(const TempDir& folder, Catalogues catalogues)
    : folder_(folder), savedExe_(win::ExecutablePath()) {
    if (catalogues == Catalogues::Beside)
        std::filesystem::create_directory_symlink(vcl::ExtractFilePath(savedExe_) + "locale", folder_ / "locale");
    vcl::ResetApplication();
    ResetGlobals();
    vcl::Application->SetExeName(folder_ / "DUVEZ");
}

Program::~Program() {
    delete BoardDll;  // left open only by a session that never ended the program
    vcl::ResetApplication();
    ResetGlobals();
    // Puts back the executable path saved by the constructor, after the application is reset, so
    // later tests see the process's own path.
    win::SetExecutablePath(savedExe_);
}

int Program::Run() { return WinMain(); }

int Program::RunWith(std::function<void()> session) {
    user.Then(std::move(session));
    return Run();
}

void Program::ExitThroughMenu() {
    // The entry is named before the right click that opens the menu, so the simulated user answers
    // the popup with it as soon as it appears.
    user.ChooseMenu(DisplayWnd->PopExit->Caption);
    user.MouseDown(*DisplayWnd, vcl::mbRight, 5, 5);
}

}  // namespace sim
