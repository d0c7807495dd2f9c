// SPDX-License-Identifier: MIT
#include "display/display.h"

#include "app/globals.h"
#include "app/language.h"
#include "app/settings_file.h"
#include "board/kivodll.h"
#include "settings/setting.h"

#include <cstring>
#include <new>

using namespace vcl;

namespace {

// The tray icon's id. Adding and removing both build their record through TrayRecord, so
// NIM_DELETE names the same icon that NIM_ADD created.
constexpr UINT kTrayIconId = 210;
// A private message the shell sends for tray icon events, with the mouse message in LParam.
// Dispatch catches it before the form's own handling and passes it to OnTrayMessage.
constexpr UINT WM_TRAYNOTIFY = WM_USER + 1;

// The fields that adding and removing the icon share: a zeroed record with the version 1 size,
// this window and the icon id.
NOTIFYICONDATAA TrayRecord(HWND window) {
    NOTIFYICONDATAA data{};
    data.cbSize = NOTIFYICONDATA_V1_SIZE;
    data.hWnd = window;
    data.uID = kTrayIconId;
    return data;
}

}  // namespace

// Builds only the window and its menus. The board library is opened later in FormCreate, so
// BoardDll stays null until then and stays null if opening fails.
TDisplayWnd::TDisplayWnd(TComponent* Owner)
    : TForm(Owner),
      dragging(0),
      dragX(0),
      dragY(0),
      settingWasShown(0),
      sizeMode(0),
      userW(0),
      userH(0),
      saveFormat(0),
      fileNumber(0) {
    Name = "DisplayWnd";
    SetCaption("DUVEZ");
    BorderStyle = bsNone;
    FormStyle = fsStayOnTop;
    Color = clBackground;
    Cursor = crCross;
    Font = {"ＭＳ Ｐゴシック", -12, SHIFTJIS_CHARSET};
    Icon = Application->Icon;
    SetBounds(274, 112, 0, 0);
    // The client size set here is the one FormCreate first gives to the board, before the settings
    // may resize it.
    SetClientWidth(512);
    SetClientHeight(384);
    OnCreate = Bind(this, &TDisplayWnd::FormCreate);
    OnClose = Bind(this, &TDisplayWnd::FormClose);
    OnMouseDown = Bind(this, &TDisplayWnd::FormMouseDown);
    OnMouseMove = Bind(this, &TDisplayWnd::FormMouseMove);
    OnMouseUp = Bind(this, &TDisplayWnd::FormMouseUp);
    OnDblClick = Bind(this, &TDisplayWnd::FormDblClick);

    DisplayPopup = new TPopupMenu(this);
    DisplayPopup->Name = "DisplayPopup";
    DisplayPopup->AutoPopup = false;
    // The settings entries in both menus share FormDblClick, so choosing one toggles the settings
    // window just as a double click on the picture does.
    PopSet = DisplayPopup->Add("PopSet", Tr("Settings"), Bind(this, &TDisplayWnd::FormDblClick));
    // Has no handler of its own; FillDeviceMenu rebuilds its items just before each popup.
    PopDevice = DisplayPopup->Add("PopDevice", Tr("Device"));
    PopExit = DisplayPopup->Add("PopExit", Tr("Quit"), Bind(this, &TDisplayWnd::PopExitClick));

    TaskPopup = new TPopupMenu(this);
    TaskPopup->Name = "TaskPopup";
    TaskPopup->AutoPopup = false;
    TaskPopOnOff = TaskPopup->Add("TaskPopOnOff", Tr("Hide"), Bind(this, &TDisplayWnd::TaskPopOnOffClick));
    // A "-" caption makes a separator line.
    N2 = TaskPopup->Add("N2", "-");
    TaskPop640 = TaskPopup->Add("TaskPop640", "640x480", Bind(this, &TDisplayWnd::TaskPop640Click));
    TaskPop320 = TaskPopup->Add("TaskPop320", "320x240", Bind(this, &TDisplayWnd::TaskPop320Click));
    TaskPop160 = TaskPopup->Add("TaskPop160", "160x120", Bind(this, &TDisplayWnd::TaskPop160Click));
    // Left blank here; OnTrayMessage writes the current size edits into it before each popup.
    TaskPopUser = TaskPopup->Add("TaskPopUser", "", Bind(this, &TDisplayWnd::TaskPopUserClick));
    N3 = TaskPopup->Add("N3", "-");
    TaskPopSet = TaskPopup->Add("TaskPopSet", Tr("Settings"), Bind(this, &TDisplayWnd::FormDblClick));
    TaskPopDevice = TaskPopup->Add("TaskPopDevice", Tr("Device"));
    TaskPopExit = TaskPopup->Add("TaskPopExit", Tr("Quit"), Bind(this, &TDisplayWnd::PopExitClick));

    fileName = "";
    BoardDll = nullptr;
}

