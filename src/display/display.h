// SPDX-License-Identifier: MIT
// The display window: the main window, whose client area the board's live
// picture fills. It holds the persisted values and the notification icon.
#pragma once

#include "app/stored_settings.h"
#include "vcl/menus.h"
#include "vcl/stdctrls.h"

#include <string>
#include <vector>

// The live window's preset client sizes: the size choices 1, 2 and 3 of the
// settings file (0 is the user's own size).
struct DisplaySize {
    int width, height;
};
inline constexpr DisplaySize kPresetSizes[3] = {{160, 120}, {320, 240}, {640, 480}};

class TDisplayWnd : public vcl::TForm {
public:
    explicit TDisplayWnd(vcl::TComponent* Owner);
    void Dispatch(vcl::TMessage& Message) override;
    ~TDisplayWnd() override;
    void CreateParams(vcl::TCreateParams& Params) override;

    // Sets the client size and binds the board's overlay to it.
    void ResizeDisplay(int width, int height);
    void ResizeDisplay(const DisplaySize& size) { ResizeDisplay(size.width, size.height); }
    // Hides or shows the live window, and the settings window with it.
    void ToggleDisplay();

    vcl::TPopupMenu* DisplayPopup;
    vcl::TMenuItem* PopSet;
    vcl::TMenuItem* PopDevice;
    vcl::TMenuItem* PopExit;
    vcl::TPopupMenu* TaskPopup;
    vcl::TMenuItem* TaskPopOnOff;
    vcl::TMenuItem* N2;
    vcl::TMenuItem* TaskPop640;
    vcl::TMenuItem* TaskPop320;
    vcl::TMenuItem* TaskPop160;
    vcl::TMenuItem* N3;
    vcl::TMenuItem* TaskPopSet;
    vcl::TMenuItem* TaskPopDevice;
    vcl::TMenuItem* TaskPopExit;
    vcl::TMenuItem* TaskPopUser;

    void FormCreate(vcl::TObject* Sender);
    void FormClose(vcl::TObject* Sender, vcl::TCloseAction& Action);
    void FormMouseDown(vcl::TObject* Sender, vcl::TMouseButton Button, int X, int Y);
    void FormMouseMove(vcl::TObject* Sender, int X, int Y);
    void FormMouseUp(vcl::TObject* Sender, vcl::TMouseButton Button, int X, int Y);
    void FormDblClick(vcl::TObject* Sender);
    void DeviceItemClick(vcl::TObject* Sender);
    void PopExitClick(vcl::TObject* Sender);
    void OnTrayMessage(vcl::TMessage& Message);
    void TaskPopOnOffClick(vcl::TObject* Sender);
    void TaskPop640Click(vcl::TObject* Sender);
    void TaskPop320Click(vcl::TObject* Sender);
    void TaskPop160Click(vcl::TObject* Sender);
    void TaskPopUserClick(vcl::TObject* Sender);

    int dragging;
    int dragX;
    int dragY;
    int settingWasShown;
    int sizeMode;
    int userW;
    int userH;
    int saveFormat;
    int fileNumber;
    vcl::AnsiString fileName;
    std::vector<std::string> devicePaths;  // the device submenu's, by its items' Tag

private:
    void FillDeviceMenu(vcl::TMenuItem* menu);
    void PickSize(int width, int height, vcl::TRadioButton* button);
    void AddTrayIcon();
    void RemoveTrayIcon();
};
