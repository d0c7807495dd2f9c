#include "app/settings_file.h"

#include "app/globals.h"
#include "app/install_layout.h"
#include "display/display.h"
#include "settings/setting.h"
#include "vcl/inifiles.h"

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
    AnsiString text = "設定ファイルに書き込めませんでした [" + path + "]";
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

// fuzz/ini_fuzzer.cpp makes these reads and writes too; keep the two in step.
void ReadSettingsFile(TDisplayWnd& display) {
    TIniFile ini(SettingsFilePath());
    display.SetLeft(ini.ReadInteger("SYSTEM", "X", 50));
    display.SetTop(ini.ReadInteger("SYSTEM", "Y", 50));
    display.sizeMode = ini.ReadInteger("SYSTEM", "Size", 3);
    display.userW = ini.ReadInteger("SYSTEM", "UserW", 480);
    display.userH = ini.ReadInteger("SYSTEM", "UserH", 360);
    display.saveFormat = ini.ReadInteger("FILE", "Format", 2);
    display.fileNumber = FileNumberInRange(ini.ReadInteger("FILE", "Number", kFirstFileNumber));
    display.fileName = ini.ReadString("FILE", "Name", "TempFile");
}

void WriteSettingsFile(TDisplayWnd& display) {
    // The one folder the program makes; a folder that cannot be made shows
    // as the write's own failure.
    if (inUsersFolder) win::CreateFolders(UserSettingsFolder());
    TIniFile ini(SettingsFilePath());
    try {
        ini.WriteInteger("SYSTEM", "X", display.Left());
        ini.WriteInteger("SYSTEM", "Y", display.Top());
        if (SettingWnd) display.sizeMode = SizeChoice(*SettingWnd, display.sizeMode);
        ini.WriteInteger("SYSTEM", "Size", display.sizeMode);
        ini.WriteInteger("SYSTEM", "UserW", display.userW);
        ini.WriteInteger("SYSTEM", "UserH", display.userH);
        ini.WriteInteger("FILE", "Format", display.saveFormat);
        ini.WriteInteger("FILE", "Number", display.fileNumber);
        if (SettingWnd) display.fileName = SettingWnd->FileNameEdit->Text();
        ini.WriteString("FILE", "Name", display.fileName);
    } catch (const EInOutError&) {
        ReportUnwritable(ini.FileName());
    }
}
