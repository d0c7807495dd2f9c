// SPDX-License-Identifier: MIT
// The shared frame path: every device format converts to the same picture
// (a reference picture of bars, encoded here per format with the textbook
// formulas), Y'CbCr by the matrix and range the device describes, short
// frames and absurd formats are refused, and trims move by whole colour
// pairs.
#include "frame/frame_path.h"
#include "yuv_matrices.h"

#include <linux/videodev2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>

namespace kivo {
namespace {

// Eight bars, 16 pixels each, two rows of each colour so that 4:2:0 colour
// sampling (pairs of pixels and rows) holds the bars exactly.
constexpr int kWidth = 128, kHeight = 8;
// Every channel of these eight colours is 0xC0 or 0x00, except the last bar, which is a grey of
// 0x10 in each channel.
constexpr std::uint32_t kBars[8] = {0xC0C0C0, 0xC0C000, 0x00C0C0, 0x00C000, 0xC000C0, 0xC00000, 0x0000C0, 0x101010};

// The bar under column x, for x from 0 to 127. For example, x = 20 falls in bar 1, 0xC0C000.
std::uint32_t BarAt(int x) { return kBars[x / 16]; }
// R, G and B take the top, middle and low byte of a 0xRRGGBB colour. For 0xC0C000 they give 0xC0,
// 0xC0 and 0.
int R(std::uint32_t p) { return static_cast<int>(p >> 16 & 255); }
int G(std::uint32_t p) { return static_cast<int>(p >> 8 & 255); }
int B(std::uint32_t p) { return static_cast<int>(p & 255); }

// The bars in a device format, rows of `stride` bytes (padded beyond the
// pixels), Y'CbCr by `matrix` (BT.601 limited range, as capture devices
// send it unless they say otherwise).
std::vector<std::uint8_t> Encode(std::uint32_t fourcc, std::uint32_t stride,
                                 const test::YuvMatrix& matrix = test::kBt601) {
    // The buffer holds twice a frame's rows, which leaves room for the chroma planes of NV12 and
    // YUV420 after the luma plane. Every byte starts as 0xEE, so row padding and bytes no case
    // writes carry a visible value rather than zero.
    std::vector<std::uint8_t> out(stride * kHeight * 2, 0xEE);
    auto put = [&](std::size_t at, int v) { out[at] = static_cast<std::uint8_t>(v); };
    // The offset where the planar formats' chroma begins, just past kHeight rows of luma.
    const std::size_t plane = static_cast<std::size_t>(stride) * kHeight;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const std::uint32_t p = BarAt(x);
            const test::Ycbcr c = test::Encode(p, matrix);
            const std::size_t row = static_cast<std::size_t>(y) * stride;
            // A fourcc with no case leaves the buffer as all 0xEE.
            switch (fourcc) {
                case V4L2_PIX_FMT_YUYV:
                    // YUYV packs two bytes a pixel: Y, then Cb on even x and Cr on odd x. Bars are
                    // 16 wide, so both pixels of a pair share one colour and per-pixel chroma is
                    // exact. At x = 5, byte row+10 holds Y and row+11 holds Cr.
                    put(row + x * 2, c.y);
                    put(row + x * 2 + 1, x % 2 ? c.cr : c.cb);
                    break;
                case V4L2_PIX_FMT_UYVY:
                    // UYVY holds the same bytes as YUYV with each pixel's two bytes swapped, so
                    // chroma comes first.
                    put(row + x * 2 + 1, c.y);
                    put(row + x * 2, x % 2 ? c.cr : c.cb);
                    break;
                case V4L2_PIX_FMT_NV12:
                    put(row + x, c.y);
                    // NV12 has one interleaved CbCr row for every two luma rows, at stride bytes a
                    // row. (x & ~1) + x % 2 is x itself, so Cb lands on even offsets and Cr on odd
                    // ones.
                    put(plane + static_cast<std::size_t>(y / 2) * stride + (x & ~1) + x % 2, x % 2 ? c.cr : c.cb);
                    break;
                case V4L2_PIX_FMT_YUV420:
                    put(row + x, c.y);
                    // YUV420 holds a Cb plane of half width (stride / 2) and half height, then a
                    // Cr plane right after it. With stride 128 the Cb plane takes bytes 1024 to
                    // 1279 and the Cr plane takes 1280 to 1535.
                    put(plane + static_cast<std::size_t>(y / 2) * (stride / 2) + x / 2, c.cb);
                    put(plane + (stride / 2) * (kHeight / 2) + static_cast<std::size_t>(y / 2) * (stride / 2) + x / 2,
                        c.cr);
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
                    // RGB565 keeps the top 5 bits of red, 6 of green and 5 of blue, low byte
                    // first. 0xC0C000 gives 24 << 11 | 48 << 5 = 0xC600, stored as 0x00 then 0xC6.
                    const int v = (R(p) >> 3) << 11 | (G(p) >> 2) << 5 | B(p) >> 3;
                    put(row + x * 2, v & 255);
                    put(row + x * 2 + 1, v >> 8);
                    break;
                }
                // GREY takes the bar's green channel as its level.
                case V4L2_PIX_FMT_GREY: put(row + x, G(p)); break;
            }
        }
    return out;
}

