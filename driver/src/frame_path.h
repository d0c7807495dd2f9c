// SPDX-License-Identifier: MIT
// The frame path both boards share: device frames converted to pictures,
// pictures scaled to the output window and painted into it, and the
// sharpness filter.
#pragma once

#include "win/win.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace libyuv {
struct YuvConstants;
}

namespace kivo {

// A picture: 32-bit pixels 0xXXRRGGBB (blue in the lowest byte, as a 32-bit
// DIB), rows top first, exactly `width` pixels a row.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    bool Empty() const { return width <= 0 || height <= 0; }
};

// A frame size the frame path takes, a side.
constexpr int kMaxFrameSide = 8192;

// How a device lays out its frames: a V4L2 pixel format (fourcc), the
// picture's size and the bytes of one row of its first plane; and how its
// Y'CbCr values stand for colours, as V4L2 describes it (V4L2_COLORSPACE_*,
// V4L2_YCBCR_ENC_*, V4L2_QUANTIZATION_*; 0 where the device leaves one to
// its colorspace's default).
struct DeviceFormat {
    std::uint32_t fourcc = 0;
    int width = 0;
    int height = 0;
    std::uint32_t bytesPerLine = 0;
    std::uint32_t colorspace = 0;
    std::uint32_t ycbcrEncoding = 0;
    std::uint32_t quantization = 0;
};

// The device formats the frame path converts, best first: what analog
// grabbers deliver, then the common uncompressed ones, then the compressed
// JPEG ones (see mjpeg.h).
const std::vector<std::uint32_t>& ConvertibleFormats();
bool IsConvertible(std::uint32_t fourcc);
// The least bytes a row of the first plane takes at `width`.
std::uint32_t MinBytesPerLine(std::uint32_t fourcc, int width);
// The bytes a whole frame takes; 0 when the format is not usable (unknown
// fourcc, size outside 1..kMaxFrameSide, rows shorter than their pixels)
// and for a compressed format, whose frames have no fixed size.
std::size_t FrameBytes(const DeviceFormat& format);
// Whether frames of the format can be converted: a fixed size FrameBytes
// gives, or a compressed format of a size within 1..kMaxFrameSide.
bool UsableFormat(const DeviceFormat& format);

// The matrix and range that turn the format's Y'CbCr values into RGB, as
// libyuv's constants: BT.601, BT.709 or BT.2020, limited or full range. What
// the device leaves unset (or sets to a value unknown here) is its
// colorspace's default; a JPEG format's is JPEG's own, full-range BT.601.
const libyuv::YuvConstants& YuvMatrixOf(const DeviceFormat& format);

// Converts a frame of `used` bytes, less `trimLeft` columns and `trimTop`
// rows, into `out`, its Y'CbCr values by the format's matrix and range
// (YuvMatrixOf). False, with `out` untouched, when the frame is shorter than
// its format or the trim leaves nothing; a compressed frame also when it
// does not decode whole at exactly the format's size, and `out` is then left
// empty once its decoding began (a compressed frame is decoded in `out`, so
// that no third frame is held).
bool ConvertDeviceFrame(const DeviceFormat& format, const std::uint8_t* data, std::size_t used, int trimLeft,
                        int trimTop, Picture& out);

// Scales `in` to width x height (filtered) into `out`.
void ScalePicture(const Picture& in, int width, int height, Picture& out);

// A horizontal peaking filter in place; `row` is scratch memory kept by the
// caller. Sharpness -8..8: below 0 softens edges, above 0 steepens them.
void Sharpen(std::uint32_t* pixels, int width, int height, int sharpness, std::vector<std::uint32_t>& row);

struct NoticeMask;
// A notice for the live window ("no signal", say): its words in white on a
// dark picture of width x height, as large as fit in most of it, centred.
void DrawNotice(const NoticeMask& mask, int width, int height, Picture& out);

// Paints `in` scaled to the window's client size, width x height: straight
// into its surface where the surface takes it in place, else through
// `scratch` and PaintPicture; nothing when the window is gone.
void PaintScaled(HWND window, const Picture& in, int width, int height, Picture& scratch);

// Paints a picture of exactly the client size given into the window through
// the device-context calls; nothing when the window is gone.
void PaintPicture(HWND window, const std::uint32_t* pixels, int width, int height);

}  // namespace kivo
