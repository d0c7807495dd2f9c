// SPDX-License-Identifier: MIT
// The notification icon: its task menu, the hide/show toggle and the size entries.
#include "settings_fixture.h"

namespace {

// The icon identifier that every PressTrayIcon call in this file passes; it is used as it stands.
constexpr unsigned kIcon = 210;
constexpr unsigned kLeft = WM_LBUTTONDOWN;
constexpr unsigned kRight = WM_RBUTTONDOWN;
// The double-click and button-up messages are given as raw values. The toggle test feeds them
// between presses to show that only the plain left-button-down press acts.
constexpr unsigned kLeftDouble = 0x0203;  // WM_LBUTTONDBLCLK
constexpr unsigned kLeftUp = 0x0202;      // WM_LBUTTONUP

// Expected task menu captions, top to bottom: the hide/show toggle, a separator, the three fixed
// sizes, the user size built from the edits, a separator and three more entries. The default
// toggle caption is the one the toggle test sees while both windows are visible.
const std::vector<std::string> kTaskCaptions(const std::string& user, const std::string& onOff = "非表示") {
    return {onOff, "-", "640x480", "320x240", "160x120", user, "-", "設定", "デバイス", "終了"};
}

// What opening the task menu asks of the library: its device list.
const std::vector<std::string> kMenuOpens = {"QOR_GetDevice_32(0, 4096)", "QOR_ListDevices_32(0, 4096)"};

// The board's calls taken after the task menu opened.
std::vector<std::string> AfterTheMenu(std::vector<std::string> calls) {
    // Drops the two device-list reads only when they lead the record. Otherwise it prepends a
    // marker so the comparison fails with a readable reason. For example, {GetDevice, ListDevices,
    // Output(640, 480)} becomes {Output(640, 480)}, while {Output(640, 480)} alone becomes
    // {marker, Output(640, 480)}.
    if (calls.size() >= kMenuOpens.size() && std::equal(kMenuOpens.begin(), kMenuOpens.end(), calls.begin()))
        calls.erase(calls.begin(), calls.begin() + static_cast<std::ptrdiff_t>(kMenuOpens.size()));
    else
        calls.insert(calls.begin(), "(the menu did not read the device list first)");
    return calls;
}

// The recorded form of an output-window call at 50,50, with the handle written as "window". For
// example, Output(320, 240) gives "QOR_SetOutputWindow_32(0, window, 50, 50, 320, 240)".
std::string Output(int w, int h) {
    return "QOR_SetOutputWindow_32(0, window, 50, 50, " + std::to_string(w) + ", " + std::to_string(h) + ")";
}

}  // namespace

TEST_F(SettingsWindow, ARightPressOnTheIconOpensTheTaskMenuWithTheUserSizeAsTheEditsHoldIt) {
    Session([&](TSettingWnd& w) {
        // The cursor sits at 1000,700 and the popup is expected at 1008,692, so the menu opens 8
        // pixels right of the cursor and 8 above it.
        win::SetCursorPos(1000, 700);
        user.DismissMenu();
        ASSERT_TRUE(user.PressTrayIcon(kIcon, kRight));
        w.OutWidthEdit->SetText("640");
        w.OutHeightEdit->SetText("48");
        user.DismissMenu();
        user.PressTrayIcon(kIcon, kRight);
        w.OutHeightEdit->SetText("4x");  // shown as it stands, not converted
        user.DismissMenu();
        user.PressTrayIcon(kIcon, kRight);
        // Each of the three right presses records one popup, in press order.
        ASSERT_EQ(user.Popups().size(), 3u);
        EXPECT_EQ(user.Popups()[0].menu, DisplayWnd->TaskPopup);
        EXPECT_EQ(user.Popups()[0].x, 1008);
        EXPECT_EQ(user.Popups()[0].y, 692);
        // Before any edit changes, the user entry reads 480x360, the size the session starts with.
        EXPECT_EQ(user.Popups()[0].captions, kTaskCaptions("480x360"));
        EXPECT_EQ(user.Popups()[1].captions, kTaskCaptions("640x48"));
        // The edit text is copied into the caption verbatim, so "4x" yields "640x4x".
        EXPECT_EQ(user.Popups()[2].captions, kTaskCaptions("640x4x"));
        // Every recorded board call must be one of the two device-list reads.
        for (const std::string& call : fake::board().Names())
            EXPECT_TRUE(call == "QOR_ListDevices_32" || call == "QOR_GetDevice_32")
                << call << ": hiding, showing and the menu never reach the board, only its device list is read";
        EXPECT_TRUE(user.ScriptErrors().empty());
    });
}

