// SPDX-License-Identifier: MIT
// The shared frame path: every device format converts to the same picture
// (a reference picture of bars, encoded here per format with the textbook
// formulas), short frames and absurd formats are refused, and trims move by
// whole colour pairs.
#include "frame/frame_path.h"

#include <linux/videodev2.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace kivo {
namespace {

// Eight bars, 16 pixels each, two rows of each colour so that 4:2:0 colour
// sampling (pairs of pixels and rows) holds the bars exactly.
constexpr int kWidth = 128, kHeight = 8;
constexpr std::uint32_t kBars[8] = {0xC0C0C0, 0xC0C000, 0x00C0C0, 0x00C000, 0xC000C0, 0xC00000, 0x0000C0, 0x101010};

std::uint32_t BarAt(int x) { return kBars[x / 16]; }
int R(std::uint32_t p) { return static_cast<int>(p >> 16 & 255); }
int G(std::uint32_t p) { return static_cast<int>(p >> 8 & 255); }
int B(std::uint32_t p) { return static_cast<int>(p & 255); }

// BT.601 limited range, as capture devices send it.
int Y(std::uint32_t p) { return static_cast<int>(std::lround(16 + 0.257 * R(p) + 0.504 * G(p) + 0.098 * B(p))); }
int U(std::uint32_t p) { return static_cast<int>(std::lround(128 - 0.148 * R(p) - 0.291 * G(p) + 0.439 * B(p))); }
int V(std::uint32_t p) { return static_cast<int>(std::lround(128 + 0.439 * R(p) - 0.368 * G(p) - 0.071 * B(p))); }

// The bars in a device format, rows of `stride` bytes (padded beyond the pixels).
std::vector<std::uint8_t> Encode(std::uint32_t fourcc, std::uint32_t stride) {
    std::vector<std::uint8_t> out(stride * kHeight * 2, 0xEE);
    auto put = [&](std::size_t at, int v) { out[at] = static_cast<std::uint8_t>(v); };
    const std::size_t plane = static_cast<std::size_t>(stride) * kHeight;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const std::uint32_t p = BarAt(x);
            const std::size_t row = static_cast<std::size_t>(y) * stride;
            switch (fourcc) {
                case V4L2_PIX_FMT_YUYV:
                    put(row + x * 2, Y(p));
                    put(row + x * 2 + 1, x % 2 ? V(p) : U(p));
                    break;
                case V4L2_PIX_FMT_UYVY:
                    put(row + x * 2 + 1, Y(p));
                    put(row + x * 2, x % 2 ? V(p) : U(p));
                    break;
                case V4L2_PIX_FMT_NV12:
                    put(row + x, Y(p));
                    put(plane + static_cast<std::size_t>(y / 2) * stride + (x & ~1) + x % 2, x % 2 ? V(p) : U(p));
                    break;
                case V4L2_PIX_FMT_YUV420:
                    put(row + x, Y(p));
                    put(plane + static_cast<std::size_t>(y / 2) * (stride / 2) + x / 2, U(p));
                    put(plane + (stride / 2) * (kHeight / 2) + static_cast<std::size_t>(y / 2) * (stride / 2) + x / 2,
                        V(p));
                    break;
                case V4L2_PIX_FMT_RGB24:
                    put(row + x * 3, R(p));
                    put(row + x * 3 + 1, G(p));
                    put(row + x * 3 + 2, B(p));
                    break;
                case V4L2_PIX_FMT_BGR24:
                    put(row + x * 3, B(p));
                    put(row + x * 3 + 1, G(p));
                    put(row + x * 3 + 2, R(p));
                    break;
                case V4L2_PIX_FMT_RGB565: {
                    const int v = (R(p) >> 3) << 11 | (G(p) >> 2) << 5 | B(p) >> 3;
                    put(row + x * 2, v & 255);
                    put(row + x * 2 + 1, v >> 8);
                    break;
                }
                case V4L2_PIX_FMT_GREY: put(row + x, G(p)); break;
            }
        }
    return out;
}

struct Case {
    std::uint32_t fourcc;
    const char* name;
    std::uint32_t stride;
    int tolerance;  // YUV and 5-6-5 round; the rest is exact
    bool grey;
};

