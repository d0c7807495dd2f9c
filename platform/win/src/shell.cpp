// SPDX-License-Identifier: MIT
#include "windows_internal.h"

#include <algorithm>
#include <cstring>

struct HICON__ {
    win::IconPicture picture;
};

namespace win {

HICON CreateIconFromPixels(int width, int height, const std::uint32_t* pixels) {
    // Sides range from 1 to 256; width times height values are copied from pixels, row by row.
    if (!pixels || width < 1 || height < 1 || width > 256 || height > 256) return nullptr;
    auto* icon = new HICON__{{width, height, {}}};
    icon->picture.pixels.assign(pixels, pixels + static_cast<std::size_t>(width) * height);
    return icon;
}

// Returns a copy of the picture; a null icon gives an empty one.
IconPicture IconPixels(HICON icon) { return icon ? icon->picture : IconPicture{}; }

namespace {

std::mutex lock;
std::vector<TrayIcon> icons;

std::vector<TrayIcon>::iterator FindIcon(HWND owner, UINT id) {
    return std::find_if(icons.begin(), icons.end(),
                        [&](const TrayIcon& icon) { return icon.owner == owner && icon.id == id; });
}

void Apply(TrayIcon& icon, const NOTIFYICONDATAA& data) {
    // Only the fields named in uFlags change, so NIM_MODIFY with NIF_TIP alone keeps the icon and
    // the callback message.
    if (data.uFlags & NIF_MESSAGE) icon.callbackMessage = data.uCallbackMessage;
    if (data.uFlags & NIF_ICON) icon.icon = data.hIcon;
    // strnlen bounds the tip by szTip even when it holds no NUL.
    if (data.uFlags & NIF_TIP) icon.tip.assign(data.szTip, strnlen(data.szTip, sizeof data.szTip));
}

bool Change(DWORD message, const NOTIFYICONDATAA& data) {
    std::lock_guard guard(lock);
    // An icon is identified by its owner window together with its id.
    auto found = FindIcon(data.hWnd, data.uID);
    switch (message) {
        case NIM_ADD:
            // Adding fails for an owner and id already present, or for a handle that is not a live
            // window.
            if (found != icons.end() || !IsWindowHandle(data.hWnd)) return false;
            // The callback message stays 0 until NIF_MESSAGE sets it, and pressing such an icon
            // posts nothing.
            icons.push_back({data.hWnd, data.uID, 0, nullptr, {}});
            Apply(icons.back(), data);
            return true;
        case NIM_MODIFY:
            if (found == icons.end()) return false;
            Apply(*found, data);
            return true;
        case NIM_DELETE:
            if (found == icons.end()) return false;
            icons.erase(found);
            return true;
        default:
            return false;
    }
}

}  // namespace

std::vector<TrayIcon> TrayIcons() {
    std::lock_guard guard(lock);
    // Returns a copy taken under the lock.
    return icons;
}

bool PressTrayIcon(UINT id, UINT buttonMessage) {
    TrayIcon target{};
    {
        std::lock_guard guard(lock);
        // The icon of a window that is gone goes as it is pointed at, as on a
        // desktop whose program ended without taking its icon away.
        std::erase_if(icons, [](const TrayIcon& icon) { return !IsWindowHandle(icon.owner); });
        // Matches by id alone; when two owners use the same id, the one added first is pressed.
        auto found = std::find_if(icons.begin(), icons.end(), [id](const TrayIcon& icon) { return icon.id == id; });
        if (found == icons.end()) return false;
        target = *found;
    }
    if (target.callbackMessage == 0) return false;
    // Posted outside the lock, with the icon's id as wParam and the button message as lParam.
    return PostMessageA(target.owner, target.callbackMessage, target.id, static_cast<LPARAM>(buttonMessage)) == TRUE;
}

}  // namespace win

BOOL Shell_NotifyIconA(DWORD dwMessage, NOTIFYICONDATAA* lpData) {
    // Only a structure of the V1 size is accepted.
    if (!lpData || lpData->cbSize != NOTIFYICONDATA_V1_SIZE) return FALSE;
    if (!win::Change(dwMessage, *lpData)) return FALSE;
    // The backend is told only after a change succeeded.
    win::CurrentBackend().TrayIconsChanged();
    return TRUE;
}
