// SPDX-License-Identifier: MIT
#include "win/surface.h"
#include "windows_internal.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

struct HDC__ {
    // A DC records only its window; each paint looks the window up again, so a DC outliving its
    // window paints nothing.
    HWND hWnd;
};

namespace win {
namespace {

// The part of a client area that takes a picture; the rest stays unpainted,
// so no paint, however large its rectangle, allocates more than this.
constexpr int kMaxSurfaceSide = 4096;

struct Source {
    const BYTE* bits;
    int width;
    int height;
    int bytesPerPixel;
    std::size_t stride;
    bool bottomUp;

    // A bottom-up bitmap stores its last row first: with height 3, y 0 reads stored row 2.
    const BYTE* Row(int y) const { return bits + stride * static_cast<std::size_t>(bottomUp ? height - 1 - y : y); }
};

bool HasStandardMasks(const BITMAPINFO& info) {
    auto mask = [&](int i) {
        DWORD m;
        // The masks are read as raw bytes from the colour table that follows the header.
        std::memcpy(&m, &info.bmiColors[i], sizeof m);
        return m;
    };
    // Accepts only red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7, the layout PixelAt
    // reads.
    return mask(0) == 0x00FF0000 && mask(1) == 0x0000FF00 && mask(2) == 0x000000FF;
}

bool ReadSource(const void* bits, const BITMAPINFO* info, Source& source) {
    if (!bits || !info) return false;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    // A header larger than BITMAPINFOHEADER is accepted; a smaller one is not.
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biPlanes != 1) return false;
    bool rgb = h.biCompression == BI_RGB && (h.biBitCount == 24 || h.biBitCount == 32);
    bool masked = h.biCompression == BI_BITFIELDS && h.biBitCount == 32 && HasStandardMasks(*info);
    if (!rgb && !masked) return false;
    long width = h.biWidth;
    // A negative height marks a top-down bitmap; its magnitude is the row count.
    long height = std::labs(static_cast<long>(h.biHeight));
    if (width < 1 || width > kMaxWindowSide || height < 1 || height > kMaxWindowSide) return false;
    source.bits = static_cast<const BYTE*>(bits);
    source.width = static_cast<int>(width);
    source.height = static_cast<int>(height);
    source.bytesPerPixel = h.biBitCount / 8;
    // Rows are padded to 4 bytes: width 3 at 24 bits gives (72 + 31) / 32 * 4 = 12 bytes, 9 of
    // them used.
    source.stride = (static_cast<std::size_t>(width) * h.biBitCount + 31) / 32 * 4;
    source.bottomUp = h.biHeight > 0;
    return true;
}

std::uint32_t PixelAt(const BYTE* row, int x, int bytesPerPixel) {
    const BYTE* p = row + static_cast<std::size_t>(x) * bytesPerPixel;
    // Bytes are stored blue, green, red; the result is 0x00RRGGBB and a 32-bit pixel's fourth byte
    // is ignored.
    return static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[1]) << 8 | p[0];
}

class HeapSurface final : public SurfaceMemory {
public:
    // Zero-filled, so a new surface is black.
    explicit HeapSurface(std::size_t pixels) : pixels_(pixels, 0) {}
    std::uint32_t* Pixels() override { return pixels_.data(); }

private:
    std::vector<std::uint32_t> pixels_;
};

// Black memory for a surface of width x height: the screen's where it lends
// some, else the heap's.
std::unique_ptr<SurfaceMemory> NewSurface(int width, int height) {
    const std::size_t pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // Memory lent by the backend is preferred; the heap is used when it lends none.
    if (auto lent = CurrentBackend().NewSurfaceMemory(pixels)) return lent;
    return std::make_unique<HeapSurface>(pixels);
}

