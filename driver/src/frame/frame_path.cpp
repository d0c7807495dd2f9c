// SPDX-License-Identifier: MIT
#include "frame_path.h"

#include "base/rules.h"
#include "colour_matrix.h"
#include "mjpeg.h"

#include <linux/videodev2.h>

#include <libyuv/convert_argb.h>
#include <libyuv/cpu_id.h>
#include <libyuv/row.h>
#include <libyuv/scale_argb.h>

#include <algorithm>

namespace kivo {
namespace {

// The bytes a pixel takes in a frame's first plane.
struct Layout {
    // The format's V4L2 fourcc, as a device reports it.
    std::uint32_t fourcc;
    // For NV12 and YU12 this is the luma plane's byte; their chroma is counted apart by
    // ChromaBytes.
    int bytesPerPixel;
};

// The uncompressed formats the board converts; their order here is also their order in
// ConvertibleFormats.
constexpr Layout kLayouts[] = {
    {V4L2_PIX_FMT_YUYV, 2},   {V4L2_PIX_FMT_UYVY, 2},  {V4L2_PIX_FMT_NV12, 1},   {V4L2_PIX_FMT_YUV420, 1},
    {V4L2_PIX_FMT_RGB24, 3},  {V4L2_PIX_FMT_BGR24, 3}, {V4L2_PIX_FMT_RGB565, 2}, {V4L2_PIX_FMT_GREY, 1},
};

// A linear search of kLayouts; null for any format not in it, JPEG formats included.
const Layout* LayoutOf(std::uint32_t fourcc) {
    for (const Layout& layout : kLayouts)
        if (layout.fourcc == fourcc) return &layout;
    return nullptr;
}

// Rounds a halving up, so an odd dimension keeps its last row or column: 481 gives 241.
std::size_t HalfUp(std::size_t n) { return (n + 1) / 2; }

// The chroma planes of the planar formats: NV12 one interleaved plane of
// the luma's row bytes, YU12 two planes of half of them, each half high.
std::size_t ChromaBytes(std::uint32_t fourcc, std::size_t stride, int height) {
    // For 640x480 with a 640-byte stride, NV12 adds 640 * 240 = 153600 bytes and YU12 adds 2 * 320
    // * 240, the same.
    const std::size_t rows = HalfUp(static_cast<std::size_t>(height));
    if (fourcc == V4L2_PIX_FMT_NV12) return stride * rows;
    if (fourcc == V4L2_PIX_FMT_YUV420) return 2 * HalfUp(stride) * rows;
    return 0;
}

// A row of packed 4:2:2 pixels (YUYV or UYVY) to 32-bit ones by a matrix.
using PackedRow = void (*)(const std::uint8_t* src, std::uint8_t* dst, const libyuv::YuvConstants* matrix, int width);

// libyuv converts a whole packed 4:2:2 frame only as BT.601 limited range;
// any matrix it takes only a row at a time. The fastest of its rows that
// this processor runs, as its whole-frame call picks them.
PackedRow PackedRowFor(std::uint32_t fourcc, int width) {
    // Starts from the portable C row; each later processor check that passes overrides the earlier
    // one, so AVX2 wins over SSSE3 when both are present.
    const bool yuyv = fourcc == V4L2_PIX_FMT_YUYV;
    PackedRow row = yuyv ? libyuv::YUY2ToARGBRow_C : libyuv::UYVYToARGBRow_C;
#if defined(HAS_YUY2TOARGBROW_SSSE3) && defined(HAS_UYVYTOARGBROW_SSSE3)
    if (libyuv::TestCpuFlag(libyuv::kCpuHasSSSE3)) {
        // The whole-block rows need a width divisible by their block; the Any rows also handle a
        // narrower tail.
        if (width % 16 == 0)
            row = yuyv ? libyuv::YUY2ToARGBRow_SSSE3 : libyuv::UYVYToARGBRow_SSSE3;
        else
            row = yuyv ? libyuv::YUY2ToARGBRow_Any_SSSE3 : libyuv::UYVYToARGBRow_Any_SSSE3;
    }
#endif
#if defined(HAS_YUY2TOARGBROW_AVX2) && defined(HAS_UYVYTOARGBROW_AVX2)
    if (libyuv::TestCpuFlag(libyuv::kCpuHasAVX2)) {
        if (width % 32 == 0)
            row = yuyv ? libyuv::YUY2ToARGBRow_AVX2 : libyuv::UYVYToARGBRow_AVX2;
        else
            row = yuyv ? libyuv::YUY2ToARGBRow_Any_AVX2 : libyuv::UYVYToARGBRow_Any_AVX2;
    }
#endif
#if defined(HAS_YUY2TOARGBROW_NEON) && defined(HAS_UYVYTOARGBROW_NEON)
    if (libyuv::TestCpuFlag(libyuv::kCpuHasNEON)) {
        if (width % 8 == 0)
            row = yuyv ? libyuv::YUY2ToARGBRow_NEON : libyuv::UYVYToARGBRow_NEON;
        else
            row = yuyv ? libyuv::YUY2ToARGBRow_Any_NEON : libyuv::UYVYToARGBRow_Any_NEON;
    }
#endif
    return row;
}

// Converts row by row with the device's own matrix rather than the fixed one; it cannot fail, so
// it always returns 0.
int ConvertPacked(const DeviceFormat& f, const std::uint8_t* src, int stride, std::uint8_t* dst, int dstStride,
                  int width, int height) {
    const PackedRow row = PackedRowFor(f.fourcc, width);
    const libyuv::YuvConstants* matrix = &YuvMatrixOf(f);
    for (int y = 0; y < height; ++y)
        row(src + static_cast<std::ptrdiff_t>(y) * stride, dst + static_cast<std::ptrdiff_t>(y) * dstStride, matrix,
            width);
    return 0;
}

// The frame's rows from (left, top) on, converted by libyuv into `dst`.
int Convert(const DeviceFormat& f, const std::uint8_t* data, int left, int top, int width, int height,
            std::uint32_t* dst) {
    // Strides come from the device's bytesPerLine, which may exceed width times bytes a pixel; the
    // output is tightly packed at four bytes a pixel.
    const int stride = static_cast<int>(f.bytesPerLine);
    auto* out = reinterpret_cast<std::uint8_t*>(dst);
    const int outStride = width * 4;
    // The luma plane spans the device's full height, not the trimmed one, since the chroma planes
    // start after all of it.
    const std::size_t plane = static_cast<std::size_t>(stride) * static_cast<std::size_t>(f.height);
    auto at = [&](const std::uint8_t* base, int rowBytes, int x, int y) {
        return base + static_cast<std::ptrdiff_t>(y) * rowBytes + x;
    };
    switch (f.fourcc) {
        case V4L2_PIX_FMT_YUYV:  // a pair of pixels shares its colour: start on an even column
        case V4L2_PIX_FMT_UYVY:
            return ConvertPacked(f, at(data, stride, left * 2, top), stride, out, outStride, width, height);
        case V4L2_PIX_FMT_NV12:
            // NV12's chroma rows are half as many, so the trimmed top maps to row top / 2; its
            // interleaved U,V pairs make byte `left` the start of a pair when `left` is even.
            return libyuv::NV12ToARGBMatrix(at(data, stride, left, top), stride,
                                            at(data + plane, stride, left, top / 2), stride, out, outStride,
                                            &YuvMatrixOf(f), width, height);
        case V4L2_PIX_FMT_YUV420: {
            // YU12's chroma rows are half the luma stride, rounded up; a stride of 641 gives 321.
            // V starts right after U's HalfUp(height) rows.
            const int half = (stride + 1) / 2;
            const std::uint8_t* u = data + plane;
            const std::uint8_t* v = u + static_cast<std::size_t>(half) * HalfUp(static_cast<std::size_t>(f.height));
            return libyuv::I420ToARGBMatrix(at(data, stride, left, top), stride, at(u, half, left / 2, top / 2), half,
                                            at(v, half, left / 2, top / 2), half, out, outStride, &YuvMatrixOf(f),
                                            width, height);
        }
        case V4L2_PIX_FMT_RGB24:  // red first in memory: libyuv's RAW
            return libyuv::RAWToARGB(at(data, stride, left * 3, top), stride, out, outStride, width, height);
        case V4L2_PIX_FMT_BGR24:  // blue first: libyuv's RGB24
            return libyuv::RGB24ToARGB(at(data, stride, left * 3, top), stride, out, outStride, width, height);
        case V4L2_PIX_FMT_RGB565:
            return libyuv::RGB565ToARGB(at(data, stride, left * 2, top), stride, out, outStride, width, height);
        case V4L2_PIX_FMT_GREY:
            // Grey levels have no colour: only the range counts.
            if (RangeIsFull(f))  // the levels as they are
                return libyuv::J400ToARGB(at(data, stride, left, top), stride, out, outStride, width, height);
            return libyuv::I400ToARGBMatrix(at(data, stride, left, top), stride, out, outStride, &YuvMatrixOf(f),
                                            width, height);
        // An unknown fourcc makes ConvertDeviceFrame fail.
        default: return -1;
    }
}

}  // namespace

const std::vector<std::uint32_t>& ConvertibleFormats() {
    // Built once on first use and shared by every caller afterwards.
    static const std::vector<std::uint32_t> formats = [] {
        std::vector<std::uint32_t> list;
        for (const Layout& layout : kLayouts) list.push_back(layout.fourcc);
        list.push_back(V4L2_PIX_FMT_MJPEG);  // compressed last: decoding costs more than any conversion
        list.push_back(V4L2_PIX_FMT_JPEG);
        return list;
    }();
    return formats;
}

bool IsConvertible(std::uint32_t fourcc) { return LayoutOf(fourcc) != nullptr || IsJpegFormat(fourcc); }

// Zero means unusable: an unknown format or a width outside 1..kMaxFrameSide. YUYV 640 wide needs
// 1280 bytes a row.
std::uint32_t MinBytesPerLine(std::uint32_t fourcc, int width) {
    const Layout* layout = LayoutOf(fourcc);
    if (!layout || width < 1 || width > kMaxFrameSide) return 0;
    return static_cast<std::uint32_t>(width * layout->bytesPerPixel);
}

// Zero rejects the format. Otherwise the bytes one whole frame needs: NV12 640x480 with a 640-byte
// stride is 307200 + 153600 = 460800.
std::size_t FrameBytes(const DeviceFormat& f) {
    const std::uint32_t least = MinBytesPerLine(f.fourcc, f.width);
    if (least == 0 || f.height < 1 || f.height > kMaxFrameSide || f.bytesPerLine < least ||
        f.bytesPerLine > 4u * kMaxFrameSide)
        return 0;
    const std::size_t stride = f.bytesPerLine;
    return stride * static_cast<std::size_t>(f.height) + ChromaBytes(f.fourcc, stride, f.height);
}

// A compressed frame's size varies, so for JPEG only the dimensions are checked.
bool UsableFormat(const DeviceFormat& f) {
    if (IsJpegFormat(f.fourcc))
        return f.width >= 1 && f.width <= kMaxFrameSide && f.height >= 1 && f.height <= kMaxFrameSide;
    return FrameBytes(f) != 0;
}

bool ConvertDeviceFrame(const DeviceFormat& format, const std::uint8_t* data, std::size_t used, int trimLeft,
                        int trimTop, Picture& out) {
    // JPEG frames are decoded at whole scale instead of converted.
    if (IsJpegFormat(format.fourcc)) return DecodeJpegFrame(format, data, used, trimLeft, trimTop, kJpegWholeScale, out);
    const std::size_t bytes = FrameBytes(format);
    // A frame with fewer bytes than the format needs is refused, so no conversion reads past
    // `used`.
    if (bytes == 0 || !data || used < bytes) return false;
    // Chroma is shared by pixel pairs (and row pairs): trims move by two.
    const int left = EvenTrim(trimLeft, format.width), top = EvenTrim(trimTop, format.height);
    const int width = format.width - left, height = format.height - top;
    // A trim that leaves no rows or columns fails rather than producing an empty picture.
    if (width < 1 || height < 1) return false;
    out.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    out.width = width;
    out.height = height;
    return Convert(format, data, left, top, width, height, out.pixels.data()) == 0;
}

// `stride` counts pixels, not bytes. A picture already the target size is copied row by row; any
// other is scaled bilinearly by libyuv, whose strides are in bytes, hence the factors of four.
void ScalePictureInto(const Picture& in, int width, int height, std::uint32_t* out, int stride) {
    if (in.width == width && in.height == height) {
        for (int y = 0; y < height; ++y)
            std::copy_n(in.pixels.begin() + static_cast<std::ptrdiff_t>(y) * width, width,
                        out + static_cast<std::ptrdiff_t>(y) * stride);
        return;
    }
    libyuv::ARGBScale(reinterpret_cast<const std::uint8_t*>(in.pixels.data()), in.width * 4, in.width, in.height,
                      reinterpret_cast<std::uint8_t*>(out), stride * 4, width, height, libyuv::kFilterBilinear);
}

// Here the output is tightly packed, so its stride equals the target width.
void ScalePicture(const Picture& in, int width, int height, Picture& out) {
    out.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    out.width = width;
    out.height = height;
    ScalePictureInto(in, width, height, out.pixels.data(), width);
}

}  // namespace kivo
