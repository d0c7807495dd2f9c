// SPDX-License-Identifier: MIT
#include "mjpeg.h"

#include "base/rules.h"
#include "colour_matrix.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>  // jpeglib.h uses FILE without including it
#include <vector>

#include <jpeglib.h>
#include <libyuv/convert_argb.h>
#include <libyuv/planar_functions.h>

namespace kivo {
namespace {

// What libjpeg may allocate for one frame beyond our picture: a sequential
// frame at the largest side needs a few megabytes of rows.
constexpr long kDecoderMemory = 64L << 20;

// The scales chosen for a window, least first: those libjpeg-turbo has
// vector code for. The others (3/8, 5/8 to 7/8) run plain C transforms that
// cost more than the next of these: 5/8 to 7/8 more than a whole decode.
// An eighth is left out too: it gives each block one pixel and spreads a
// subsampled colour over two of them unfiltered, colour fringes a filtered
// scale of a larger decode does not have.
constexpr int kFastJpegScales[] = {2, 4};

// A side decoded at scale/8, as libjpeg rounds it: up.
int DecodedSide(int side, int scale) { return (side * scale + kJpegWholeScale - 1) / kJpegWholeScale; }

// libjpeg reports errors through its error manager, which by default prints
// and exits. Ours jumps back into the decode; a warning (corrupt data,
// premature end, extraneous bytes) jumps too, as its picture is not whole.
struct ErrorJump {
    jpeg_error_mgr manager;  // first: libjpeg hands back a pointer to it
    std::jmp_buf jump;
};

[[noreturn]] void JumpOut(j_common_ptr info) { std::longjmp(reinterpret_cast<ErrorJump*>(info->err)->jump, 1); }

void JumpOnWarning(j_common_ptr info, int level) {
    if (level < 0) JumpOut(info);  // level >= 0 is trace output, off by default
}

void Silent(j_common_ptr) {}

class JpegDecoder {
public:
    JpegDecoder() {
        info_.err = jpeg_std_error(&errors_.manager);
        errors_.manager.error_exit = JumpOut;
        errors_.manager.emit_message = JumpOnWarning;
        errors_.manager.output_message = Silent;
    }
    ~JpegDecoder() { Release(); }
    JpegDecoder(const JpegDecoder&) = delete;
    JpegDecoder& operator=(const JpegDecoder&) = delete;

    // Decodes the whole frame into `out`, which keeps its memory between
    // frames, so a steady size allocates nothing; false on any fault, the
    // decoder ready again and `out` then not a picture.
    bool Decode(const DeviceFormat& format, const std::uint8_t* data, std::size_t used, int scale, Picture& out) {
        if (!Renew()) return false;
        if (setjmp(errors_.jump) != 0) {
            jpeg_abort_decompress(&info_);
            return false;
        }
        jpeg_mem_src(&info_, data, used);
        // The size is checked before anything of the picture's size is
        // allocated: a header may claim any size up to 65535 x 65535. A
        // camera's motion JPEG is sequential; a progressive frame would need
        // memory for the whole frame's coefficients and may have any number
        // of scans.
        if (jpeg_read_header(&info_, TRUE) != JPEG_HEADER_OK || info_.progressive_mode ||
            info_.image_width != static_cast<JDIMENSION>(format.width) ||
            info_.image_height != static_cast<JDIMENSION>(format.height)) {
            jpeg_abort_decompress(&info_);
            return false;
        }
        // JPEG's colours are full-range BT.601, which libjpeg converts
        // itself; a device that says its frames hold other Y'CbCr values
        // gets them as they are, for libyuv to convert by its matrix.
        const libyuv::YuvConstants& matrix = YuvMatrixOf(format);
        const bool ownMatrix = &matrix != &libyuv::kYuvJPEGConstants && info_.jpeg_color_space == JCS_YCbCr;
        info_.out_color_space = ownMatrix ? JCS_YCbCr : JCS_EXT_BGRX;  // BGRX: 0xXXRRGGBB in memory
        info_.scale_num = static_cast<unsigned>(scale);
        info_.scale_denom = kJpegWholeScale;
        jpeg_start_decompress(&info_);
        const JDIMENSION width = info_.output_width, height = info_.output_height;
        if (width != static_cast<JDIMENSION>(DecodedSide(format.width, scale)) ||
            height != static_cast<JDIMENSION>(DecodedSide(format.height, scale)) ||
            info_.output_components != (ownMatrix ? 3 : 4)) {
            jpeg_abort_decompress(&info_);
            return false;
        }
        out.width = out.height = 0;  // not a picture until the whole frame is in
        out.pixels.resize(static_cast<std::size_t>(width) * height);
        if (ownMatrix)
            ReadByMatrix(matrix, out);
        else
            ReadRows(out);
        // Reads on to the end marker: data cut short or running on past the
        // last block is a warning here.
        jpeg_finish_decompress(&info_);
        out.width = static_cast<int>(width);
        out.height = static_cast<int>(height);
        return true;
    }

private:
    static constexpr JDIMENSION kRowsAtOnce = 16;

