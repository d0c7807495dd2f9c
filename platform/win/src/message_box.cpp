// SPDX-License-Identifier: MIT
#include "win/win.h"

#include <atomic>
#include <cstdio>

namespace win {
namespace {

// Fallback position: SetCursorPos stores it and GetCursorPos returns it when the backend reports
// none.
POINT cursor{0, 0};

// Without a screen a message box still reaches the user, on standard error.
class TextBackend : public Backend {
public:
    int ShowMessageBox(HWND, const std::string& text, const std::string& caption, UINT) override {
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
        return IDOK;
    }
};

TextBackend textBackend;
std::atomic<Backend*> current{&textBackend};

}  // namespace

Backend* SetBackend(Backend* backend) {
    // A null backend restores the text backend; the previous backend is returned.
    return current.exchange(backend ? backend : &textBackend);
}

Backend& CurrentBackend() { return *current.load(); }

void SetCursorPos(int x, int y) { cursor = {x, y}; }

}  // namespace win

int MessageBoxA(HWND hWnd, const char* lpText, const char* lpCaption, UINT uType) {
    // A null text shows as empty and a null caption as "Error".
    return win::CurrentBackend().ShowMessageBox(hWnd, lpText ? lpText : "", lpCaption ? lpCaption : "Error", uType);
}

BOOL GetCursorPos(POINT* lpPoint) {
    if (!lpPoint) return FALSE;
    if (!win::CurrentBackend().CursorPosition(*lpPoint)) *lpPoint = win::cursor;
    return TRUE;
}
