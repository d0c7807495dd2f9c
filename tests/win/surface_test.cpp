// SPDX-License-Identifier: MIT
#include "win/surface.h"
#include "win/win.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Colours are 0xRRGGBB in the low 24 bits, which is all that Surface keeps.
constexpr std::uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;

// A positive height makes a bottom-up picture and a negative one a top-down picture, as the tests
// below use them.
BITMAPINFO Info(int width, int height, int bits) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = static_cast<WORD>(bits);
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

// The pixels are copied while ReadSurface holds the view, and the top byte of each is masked off
// so that only the colour is compared. The result is empty when the surface has no pixels.
std::vector<std::uint32_t> Surface(HWND window, int& width, int& height) {
    std::vector<std::uint32_t> copy;
    win::ReadSurface(window, [&](const win::SurfaceView& view) {
        width = view.width;
        height = view.height;
        if (view.pixels) copy.assign(view.pixels, view.pixels + static_cast<std::size_t>(view.width) * view.height);
    });
    for (auto& pixel : copy) pixel &= 0xFFFFFF;
    return copy;
}

// Every test gets a fresh window and DC, released and destroyed when the test ends.
class Surfaces : public ::testing::Test {
protected:
    Surfaces() : window(win::CreateWindowHandle({})), dc(GetDC(window)) {}
    ~Surfaces() override {
        ReleaseDC(window, dc);
        win::DestroyWindowHandle(window);
    }
    HWND window;
    HDC dc;
};

}  // namespace

// The 2 x 2 picture is stretched to 4 x 4 at (1,1), so each source pixel covers 2 x 2. The client
// ends at 3, so 3 x 3 of it is visible and 3 rows are reported. The top source row is red then
// green, giving red at (1,1) and (2,2) and green at column 3. The bottom row gives blue at (1,3)
// and white at (3,3).
TEST_F(Surfaces, ABottomUpPictureIsScaledAndClippedToTheClientArea) {
    win::SetClientSize(window, 4, 4);
    // 2 x 2, 24 bits, rows padded to 4 bytes, bottom row first: blue white / red green.
    const BYTE bits[] = {0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0, 0xFF, 0, 0, 0};
    BITMAPINFO info = Info(2, 2, 24);
    EXPECT_EQ(StretchDIBits(dc, 1, 1, 4, 4, 0, 0, 2, 2, bits, &info, DIB_RGB_COLORS, SRCCOPY), 3);
    int width = 0, height = 0;
    auto pixels = Surface(window, width, height);
    ASSERT_EQ(width, 4);
    ASSERT_EQ(height, 4);
    auto at = [&](int x, int y) { return pixels[static_cast<std::size_t>(y * width + x)]; };
    EXPECT_EQ(at(0, 0), 0u);  // outside the painted rectangle
    EXPECT_EQ(at(1, 1), kRed);
    EXPECT_EQ(at(2, 2), kRed);
    EXPECT_EQ(at(3, 1), kGreen);
    EXPECT_EQ(at(1, 3), kBlue);
    EXPECT_EQ(at(3, 3), kWhite);
}

// A negative height means the first row of bits is the top row. At the same size nothing is
// scaled, and 2 rows are reported.
TEST_F(Surfaces, ATopDownPictureOfTheSameSizeGoesAcrossAsItIs) {
    win::SetClientSize(window, 3, 2);
    const std::uint32_t bits[] = {kRed, kGreen, kBlue, kWhite, 0x123456, 0xABCDEF};
    BITMAPINFO info = Info(3, -2, 32);
    EXPECT_EQ(StretchDIBits(dc, 0, 0, 3, 2, 0, 0, 3, 2, bits, &info, DIB_RGB_COLORS, SRCCOPY), 2);
    int width = 0, height = 0;
    EXPECT_EQ(Surface(window, width, height), std::vector<std::uint32_t>(bits, bits + 6));
}