void TDisplayWnd::Dispatch(TMessage& Message) {
    if (Message.Msg == WM_TRAYNOTIFY)
        OnTrayMessage(Message);
    else
        TForm::Dispatch(Message);
}

TDisplayWnd::~TDisplayWnd() = default;

void TDisplayWnd::CreateParams(TCreateParams& Params) {
    TForm::CreateParams(Params);
    Params.Style |= WS_DLGFRAME;  // a thin dialog frame around the borderless window
}

// Requires an opened BoardDll. The board gets the same width and height with the window's present
// position, so the overlay matches the new client area.
void TDisplayWnd::ResizeDisplay(int width, int height) {
    SetClientWidth(width);
    SetClientHeight(height);
    BoardDll->SetOutputWindow(Handle(), Left(), Top(), width, height);
}

void TDisplayWnd::FormCreate(TObject*) {
    // With nothrow, a failed allocation gives null instead of throwing. Both failures then take
    // one path, since deleting null does nothing. The early return skips the settings read and the
    // tray icon.
    BoardDll = new (std::nothrow) KIVODLL;
    if (!BoardDll || !BoardDll->Open(SettingsFolder())) {
        delete BoardDll;
        BoardDll = nullptr;
        StartupFailed = 1;
        return;
    }
    // Binds the overlay to the window at its starting client size.
    BoardDll->SetOutputWindow(Handle(), Left(), Top(), ClientWidth(), ClientHeight());
    // A library that cannot move the board to another device has no device entry.
    PopDevice->Visible = TaskPopDevice->Visible = BoardDll->CanSwitchDevice() == 1;
    ReadSettingsFile(*this);
    AddTrayIcon();
}

// Deletes the board first, then saves the fields to the settings file and removes the tray icon;
// these last two also run when the board never opened.
void TDisplayWnd::FormClose(TObject*, TCloseAction&) {
    if (BoardDll) {
        delete BoardDll;
        BoardDll = nullptr;
    }
    WriteSettingsFile(*this);
    RemoveTrayIcon();
}

// X and Y are client coordinates. A left press records the grab point. A right press rebuilds the
// device submenu and opens the menu near the pointer, converted to screen position through Left
// and Top.
void TDisplayWnd::FormMouseDown(TObject*, TMouseButton Button, int X, int Y) {
    if (Button == mbLeft) {
        dragging = 1;
        dragX = X;
        dragY = Y;
    }
    if (Button == mbRight) {
        FillDeviceMenu(PopDevice);
        DisplayPopup->Popup(Left() + X - 12, Top() + Y + 12);
    }
}

// Moves the window by the pointer's offset from the grab point. For example, grabbed at (100,50)
// with the pointer now at (110,45), the window moves 10 right and 5 up, which puts the grab point
// back under the pointer.
void TDisplayWnd::FormMouseMove(TObject*, int X, int Y) {
    if (dragging != 1) return;
    SetLeft(Left() + X - dragX);
    SetTop(Top() + Y - dragY);
}

void TDisplayWnd::FormMouseUp(TObject*, TMouseButton Button, int, int) {
    if (Button == mbLeft) dragging = 0;
}

void TDisplayWnd::FormDblClick(TObject*) {
    if (!SettingWnd) return;
    if (SettingWnd->Visible())
        SettingWnd->Hide();
    else
        SettingWnd->Show();
}

// The device submenu, read as its menu opens: the devices present now, the
// virtual board last, the one in use checked; one the board cannot use is
// shown greyed, with why.
void TDisplayWnd::FillDeviceMenu(TMenuItem* menu) {
    // Both lists are emptied together so that item Tags keep matching indexes in devicePaths. A
    // hidden menu, meaning the library cannot switch, or a missing board leaves the menu empty.
    menu->Clear();
    devicePaths.clear();
    if (!menu->Visible || !BoardDll) return;
    const std::string current = BoardDll->CurrentDevice();
    // Each item's Tag is its index before the push, so Tag n maps to devicePaths[n]. With two
    // devices, they get Tags 0 and 1 and the virtual board gets 2.
    auto add = [&](const std::string& path, const std::string& caption, bool usable) {
        TMenuItem* item = menu->Add("Device" + std::to_string(devicePaths.size()), caption,
                                    Bind(this, &TDisplayWnd::DeviceItemClick));
        item->Tag = static_cast<int>(devicePaths.size());
        item->Checked = path == current;
        item->Enabled = usable;
        devicePaths.push_back(path);
    };
    // A device with a problem shows it in brackets and is disabled.
    for (const BoardDevice& device : BoardDll->ListDevices())
        add(device.path, device.problem.empty() ? device.name : device.name + " (" + device.problem + ")",
            device.problem.empty());
    add("virtual", Tr("Virtual board"), true);
}

