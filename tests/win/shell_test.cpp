// SPDX-License-Identifier: MIT
#include "win/win.h"

#include <cstring>

#include <gtest/gtest.h>

namespace {

// Every record built here has id 210 and callback WM_USER + 1, which is 1025. Its cbSize is 88,
// the size the refusal test shows is accepted, where 96 is refused.
NOTIFYICONDATAA Record(HWND window) {
    NOTIFYICONDATAA data{};
    data.cbSize = 88;
    data.hWnd = window;
    data.uID = 210;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = WM_USER + 1;
    std::strcpy(data.szTip, "DUVEZ");
    return data;
}

}  // namespace

// A press posts the icon's callback message to its owner, with the id as wParam and the mouse
// message as lParam: 516 is WM_RBUTTONDOWN and 513 is WM_LBUTTONDOWN. Nothing arrives until the
// dispatch, and then the messages come in press order.
TEST(NotifyIcon, AddPressAndDeleteTheIcon) {
    std::vector<std::pair<UINT, LPARAM>> received;
    HWND window = win::CreateWindowHandle([&](UINT msg, WPARAM wParam, LPARAM lParam) {
        EXPECT_EQ(wParam, 210u);
        received.emplace_back(msg, lParam);
        return LRESULT{0};
    });
    NOTIFYICONDATAA data = Record(window);
    ASSERT_EQ(Shell_NotifyIconA(NIM_ADD, &data), TRUE);
    EXPECT_EQ(Shell_NotifyIconA(NIM_ADD, &data), FALSE);  // one icon per window and id
    auto icons = win::TrayIcons();
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_EQ(icons[0].tip, "DUVEZ");
    EXPECT_EQ(icons[0].callbackMessage, 1025u);

    EXPECT_TRUE(win::PressTrayIcon(210, WM_RBUTTONDOWN));
    EXPECT_TRUE(win::PressTrayIcon(210, WM_LBUTTONDOWN));
    win::DispatchPostedMessages();
    EXPECT_EQ(received, (std::vector<std::pair<UINT, LPARAM>>{{1025u, 516}, {1025u, 513}}));

    // Deletion needs only the size, the window and the id.
    NOTIFYICONDATAA removal{};
    removal.cbSize = 88;
    removal.hWnd = window;
    removal.uID = 210;
    EXPECT_EQ(Shell_NotifyIconA(NIM_DELETE, &removal), TRUE);
    EXPECT_TRUE(win::TrayIcons().empty());
    // Once the icon is deleted, pressing its id finds nothing and returns false.
    EXPECT_FALSE(win::PressTrayIcon(210, WM_LBUTTONDOWN));
    win::DestroyWindowHandle(window);
}

// Two icons share id 210, one of them owned by a destroyed window. A press reaches the live owner
// exactly once, and afterwards only the live window's icon is listed.
TEST(NotifyIcon, TheIconOfAWindowThatIsGoneGoesWhenPressedAndTheLiveOneAnswers) {
    HWND gone = win::CreateWindowHandle({});
    NOTIFYICONDATAA stale = Record(gone);
    ASSERT_EQ(Shell_NotifyIconA(NIM_ADD, &stale), TRUE);
    win::DestroyWindowHandle(gone);
    int pressed = 0;
    HWND window = win::CreateWindowHandle([&](UINT, WPARAM, LPARAM) {
        ++pressed;
        return LRESULT{0};
    });
    NOTIFYICONDATAA data = Record(window);
    ASSERT_EQ(Shell_NotifyIconA(NIM_ADD, &data), TRUE);
    EXPECT_TRUE(win::PressTrayIcon(210, WM_RBUTTONDOWN));
    win::DispatchPostedMessages();
    EXPECT_EQ(pressed, 1);
    ASSERT_EQ(win::TrayIcons().size(), 1u);
    EXPECT_EQ(win::TrayIcons()[0].owner, window);
    EXPECT_EQ(Shell_NotifyIconA(NIM_DELETE, &data), TRUE);
    win::DestroyWindowHandle(window);
}

// A record of size 96, no record at all, or a record with no window is refused, and none of them
// adds an icon.
TEST(NotifyIcon, RefusesARecordOfAnotherSizeOrNone) {
    HWND window = win::CreateWindowHandle({});
    NOTIFYICONDATAA data = Record(window);
    data.cbSize = 96;
    EXPECT_EQ(Shell_NotifyIconA(NIM_ADD, &data), FALSE);
    EXPECT_EQ(Shell_NotifyIconA(NIM_ADD, nullptr), FALSE);
    data = Record(nullptr);
    EXPECT_EQ(Shell_NotifyIconA(NIM_ADD, &data), FALSE);
    EXPECT_TRUE(win::TrayIcons().empty());
    win::DestroyWindowHandle(window);
}

// All 64 bytes of szTip are filled with no terminator. The tip is read as exactly those 64
// characters and nothing past the field.
TEST(NotifyIcon, TheTipIsReadWithinItsFieldEvenWithoutATerminator) {
    HWND window = win::CreateWindowHandle({});
    NOTIFYICONDATAA data = Record(window);
    std::memset(data.szTip, 'x', sizeof data.szTip);
    ASSERT_EQ(Shell_NotifyIconA(NIM_ADD, &data), TRUE);
    EXPECT_EQ(win::TrayIcons().at(0).tip, std::string(64, 'x'));
    data.uFlags = 0;
    Shell_NotifyIconA(NIM_DELETE, &data);
    win::DestroyWindowHandle(window);
}
