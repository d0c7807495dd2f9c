// SPDX-License-Identifier: MIT
// A device's picture in the window: shown whole in its own shape, centred
// between black bars, or filling a window of its shape exactly as a plain
// scale does; a motion JPEG frame decoded only as large as it is shown,
// grabbed whole, and decoded again when a window grows.
#include "frame/frame_path.h"
#include "frame/mjpeg.h"
#include "frame/paint.h"
#include "frame/sharpness.h"
#include "jpeg_bars.h"
#include "live/picture_frame.h"
#include "win/win.h"

#include <linux/videodev2.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace kivo {
namespace {

// Tests placing and drawing a device picture in a window, and the PictureFrame that holds a
// decoded frame. KeepShape derives a Placement from the picture's size, its pixel aspect and the
// window size. DrawPlaced fills a window buffer with black outside the placement and the scaled
// picture inside it, and ScalePicture gives the plain scale that a whole-window placement must
// match exactly. PictureFrame::Take decodes a motion JPEG frame to a shown size that depends on
// the FrameSetup. Grab returns the full frame, CopyFrom duplicates a frame, and Paint puts the
// shown picture into a window. Text formats a Placement for failure messages.
std::string Text(const Placement& p) {
    return std::to_string(p.x) + "," + std::to_string(p.y) + " " + std::to_string(p.width) + "x" +
           std::to_string(p.height);
}

TEST(Letterbox, ThePictureIsAsLargeAsTheWindowHoldsCentredInItsOwnShape) {
    struct Case {
        const char* name;
        int width, height;
        PixelAspect aspect;
        int windowWidth, windowHeight;
        Placement want;
    };
    // First case traced: 1280 by 720 scaled to the window's width 640 is 360 high, leaving (480 −
    // 360) / 2 = 60 rows above. PAL 720 by 576 with 16:15 pixels is 768 by 576, exactly 4:3, so it
    // fills 640 by 480. Trimmed PAL, 704 × 16 / 15 ≈ 751 by 566, fits 480 high at about 637 wide;
    // the expected 636 leaves 2 columns at each side. The odd and sliver cases expect the derived
    // side to come out even.
    const Case cases[] = {
        {"16:9 HD in 4:3", 1280, 720, {1, 1}, 640, 480, {0, 60, 640, 360}},
        {"16:9 small in 4:3", 640, 360, {1, 1}, 640, 480, {0, 60, 640, 360}},
        {"full HD in a small 4:3 window", 1920, 1080, {1, 1}, 320, 240, {0, 30, 320, 180}},
        {"4:3 in 4:3", 640, 480, {1, 1}, 640, 480, {0, 0, 640, 480}},
        {"4:3 in a larger 4:3", 320, 240, {1, 1}, 1024, 768, {0, 0, 1024, 768}},
        {"PAL, its pixels 16:15", 720, 576, {16, 15}, 640, 480, {0, 0, 640, 480}},
        {"NTSC, its pixels 8:9", 720, 480, {8, 9}, 640, 480, {0, 0, 640, 480}},
        {"PAL trimmed: a little narrower than 4:3", 704, 566, {16, 15}, 640, 480, {2, 0, 636, 480}},
        {"portrait: bars left and right", 480, 640, {1, 1}, 640, 480, {140, 0, 360, 480}},
        {"4:3 in 16:9", 640, 480, {1, 1}, 1280, 720, {160, 0, 960, 720}},
        {"an odd window: the other side even", 1920, 1080, {1, 1}, 641, 481, {0, 60, 641, 360}},
        {"nearly the window's shape: no bars", 1282, 960, {1, 1}, 640, 480, {0, 0, 640, 480}},
        {"a sliver keeps two rows", 8192, 1, {1, 1}, 100, 100, {0, 49, 100, 2}},
        {"a window of one pixel", 1280, 720, {1, 1}, 1, 1, {0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        const Placement got = KeepShape(c.width, c.height, c.aspect, c.windowWidth, c.windowHeight);
        EXPECT_EQ(got, c.want) << c.name << ": " << Text(got);
    }
}

constexpr std::uint32_t kBlack = 0x000000;

// A picture of one colour.
Picture Plain(int width, int height, std::uint32_t colour) {
    // The top byte is forced to 0xFF, so callers pass only the 24 colour bits. The count is
    // computed in size_t rather than int.
    return {width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height, 0xFF000000 | colour)};
}

TEST(Letterbox, TheBarsAreBlackAndThePictureFillsItsPlace) {
    constexpr int kWindowWidth = 64, kWindowHeight = 48;
    // One placement has bars above and below, one has bars at the sides, and one has bars on all
    // four sides.
    const Placement places[] = {{0, 6, 64, 36}, {8, 0, 48, 48}, {3, 5, 40, 30}};
    for (const Placement& place : places) {
        SCOPED_TRACE(Text(place));
        // The buffer starts non-black, so any pixel outside the place that the draw leaves
        // untouched fails the bar check.
        std::vector<std::uint32_t> out(kWindowWidth * kWindowHeight, 0x123456);  // what was there before
        DrawPlaced(Plain(16, 9, 0xC01020), place, kWindowWidth, kWindowHeight, out.data());
        int wrong = 0;
        for (int y = 0; y < kWindowHeight; ++y)
            for (int x = 0; x < kWindowWidth; ++x) {
                const bool inside =
                    x >= place.x && x < place.x + place.width && y >= place.y && y < place.y + place.height;
                // The top byte is masked off so that only colour is compared.
                const std::uint32_t got = out[static_cast<std::size_t>(y) * kWindowWidth + x] & 0xFFFFFF;
                // Inside, the colour as the filter gives it back (within two levels).
                const bool right = inside ? std::abs(static_cast<int>(got >> 16) - 0xC0) <= 2 &&
                                                std::abs(static_cast<int>(got >> 8 & 255) - 0x10) <= 2 &&
                                                std::abs(static_cast<int>(got & 255) - 0x20) <= 2
                                          : got == kBlack;
                // Every wrong pixel is counted, but only the first five are reported.
                if (!right && ++wrong <= 5) ADD_FAILURE() << x << "," << y << ": " << std::hex << got;
            }
    }
}

TEST(Letterbox, APictureFillingTheWindowIsExactlyItsPlainScale) {
    Picture in;
    in.width = 90;
    in.height = 60;
    // Each pixel gets a different scrambled colour, so any difference in sampling or rounding
    // between the two paths shows up.
    for (int i = 0; i < in.width * in.height; ++i) in.pixels.push_back(0xFF000000u | (i * 2654435761u >> 8));
    Picture plain;
    ScalePicture(in, 64, 48, plain);
    std::vector<std::uint32_t> placed(64 * 48);
    // WholeWindow(64, 48) covers the whole window, so there are no bars, and DrawPlaced must give
    // the same pixels as ScalePicture, bit for bit.
    DrawPlaced(in, WholeWindow(64, 48), 64, 48, placed.data());
    EXPECT_TRUE(placed == plain.pixels);
}

// Integer luma with red, green and blue weighted 3:6:1 out of 10. White gives 255 and pure green
// gives 153.
int Luma(std::uint32_t p) { return ((p >> 16 & 255) * 3 + (p >> 8 & 255) * 6 + (p & 255)) / 10; }

DeviceFormat Mjpeg(int width, int height) { return DeviceFormat{V4L2_PIX_FMT_MJPEG, width, height, 0}; }

// Vertical stripes two pixels wide, black and white: fine detail that a
// decode at a quarter of the size turns grey.
std::uint32_t Stripes(int x, int) { return (x / 2) % 2 ? 0xFFFFFF : 0x000000; }

// The frame as the frame path decodes it whole, less the trim, sharpened,
// in a grab's pixel format.
GrabbedFrame WholeDecode(const std::vector<std::uint8_t>& file, const DeviceFormat& format, const FrameSetup& setup,
                         int grabFormat) {
    Picture whole;
    EXPECT_TRUE(ConvertDeviceFrame(format, file.data(), file.size(), setup.trimLeft, setup.trimTop, whole));
    std::vector<std::uint32_t> row;
    // row is scratch space for Sharpen.
    if (setup.sharpness != 0) Sharpen(whole.pixels.data(), whole.width, whole.height, setup.sharpness, row);
    return ConvertFrame(whole.pixels.data(), whole.width, whole.height, grabFormat);
}

TEST(PictureFrame, AJpegFrameIsDecodedAsSmallAsItIsShownAndGrabbedWhole) {
    const std::vector<std::uint8_t> file = test::EncodePicture(1280, 720, Stripes, {2, 1});
    struct Case {
        const char* name;
        FrameSetup setup;
        int shownWidth, shownHeight;
    };
    // Traced: trimming 32 columns and 8 rows leaves 1248 by 712, which is shown at half size, 624
    // by 356. Stretched over 640 by 480, the 480 rows exceed the half decode's 360, and the whole
    // frame is shown.
    const Case cases[] = {
        {"in a 160 x 120 window: a quarter", {0, 0, 0, {}, false, 160, 120}, 320, 180},
        {"in a 640 x 480 window: half", {0, 0, 0, {}, false, 640, 480}, 640, 360},
        {"stretched over 640 x 480: whole, not 6/8", {0, 0, 0, {}, true, 640, 480}, 1280, 720},
        {"trimmed and sharpened", {32, 8, 5, {}, false, 320, 240}, 624, 356},
        {"no window: whole", {0, 0, 0, {}, false, 0, 0}, 1280, 720},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PictureFrame frame;
        ASSERT_TRUE(frame.Take(Mjpeg(1280, 720), file.data(), file.size(), c.setup));
        EXPECT_EQ(frame.Shown().width, c.shownWidth);
        EXPECT_EQ(frame.Shown().height, c.shownHeight);
        // Frozen: a copy of the frame grabs whole as well.
        PictureFrame frozen;
        // The copy must still grab the whole frame, not only the reduced picture it shows.
        frozen.CopyFrom(frame);
        for (const PictureFrame* grabbed : {&frame, &frozen}) {
            // Grab is not const, hence the cast. The reference below is converted to the same grab
            // format 2.
            std::optional<GrabbedFrame> grab = const_cast<PictureFrame*>(grabbed)->Grab(2);
            ASSERT_TRUE(grab);
            const GrabbedFrame want = WholeDecode(file, Mjpeg(1280, 720), c.setup, 2);
            EXPECT_EQ(grab->width, want.width);
            EXPECT_EQ(grab->height, want.height);
            EXPECT_TRUE(grab->bits == want.bits) << "the whole frame, as the frame path decodes it";
        }
    }
}

TEST(PictureFrame, ABrokenJpegFrameIsRefusedAndLeavesNoPicture) {
    const std::vector<std::uint8_t> file = test::EncodePicture(1280, 720, Stripes, {2, 1});
    PictureFrame frame;
    const FrameSetup small{0, 0, 0, {}, false, 160, 120};
    ASSERT_TRUE(frame.Take(Mjpeg(1280, 720), file.data(), file.size(), small));
    // Two thirds of the file is a truncated JPEG. Take refuses it and drops the frame taken before
    // rather than keeping the old one.
    EXPECT_FALSE(frame.Take(Mjpeg(1280, 720), file.data(), file.size() * 2 / 3, small)) << "cut short";
    EXPECT_TRUE(frame.Empty());
    EXPECT_FALSE(frame.Grab(2)) << "nothing to grab";
}

// A window the program creates, and what its surface shows.
struct Window {
    // The handler returns 0 for every message, so the window has no behaviour of its own.
    Window(int width, int height) : handle(win::CreateWindowHandle([](UINT, WPARAM, LPARAM) { return LRESULT{0}; })) {
        win::SetClientSize(handle, width, height);
    }
    ~Window() { win::DestroyWindowHandle(handle); }
    std::vector<std::uint32_t> Row(int y) const {
        std::vector<std::uint32_t> row;
        win::ReadSurface(handle, [&](const win::SurfaceView& view) {
            // Row y is copied only when the surface has pixels, so before any paint the row comes
            // back empty.
            if (view.pixels) row.assign(view.pixels + y * view.width, view.pixels + (y + 1) * view.width);
        });
        return row;
    }
    HWND handle;
};

// A frame frozen while the window was small, painted in a window made
// larger, shows the detail of a decode as large as the window now shows it.
TEST(PictureFrame, AFrameDecodedForASmallWindowIsDecodedAgainForALargerOne) {
    const std::vector<std::uint8_t> file = test::EncodePicture(1280, 720, Stripes, {2, 1});
    PictureFrame frame;
    // Taken for a 160 by 120 window, so a 320-wide quarter decode is kept. At that size the
    // two-pixel stripes are half a pixel wide and blur to grey.
    ASSERT_TRUE(frame.Take(Mjpeg(1280, 720), file.data(), file.size(), {0, 0, 0, {}, false, 160, 120}));
    ASSERT_EQ(frame.Shown().width, 320);
    Window window(640, 480);
    // In a 640 by 480 window the 16:9 frame is placed at 640 by 360 from row 60. A 640-wide
    // picture needs the half decode, whose stripes are one pixel wide.
    frame.Paint({window.handle, 0, 0, 640, 480});
    int light = 0, dark = 0;
    // Row 240 is mid-picture. light and dark count pixels near white and near black, which a grey
    // blur would fail.
    for (std::uint32_t p : window.Row(240)) {
        light += Luma(p) > 200;
        dark += Luma(p) < 55;
    }
    EXPECT_GT(light, 640 / 4) << "the stripes, a pixel wide at half size";
    EXPECT_GT(dark, 640 / 4);
    // Row 30 lies inside the 60-row bar above the picture.
    for (std::uint32_t p : window.Row(30)) ASSERT_EQ(p & 0xFFFFFF, kBlack) << "the bar above";
    EXPECT_EQ(frame.Shown().width, 320) << "the frame itself is kept as it was";
}

}  // namespace
}  // namespace kivo