TEST_F(SettingsWindow, OnlyTheFirstLeftPressOfADoubleClickTogglesTheWindows) {
    Session([&](TSettingWnd& w) {
        // Down, up, double-click, up: only the first down toggles. The double-click message does
        // not toggle back, so both windows end hidden.
        for (unsigned press : {kLeft, kLeftUp, kLeftDouble, kLeftUp}) user.PressTrayIcon(kIcon, press);
        EXPECT_FALSE(DisplayWnd->Visible());
        EXPECT_FALSE(w.Visible());
        EXPECT_EQ(DisplayWnd->TaskPopOnOff->Caption, "表示");
        // The flag records that the settings window was visible when the live window hid it. It is
        // cleared once showing brings the settings window back.
        EXPECT_EQ(DisplayWnd->settingWasShown, 1);
        user.PressTrayIcon(kIcon, kLeft);
        EXPECT_TRUE(DisplayWnd->Visible());
        EXPECT_TRUE(w.Visible()) << "the settings window comes back with the live window";
        EXPECT_EQ(DisplayWnd->TaskPopOnOff->Caption, "非表示");
        EXPECT_EQ(DisplayWnd->settingWasShown, 0);
    });
}

TEST_F(SettingsWindow, TheSettingsWindowComesBackOnlyWhenHidingTheLiveWindowHidItToo) {
    struct Case {
        const char* what;
        std::vector<std::string> whileHidden;  // task menu entries chosen while both are hidden
        bool settingsShownAfter;
        int wasShownAfter;
    };
    const Case cases[] = {
        {"the settings window was hidden", {}, false, 0},
        {"shown again through the menu", {"設定"}, true, 0},
        {"shown, then hidden again", {"設定", "設定"}, true, 0},
    };
    // Each case runs a separate program in its own temporary folder with the board library freshly
    // installed, so no state carries over between cases.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim::TempDir folder;
        sim::Program run(folder);
        fake::Install();
        run.RunWith([&] {
            // The case is chosen by its description text. Only the first case starts with the
            // settings window hidden; the others first double-click the live window at 5,5.
            bool startShown = std::string(c.what) != "the settings window was hidden";
            if (startShown) run.user.DoubleClick(*DisplayWnd, 5, 5);
            run.user.PressTrayIcon(kIcon, kLeft);
            for (const std::string& entry : c.whileHidden) {
                run.user.ChooseMenu(entry);
                // ChooseMenu sets the answer in advance, and the right press that follows opens
                // the menu that takes it. Each entry therefore needs its own press.
                run.user.PressTrayIcon(kIcon, kRight);
            }
            run.user.ChooseMenu("表示");
            run.user.PressTrayIcon(kIcon, kRight);
            EXPECT_TRUE(DisplayWnd->Visible());
            EXPECT_EQ(SettingWnd->Visible(), c.settingsShownAfter);
            // Whatever happened while hidden, showing leaves the flag at 0 in every case.
            EXPECT_EQ(DisplayWnd->settingWasShown, c.wasShownAfter);
            EXPECT_TRUE(run.user.ScriptErrors().empty());
            // Leaving through the task menu ends the program inside RunWith.
            run.ExitThroughMenu();
        });
    }
}

