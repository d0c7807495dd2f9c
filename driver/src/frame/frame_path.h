// SPDX-License-Identifier: MIT
// Device frames converted to pictures, and pictures scaled.
#pragma once

#include "picture.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kivo {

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
// The same into `out`, width x height pixels, rows top first and `stride`
// pixels apart.
void ScalePictureInto(const Picture& in, int width, int height, std::uint32_t* out, int stride);

}  // namespace kivo
