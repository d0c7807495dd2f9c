// SPDX-License-Identifier: MIT
// The device entry of the live window's and the task menu: the devices the
// library lists, read as the menu opens, and the live picture moved to one.
#include "settings_fixture.h"

namespace {

// The identifier of the tray icon the tests press to open the task menu.
constexpr unsigned kIcon = 210;
// The fake board's USB camera, listed as "USB Camera" and checked once chosen.
const std::string kCamera = "/dev/v4l/by-id/usb-Cam-video-index0";

class DeviceMenu : public SettingsWindow {
protected:
    // The device submenu of the pop-up shown `index`th.
    Names Submenu(std::size_t index) {
        // A missing pop-up or submenu gives a marker entry instead of a failure, so the comparison
        // shows what was wrong.
        const auto& popups = user.Popups();
        if (index >= popups.size()) return {"(no menu shown)"};
        for (const auto& [caption, items] : popups[index].submenus)
            if (caption == "デバイス") return items;
        return {"(no device submenu)"};
    }
};

// The first menu is opened with the virtual board in use; a device added and made current before
// the tray menu opens appears checked in the second, so the list is read anew on each opening.
TEST_F(DeviceMenu, TheSubmenuListsTheDevicesPresentAsItOpensWithTheVirtualBoardLastAndTheOneInUseChecked) {
    Session([&](TSettingWnd&) {
        user.DismissMenu();
        user.MouseDown(*DisplayWnd, vcl::mbRight, 5, 5);
        // One device line: path, name and an empty last field, separated by tabs.
        fake::board().devices += "/dev/video6\tHDMI Grabber\t\n";  // plugged in since
        fake::board().device = "/dev/video6";
        user.DismissMenu();
        ASSERT_TRUE(user.PressTrayIcon(kIcon, WM_RBUTTONDOWN)) << ::testing::PrintToString(user.ScriptErrors());
        ASSERT_EQ(user.Popups().size(), 2u);
        EXPECT_EQ(Submenu(0), (Names{"USB Camera", "(-) video4 (Permission denied)", "* 仮想ボード"}));
        EXPECT_EQ(Submenu(1),
                  (Names{"USB Camera", "(-) video4 (Permission denied)", "* HDMI Grabber", "仮想ボード"}));
        EXPECT_TRUE(user.ScriptErrors().empty());
    });
}

TEST_F(DeviceMenu, ChoosingADeviceMovesTheBoardAndTheSettingsWindowFollowsItsInput) {
    Session([&](TSettingWnd& w) {
        // The camera's connector is 2, while the input page starts at 1, so a change of the radio
        // shows it followed the new device.
        fake::board().connectorOf[kCamera] = 2;
        ASSERT_EQ(w.InSourceRadio->ItemIndex(), 1);
        user.ChooseMenu("USB Camera");
        user.MouseDown(*DisplayWnd, vcl::mbRight, 5, 5);
        const Names calls = fake::board().Names();
        // Takes at most the first five calls, so a shorter log is compared whole rather than read
        // past its end.
        const Names begin(calls.begin(), calls.begin() + std::min<std::size_t>(calls.size(), 5));
        EXPECT_EQ(begin, (Names{"QOR_GetDevice_32", "QOR_ListDevices_32", "QOR_SaveIniFile_32", "QOR_SetDevice_32",
                                "QOR_GetIniFile_32"}))
            << "the settings of the device left are saved, the new device's read";
        EXPECT_NE(std::find(fake::board().calls.begin(), fake::board().calls.end(),
                            "QOR_SetDevice_32(0, " + kCamera + ")"),
                  fake::board().calls.end());
        EXPECT_EQ(w.InSourceRadio->ItemIndex(), 2) << "the input page shows the new device's connector";
        EXPECT_TRUE(user.Boxes().empty());

        user.DismissMenu();
        user.PressTrayIcon(kIcon, WM_RBUTTONDOWN);
        EXPECT_EQ(Submenu(1), (Names{"* USB Camera", "(-) video4 (Permission denied)", "仮想ボード"}));
        EXPECT_TRUE(user.ScriptErrors().empty());
    });
}

TEST_F(DeviceMenu, ADeviceThatCannotBeUsedWhenChosenGivesTheUsualNoticeAndTheMenuStillWorks) {
    Session([&](TSettingWnd&) {
        // A negative result makes the fake refuse the device; the notice shows its name and the
        // code, and the board stays on the virtual device.
        fake::board().setDeviceResult = -19;
        user.ChooseMenu("USB Camera");
        user.MouseDown(*DisplayWnd, vcl::mbRight, 5, 5);
        ASSERT_EQ(user.Boxes().size(), 1u);
        EXPECT_EQ(user.Boxes()[0].text, "ボードの初期化に失敗しました [USB Camera](-19)");
        EXPECT_EQ(fake::board().device, "virtual");

        fake::board().setDeviceResult = 1;
        user.ChooseMenu("USB Camera");
        user.PressTrayIcon(kIcon, WM_RBUTTONDOWN);
        EXPECT_EQ(fake::board().device, kCamera);
        // The greyed entry cannot be chosen: the device stays the camera and the menu script
        // reports the item as disabled.
        user.ChooseMenu("video4 (Permission denied)");
        user.MouseDown(*DisplayWnd, vcl::mbRight, 5, 5);
        EXPECT_EQ(fake::board().device, kCamera) << "a greyed entry cannot be chosen";
        ASSERT_EQ(user.ScriptErrors().size(), 1u);
        EXPECT_EQ(user.ScriptErrors()[0], "menu item \"video4 (Permission denied)\" is disabled");
    });
}

// A library without the calls that list and move: no device entry.
class DeviceMenuWithoutTheCalls : public SettingsWindow {
protected:
    // Reinstalls the fake library, passing the name QOR_SetDevice_32; the test below expects no
    // device submenu and no listing call.
    DeviceMenuWithoutTheCalls() {
        fake::Uninstall();
        fake::Install("QOR_SetDevice_32");
    }
};

TEST_F(DeviceMenuWithoutTheCalls, TheMenusAreAsBefore) {
    Session([&](TSettingWnd&) {
        user.DismissMenu();
        user.MouseDown(*DisplayWnd, vcl::mbRight, 5, 5);
        ASSERT_EQ(user.Popups().size(), 1u);
        // Only the two usual entries, and no call ever lists devices.
        EXPECT_EQ(user.Popups()[0].captions, (Names{"設定", "終了"}));
        EXPECT_TRUE(user.Popups()[0].submenus.empty());
        for (const std::string& call : fake::board().Names()) EXPECT_NE(call, "QOR_ListDevices_32");
    });
}

}  // namespace
