// SPDX-License-Identifier: MIT
// Motion JPEG frames through the frame path: frames encoded here with libjpeg
// (bars of known colours, in each colour sampling a camera uses) decode to
// those colours at full range; a frame that is cut short, damaged, of another
// size or absurd is refused, leaving no picture in part, and the next good
// frame still decodes.
#include "frame/frame_path.h"
#include "frame/mjpeg.h"
#include "jpeg_bars.h"

#include <linux/videodev2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>

namespace kivo {
namespace {

constexpr int kWidth = 128, kHeight = 16;
constexpr int kTolerance = 8;  // JPEG's loss at a bar's middle

using test::BarAt;
using test::EncodeBars;
using test::Encoding;
int R(std::uint32_t p) { return static_cast<int>(p >> 16 & 255); }
int G(std::uint32_t p) { return static_cast<int>(p >> 8 & 255); }
int B(std::uint32_t p) { return static_cast<int>(p & 255); }

// Where the segment with `marker` starts (at its 0xFF), or the file's size.
std::size_t FindSegment(const std::vector<std::uint8_t>& file, std::uint8_t marker) {
    for (std::size_t at = 2; at + 4 <= file.size();) {
        if (file[at] != 0xFF) break;
        if (file[at + 1] == marker) return at;
        if (file[at + 1] == 0xDA) break;
        at += 2 + (static_cast<std::size_t>(file[at + 2]) << 8 | file[at + 3]);
    }
    return file.size();
}

// Where the entropy-coded data of the first scan starts.
std::size_t ScanData(const std::vector<std::uint8_t>& file) {
    const std::size_t sos = FindSegment(file, 0xDA);
    return sos + 2 + (static_cast<std::size_t>(file[sos + 2]) << 8 | file[sos + 3]);
}

// The file without its Huffman tables, as many cameras send motion JPEG.
std::vector<std::uint8_t> WithoutHuffmanTables(std::vector<std::uint8_t> file) {
    for (std::size_t at = FindSegment(file, 0xC4); at < file.size(); at = FindSegment(file, 0xC4))
        file.erase(file.begin() + static_cast<std::ptrdiff_t>(at),
                   file.begin() + static_cast<std::ptrdiff_t>(at + 2 + (file[at + 2] << 8 | file[at + 3])));
    return file;
}

DeviceFormat Mjpeg(int width, int height) { return DeviceFormat{V4L2_PIX_FMT_MJPEG, width, height, 0}; }

// Every bar's middle column, on every row, is the bar's colour (grey: its green).
void ExpectBars(const Picture& picture, int firstColumn, bool grey) {
    ASSERT_EQ(picture.pixels.size(), static_cast<std::size_t>(picture.width) * picture.height);
    for (int y = 0; y < picture.height; ++y)
        for (int x = 8 - firstColumn % 16; x < picture.width; x += 16) {
            if (x < 0) continue;
            const std::uint32_t want = BarAt(x + firstColumn);
            const std::uint32_t got = picture.pixels[static_cast<std::size_t>(y) * picture.width + x];
            EXPECT_NEAR(R(got), grey ? G(want) : R(want), kTolerance) << "at " << x << "," << y;
            EXPECT_NEAR(G(got), G(want), kTolerance) << "at " << x << "," << y;
            EXPECT_NEAR(B(got), grey ? G(want) : B(want), kTolerance) << "at " << x << "," << y;
        }
}

TEST(Mjpeg, FramesDecodeToTheColoursEncoded) {
    struct Case {
        const char* name;
        std::uint32_t fourcc;
        Encoding encoding;
    };
    const Case cases[] = {
        {"4:2:0", V4L2_PIX_FMT_MJPEG, {2, 2}},
        {"4:2:2", V4L2_PIX_FMT_MJPEG, {2, 1}},
        {"4:4:4 as JPEG", V4L2_PIX_FMT_JPEG, {1, 1}},
        {"grey", V4L2_PIX_FMT_MJPEG, {1, 1, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint8_t> file = EncodeBars(kWidth, kHeight, c.encoding);
        Picture picture;
        ASSERT_TRUE(ConvertDeviceFrame({c.fourcc, kWidth, kHeight, 0}, file.data(), file.size(), 0, 0, picture));
        ASSERT_EQ(picture.width, kWidth);
        ASSERT_EQ(picture.height, kHeight);
        ExpectBars(picture, 0, c.encoding.grey);
    }
}

// JPEG's Y'CbCr is full-range BT.601; a device may say its frames hold
// another matrix or range. Each frame here holds the bars' Y'CbCr by the
// textbook formulas of the matrix the device's description resolves to.
TEST(Mjpeg, AFrameDecodesByTheMatrixAndRangeTheDeviceGives) {
    struct Case {
        const char* name;
        std::uint32_t colorspace, encoding, quantization;
        const test::YuvMatrix& matrix;
        int hSampling = 2, vSampling = 2;
    };
    const Case cases[] = {
        {"nothing said: JPEG's own", V4L2_COLORSPACE_DEFAULT, 0, 0, test::kBt601Full},
        {"sRGB, as webcams say", V4L2_COLORSPACE_SRGB, 0, 0, test::kBt601Full},
        {"a Rec. 709 colorspace alone keeps JPEG's matrix", V4L2_COLORSPACE_REC709, 0, 0, test::kBt601Full},
        {"BT.709", V4L2_COLORSPACE_REC709, V4L2_YCBCR_ENC_709, 0, test::kBt709Full},
        {"BT.709 at 4:2:2", V4L2_COLORSPACE_SRGB, V4L2_YCBCR_ENC_709, 0, test::kBt709Full, 2, 1},
        {"BT.709 limited range", V4L2_COLORSPACE_REC709, V4L2_YCBCR_ENC_709, V4L2_QUANTIZATION_LIM_RANGE,
         test::kBt709},
        {"BT.601 limited range", V4L2_COLORSPACE_SRGB, 0, V4L2_QUANTIZATION_LIM_RANGE, test::kBt601},
        {"BT.2020", V4L2_COLORSPACE_BT2020, V4L2_YCBCR_ENC_BT2020, 0, test::kBt2020Full},
        {"BT.2020 limited range at 4:4:4", V4L2_COLORSPACE_BT2020, V4L2_YCBCR_ENC_BT2020,
         V4L2_QUANTIZATION_LIM_RANGE, test::kBt2020, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A case whose matrix is not JPEG's own fails if the frame is read as JPEG's.
        if (std::string(c.matrix.name) != test::kBt601Full.name) {
            int most = 0;
            for (int x = 8; x < kWidth; x += 16) {
                const test::Ycbcr held = test::Encode(BarAt(x), c.matrix);
                most = std::max(most, test::RedGreenDistance(test::Decode(held, c.matrix),
                                                             test::Decode(held, test::kBt601Full)));
            }
            EXPECT_GT(most, 2 * kTolerance);
        }
        Encoding encoding{c.hSampling, c.vSampling};
        encoding.matrix = &c.matrix;
        const std::vector<std::uint8_t> file = EncodeBars(kWidth, kHeight, encoding);
        DeviceFormat format = Mjpeg(kWidth, kHeight);
        format.colorspace = c.colorspace;
        format.ycbcrEncoding = c.encoding;
        format.quantization = c.quantization;
        Picture picture;
        ASSERT_TRUE(ConvertDeviceFrame(format, file.data(), file.size(), 0, 0, picture));
        ASSERT_EQ(picture.width, kWidth);
        ASSERT_EQ(picture.height, kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 8; x < kWidth; x += 16) {
                const std::uint32_t got = picture.pixels[static_cast<std::size_t>(y) * kWidth + x] & 0xFFFFFF;
                EXPECT_TRUE(test::Near(got, BarAt(x), kTolerance, c.matrix))
                    << "at " << x << "," << y << ": " << std::hex << got << ", not " << BarAt(x);
            }
    }
}

TEST(Mjpeg, AFrameWithoutHuffmanTablesTakesTheStandardOnes) {
    const std::vector<std::uint8_t> file = WithoutHuffmanTables(EncodeBars(kWidth, kHeight, {2, 1}));
    ASSERT_EQ(FindSegment(file, 0xC4), file.size());
    Picture picture;
    ASSERT_TRUE(ConvertDeviceFrame(Mjpeg(kWidth, kHeight), file.data(), file.size(), 0, 0, picture));
    ExpectBars(picture, 0, false);
}

// A frame decoded by a thread of its own, whose decoder saw no frame before.
std::optional<Picture> DecodedAlone(const DeviceFormat& format, const std::vector<std::uint8_t>& file) {
    std::optional<Picture> result;
    std::thread([&] {
        Picture picture;
        if (ConvertDeviceFrame(format, file.data(), file.size(), 0, 0, picture)) result = picture;
    }).join();
    return result;
}

// A fuzzing input: a six-byte prefix (width - 1 and height - 1, big-endian,
// and the trims), then the frame.
struct FuzzedFrame {
    DeviceFormat format;
    std::vector<std::uint8_t> frame;
};

FuzzedFrame ReadFuzzedFrame(const std::string& name) {
    std::ifstream in(std::string(MJPEG_CORPUS) + "/" + name, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    if (bytes.size() < 6) return {};
    return {Mjpeg(1 + (bytes[0] << 8 | bytes[1]) % 512, 1 + (bytes[2] << 8 | bytes[3]) % 512),
            {bytes.begin() + 6, bytes.end()}};
}

// A decoder keeps the tables of the frames it saw; a frame that lacks some
// must still decode with the standard ones, never with those of the frame
// before it (after a switch, another device's).
TEST(Mjpeg, EachFrameDecodesOnItsOwnWhateverCameBefore) {
    const FuzzedFrame bars = ReadFuzzedFrame("bars-420-16x8");
    const FuzzedFrame fuzzed = ReadFuzzedFrame("tables-missing-after-bars");
    ASSERT_FALSE(bars.frame.empty());
    ASSERT_FALSE(fuzzed.frame.empty());
    struct Case {
        const char* name;
        DeviceFormat beforeFormat;
        std::vector<std::uint8_t> before;
        DeviceFormat format;
        std::vector<std::uint8_t> frame;
    };
    const Case cases[] = {
        {"without tables, after a frame with its own", Mjpeg(kWidth, kHeight),
         EncodeBars(kWidth, kHeight, {2, 1, false, false, true}), Mjpeg(kWidth, kHeight),
         WithoutHuffmanTables(EncodeBars(kWidth, kHeight, {2, 1}))},
        {"a fuzzed frame with tables in its scans, after bars", bars.format, bars.frame, fuzzed.format,
         fuzzed.frame},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Picture> alone = DecodedAlone(c.format, c.frame);
        std::optional<Picture> after;
        std::thread([&] {
            Picture picture;
            ConvertDeviceFrame(c.beforeFormat, c.before.data(), c.before.size(), 0, 0, picture);
            if (ConvertDeviceFrame(c.format, c.frame.data(), c.frame.size(), 0, 0, picture)) after = picture;
        }).join();
        EXPECT_EQ(after.has_value(), alone.has_value()) << "decoded after the other frame, and alone";
        if (alone && after) {
            EXPECT_TRUE(after->pixels == alone->pixels) << "the same frame decodes to the same picture";
        }
    }
    const std::optional<Picture> standard = DecodedAlone(cases[0].format, cases[0].frame);
    ASSERT_TRUE(standard);
    ExpectBars(*standard, 0, false);
}

TEST(Mjpeg, ABrokenFrameIsRefusedLeavesNoPictureInPartAndTheNextDecodes) {
    const std::vector<std::uint8_t> good = EncodeBars(kWidth, kHeight);
    const std::size_t scan = ScanData(good), quarter = (good.size() - 2 - scan) / 4;
    ASSERT_GT(quarter, 8u);

    std::vector<std::uint8_t> flipped = good;
    for (std::size_t i = scan + quarter; i < scan + 2 * quarter; ++i) flipped[i] ^= 0x5A;
    std::vector<std::uint8_t> lost = good;  // a packet lost on its way from the camera
    lost.erase(lost.begin() + static_cast<std::ptrdiff_t>(scan + quarter),
               lost.begin() + static_cast<std::ptrdiff_t>(scan + 2 * quarter));
    std::vector<std::uint8_t> absurd = good;
    const std::size_t sof = FindSegment(absurd, 0xC0);
    ASSERT_LT(sof, absurd.size());
    for (std::size_t at : {sof + 5, sof + 7}) {  // height, then width: 60000
        absurd[at] = 0xEA;
        absurd[at + 1] = 0x60;
    }
    const std::vector<std::uint8_t> narrow = EncodeBars(kWidth / 2, kHeight);
    const std::vector<std::uint8_t> progressive = EncodeBars(kWidth, kHeight, {2, 2, false, true});
    const std::vector<std::uint8_t> notJpeg(good.size(), 0x80);

    struct Case {
        const char* name;
        DeviceFormat format;
        const std::vector<std::uint8_t>* data;
        std::size_t used;
    };
    const DeviceFormat format = Mjpeg(kWidth, kHeight);
    const Case cases[] = {
        {"empty", format, &good, 0},
        {"cut short in the scan", format, &good, scan + 2 * quarter},
        {"cut short before its end marker", format, &good, good.size() - 2},
        {"bytes flipped in the scan", format, &flipped, flipped.size()},
        {"bytes lost from the scan", format, &lost, lost.size()},
        {"narrower than its format", format, &narrow, narrow.size()},
        {"lower than its format", Mjpeg(kWidth, kHeight * 2), &good, good.size()},
        {"a header claiming 60000x60000", Mjpeg(kMaxFrameSide, kMaxFrameSide), &absurd, absurd.size()},
        {"a format wider than any frame", Mjpeg(kMaxFrameSide + 1, kHeight), &good, good.size()},
        {"progressive", format, &progressive, progressive.size()},
        {"not a JPEG", format, &notJpeg, notJpeg.size()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Picture picture;
        picture.width = 3;
        picture.height = 1;
        picture.pixels = {1, 2, 3};
        EXPECT_FALSE(ConvertDeviceFrame(c.format, c.data->data(), c.used, 0, 0, picture));
        // Decoded in the picture's own memory: a frame refused once its
        // decoding began leaves no picture, never one in part.
        const bool untouched =
            picture.width == 3 && picture.height == 1 && picture.pixels == std::vector<std::uint32_t>{1, 2, 3};
        EXPECT_TRUE(untouched || picture.Empty()) << picture.width << "x" << picture.height;
        // Decoded small for the window, it is refused all the same.
        for (int scale : {1, 3, 4, 7}) {
            EXPECT_FALSE(DecodeJpegFrame(c.format, c.data->data(), c.used, 0, 0, scale, picture)) << "at " << scale;
            EXPECT_TRUE(picture.Empty() || picture.width == 3) << "at " << scale;
        }
        ASSERT_TRUE(ConvertDeviceFrame(format, good.data(), good.size(), 0, 0, picture)) << "the next good frame";
        ExpectBars(picture, 0, false);
    }
    Picture untouched;
    EXPECT_FALSE(ConvertDeviceFrame(format, nullptr, good.size(), 0, 0, untouched)) << "no data";
    EXPECT_TRUE(untouched.pixels.empty());
}

TEST(Mjpeg, ATrimCutsTheLeftAndTopByTwos) {
    const std::vector<std::uint8_t> file = EncodeBars(kWidth, kHeight, {2, 1});
    Picture picture;
    ASSERT_TRUE(ConvertDeviceFrame(Mjpeg(kWidth, kHeight), file.data(), file.size(), 17, 3, picture));
    EXPECT_EQ(picture.width, kWidth - 16) << "17 columns trim as 16, as in every format";
    EXPECT_EQ(picture.height, kHeight - 2);
    ExpectBars(picture, 16, false);
    EXPECT_FALSE(ConvertDeviceFrame(Mjpeg(kWidth, kHeight), file.data(), file.size() / 2, 17, 3, picture));
    EXPECT_EQ(picture.width, kWidth - 16) << "a refused frame leaves the last one";
}

// The least of the fast scales (a quarter, a half, whole) that still gives
// the size shown, in both directions.
TEST(Mjpeg, TheScaleIsTheLeastThatStillFillsTheSizeShown) {
    struct Case {
        int width, height, trimLeft, trimTop, shownWidth, shownHeight, scale, scaledWidth, scaledHeight;
    };
    const Case cases[] = {
        {1920, 1080, 0, 0, 640, 360, 4, 960, 540},    // letterboxed in 640 x 480: not 3/8, slower
        {1920, 1080, 0, 0, 640, 480, 4, 960, 540},    // stretched over 640 x 480
        {1280, 720, 0, 0, 640, 360, 4, 640, 360},     // exactly half
        {1280, 720, 0, 0, 641, 360, 8, 1280, 720},    // a column more than half: whole, not 5/8
        {1280, 720, 0, 0, 320, 180, 2, 320, 180},     // a quarter
        {1280, 720, 0, 0, 160, 90, 2, 320, 180},      // never an eighth, coarse
        {1280, 720, 0, 0, 1, 1, 2, 320, 180},
        {640, 360, 0, 0, 640, 360, 8, 640, 360},      // shown at its own size
        {640, 480, 0, 0, 1280, 960, 8, 640, 480},     // shown larger: whole
        {1920, 1080, 16, 10, 640, 360, 4, 952, 535},  // the trim taken at the scale, to the nearest pixel
        {1920, 1080, 0, 720, 640, 180, 4, 960, 180},  // a trim that leaves a third
        {1279, 719, 0, 0, 320, 180, 2, 320, 180},     // odd sides round up
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " shown at " +
                     std::to_string(c.shownWidth) + "x" + std::to_string(c.shownHeight));
        const DeviceFormat format = Mjpeg(c.width, c.height);
        const int scale = JpegScaleFor(format, c.trimLeft, c.trimTop, c.shownWidth, c.shownHeight);
        EXPECT_EQ(scale, c.scale);
        EXPECT_EQ(ScaledJpegSide(c.width, c.trimLeft, scale), c.scaledWidth);
        EXPECT_EQ(ScaledJpegSide(c.height, c.trimTop, scale), c.scaledHeight);
    }
}

// A smooth picture, as a camera's: colours that change a little from pixel to pixel.
std::uint32_t Smooth(int x, int y) {
    auto level = [](double v) { return static_cast<std::uint32_t>(128 + 100 * std::sin(v)); };
    return level(x / 23.0) << 16 | level(y / 17.0) << 8 | level((x + 2 * y) / 31.0);
}

// The mean difference of the channels of two pictures of one size.
double MeanDifference(const Picture& a, const Picture& b) {
    if (a.width != b.width || a.height != b.height || a.pixels.empty()) return 255;
    double sum = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i)
        sum += std::abs(R(a.pixels[i]) - R(b.pixels[i])) + std::abs(G(a.pixels[i]) - G(b.pixels[i])) +
               std::abs(B(a.pixels[i]) - B(b.pixels[i]));
    return sum / (3.0 * static_cast<double>(a.pixels.size()));
}

// Decoded small, then scaled to the size shown: the picture a whole decode
// scaled to it gives, within JPEG's and the filter's small differences;
// with a trim, the same part of it.
TEST(Mjpeg, AFrameDecodedSmallShowsThePictureOfTheWholeDecode) {
    constexpr int kFrameWidth = 640, kFrameHeight = 360;
    struct Case {
        test::Encoding encoding;
        int trimLeft, trimTop, shownWidth, shownHeight;
    };
    const Case cases[] = {{{2, 1}, 0, 0, 320, 180},  {{2, 1}, 0, 0, 200, 150},   {{2, 1}, 0, 0, 80, 45},
                          {{2, 2}, 0, 0, 80, 45},    {{2, 1}, 64, 32, 288, 164}, {{2, 1}, 18, 6, 150, 100},
                          {{2, 2}, 18, 6, 150, 100}, {{1, 1}, 0, 0, 240, 135}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.shownWidth) + "x" + std::to_string(c.shownHeight) + " trimmed " +
                     std::to_string(c.trimLeft) + "," + std::to_string(c.trimTop) + " sampled " +
                     std::to_string(c.encoding.hSampling) + "x" + std::to_string(c.encoding.vSampling));
        const std::vector<std::uint8_t> file = test::EncodePicture(kFrameWidth, kFrameHeight, Smooth, c.encoding);
        const DeviceFormat format = Mjpeg(kFrameWidth, kFrameHeight);
        Picture whole, small, wholeShown, smallShown;
        ASSERT_TRUE(ConvertDeviceFrame(format, file.data(), file.size(), c.trimLeft, c.trimTop, whole));
        const int scale = JpegScaleFor(format, c.trimLeft, c.trimTop, c.shownWidth, c.shownHeight);
        ASSERT_LT(scale, kJpegWholeScale);
        ASSERT_TRUE(DecodeJpegFrame(format, file.data(), file.size(), c.trimLeft, c.trimTop, scale, small));
        EXPECT_EQ(small.width, ScaledJpegSide(kFrameWidth, c.trimLeft, scale));
        EXPECT_EQ(small.height, ScaledJpegSide(kFrameHeight, c.trimTop, scale));
        EXPECT_LT(small.width, whole.width) << "decoded smaller";
        ScalePicture(whole, c.shownWidth, c.shownHeight, wholeShown);
        ScalePicture(small, c.shownWidth, c.shownHeight, smallShown);
        EXPECT_LT(MeanDifference(wholeShown, smallShown), 2.5);
    }
    // The comparison tells a picture off by a few pixels.
    const std::vector<std::uint8_t> file = test::EncodePicture(kFrameWidth, kFrameHeight, Smooth, {2, 1});
    Picture whole, shifted, wholeShown, shiftedShown;
    ASSERT_TRUE(ConvertDeviceFrame(Mjpeg(kFrameWidth, kFrameHeight), file.data(), file.size(), 0, 0, whole));
    ASSERT_TRUE(ConvertDeviceFrame(Mjpeg(kFrameWidth, kFrameHeight), file.data(), file.size(), 8, 0, shifted));
    ScalePicture(whole, 320, 180, wholeShown);
    ScalePicture(shifted, 320, 180, shiftedShown);
    EXPECT_GT(MeanDifference(wholeShown, shiftedShown), 5.0);
}

TEST(Mjpeg, CompressedFormatsComeLastAndHaveNoFixedSize) {
    const std::vector<std::uint32_t>& formats = ConvertibleFormats();
    ASSERT_GE(formats.size(), 3u);
    EXPECT_EQ(formats[formats.size() - 2], V4L2_PIX_FMT_MJPEG);
    EXPECT_EQ(formats.back(), V4L2_PIX_FMT_JPEG);
    EXPECT_TRUE(std::none_of(formats.begin(), formats.end() - 2, IsJpegFormat));
    EXPECT_TRUE(IsConvertible(V4L2_PIX_FMT_MJPEG));
    EXPECT_EQ(FrameBytes(Mjpeg(1280, 720)), 0u);
    EXPECT_TRUE(UsableFormat(Mjpeg(1280, 720)));
    EXPECT_TRUE(UsableFormat({V4L2_PIX_FMT_YUYV, 720, 576, 1440}));
    for (const DeviceFormat& f :
         {Mjpeg(0, 720), Mjpeg(1280, kMaxFrameSide + 1), DeviceFormat{V4L2_PIX_FMT_YUYV, 720, 576, 100}})
        EXPECT_FALSE(UsableFormat(f)) << f.width << "x" << f.height;
}

}  // namespace
}  // namespace kivo
