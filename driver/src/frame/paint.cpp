// SPDX-License-Identifier: MIT
#include "paint.h"

#include "frame_path.h"
#include "win/surface.h"

namespace kivo {

void PaintScaled(HWND window, const Picture& in, int width, int height, Picture& scratch) {
    if (!window || in.Empty()) return;
    // Scaled where the screen reads it, with no copy on the way.
    if (win::PaintSurfaceInPlace(window, width, height, [&](std::uint32_t* surface) {
            ScalePictureInto(in, width, height, surface);
            return true;
        }))
        return;
    ScalePicture(in, width, height, scratch);
    PaintPicture(window, scratch.pixels.data(), width, height);
}

void PaintPicture(HWND window, const std::uint32_t* pixels, int width, int height) {
    if (!window || !pixels) return;
    // A 32-bit top-down bitmap of exactly the output size: the surface takes
    // its rows as they are.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC dc = GetDC(window);
    if (!dc) return;
    StretchDIBits(dc, 0, 0, width, height, 0, 0, width, height, pixels, &info, DIB_RGB_COLORS, SRCCOPY);
    ReleaseDC(window, dc);
}

}  // namespace kivo