// When the size matches the client, the painter gets the surface's buffer to fill, and a
// successful paint raises the generation. A size that differs from the client, or a null window,
// never calls the painter and returns false. A painter returning false also returns false and
// leaves the shown picture unchanged.
TEST_F(Surfaces, APictureMadeInPlaceIsShownAsAFullClientPaintWouldBe) {
    win::SetClientSize(window, 3, 2);
    const std::uint32_t picture[] = {kRed, kGreen, kBlue, kWhite, 0x123456, 0xABCDEF};
    auto paint = [&](std::uint32_t* pixels) {
        std::copy(std::begin(picture), std::end(picture), pixels);
        return true;
    };
    std::uint64_t before = 0, after = 0;
    win::ReadSurface(window, [&](const win::SurfaceView& v) { before = v.generation; });
    ASSERT_TRUE(win::PaintSurfaceInPlace(window, 3, 2, paint));
    win::ReadSurface(window, [&](const win::SurfaceView& v) { after = v.generation; });
    int width = 0, height = 0;
    EXPECT_EQ(Surface(window, width, height), std::vector<std::uint32_t>(std::begin(picture), std::end(picture)));
    EXPECT_LT(before, after);

    // Not the client's size, or a painter that refuses: the surface is as it was.
    const auto shown = Surface(window, width, height);
    // Counts how many times a painter was called; it must stay 0 for the refused sizes and window.
    int lent = 0;
    auto count = [&](std::uint32_t*) {
        ++lent;
        return true;
    };
    EXPECT_FALSE(win::PaintSurfaceInPlace(window, 2, 2, count));
    EXPECT_FALSE(win::PaintSurfaceInPlace(window, 3, 3, count));
    EXPECT_FALSE(win::PaintSurfaceInPlace(nullptr, 3, 2, count));
    EXPECT_EQ(lent, 0);
    EXPECT_FALSE(win::PaintSurfaceInPlace(window, 3, 2, [](std::uint32_t*) { return false; }));
    EXPECT_EQ(Surface(window, width, height), shown);
}

// A 1 x 1 paint on a 2 x 2 client leaves a surface only 1 wide. A refused full-size paint keeps
// that 1 x 1 picture, and an accepted one replaces it with the whole 2 x 2.
TEST_F(Surfaces, APartPaintedBeforeIsReplacedWholeOrKeptWhenThePainterRefuses) {
    win::SetClientSize(window, 2, 2);
    const std::uint32_t pixel = kRed;
    BITMAPINFO info = Info(1, 1, 32);
    ASSERT_EQ(StretchDIBits(dc, 0, 0, 1, 1, 0, 0, 1, 1, &pixel, &info, DIB_RGB_COLORS, SRCCOPY), 1);
    int width = 0, height = 0;
    const auto part = Surface(window, width, height);
    ASSERT_EQ(width, 1);
    EXPECT_FALSE(win::PaintSurfaceInPlace(window, 2, 2, [](std::uint32_t*) { return false; }));
    EXPECT_EQ(Surface(window, width, height), part);
    EXPECT_EQ(width, 1);
    ASSERT_TRUE(win::PaintSurfaceInPlace(window, 2, 2, [](std::uint32_t* pixels) {
        std::fill(pixels, pixels + 4, kBlue);
        return true;
    }));
    EXPECT_EQ(Surface(window, width, height), std::vector<std::uint32_t>(4, kBlue));
    EXPECT_EQ(width, 2);
}

