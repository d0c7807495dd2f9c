// SPDX-License-Identifier: MIT
// The board's inner parts, linked directly: rates, sizes, the renderer's
// limits, the pixel formats and the settings text.
#include "base/settings.h"
#include "frame/bitmap.h"
#include "virtual/scene.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

namespace kivo {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Standard 0 is 720 x 480 and standards 1 and 2 are 768 x 576. FramePeriod counts nanoseconds and
// drops the fraction: 1001/30000 s is 33,366,666.67 ns, so it gives 33366666.
TEST(Inner, StandardsHaveTheirSizeAndRate) {
    EXPECT_EQ(StandardSize(0).width, 720);
    EXPECT_EQ(StandardSize(0).height, 480);
    for (int s : {1, 2}) {
        EXPECT_EQ(StandardSize(s).width, 768);
        EXPECT_EQ(StandardSize(s).height, 576);
    }
    EXPECT_EQ(FramePeriod(0).count(), 33366666);  // 1001/30000 s
    EXPECT_EQ(FramePeriod(1).count(), 40000000);
    // FrameAt counts whole frames only. 1001 s at 30000/1001 frames a second is exactly 30000
    // frames, while 1 s is 29.97 frames, which gives 29.
    EXPECT_EQ(FrameAt(0, seconds(1001)), 30000);
    EXPECT_EQ(FrameAt(0, seconds(1)), 29);
    EXPECT_EQ(FrameAt(1, seconds(1)), 25);
    // 39 ms is less than one frame period, so no frame has been completed yet.
    EXPECT_EQ(FrameAt(2, milliseconds(39)), 0);
    // A year is 31,536,000 s, and 31,536,000 × 30000 / 1001 = 945,134,865.13. Counting in
    // nanoseconds and multiplying by 30000 would pass 2^63, so the count must be formed without
    // doing that.
    EXPECT_EQ(FrameAt(0, std::chrono::hours(24 * 365)), 945'134'865) << "no overflow in a year";
}

// A full standard-size frame offset by 1 or 255 on either axis must be accepted. The raw area
// therefore reaches at least 255 past the largest standard's width and height.
TEST(Inner, TheRawAreaHoldsEveryViewportTheProgramSends) {
    for (int s = 0; s < 3; ++s)
        for (LONG x : {1, 255})
            for (LONG y : {1, 255}) {
                RECT r{x, y, x + StandardSize(s).width, y + StandardSize(s).height};
                EXPECT_TRUE(IsValidViewport(r)) << s << " " << x << " " << y;
            }
    // Standard 1 asked for at 1000, 800 would run past the raw area. The viewport returned ends
    // exactly on its right and bottom edges.
    RECT moved = StandardViewport(1, 1000, 800);
    EXPECT_EQ(moved.right, kRawWidth);
    EXPECT_EQ(moved.bottom, kRawHeight);
}

// Width and height must each lie in 1..2048. Zero, negative values, 2049 and 100000 all give
// nullptr, while 1 x 1 and 2048 x 1 render.
TEST(Inner, TheRendererRefusesSizesOutsideOneTo2048) {
    Renderer renderer;
    Shot shot;
    for (auto [w, h] : {std::pair{0, 10}, {10, 0}, {-1, 10}, {2049, 10}, {10, 100000}})
        EXPECT_EQ(renderer.Render(shot, w, h), nullptr) << w << " x " << h;
    EXPECT_NE(renderer.Render(shot, 1, 1), nullptr);
    EXPECT_NE(renderer.Render(shot, 2048, 1), nullptr);
    // A viewport with no width is refused even at a valid output size.
    shot.viewport = {0, 0, 0, 10};
    EXPECT_EQ(renderer.Render(shot, 10, 10), nullptr);
    // The shot is reset so that only the connector differs from a shot that renders.
    shot = Shot{};
    shot.connector = 3;
    EXPECT_EQ(renderer.Render(shot, 10, 10), nullptr);
}

// Worked case for 0x12, 0x34, 0x56. In 5-5-5, (2<<10 | 6<<5 | 10) is 0x08CA, stored little-endian
// as CA 08. In 5-6-5, (2<<11 | 13<<5 | 10) is 0x11AA, stored as AA 11. The 24-bit form stores the
// bytes as B, G, R.
TEST(Inner, FormatsKeepTheTopBitsOfEachChannel) {
    const std::uint32_t pixels[2] = {0xFF123456, 0x00FFFFFF};  // the top byte is not read
    struct Case {
        int format;
        std::vector<std::uint8_t> first;
    };
    // 0x12, 0x34, 0x56: 5-5-5 = 00010 00110 01010, 5-6-5 = 00010 001101 01010.
    const Case cases[] = {{0, {0xCA, 0x08}}, {1, {0xAA, 0x11}}, {2, {0x56, 0x34, 0x12}}, {3, {0x56, 0x34, 0x12, 0xFF}}};
    for (const Case& c : cases) {
        GrabbedFrame frame = ConvertFrame(pixels, 2, 1, c.format);
        ASSERT_EQ(frame.format, c.format);
        // A one-row frame's buffer is exactly one stride long.
        ASSERT_EQ(frame.bits.size(), frame.Stride());
        EXPECT_EQ(std::vector<std::uint8_t>(frame.bits.begin(), frame.bits.begin() + c.first.size()), c.first)
            << "format " << c.format;
    }
    // The second pixel is white. 5-5-5 leaves the top bit clear, so the high byte, at index 3, is
    // 0x7F.
    EXPECT_EQ(ConvertFrame(pixels, 2, 1, 0).bits[3], 0x7F) << "white in 5-5-5 is 0x7FFF";
    // An unknown format number falls back to format 2.
    EXPECT_EQ(ConvertFrame(pixels, 2, 1, 9).format, 2);
}

// Three pixels at 3 bytes each take 9 bytes, which is padded to a stride of 12. Two rows make 24
// bytes.
TEST(Inner, RowsGoBottomFirstPaddedToFourBytes) {
    const std::uint32_t pixels[6] = {1, 2, 3, 4, 5, 6};  // 3 x 2
    GrabbedFrame frame = ConvertFrame(pixels, 3, 2, 2);
    EXPECT_EQ(frame.Stride(), 12u);
    ASSERT_EQ(frame.bits.size(), 24u);
    // Pixel 4 starts the input's bottom row, and its low (blue) byte comes first in the buffer.
    EXPECT_EQ(frame.bits[0], 4) << "the bottom row first";
    EXPECT_EQ(frame.bits[12], 1);
    // Bytes 9 to 11 of each row are padding.
    EXPECT_EQ(frame.bits[9], 0) << "padding";
    // The headers are the 14-byte file header plus the 40-byte info header. The file size field's
    // low byte is 54 + 24 = 78.
    std::vector<std::uint8_t> headers = BmpHeaders(frame);
    EXPECT_EQ(headers.size(), 54u);
    EXPECT_EQ(headers[2], 54 + 24);
}

TEST(Inner, SettingsTextRoundTrips) {
    SettingsFile s;
    s.board.connector = 2;
    s.board.standards = {1, 2, 0};
    s.board.controls = {-128, 0, 127, -8, 511};
    s.board.viewport = {255, 255, 1023, 831};
    s.device = "/dev/v4l/by-id/usb-Grabber-video-index0";
    // The expected text shows '[', ']' and the newline turned into '_', with the two parts joined
    // by " @ ".
    DeviceSettings& card = s.devices[DeviceSectionName("USB [Grabber]\n", "usb-0000:00:14.0-1")];
    card.connector = 1;
    card.standards[1] = 1;
    card.controls[kHue] = -20;
    card.viewport = RECT{8, 4, 720, 576};
    DeviceSettings& webcam = s.devices["webcam @ usb-2"];
    webcam.controls[kBrightness] = 200;
    webcam.size = FrameSize{1280, 720};
    webcam.rate = 30;
    webcam.aspect = Aspect::Stretch;
    SettingsFile back;
    ASSERT_TRUE(ParseSettings(FormatSettings(s), back)) << FormatSettings(s);
    EXPECT_EQ(back, s);
    EXPECT_NE(FormatSettings(s).find("[device USB _Grabber__ @ usb-0000:00:14.0-1]\n"), std::string::npos)
        << FormatSettings(s);
}

// A value may carry at most one sign, with spaces allowed around it but none between the sign and
// the digits. A rejected value still lets parsing succeed, is listed in `ignored`, and leaves
// brightness at 0.
TEST(Inner, ASettingsValueTakesOneSignAtMost) {
    const std::pair<const char*, std::optional<int>> cases[] = {
        {"-20", -20},          {"+20", 20},           {" +20 ", 20},         {"+-20", std::nullopt},
        {"-+20", std::nullopt}, {"--20", std::nullopt}, {"++20", std::nullopt}, {"+", std::nullopt},
        {"- 20", std::nullopt},
    };
    for (const auto& [value, brightness] : cases) {
        SettingsFile s;
        std::vector<std::string> ignored;
        EXPECT_TRUE(ParseSettings(std::string("[KIVO]\nbrightness=") + value + "\n", s, &ignored)) << value;
        EXPECT_EQ(ignored.empty(), brightness.has_value()) << value << ": a value with two signs is passed over";
        EXPECT_EQ(s.board.controls[kBrightness], brightness.value_or(0)) << value;
    }
}

}  // namespace
}  // namespace kivo
