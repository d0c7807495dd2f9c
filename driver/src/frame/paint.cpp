// SPDX-License-Identifier: MIT
#include "paint.h"

#include "frame_path.h"
#include "win/surface.h"

#include <algorithm>
#include <cstdint>

namespace kivo {
namespace {

// Black as the frame path's pictures hold it (libyuv writes an opaque alpha).
constexpr std::uint32_t kBlack = 0xFF000000;

// The nearest even number to num / den (num, den > 0), halves rounded up.
std::int64_t NearestEven(std::int64_t num, std::int64_t den) { return (num + den) / (2 * den) * 2; }

}  // namespace

Placement KeepShape(int width, int height, PixelAspect aspect, int windowWidth, int windowHeight) {
    if (width < 1 || height < 1 || aspect.width < 1 || aspect.height < 1 || windowWidth < 1 || windowHeight < 1)
        return WholeWindow(windowWidth, windowHeight);
    // The picture's shape against the window's, in whole numbers: its width
    // on the screen is width * aspect.width against height * aspect.height.
    const std::int64_t shownWidth = std::int64_t{width} * aspect.width;
    const std::int64_t shownHeight = std::int64_t{height} * aspect.height;
    const std::int64_t wider = shownWidth * windowHeight, higher = shownHeight * windowWidth;
    if (wider == higher) return WholeWindow(windowWidth, windowHeight);
    if (wider > higher) {  // wider than the window: bars above and below
        const int h = static_cast<int>(
            std::clamp<std::int64_t>(NearestEven(windowWidth * shownHeight, shownWidth), std::min(2, windowHeight),
                                     windowHeight));
        return {0, (windowHeight - h) / 2, windowWidth, h};
    }
    const int w = static_cast<int>(std::clamp<std::int64_t>(NearestEven(windowHeight * shownWidth, shownHeight),
                                                            std::min(2, windowWidth), windowWidth));
    return {(windowWidth - w) / 2, 0, w, windowHeight};
}

void DrawPlaced(const Picture& in, const Placement& place, int windowWidth, int windowHeight, std::uint32_t* out) {
    if (place == WholeWindow(windowWidth, windowHeight)) {
        ScalePictureInto(in, windowWidth, windowHeight, out, windowWidth);
        return;
    }
    // The bars: the rows above and below the picture, and the columns beside it.
    const auto row = [&](int y) { return out + static_cast<std::ptrdiff_t>(y) * windowWidth; };
    std::fill(row(0), row(place.y), kBlack);
    std::fill(row(place.y + place.height), row(windowHeight), kBlack);
    for (int y = place.y; y < place.y + place.height; ++y) {
        std::fill(row(y), row(y) + place.x, kBlack);
        std::fill(row(y) + place.x + place.width, row(y + 1), kBlack);
    }
    ScalePictureInto(in, place.width, place.height, row(place.y) + place.x, windowWidth);
}

void PaintPlaced(HWND window, const Picture& in, const Placement& place, int width, int height, Picture& scratch) {
    if (!window || in.Empty()) return;
    // Drawn where the screen reads it, with no copy on the way.
    if (win::PaintSurfaceInPlace(window, width, height, [&](std::uint32_t* surface) {
            DrawPlaced(in, place, width, height, surface);
            return true;
        }))
        return;
    scratch.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    scratch.width = width;
    scratch.height = height;
    DrawPlaced(in, place, width, height, scratch.pixels.data());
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
