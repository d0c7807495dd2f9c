// SPDX-License-Identifier: MIT
// A window for a board's live picture in the board's tests, 160 x 120.
#pragma once

#include "win/surface.h"
#include "win/win.h"

#include <chrono>
#include <cstdint>
#include <thread>

namespace kivo::test {

// A window for the live picture, and what its surface shows.
class Window {
public:
    Window() : handle_(win::CreateWindowHandle([](UINT, WPARAM, LPARAM) { return LRESULT{0}; })) {
        win::SetClientSize(handle_, 160, 120);
    }
    ~Window() { win::DestroyWindowHandle(handle_); }
    HWND Handle() const { return handle_; }

    // The pixel at (x, y), 0xRRGGBB; 0 before anything was painted.
    std::uint32_t At(int x, int y) const {
        std::uint32_t pixel = 0;
        win::ReadSurface(handle_, [&](const win::SurfaceView& view) {
            if (view.pixels) pixel = view.pixels[static_cast<std::size_t>(y) * view.width + x] & 0xFFFFFF;
        });
        return pixel;
    }
    // Waits (up to five seconds) until `shows` holds of the window.
    template <class Condition>
    bool Shows(Condition shows) const {
        for (int i = 0; i < 250; ++i) {
            if (shows(*this)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

private:
    HWND handle_;
};

}  // namespace kivo::test