    // The rows as libjpeg converts them, straight into the picture.
    void ReadRows(Picture& out) {
        const JDIMENSION width = info_.output_width;
        JSAMPROW rows[kRowsAtOnce];
        while (info_.output_scanline < info_.output_height) {
            const JDIMENSION count = std::min(kRowsAtOnce, info_.output_height - info_.output_scanline);
            for (JDIMENSION i = 0; i < count; ++i)
                rows[i] = reinterpret_cast<JSAMPROW>(out.pixels.data() +
                                                     static_cast<std::size_t>(info_.output_scanline + i) * width);
            jpeg_read_scanlines(&info_, rows, count);
        }
    }

    // The rows' Y'CbCr values, a few rows at a time, split into planes and
    // converted into the picture by `matrix`.
    void ReadByMatrix(const libyuv::YuvConstants& matrix, Picture& out) {
        const JDIMENSION width = info_.output_width;
        const std::size_t w = width, rowBytes = 3 * w;
        packed_.resize(rowBytes * kRowsAtOnce);
        planes_.resize(3 * w * kRowsAtOnce);
        std::uint8_t* y = planes_.data();
        std::uint8_t* u = y + w * kRowsAtOnce;
        std::uint8_t* v = u + w * kRowsAtOnce;
        const int stride = static_cast<int>(width);
        JSAMPROW rows[kRowsAtOnce];
        while (info_.output_scanline < info_.output_height) {
            const JDIMENSION first = info_.output_scanline;
            const JDIMENSION count = std::min(kRowsAtOnce, info_.output_height - first);
            for (JDIMENSION i = 0; i < count; ++i) rows[i] = packed_.data() + rowBytes * i;
            const int got = static_cast<int>(jpeg_read_scanlines(&info_, rows, count));
            // libjpeg's three components a pixel split as libyuv takes them.
            libyuv::SplitRGBPlane(packed_.data(), static_cast<int>(rowBytes), y, stride, u, stride, v, stride, stride,
                                  got);
            libyuv::I444ToARGBMatrix(y, stride, u, stride, v, stride,
                                     reinterpret_cast<std::uint8_t*>(out.pixels.data() + first * w), stride * 4,
                                     &matrix, stride, got);
        }
    }

    // A decompressor keeps every Huffman and quantization table a frame
    // defined, and uses them for a later frame that lacks its own: a frame
    // without Huffman tables would decode with the previous frame's (even
    // another device's) instead of the standard ones. libjpeg cannot forget
    // a table without leaking it, so each frame gets a fresh decompressor:
    // a few small allocations against a whole frame's decoding.
    bool Renew() {
        Release();
        if (setjmp(errors_.jump) != 0) return false;  // out of memory creating it
        jpeg_create_decompress(&info_);
        info_.mem->max_memory_to_use = kDecoderMemory;
        ready_ = true;
        return true;
    }
    void Release() {
        if (ready_) jpeg_destroy_decompress(&info_);
        ready_ = false;
    }

    jpeg_decompress_struct info_{};
    ErrorJump errors_{};
    std::vector<std::uint8_t> packed_, planes_;  // rows of Y'CbCr on their way: kept between frames
    bool ready_ = false;
};

// Each frame thread decodes with its own decoder, kept for its next frame.
JpegDecoder& ThreadDecoder() {
    thread_local JpegDecoder decoder;
    return decoder;
}

}  // namespace

bool IsJpegFormat(std::uint32_t fourcc) { return fourcc == V4L2_PIX_FMT_MJPEG || fourcc == V4L2_PIX_FMT_JPEG; }

namespace {

// A trim taken at scale/8: the nearest whole pixel, leaving at least one.
int ScaledTrim(int side, int trim, int scale) {
    return std::min((EvenTrim(trim, side) * scale + kJpegWholeScale / 2) / kJpegWholeScale,
                    DecodedSide(side, scale) - 1);
}

}  // namespace

int ScaledJpegSide(int side, int trim, int scale) { return DecodedSide(side, scale) - ScaledTrim(side, trim, scale); }

int JpegScaleFor(const DeviceFormat& format, int trimLeft, int trimTop, int width, int height) {
    for (int scale : kFastJpegScales)
        if (ScaledJpegSide(format.width, trimLeft, scale) >= width &&
            ScaledJpegSide(format.height, trimTop, scale) >= height)
            return scale;
    return kJpegWholeScale;
}

bool DecodeJpegFrame(const DeviceFormat& format, const std::uint8_t* data, std::size_t used, int trimLeft,
                     int trimTop, int scale, Picture& out) {
    if (!IsJpegFormat(format.fourcc) || !data || used == 0 || format.width < 1 || format.width > kMaxFrameSide ||
        format.height < 1 || format.height > kMaxFrameSide || scale < 1 || scale > kJpegWholeScale)
        return false;
    if (!ThreadDecoder().Decode(format, data, used, scale, out)) return false;
    const int left = ScaledTrim(format.width, trimLeft, scale), top = ScaledTrim(format.height, trimTop, scale);
    if (left == 0 && top == 0) return true;
    // Trimmed in place: each kept row moves to where it goes, never past
    // one still to move.
    const int decodedWidth = out.width;
    const int width = out.width - left, height = out.height - top;
    for (int y = 0; y < height; ++y) {
        const auto from = out.pixels.begin() + static_cast<std::ptrdiff_t>(y + top) * decodedWidth + left;
        std::copy(from, from + width, out.pixels.begin() + static_cast<std::ptrdiff_t>(y) * width);
    }
    out.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    out.width = width;
    out.height = height;
    return true;
}

}  // namespace kivo
