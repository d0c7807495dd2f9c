// SPDX-License-Identifier: MIT
#include "app/winmain.h"

#include "app/globals.h"
#include "app/install_layout.h"
#include "app/language.h"
#include "app/program_icon.h"
#include "app/settings_file.h"
#include "display/display.h"
#include "settings/setting.h"
#include "vcl/forms.h"

using namespace vcl;

int WinMain() {
    // Cleared first, so that only the display window's creation can set it.
    StartupFailed = 0;
    try {
        Application->Initialize();
        ChooseLanguage(Application->ExeName());
        Application->Icon = ProgramIcon();
        // Set before any form is created, so that a later LoadLibraryA of the driver also searches
        // the private library folder.
        SetDllDirectoryA(PrivateLibraryFolder(Application->ExeName()).c_str());
        ChooseSettingsFile();
        Application->CreateForm(DisplayWnd);
        // When the board failed to open, the settings window and the message loop are skipped, and
        // 0 is still returned.
        if (StartupFailed) return 0;
        Application->CreateForm(SettingWnd);  // hidden; sizes the live window
        ShowWindow(Application->Handle(), SW_HIDE);  // no taskbar button
        Application->Run();
    } catch (const std::exception&) {
        ShowMessage("This");
    }
    return 0;
}
