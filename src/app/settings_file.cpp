// SPDX-License-Identifier: MIT
#include "app/settings_file.h"

#include "app/globals.h"
#include "app/install_layout.h"
#include "app/language.h"
#include "app/stored_settings.h"
#include "display/display.h"
#include "settings/setting.h"

using namespace vcl;

namespace {

// Chosen once at start-up, so that what happens to the installed files while
// the program runs does not move them.
AnsiString settingsPath;
bool inUsersFolder = false;

// The first checked size button, 0 to 3, or the value unchanged when none is.
int SizeChoice(const TSettingWnd& setting, int current) {
    const TRadioButton* buttons[] = {setting.OutSizeRadio1, setting.OutSizeRadio2, setting.OutSizeRadio3,
                                     setting.OutSizeRadio4};
    for (int i = 0; i < 4; ++i)
        if (buttons[i]->Checked()) return i;
    return current;
}

void ReportUnwritable(const AnsiString& path) {
    AnsiString text = AnsiString(Tr("Could not write the settings file")) + " [" + path + "]";
    MessageBoxA(nullptr, text.c_str(), "DUVEZ", MB_OK | MB_ICONERROR);
}

}  // namespace

void ChooseSettingsFile() {
    AnsiString executable = Application->ExeName();
    inUsersFolder = IsInstalledExecutable(executable);
    settingsPath = inUsersFolder ? UserSettingsFolder() + "/" + ChangeFileExt(ExtractFileName(executable), ".ini")
                                 : ChangeFileExt(executable, ".ini");
}

AnsiString SettingsFilePath() { return settingsPath; }

AnsiString SettingsFolder() { return inUsersFolder ? UserSettingsFolder() : AnsiString(); }

void ReadSettingsFile(TDisplayWnd& display) {
    StoredSettings stored = ReadStoredSettings(SettingsFilePath());
    display.SetLeft(stored.x);
    display.SetTop(stored.y);
    display.sizeMode = stored.size;
    display.userW = stored.userW;
    display.userH = stored.userH;
    display.saveFormat = stored.format;
    display.fileNumber = stored.number;
    display.fileName = stored.name;
}

void WriteSettingsFile(TDisplayWnd& display) {
    if (SettingWnd) {
        display.sizeMode = SizeChoice(*SettingWnd, display.sizeMode);
        display.fileName = SettingWnd->FileNameEdit->Text();
    }
    // The one folder the program makes; a folder that cannot be made shows
    // as the write's own failure.
    if (inUsersFolder) win::CreateFolders(UserSettingsFolder());
    try {
        WriteStoredSettings(SettingsFilePath(), {display.Left(), display.Top(), display.sizeMode, display.userW,
                                                 display.userH, display.saveFormat, display.fileNumber,
                                                 display.fileName});
    } catch (const EInOutError&) {
        ReportUnwritable(SettingsFilePath());
    }
}