// A format under test. Grey means the expected colour is the bar's green level in all three
// channels.
struct Case {
    std::uint32_t fourcc;
    const char* name;
    std::uint32_t stride;
    int tolerance;  // YUV and 5-6-5 round; the rest is exact
    bool grey;
};

// Some strides are padded past the pixels (YUYV by 32, NV12 by 16, BGR24 by 4), so a converter
// that steps by width instead of stride reads the 0xEE padding.
const Case kCases[] = {
    {V4L2_PIX_FMT_YUYV, "YUYV", kWidth * 2 + 32, 6, false}, {V4L2_PIX_FMT_UYVY, "UYVY", kWidth * 2, 6, false},
    {V4L2_PIX_FMT_NV12, "NV12", kWidth + 16, 6, false},     {V4L2_PIX_FMT_YUV420, "YU12", kWidth, 6, false},
    {V4L2_PIX_FMT_RGB24, "RGB24", kWidth * 3, 0, false},    {V4L2_PIX_FMT_BGR24, "BGR24", kWidth * 3 + 4, 0, false},
    {V4L2_PIX_FMT_RGB565, "RGB565", kWidth * 2, 7, false},  {V4L2_PIX_FMT_GREY, "GREY", kWidth, 0, true},
};

// Each format's bars are converted with no trim. Each bar is then sampled at its fifth column (x =
// 4, 20, ... 116) on every row, inside the bar and away from its edges.
TEST(FramePath, EachDeviceFormatGivesTheReferencePicture) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const DeviceFormat format{c.fourcc, kWidth, kHeight, c.stride};
        const std::vector<std::uint8_t> frame = Encode(c.fourcc, c.stride);
        // Only FrameBytes(format) bytes are passed, although the buffer is twice that size.
        ASSERT_GT(FrameBytes(format), 0u);
        Picture picture;
        ASSERT_TRUE(ConvertDeviceFrame(format, frame.data(), FrameBytes(format), 0, 0, picture));
        ASSERT_EQ(picture.width, kWidth);
        ASSERT_EQ(picture.height, kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 4; x < kWidth; x += 16) {
                // For grey, 0x00C0C0 yields 0xC0 in every channel, and 0xC000C0 yields 0.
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

// How far libyuv's fixed-point matrices may land from the formulas.
constexpr int kMatrixTolerance = 3;

// Each bar's colour in `picture` against the bars' Y'CbCr decoded by the
// formulas of `matrix`.
void ExpectBarsBy(const Picture& picture, const test::YuvMatrix& matrix) {
    ASSERT_EQ(picture.width, kWidth);
    ASSERT_EQ(picture.height, kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 4; x < kWidth; x += 16) {
            // The expectation runs the bar through the formulas' own encode and decode. The check
            // then measures libyuv against the formulas rather than against the original colour.
            const std::uint32_t want = test::Decode(test::Encode(BarAt(x), matrix), matrix);
            // The top byte is masked off, so only the 24 colour bits are compared.
            const std::uint32_t got = picture.pixels[static_cast<std::size_t>(y) * kWidth + x] & 0xFFFFFF;
            EXPECT_TRUE(test::Near(got, want, kMatrixTolerance, matrix))
                << "at " << x << "," << y << ": " << std::hex << got << ", not " << want;
        }
}

// The bars read under another matrix differ somewhere in red or green by
// more than twice the tolerance: a case passes by its own matrix alone.
void ExpectEveryOtherMatrixReadsOtherwise(const test::YuvMatrix& matrix) {
    for (const test::YuvMatrix& other : test::kAllMatrices) {
        // A matrix is not compared with itself, whether it is found as the same object or by an
        // equal name.
        if (&other == &matrix || std::string(other.name) == matrix.name) continue;
        int most = 0;
        for (std::uint32_t bar : kBars) {
            const test::Ycbcr c = test::Encode(bar, matrix);
            // The largest red or green gap over all bars between decoding with the right matrix
            // and with this other one.
            most = std::max(most, test::RedGreenDistance(test::Decode(c, matrix), test::Decode(c, other)));
        }
        // A gap above twice the tolerance means no picture can lie within tolerance of both
        // matrices.
        EXPECT_GT(most, 2 * kMatrixTolerance) << matrix.name << " against " << other.name;
    }
}

TEST(FramePath, YcbcrConvertsByTheMatrixAndRangeTheDeviceGives) {
    // These are the Y'CbCr formats and strides from kCases.
    const std::pair<std::uint32_t, std::uint32_t> formats[] = {{V4L2_PIX_FMT_YUYV, kWidth * 2 + 32},
                                                               {V4L2_PIX_FMT_UYVY, kWidth * 2},
                                                               {V4L2_PIX_FMT_NV12, kWidth + 16},
                                                               {V4L2_PIX_FMT_YUV420, kWidth}};
    for (const test::YuvMatrix& matrix : test::kAllMatrices) {
        ExpectEveryOtherMatrixReadsOtherwise(matrix);
        for (auto [fourcc, stride] : formats) {
            SCOPED_TRACE(std::string(matrix.name) + " " + std::to_string(fourcc));
            // An sRGB device would mean BT.601 limited: what it says beats that.
            DeviceFormat format{fourcc, kWidth, kHeight, stride};
            // sRGB alone would imply BT.601 limited range. The encoding and quantization set next
            // must win over it.
            format.colorspace = V4L2_COLORSPACE_SRGB;
            format.ycbcrEncoding = matrix.encoding;
            format.quantization = matrix.quantization;
            const std::vector<std::uint8_t> frame = Encode(fourcc, stride, matrix);
            Picture picture;
            ASSERT_TRUE(ConvertDeviceFrame(format, frame.data(), FrameBytes(format), 0, 0, picture));
            ExpectBarsBy(picture, matrix);
        }
    }
}

TEST(FramePath, WhatTheDeviceLeavesUnsetIsItsColorspacesDefault) {
    struct Case {
        const char* name;
        std::uint32_t colorspace, encoding, quantization;
        const test::YuvMatrix& matrix;
    };
    // A zero encoding or quantization falls back to the colorspace's default. A full-range request
    // for xvYCC 709 still decodes as limited range. An encoding or quantization value the path
    // does not know falls back to the colorspace's default too.
    const Case cases[] = {
        {"nothing said", V4L2_COLORSPACE_DEFAULT, 0, 0, test::kBt601},
        {"SMPTE 170M, as analog video", V4L2_COLORSPACE_SMPTE170M, 0, 0, test::kBt601},
        {"sRGB, as webcams", V4L2_COLORSPACE_SRGB, 0, 0, test::kBt601},
        {"Rec. 709, as HD video", V4L2_COLORSPACE_REC709, 0, 0, test::kBt709},
        {"DCI-P3", V4L2_COLORSPACE_DCI_P3, 0, 0, test::kBt709},
        {"BT.2020", V4L2_COLORSPACE_BT2020, 0, 0, test::kBt2020},
        {"JPEG's own, full range", V4L2_COLORSPACE_JPEG, 0, 0, test::kBt601Full},
        {"Rec. 709 at full range", V4L2_COLORSPACE_REC709, 0, V4L2_QUANTIZATION_FULL_RANGE, test::kBt709Full},
        {"Rec. 709 with BT.601's matrix", V4L2_COLORSPACE_REC709, V4L2_YCBCR_ENC_601, 0, test::kBt601},
        {"xvYCC 709 is limited range", V4L2_COLORSPACE_REC709, V4L2_YCBCR_ENC_XV709, V4L2_QUANTIZATION_FULL_RANGE,
         test::kBt709},
        {"an encoding unknown here", V4L2_COLORSPACE_REC709, 99, 0, test::kBt709},
        {"a quantization unknown here", V4L2_COLORSPACE_BT2020, 0, 77, test::kBt2020},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The stride here is exactly two bytes a pixel, with no padding.
        DeviceFormat format{V4L2_PIX_FMT_YUYV, kWidth, kHeight, kWidth * 2};
        format.colorspace = c.colorspace;
        format.ycbcrEncoding = c.encoding;
        format.quantization = c.quantization;
        const std::vector<std::uint8_t> frame = Encode(V4L2_PIX_FMT_YUYV, kWidth * 2, c.matrix);
        Picture picture;
        ASSERT_TRUE(ConvertDeviceFrame(format, frame.data(), FrameBytes(format), 0, 0, picture));
        ExpectBarsBy(picture, c.matrix);
    }
}

TEST(FramePath, GreyLevelsAreFullRangeUnlessTheDeviceSaysLimited) {
    DeviceFormat format{V4L2_PIX_FMT_GREY, kWidth, kHeight, kWidth};
    format.colorspace = V4L2_COLORSPACE_SRGB;
    // The frame is exactly one byte a pixel with no padding, and its whole size is passed.
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(kWidth) * kHeight);
    // Each byte is the green level of the bar under column i % kWidth.
    for (std::size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<std::uint8_t>(G(BarAt(static_cast<int>(i % kWidth))));
    Picture picture;
    ASSERT_TRUE(ConvertDeviceFrame(format, frame.data(), frame.size(), 0, 0, picture));
    // Pixel 4 lies in bar 0, at level 0xC0. Pixel 116 lies in the last bar, at level 0x10.
    EXPECT_EQ(picture.pixels[4] & 0xFFFFFF, 0xC0C0C0u) << "full range: the level itself";
    EXPECT_EQ(picture.pixels[7 * 16 + 4] & 0xFFFFFF, 0x101010u);

    format.quantization = V4L2_QUANTIZATION_LIM_RANGE;  // 16 is black, 235 white
    ASSERT_TRUE(ConvertDeviceFrame(format, frame.data(), frame.size(), 0, 0, picture));
    // Limited range stretches 16..235 over 0..255: (192 - 16) * 255 / 219 is about 204.9.
    const int light = test::Clamp8((0xC0 - 16) * 255.0 / 219);
    EXPECT_NEAR(G(picture.pixels[4]), light, 1);
    EXPECT_EQ(R(picture.pixels[4]), G(picture.pixels[4]));
    // The level 16 must come out within 1 of black.
    EXPECT_LE(G(picture.pixels[7 * 16 + 4]), 1) << "the level 16 is black";
}

TEST(FramePath, AShortFrameOrAnAbsurdFormatIsRefusedAndChangesNothing) {
    const DeviceFormat yuyv{V4L2_PIX_FMT_YUYV, kWidth, kHeight, kWidth * 2};
    const std::vector<std::uint8_t> frame = Encode(V4L2_PIX_FMT_YUYV, kWidth * 2);
    Picture picture;
    // A width of 3 marks the untouched picture. Each refused call must leave it.
    picture.width = 3;
    EXPECT_FALSE(ConvertDeviceFrame(yuyv, frame.data(), FrameBytes(yuyv) - 1, 0, 0, picture)) << "one byte short";
    EXPECT_EQ(picture.width, 3);
    // Each of these must give FrameBytes 0 and be refused, even with a frame long enough. A YUYV
    // row of 64 pixels needs 128 bytes, so a stride of 100 is short.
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
    // A trim of 17 columns and 3 rows comes out as 16 and 2, even counts that keep whole colour
    // pairs. The buffer passed is twice the frame's length.
    ASSERT_TRUE(ConvertDeviceFrame(format, frame.data(), frame.size(), 17, 3, picture));
    EXPECT_EQ(picture.width, kWidth - 16) << "17 columns trim as 16";
    EXPECT_EQ(picture.height, kHeight - 2);
    // After 16 columns are cut, pixel 0 is the first column of bar 1, 0xC0C000, so red is high and
    // blue is 0.
    EXPECT_NEAR(R(picture.pixels[0]), R(kBars[1]), 6) << "the picture starts at the second bar";
    EXPECT_NEAR(B(picture.pixels[0]), B(kBars[1]), 6);
}

}  // namespace
}  // namespace kivo
