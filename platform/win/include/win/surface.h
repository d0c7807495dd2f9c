// SPDX-License-Identifier: MIT
// Painting in place into a window's client surface, for a painter that makes
// its picture anyway (a video overlay): the picture is made where the screen
// reads it, with no copy on the way, as a full-client 32-bit StretchDIBits
// would leave it. Reading the surface is ReadSurface in win.h.
#pragma once

#include "win/win.h"

#include <cstdint>
#include <functional>

namespace win {

// Lends the window's surface, exactly width x height (the client size), to
// `painter` under its lock: rows top first, `width` pixels 0x..RRGGBB a row.
// When the painter returns true the surface shows what it wrote and the
// screen repaints. False, with nothing lent, when the window is gone or the
// size is not the client's or is above the surface's largest; false too when
// the painter refuses (before it writes), and then the surface is as it was.
bool PaintSurfaceInPlace(HWND hWnd, int width, int height, const std::function<bool(std::uint32_t* pixels)>& painter);

}  // namespace win