// Grows the surface to cover `right` x `bottom`, keeping what it shows.
void Cover(detail::Window& w, int right, int bottom) {
    // Does nothing when the surface already covers the area.
    if (w.surface && right <= w.surfaceWidth && bottom <= w.surfaceHeight) return;
    // The surface only grows: one 100 wide, covering a right edge of 50, stays 100 wide.
    int width = std::max(right, w.surfaceWidth);
    int height = std::max(bottom, w.surfaceHeight);
    std::unique_ptr<SurfaceMemory> grown = NewSurface(width, height);
    const std::uint32_t* from = w.Pixels();
    std::uint32_t* to = grown->Pixels();
    // Old rows are copied at their own positions into the wider rows; the added parts stay black.
    for (int y = 0; y < w.surfaceHeight; ++y)
        std::copy_n(from + static_cast<std::ptrdiff_t>(y) * w.surfaceWidth, w.surfaceWidth,
                    to + static_cast<std::ptrdiff_t>(y) * width);
    w.surface = std::move(grown);
    w.surfaceWidth = width;
    w.surfaceHeight = height;
}

}  // namespace

void SetClientSize(HWND hWnd, int width, int height) {
    auto window = detail::FindWindow(hWnd);
    if (!window) return;
    {
        std::lock_guard guard(window->surfaceLock);
        width = ClampWindowSide(width);
        height = ClampWindowSide(height);
        // The same size keeps the picture, leaves the generation unchanged and tells the backend
        // nothing.
        if (width == window->clientWidth && height == window->clientHeight) return;
        window->clientWidth = width;
        window->clientHeight = height;
        // A resized window shows nothing until it is painted again.
        window->surface.reset();
        window->surfaceWidth = window->surfaceHeight = 0;
        // The generation rises on every change readers must see.
        ++window->generation;
    }
    // The backend is told after the surface lock is released.
    CurrentBackend().SurfacePainted(hWnd);
}

void ReadSurface(HWND hWnd, const std::function<void(const SurfaceView&)>& reader) {
    auto window = detail::FindWindow(hWnd);
    if (!window) {
        // The reader is always called; an unknown window gives an empty view.
        reader({nullptr, 0, 0, 0, nullptr});
        return;
    }
    // The reader runs under the surface lock, so it must not paint or resize the same window.
    std::lock_guard guard(window->surfaceLock);
    reader({window->Pixels(), window->surfaceWidth, window->surfaceHeight, window->generation,
            window->surface.get()});
}

bool PaintSurfaceInPlace(HWND hWnd, int width, int height, const std::function<bool(std::uint32_t* pixels)>& painter) {
    auto window = detail::FindWindow(hWnd);
    if (!window || !painter) return false;
    {
        std::lock_guard guard(window->surfaceLock);
        // Painting in place only covers the whole client area, and only up to kMaxSurfaceSide on
        // each side.
        if (width < 1 || height < 1 || width != window->clientWidth || height != window->clientHeight ||
            width > kMaxSurfaceSide || height > kMaxSurfaceSide)
            return false;
        // A surface of the same size is reused, so the painter draws over what it already shows.
        const bool fresh = !window->surface || window->surfaceWidth != width || window->surfaceHeight != height;
        std::unique_ptr<SurfaceMemory> before;
        if (fresh) {
            // A surface of another size (a part painted before) is replaced
            // whole; kept aside in case the painter refuses.
            before = std::move(window->surface);
            window->surface = NewSurface(width, height);
        }
        // On refusal a fresh surface is dropped and the old one restored; a reused one keeps
        // whatever the painter wrote.
        if (!painter(window->Pixels())) {
            if (fresh) window->surface = std::move(before);
            return false;
        }
        window->surfaceWidth = width;
        window->surfaceHeight = height;
        ++window->generation;
    }
    CurrentBackend().SurfacePainted(hWnd);
    return true;
}

}  // namespace win

HDC GetDC(HWND hWnd) {
    // A DC is made only for a live window.
    if (!win::IsWindowHandle(hWnd)) return nullptr;
    return new HDC__{hWnd};
}

int ReleaseDC(HWND hWnd, HDC hDC) {
    // A DC is released only together with its own window; otherwise 0 is returned and it stays.
    if (!hDC || hDC->hWnd != hWnd) return 0;
    delete hDC;
    return 1;
}