TEST_F(SettingsWindow, ASizeEntryResizesOnceOrTwiceAndChecksItsSizeButton) {
    Session([&](TSettingWnd& w) {
        struct Step {
            const char* entry;
            const char* checked;
            Names calls;
        };
        // An entry whose button is already checked resizes once. Any other entry resizes a second
        // time when its button becomes checked. The user-size button's handler also unfreezes.
        const Step steps[] = {
            {"640x480", "OutSizeRadio4", {Output(640, 480)}},  // checked already: once
            {"320x240", "OutSizeRadio3", {Output(320, 240), Output(320, 240)}},
            {"160x120", "OutSizeRadio2", {Output(160, 120), Output(160, 120)}},
            // The user size: the entry's resize, then the button's own handler.
            {"480x360", "OutSizeRadio1", {Output(480, 360), Output(480, 360), "QOR_UnFreeze_32(0)"}},
            {"640x480", "OutSizeRadio4", {Output(640, 480), Output(640, 480)}},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.entry);
            user.ChooseMenu(step.entry);
            user.PressTrayIcon(kIcon, kRight);
            // Compares only the calls made after the menu's own device-list reads.
            EXPECT_EQ(AfterTheMenu(TakeCalls()), step.calls);
            EXPECT_TRUE(dynamic_cast<vcl::TRadioButton*>(w.FindComponent(step.checked))->Checked());
        }
        // The session starts from Size=3. After the last step rechecks OutSizeRadio4, the window's
        // mode is 3 and the file keeps Size=3.
        EXPECT_EQ(DisplayWnd->sizeMode, 3) << "the size choice is taken from the buttons at exit";
        EXPECT_TRUE(user.ScriptErrors().empty());
    }, "[SYSTEM]\nSize=3\n");
    // Checked after the session ends, once the settings have been written back.
    EXPECT_NE(sim::ReadFile(program.SettingsPath()).find("Size=3\n"), std::string::npos);
}

TEST_F(SettingsWindow, AUserSizeEntryWhoseEditsHoldNoIntegerIsReportedAndChangesNothing) {
    Session([&](TSettingWnd& w) {
        for (const TypedText& t : BadAndOddTexts()) {
            // Only texts that do not convert to an integer are exercised here.
            if (t.integer) continue;
            // The trace keeps the first 20 characters so long test texts stay readable.
            SCOPED_TRACE(t.text.substr(0, 20));
            w.OutHeightEdit->SetText(t.text);
            // The width edit still holds 480, so the entry caption is "480x" followed by the text
            // verbatim.
            user.ChooseMenu("480x" + t.text);
            user.PressTrayIcon(kIcon, kRight);
            // Exactly one message box, carrying the conversion message for that text.
            EXPECT_EQ(user.BoxTexts(), (std::vector<std::string>{ConversionMessage(t.text)}));
            EXPECT_TRUE(w.OutSizeRadio4->Checked());
            // The size stays at 640 with its button checked, and no board call follows the menu.
            EXPECT_EQ(DisplayWnd->ClientWidth(), 640);
            EXPECT_TRUE(AfterTheMenu(TakeCalls()).empty());
            // Clearing the boxes lets the next text's check see only its own message.
            user.backend().Boxes.clear();
        }
        EXPECT_TRUE(user.ScriptErrors().empty());
    });
}

TEST_F(SettingsWindow, ExitFromTheTaskMenuWhileHiddenKeepsTheHiddenWindowsPlaceAndRemovesTheIcon) {
    program.RunWith([&] {
        // Dragging from 10,10 to 40,30 moves the window by 30,20. The saved X=80 and Y=70
        // therefore mean it started at 50,50.
        user.MouseDown(*DisplayWnd, vcl::mbLeft, 10, 10);
        user.MouseMove(*DisplayWnd, 40, 30);
        user.MouseUp(*DisplayWnd, vcl::mbLeft, 40, 30);
        user.PressTrayIcon(kIcon, kLeft);
        EXPECT_FALSE(DisplayWnd->Visible());
        // While hidden, the icon is the only way back, so exactly one is registered.
        EXPECT_EQ(win::TrayIcons().size(), 1u);
        user.ChooseMenu("終了");
        user.PressTrayIcon(kIcon, kRight);
    });
    // After the exit, the icon has been removed from the tray.
    EXPECT_TRUE(win::TrayIcons().empty());
    std::string file = sim::ReadFile(program.SettingsPath());
    EXPECT_NE(file.find("X=80\nY=70\n"), std::string::npos) << file;
    EXPECT_TRUE(user.ScriptErrors().empty());
}
