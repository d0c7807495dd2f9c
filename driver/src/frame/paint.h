// SPDX-License-Identifier: MIT
// Pictures painted into a window's client area.
#pragma once

#include "picture.h"
#include "win/win.h"

#include <cstdint>

namespace kivo {

// Paints `in` scaled to the window's client size, width x height: straight
// into its surface where the surface takes it in place, else through
// `scratch` and PaintPicture; nothing when the window is gone.
void PaintScaled(HWND window, const Picture& in, int width, int height, Picture& scratch);

// Paints a picture of exactly the client size given into the window through
// the device-context calls; nothing when the window is gone.
void PaintPicture(HWND window, const std::uint32_t* pixels, int width, int height);

}  // namespace kivo