int StretchDIBits(HDC hdc, int xDest, int yDest, int DestWidth, int DestHeight, int xSrc, int ySrc, int SrcWidth,
                  int SrcHeight, const void* lpBits, const BITMAPINFO* lpbmi, UINT iUsage, DWORD rop) {
    using win::kMaxWindowSide;
    // Only DIB_RGB_COLORS with SRCCOPY is drawn.
    if (!hdc || iUsage != DIB_RGB_COLORS || rop != SRCCOPY) return 0;
    win::Source source{};
    if (!win::ReadSource(lpBits, lpbmi, source)) return 0;
    if (DestWidth < 1 || DestHeight < 1 || DestWidth > kMaxWindowSide || DestHeight > kMaxWindowSide) return 0;
    // The source rectangle must lie inside the bitmap, tested as xSrc not above width minus
    // SrcWidth.
    if (SrcWidth < 1 || SrcHeight < 1 || xSrc < 0 || ySrc < 0 || xSrc > source.width - SrcWidth ||
        ySrc > source.height - SrcHeight)
        return 0;
    // Positions and sizes are all bounded by kMaxWindowSide, which keeps the sums below small.
    if (std::abs(xDest) > kMaxWindowSide || std::abs(yDest) > kMaxWindowSide) return 0;
    auto window = win::detail::FindWindow(hdc->hWnd);
    if (!window) return 0;

    int painted = 0;
    {
        std::lock_guard guard(window->surfaceLock);
        // Clipped to the client area and kMaxSurfaceSide: xDest -10 with DestWidth 100 on a client
        // 50 wide gives left 0 and right 50.
        int right = std::min({xDest + DestWidth, window->clientWidth, win::kMaxSurfaceSide});
        int bottom = std::min({yDest + DestHeight, window->clientHeight, win::kMaxSurfaceSide});
        int left = std::max(xDest, 0);
        int top = std::max(yDest, 0);
        // Nothing visible paints nothing and returns 0.
        if (left >= right || top >= bottom) return 0;
        win::Cover(*window, right, bottom);

        // Each target column maps to a source column by rounding down: with SrcWidth 100,
        // DestWidth 200 and x - xDest 5, it is xSrc + 2.
        std::vector<int> column(static_cast<std::size_t>(right - left));
        for (int x = left; x < right; ++x)
            column[static_cast<std::size_t>(x - left)] =
                xSrc + static_cast<int>(static_cast<long long>(x - xDest) * SrcWidth / DestWidth);
        // Unscaled 32-bit columns run one to one, so a whole row can be copied.
        bool straight = source.bytesPerPixel == 4 && SrcWidth == DestWidth;
        std::uint32_t* pixels = window->Pixels();  // once: lent memory may first wait for its reader
        for (int y = top; y < bottom; ++y) {
            // Rows are scaled the same way, from y - yDest, so clipped top rows skip their source
            // rows.
            int sy = ySrc + static_cast<int>(static_cast<long long>(y - yDest) * SrcHeight / DestHeight);
            const BYTE* row = source.Row(sy);
            // surfaceWidth is the row stride, since Cover may leave the surface wider than
            // `right`.
            std::uint32_t* out = pixels + static_cast<std::size_t>(y) * window->surfaceWidth + left;
            if (straight) {
                // Same width, 32 bits: the row goes across as it is (its top byte is unused).
                std::memcpy(out, row + static_cast<std::size_t>(column[0]) * 4,
                            static_cast<std::size_t>(right - left) * 4);
            } else {
                for (int x = left; x < right; ++x)
                    out[x - left] = win::PixelAt(row, column[static_cast<std::size_t>(x - left)], source.bytesPerPixel);
            }
        }
        // Returns the number of target rows painted.
        painted = bottom - top;
        ++window->generation;
    }
    // The backend is told after the surface lock is released.
    win::CurrentBackend().SurfacePainted(hdc->hWnd);
    return painted;
}
