// SPDX-License-Identifier: MIT
// Pictures painted into a window's client area: where a picture shows in the
// window, keeping its shape, and the painting itself.
#pragma once

#include "picture.h"
#include "win/win.h"

#include <cstdint>

namespace kivo {

// How wide a picture's pixel is against its height: 1:1 for a camera's or a
// computer's picture; an analog frame's pixels are not square.
struct PixelAspect {
    int width = 1, height = 1;
};

// Where a picture shows in a window: its corner and size, in the window's
// pixels.
struct Placement {
    int x = 0, y = 0, width = 0, height = 0;

    friend bool operator==(const Placement&, const Placement&) = default;
};

// The whole window.
constexpr Placement WholeWindow(int windowWidth, int windowHeight) { return {0, 0, windowWidth, windowHeight}; }

// Where a picture of width x height pixels of `aspect` shows whole in a
// window, keeping its shape: as large as the window holds, centred, with
// black bars on the two other sides. The side that fills the window is the
// window's; the other is rounded to the nearest even size (so that an even
// window gets two bars alike), and a shape that rounds to the window's has
// no bars. A picture of the window's shape fills it.
Placement KeepShape(int width, int height, PixelAspect aspect, int windowWidth, int windowHeight);

// Draws `in` scaled to `place` into `out`, a picture of windowWidth x
// windowHeight pixels, rows top first, and the rest of it black.
void DrawPlaced(const Picture& in, const Placement& place, int windowWidth, int windowHeight, std::uint32_t* out);

// Paints `in` scaled to `place` in the window's client area of width x
// height, black around it: straight into its surface where the surface takes
// it in place, else through `scratch` and PaintPicture; nothing when the
// window is gone.
void PaintPlaced(HWND window, const Picture& in, const Placement& place, int width, int height, Picture& scratch);

// Paints a picture of exactly the client size given into the window through
// the device-context calls; nothing when the window is gone.
void PaintPicture(HWND window, const std::uint32_t* pixels, int width, int height);

}  // namespace kivo