const Case kCases[] = {
    {V4L2_PIX_FMT_YUYV, "YUYV", kWidth * 2 + 32, 6, false}, {V4L2_PIX_FMT_UYVY, "UYVY", kWidth * 2, 6, false},
    {V4L2_PIX_FMT_NV12, "NV12", kWidth + 16, 6, false},     {V4L2_PIX_FMT_YUV420, "YU12", kWidth, 6, false},
    {V4L2_PIX_FMT_RGB24, "RGB24", kWidth * 3, 0, false},    {V4L2_PIX_FMT_BGR24, "BGR24", kWidth * 3 + 4, 0, false},
    {V4L2_PIX_FMT_RGB565, "RGB565", kWidth * 2, 7, false},  {V4L2_PIX_FMT_GREY, "GREY", kWidth, 0, true},
};

TEST(FramePath, EachDeviceFormatGivesTheReferencePicture) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const DeviceFormat format{c.fourcc, kWidth, kHeight, c.stride};
        const std::vector<std::uint8_t> frame = Encode(c.fourcc, c.stride);
        ASSERT_GT(FrameBytes(format), 0u);
        Picture picture;
        ASSERT_TRUE(ConvertDeviceFrame(format, frame.data(), FrameBytes(format), 0, 0, picture));
        ASSERT_EQ(picture.width, kWidth);
        ASSERT_EQ(picture.height, kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 4; x < kWidth; x += 16) {
                const std::uint32_t want = c.grey ? BarAt(x) >> 8 & 255 : BarAt(x);
                const std::uint32_t got = picture.pixels[static_cast<std::size_t>(y) * kWidth + x];
                const int wantR = c.grey ? static_cast<int>(want) : R(want), wantG = c.grey ? static_cast<int>(want) : G(want),
                          wantB = c.grey ? static_cast<int>(want) : B(want);
                EXPECT_NEAR(R(got), wantR, c.tolerance) << x << "," << y;
                EXPECT_NEAR(G(got), wantG, c.tolerance) << x << "," << y;
                EXPECT_NEAR(B(got), wantB, c.tolerance) << x << "," << y;
            }
    }
}

TEST(FramePath, AShortFrameOrAnAbsurdFormatIsRefusedAndChangesNothing) {
    const DeviceFormat yuyv{V4L2_PIX_FMT_YUYV, kWidth, kHeight, kWidth * 2};
    const std::vector<std::uint8_t> frame = Encode(V4L2_PIX_FMT_YUYV, kWidth * 2);
    Picture picture;
    picture.width = 3;
    EXPECT_FALSE(ConvertDeviceFrame(yuyv, frame.data(), FrameBytes(yuyv) - 1, 0, 0, picture)) << "one byte short";
    EXPECT_EQ(picture.width, 3);
    const DeviceFormat absurd[] = {
        {V4L2_PIX_FMT_YUYV, 0, 0, 0},                        // empty
        {V4L2_PIX_FMT_YUYV, 8193, 16, 8193 * 2},             // too wide
        {V4L2_PIX_FMT_YUYV, 64, 9000, 128},                  // too high
        {V4L2_PIX_FMT_YUYV, 64, 16, 100},                    // rows shorter than their pixels
        {V4L2_PIX_FMT_H264, 64, 16, 128},                    // not one the path converts
    };
    for (const DeviceFormat& f : absurd) {
        EXPECT_EQ(FrameBytes(f), 0u) << f.width << "x" << f.height;
        EXPECT_FALSE(ConvertDeviceFrame(f, frame.data(), frame.size(), 0, 0, picture));
    }
    EXPECT_EQ(picture.width, 3);
}

TEST(FramePath, ATrimCutsTheLeftAndTopByWholeColourPairs) {
    const DeviceFormat format{V4L2_PIX_FMT_YUYV, kWidth, kHeight, kWidth * 2};
    const std::vector<std::uint8_t> frame = Encode(V4L2_PIX_FMT_YUYV, kWidth * 2);
    Picture picture;
    ASSERT_TRUE(ConvertDeviceFrame(format, frame.data(), frame.size(), 17, 3, picture));
    EXPECT_EQ(picture.width, kWidth - 16) << "17 columns trim as 16";
    EXPECT_EQ(picture.height, kHeight - 2);
    EXPECT_NEAR(R(picture.pixels[0]), R(kBars[1]), 6) << "the picture starts at the second bar";
    EXPECT_NEAR(B(picture.pixels[0]), B(kBars[1]), 6);
}

}  // namespace
}  // namespace kivo