// The cases cover an empty or negative width, an oversized width, a source reaching past the 1 x 1
// picture, and destinations lying wholly off the client, such as -5..-1 or x 200000. Each returns
// 0.
TEST_F(Surfaces, AbsurdRequestsPaintNothingAndAllocateNothing) {
    win::SetClientSize(window, 100000, 100000);
    const std::uint32_t pixel = kRed;
    BITMAPINFO info = Info(1, 1, 32);
    struct Case {
        int x, y, width, height, srcX, srcY, srcWidth, srcHeight;
    };
    const Case cases[] = {
        {0, 0, 0, 1, 0, 0, 1, 1},      {0, 0, -1, 1, 0, 0, 1, 1},     {0, 0, 100000, 1, 0, 0, 1, 1},
        {0, 0, 1, 1, 0, 0, 2, 1},      {0, 0, 1, 1, 1, 0, 1, 1},      {-5, -5, 5, 5, 0, 0, 1, 1},
        {200000, 0, 1, 1, 0, 0, 1, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StretchDIBits(dc, c.x, c.y, c.width, c.height, c.srcX, c.srcY, c.srcWidth, c.srcHeight, &pixel,
                                &info, DIB_RGB_COLORS, SRCCOPY),
                  0);
    // A 16-bit picture, a null DC and null bits are each refused as well.
    BITMAPINFO sixteen = Info(1, 1, 16);
    EXPECT_EQ(StretchDIBits(dc, 0, 0, 1, 1, 0, 0, 1, 1, &pixel, &sixteen, DIB_RGB_COLORS, SRCCOPY), 0);
    EXPECT_EQ(StretchDIBits(nullptr, 0, 0, 1, 1, 0, 0, 1, 1, &pixel, &info, DIB_RGB_COLORS, SRCCOPY), 0);
    EXPECT_EQ(StretchDIBits(dc, 0, 0, 1, 1, 0, 0, 1, 1, nullptr, &info, DIB_RGB_COLORS, SRCCOPY), 0);
    int width = 0, height = 0;
    // None of these painted anything, so the surface still has no pixels.
    EXPECT_TRUE(Surface(window, width, height).empty());

    // The client size is held at 16384 a side, and a paint covers at most 4096 of it.
    EXPECT_EQ(StretchDIBits(dc, 0, 0, 16384, 1, 0, 0, 1, 1, &pixel, &info, DIB_RGB_COLORS, SRCCOPY), 1);
    // The destination is 16384 wide, but the surface comes out only 4096 wide.
    Surface(window, width, height);
    EXPECT_EQ(width, 4096);
    EXPECT_EQ(height, 1);
    // GetDC of no window gives null, and ReleaseDC of no window returns 0.
    EXPECT_EQ(GetDC(nullptr), nullptr);
    EXPECT_EQ(ReleaseDC(nullptr, dc), 0);
}

// A paint and a resize each raise the generation, and the resize leaves no pixels.
TEST_F(Surfaces, AResizeClearsThePictureAndEveryChangeIsCounted) {
    win::SetClientSize(window, 1, 1);
    const std::uint32_t pixel = kRed;
    BITMAPINFO info = Info(1, 1, 32);
    std::uint64_t before = 0, painted = 0, resized = 0;
    win::ReadSurface(window, [&](const win::SurfaceView& v) { before = v.generation; });
    StretchDIBits(dc, 0, 0, 1, 1, 0, 0, 1, 1, &pixel, &info, DIB_RGB_COLORS, SRCCOPY);
    win::ReadSurface(window, [&](const win::SurfaceView& v) { painted = v.generation; });
    win::SetClientSize(window, 2, 2);
    int width = 0, height = 0;
    win::ReadSurface(window, [&](const win::SurfaceView& v) { resized = v.generation; });
    EXPECT_TRUE(Surface(window, width, height).empty());
    EXPECT_LT(before, painted);
    EXPECT_LT(painted, resized);
}

// The painter thread fills 200 frames of 64 x 48, frame i entirely with value i, through its own
// DC. Each read adds 1 when the frame is uniform and -1000 when it is mixed, so a single torn
// frame drives the total below zero. The last frame leaves 199 on screen.
TEST_F(Surfaces, PaintingFromAnotherThreadWhileTheScreenReads) {
    win::SetClientSize(window, 64, 48);
    std::atomic<bool> done{false};
    std::thread painter([&] {
        std::vector<std::uint32_t> frame(64 * 48);
        BITMAPINFO info = Info(64, -48, 32);
        HDC own = GetDC(window);
        for (std::uint32_t i = 0; i < 200; ++i) {
            std::fill(frame.begin(), frame.end(), i);
            StretchDIBits(own, 0, 0, 64, 48, 0, 0, 64, 48, frame.data(), &info, DIB_RGB_COLORS, SRCCOPY);
        }
        ReleaseDC(window, own);
        done = true;
    });
    int uniform = 0;
    while (!done) {
        win::ReadSurface(window, [&](const win::SurfaceView& v) {
            // Before the first paint the surface has no pixels, so that read is skipped.
            if (!v.pixels) return;
            // A picture is never seen half painted.
            bool same = std::all_of(v.pixels, v.pixels + 64 * 48, [&](std::uint32_t p) { return p == v.pixels[0]; });
            uniform += same ? 1 : -1000;
        });
    }
    painter.join();
    EXPECT_GE(uniform, 0);
    int width = 0, height = 0;
    EXPECT_EQ(Surface(window, width, height).front(), 199u);
}

namespace {

// A screen that lends the memory of surfaces, as one shared with its display
// server does; it knows what it lent and what came back. Installed while it
// lives.
class LendingScreen : public win::Backend {
public:
    // The constructor installs this screen as the backend and keeps the previous one, and the
    // destructor puts it back.
    LendingScreen() : previous_(win::SetBackend(this)) {}
    ~LendingScreen() override { win::SetBackend(previous_); }
    // Message boxes are answered OK without being shown.
    int ShowMessageBox(HWND, const std::string&, const std::string&, UINT) override { return IDOK; }

    // Each block owns a zeroed vector of the requested pixel count and counts itself in held while
    // it is alive.
    class Memory : public win::SurfaceMemory {
    public:
        // The count outlives the screen: a window may give memory back later.
        Memory(std::shared_ptr<int> held, std::size_t pixels) : held_(std::move(held)), pixels_(pixels, 0) {
            ++*held_;
        }
        ~Memory() override { --*held_; }
        std::uint32_t* Pixels() override { return pixels_.data(); }

    private:
        std::shared_ptr<int> held_;
        std::vector<std::uint32_t> pixels_;
    };
    // lent counts every block handed out, and held counts those not yet destroyed.
    std::unique_ptr<win::SurfaceMemory> NewSurfaceMemory(std::size_t pixels) override {
        ++lent;
        return std::make_unique<Memory>(held, pixels);
    }
    int lent = 0;
    std::shared_ptr<int> held = std::make_shared<int>(0);

private:
    win::Backend* previous_;
};

}  // namespace

// The first 1 x 1 paint lends one block. The paint at (1,1) needs 2 x 2, so it lends a second,
// keeps red at (0,0) and frees the first, which leaves lent at 2 and held at 1. The screen is
// declared after the fixture's window was made, so it is destroyed while the window still exists.
TEST_F(Surfaces, ASurfaceLivesInTheMemoryTheScreenLendsAndGivesItBackWhenReplaced) {
    LendingScreen screen;
    win::SetClientSize(window, 2, 2);
    const std::uint32_t pixel = kRed;
    BITMAPINFO info = Info(1, 1, 32);
    ASSERT_EQ(StretchDIBits(dc, 0, 0, 1, 1, 0, 0, 1, 1, &pixel, &info, DIB_RGB_COLORS, SRCCOPY), 1);
    EXPECT_EQ(screen.lent, 1);
    // Grown by a larger paint: new memory, what it showed kept, the old given back.
    ASSERT_EQ(StretchDIBits(dc, 1, 1, 1, 1, 0, 0, 1, 1, &pixel, &info, DIB_RGB_COLORS, SRCCOPY), 1);
    int width = 0, height = 0;
    EXPECT_EQ(Surface(window, width, height), (std::vector<std::uint32_t>{kRed, 0, 0, kRed}));
    EXPECT_EQ(screen.lent, 2);
    EXPECT_EQ(*screen.held, 1);

    // Painted in place: the painter writes the lent memory itself.
    std::uint32_t* painted = nullptr;
    ASSERT_TRUE(win::PaintSurfaceInPlace(window, 2, 2, [&](std::uint32_t* pixels) {
        painted = pixels;
        std::fill(pixels, pixels + 4, kBlue);
        return true;
    }));
    win::ReadSurface(window, [&](const win::SurfaceView& view) {
        // The view's memory is the lent block, and both its Pixels and view.pixels are the address
        // the painter wrote.
        ASSERT_NE(dynamic_cast<LendingScreen::Memory*>(view.memory), nullptr);
        EXPECT_EQ(view.memory->Pixels(), painted);
        EXPECT_EQ(view.pixels, painted);
    });

    // A painter refusing a fresh surface: the new memory goes back, the old stays.
    win::SetClientSize(window, 3, 3);
    // The resize to 3 x 3 frees the block. The 1 x 1 paint then lends one, and the refused
    // in-place paint returns its fresh block, so held stays 1 and red remains.
    EXPECT_EQ(*screen.held, 0) << "a new size gives the memory back";
    ASSERT_EQ(StretchDIBits(dc, 0, 0, 1, 1, 0, 0, 1, 1, &pixel, &info, DIB_RGB_COLORS, SRCCOPY), 1);
    EXPECT_FALSE(win::PaintSurfaceInPlace(window, 3, 3, [](std::uint32_t*) { return false; }));
    EXPECT_EQ(*screen.held, 1);
    EXPECT_EQ(Surface(window, width, height), std::vector<std::uint32_t>{kRed});
}