// The live picture moves to the device at once; the settings window then
// shows that device's input and picture controls.
void TDisplayWnd::DeviceItemClick(TObject* Sender) {
    auto* item = static_cast<TMenuItem*>(Sender);
    // Choosing the device already in use, or an item whose Tag has no matching path, does nothing.
    if (item->Checked || item->Tag < 0 || static_cast<std::size_t>(item->Tag) >= devicePaths.size()) return;
    // When the switch fails, the settings controls keep showing the previous device.
    if (!BoardDll->SwitchDevice(devicePaths[static_cast<std::size_t>(item->Tag)], item->Caption)) return;
    if (SettingWnd) {
        SettingWnd->InitColorControls();
        SettingWnd->InitInputControls();
    }
}

void TDisplayWnd::PopExitClick(TObject*) { Close(); }

// A right press opens the task menu beside the cursor, with the user size as
// the size edits hold it now; a left press hides or shows the windows.
void TDisplayWnd::OnTrayMessage(TMessage& Message) {
    // LParam carries the mouse message from the icon.
    if (Message.LParam == WM_RBUTTONDOWN) {
        POINT cursor{};
        GetCursorPos(&cursor);
        // For example, edits holding 400 and 300 give the caption "400x300".
        if (SettingWnd) TaskPopUser->Caption = SettingWnd->OutWidthEdit->Text() + "x" + SettingWnd->OutHeightEdit->Text();
        FillDeviceMenu(TaskPopDevice);
        TaskPopup->Popup(cursor.x + 8, cursor.y - 8);
    }
    if (Message.LParam == WM_LBUTTONDOWN) ToggleDisplay();
}

// settingWasShown remembers that the settings window was open when the display was hidden, so
// showing the display reopens it. A settings window that was already closed stays closed.
void TDisplayWnd::ToggleDisplay() {
    if (Visible()) {
        Hide();
        TaskPopOnOff->Caption = Tr("Show");
        if (SettingWnd && SettingWnd->Visible()) {
            SettingWnd->Hide();
            settingWasShown = 1;
        }
    } else {
        Show();
        TaskPopOnOff->Caption = Tr("Hide");
        if (settingWasShown == 1) {
            if (SettingWnd) SettingWnd->Show();
            settingWasShown = 0;
        }
    }
}

void TDisplayWnd::TaskPopOnOffClick(TObject*) { ToggleDisplay(); }

// Each size entry resizes at once, then checks its size button; a button not
// checked before runs its own click, which resizes to the same size again.
void TDisplayWnd::PickSize(int width, int height, TRadioButton* button) {
    // Resizes first, then checks the matching settings radio so the settings window shows the
    // choice.
    ResizeDisplay(width, height);
    button->SetChecked(true);
}

// Each preset maps to one radio and one index: 160x120 to OutSizeRadio2, 320x240 to OutSizeRadio3
// and 640x480 to OutSizeRadio4. These are the same pairs InitFileAndSizeControls uses for size
// modes 1, 2 and 3.
void TDisplayWnd::TaskPop640Click(TObject*) {
    PickSize(kPresetSizes[2].width, kPresetSizes[2].height, SettingWnd->OutSizeRadio4);
}
void TDisplayWnd::TaskPop320Click(TObject*) {
    PickSize(kPresetSizes[1].width, kPresetSizes[1].height, SettingWnd->OutSizeRadio3);
}
void TDisplayWnd::TaskPop160Click(TObject*) {
    PickSize(kPresetSizes[0].width, kPresetSizes[0].height, SettingWnd->OutSizeRadio2);
}

void TDisplayWnd::TaskPopUserClick(TObject*) {
    // Takes the user size from the settings edits as they stand, not from userW and userH.
    int width = StrToInt(SettingWnd->OutWidthEdit->Text());
    int height = StrToInt(SettingWnd->OutHeightEdit->Text());
    PickSize(width, height, SettingWnd->OutSizeRadio1);
}

void TDisplayWnd::AddTrayIcon() {
    NOTIFYICONDATAA data = TrayRecord(Handle());
    // Asks for the icon, the tip text and callbacks as WM_TRAYNOTIFY.
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = WM_TRAYNOTIFY;
    data.hIcon = Application->Icon;
    std::strcpy(data.szTip, "DUVEZ");
    Shell_NotifyIconA(NIM_ADD, &data);
}

void TDisplayWnd::RemoveTrayIcon() {
    // Removing needs only the window and id that TrayRecord already fills.
    NOTIFYICONDATAA data = TrayRecord(Handle());
    Shell_NotifyIconA(NIM_DELETE, &data);
}
