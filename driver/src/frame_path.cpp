// SPDX-License-Identifier: MIT
#include "frame_path.h"

#include "mjpeg.h"
#include "notice_pictures.h"
#include "win/surface.h"

#include <linux/videodev2.h>

#include <libyuv/convert_argb.h>
#include <libyuv/cpu_id.h>
#include <libyuv/row.h>
#include <libyuv/scale_argb.h>

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kivo {
namespace {

// The bytes a pixel takes in a frame's first plane.
struct Layout {
    std::uint32_t fourcc;
    int bytesPerPixel;
};

constexpr Layout kLayouts[] = {
    {V4L2_PIX_FMT_YUYV, 2},   {V4L2_PIX_FMT_UYVY, 2},  {V4L2_PIX_FMT_NV12, 1},   {V4L2_PIX_FMT_YUV420, 1},
    {V4L2_PIX_FMT_RGB24, 3},  {V4L2_PIX_FMT_BGR24, 3}, {V4L2_PIX_FMT_RGB565, 2}, {V4L2_PIX_FMT_GREY, 1},
};

const Layout* LayoutOf(std::uint32_t fourcc) {
    for (const Layout& layout : kLayouts)
        if (layout.fourcc == fourcc) return &layout;
    return nullptr;
}

std::size_t HalfUp(std::size_t n) { return (n + 1) / 2; }

// The device's Y'CbCr encoding (V4L2_YCBCR_ENC_*): where it left it unset
// or gave one unknown here, its colorspace's default; a JPEG frame's is
// JPEG's own.
std::uint32_t EncodingOf(const DeviceFormat& f) {
    const std::uint32_t encoding = f.ycbcrEncoding;
    if (encoding != V4L2_YCBCR_ENC_DEFAULT && encoding <= V4L2_YCBCR_ENC_SMPTE240M) return encoding;
    return IsJpegFormat(f.fourcc) ? V4L2_YCBCR_ENC_601 : V4L2_MAP_YCBCR_ENC_DEFAULT(f.colorspace);
}

// Whether the values span all of 0..255 rather than video's 16..235 (and
// 16..240 for colour), by the same rules.
bool RangeIsFull(const DeviceFormat& f) {
    const std::uint32_t encoding = EncodingOf(f);
    // xvYCC keeps video's range and puts colours beyond it in the headroom.
    if (encoding == V4L2_YCBCR_ENC_XV601 || encoding == V4L2_YCBCR_ENC_XV709) return false;
    if (f.quantization == V4L2_QUANTIZATION_FULL_RANGE) return true;
    if (f.quantization == V4L2_QUANTIZATION_LIM_RANGE) return false;
    // Grey levels, like RGB, are full range unless the device says not.
    const bool grey = f.fourcc == V4L2_PIX_FMT_GREY;
    return IsJpegFormat(f.fourcc) ||
           V4L2_MAP_QUANTIZATION_DEFAULT(grey, f.colorspace, encoding) == V4L2_QUANTIZATION_FULL_RANGE;
}

// The chroma planes of the planar formats: NV12 one interleaved plane of
// the luma's row bytes, YU12 two planes of half of them, each half high.
std::size_t ChromaBytes(std::uint32_t fourcc, std::size_t stride, int height) {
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
    const bool yuyv = fourcc == V4L2_PIX_FMT_YUYV;
    PackedRow row = yuyv ? libyuv::YUY2ToARGBRow_C : libyuv::UYVYToARGBRow_C;
#if defined(HAS_YUY2TOARGBROW_SSSE3) && defined(HAS_UYVYTOARGBROW_SSSE3)
    if (libyuv::TestCpuFlag(libyuv::kCpuHasSSSE3)) {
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
    const int stride = static_cast<int>(f.bytesPerLine);
    auto* out = reinterpret_cast<std::uint8_t*>(dst);
    const int outStride = width * 4;
    const std::size_t plane = static_cast<std::size_t>(stride) * static_cast<std::size_t>(f.height);
    auto at = [&](const std::uint8_t* base, int rowBytes, int x, int y) {
        return base + static_cast<std::ptrdiff_t>(y) * rowBytes + x;
    };
    switch (f.fourcc) {
        case V4L2_PIX_FMT_YUYV:  // a pair of pixels shares its colour: start on an even column
        case V4L2_PIX_FMT_UYVY:
            return ConvertPacked(f, at(data, stride, left * 2, top), stride, out, outStride, width, height);
        case V4L2_PIX_FMT_NV12:
            return libyuv::NV12ToARGBMatrix(at(data, stride, left, top), stride,
                                            at(data + plane, stride, left, top / 2), stride, out, outStride,
                                            &YuvMatrixOf(f), width, height);
        case V4L2_PIX_FMT_YUV420: {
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
        default: return -1;
    }
}

}  // namespace

const std::vector<std::uint32_t>& ConvertibleFormats() {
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

std::uint32_t MinBytesPerLine(std::uint32_t fourcc, int width) {
    const Layout* layout = LayoutOf(fourcc);
    if (!layout || width < 1 || width > kMaxFrameSide) return 0;
    return static_cast<std::uint32_t>(width * layout->bytesPerPixel);
}

std::size_t FrameBytes(const DeviceFormat& f) {
    const std::uint32_t least = MinBytesPerLine(f.fourcc, f.width);
    if (least == 0 || f.height < 1 || f.height > kMaxFrameSide || f.bytesPerLine < least ||
        f.bytesPerLine > 4u * kMaxFrameSide)
        return 0;
    const std::size_t stride = f.bytesPerLine;
    return stride * static_cast<std::size_t>(f.height) + ChromaBytes(f.fourcc, stride, f.height);
}

bool UsableFormat(const DeviceFormat& f) {
    if (IsJpegFormat(f.fourcc))
        return f.width >= 1 && f.width <= kMaxFrameSide && f.height >= 1 && f.height <= kMaxFrameSide;
    return FrameBytes(f) != 0;
}

const libyuv::YuvConstants& YuvMatrixOf(const DeviceFormat& f) {
    const bool full = RangeIsFull(f);
    switch (EncodingOf(f)) {
        // SMPTE 240M's weights lie nearest BT.709's, and libyuv has no
        // constant-luminance BT.2020: the matrices closest to each.
        case V4L2_YCBCR_ENC_709:
        case V4L2_YCBCR_ENC_XV709:
        case V4L2_YCBCR_ENC_SMPTE240M: return full ? libyuv::kYuvF709Constants : libyuv::kYuvH709Constants;
        case V4L2_YCBCR_ENC_BT2020:
        case V4L2_YCBCR_ENC_BT2020_CONST_LUM: return full ? libyuv::kYuvV2020Constants : libyuv::kYuv2020Constants;
        default: return full ? libyuv::kYuvJPEGConstants : libyuv::kYuvI601Constants;
    }
}

bool ConvertDeviceFrame(const DeviceFormat& format, const std::uint8_t* data, std::size_t used, int trimLeft,
                        int trimTop, Picture& out) {
    if (IsJpegFormat(format.fourcc)) return DecodeJpegFrame(format, data, used, trimLeft, trimTop, out);
    const std::size_t bytes = FrameBytes(format);
    if (bytes == 0 || !data || used < bytes) return false;
    // Chroma is shared by pixel pairs (and row pairs): trims move by two.
    const int left = std::clamp(trimLeft, 0, format.width - 1) & ~1;
    const int top = std::clamp(trimTop, 0, format.height - 1) & ~1;
    const int width = format.width - left, height = format.height - top;
    if (width < 1 || height < 1) return false;
    out.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    out.width = width;
    out.height = height;
    return Convert(format, data, left, top, width, height, out.pixels.data()) == 0;
}

namespace {

// Scales `in` to width x height into `out`, rows of `width` pixels.
void ScaleInto(const Picture& in, int width, int height, std::uint32_t* out) {
    if (in.width == width && in.height == height) {
        std::copy(in.pixels.begin(), in.pixels.end(), out);
        return;
    }
    libyuv::ARGBScale(reinterpret_cast<const std::uint8_t*>(in.pixels.data()), in.width * 4, in.width, in.height,
                      reinterpret_cast<std::uint8_t*>(out), width * 4, width, height, libyuv::kFilterBilinear);
}

}  // namespace

void ScalePicture(const Picture& in, int width, int height, Picture& out) {
    out.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    out.width = width;
    out.height = height;
    ScaleInto(in, width, height, out.pixels.data());
}

void DrawNotice(const NoticeMask& mask, int width, int height, Picture& out) {
    constexpr std::uint32_t kBackground = 0xFF202830, kWords = 0xFFFFFFFF;
    out.width = width;
    out.height = height;
    out.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), kBackground);
    // Output pixels a mask pixel takes: the words fill 80% of the width at
    // most, and a third of the height.
    const double scale = std::min(0.8 * width / mask.width, height / 3.0 / mask.height);
    const int wordsWidth = static_cast<int>(mask.width * scale), wordsHeight = static_cast<int>(mask.height * scale);
    const int left = (width - wordsWidth) / 2, top = (height - wordsHeight) / 2;
    const int rowBytes = (mask.width + 7) / 8;
    for (int y = 0; y < wordsHeight; ++y) {
        const int my = std::min(static_cast<int>(y / scale), mask.height - 1);
        std::uint32_t* row = out.pixels.data() + static_cast<std::size_t>(top + y) * width + left;
        for (int x = 0; x < wordsWidth; ++x) {
            const int mx = std::min(static_cast<int>(x / scale), mask.width - 1);
            if (mask.bits[my * rowBytes + mx / 8] & (0x80 >> (mx % 8))) row[x] = kWords;
        }
    }
}

void PaintScaled(HWND window, const Picture& in, int width, int height, Picture& scratch) {
    if (!window || in.Empty()) return;
    // Scaled where the screen reads it, with no copy on the way.
    if (win::PaintSurfaceInPlace(window, width, height, [&](std::uint32_t* surface) {
            ScaleInto(in, width, height, surface);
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

void Sharpen(std::uint32_t* pixels, int width, int height, int sharpness, std::vector<std::uint32_t>& row) {
    // A horizontal peaking filter, as a video decoder has: each channel
    // moves away from its (1 2 1)/4 blur by sharpness/8 of the difference,
    // so edges steepen above 0 and soften below; at -8 the pixel is the
    // blur itself, at 8 it is twice as far from it as it was.
    //
    // A row is taken as bytes (blue, green, red, unused, ...): a channel's
    // neighbours are 4 bytes away, so one plain loop over the bytes does all
    // channels and vectorises. The unused byte has equal neighbours and stays.
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t bytes = w * 4;
    row.resize(w + 2);
    std::uint8_t* padded = reinterpret_cast<std::uint8_t*>(row.data());
    for (int y = 0; y < height; ++y) {
        std::uint32_t* out32 = pixels + static_cast<std::size_t>(y) * w;
        row[0] = out32[0];
        std::memcpy(row.data() + 1, out32, bytes);
        row[w + 1] = out32[w - 1];
        const std::uint8_t* in = padded + 4;
        std::uint8_t* out = reinterpret_cast<std::uint8_t*>(out32);
        std::size_t i = 0;
#if defined(__SSE2__)
        // 16 bytes at a time in 16-bit lanes: 32c + s(2c - l - r) + 16 lies
        // in -4064..12256, and packing back to bytes clamps to 0..255.
        const __m128i zero = _mm_setzero_si128(), factor = _mm_set1_epi16(static_cast<short>(sharpness)),
                      half = _mm_set1_epi16(16);
        auto lanes = [&](__m128i c, __m128i l, __m128i r) {
            __m128i detail = _mm_sub_epi16(_mm_add_epi16(c, c), _mm_add_epi16(l, r));
            __m128i v = _mm_add_epi16(_mm_slli_epi16(c, 5), _mm_mullo_epi16(detail, factor));
            return _mm_srai_epi16(_mm_add_epi16(v, half), 5);
        };
        for (; i + 16 <= bytes; i += 16) {
            __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
            __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i - 4));
            __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 4));
            __m128i low = lanes(_mm_unpacklo_epi8(c, zero), _mm_unpacklo_epi8(l, zero), _mm_unpacklo_epi8(r, zero));
            __m128i high = lanes(_mm_unpackhi_epi8(c, zero), _mm_unpackhi_epi8(l, zero), _mm_unpackhi_epi8(r, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(low, high));
        }
#endif
        for (; i < bytes; ++i) {
            const int c = in[i];
            int v = (32 * c + sharpness * (2 * c - in[i - 4] - in[i + 4]) + 16) >> 5;
            v = v < 0 ? 0 : v > 255 ? 255 : v;
            out[i] = static_cast<std::uint8_t>(v);
        }
    }
}

}  // namespace kivo
