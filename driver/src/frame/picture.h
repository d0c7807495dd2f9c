// SPDX-License-Identifier: MIT
// What the frame path works on: pictures, and device frames as a device
// lays them out.
#pragma once

#include "kivo/vocabulary.h"

#include <cstdint>
#include <vector>

namespace kivo {

// A picture: 32-bit pixels 0xXXRRGGBB (blue in the lowest byte, as a 32-bit
// DIB), rows top first, exactly `width` pixels a row.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    bool Empty() const { return width <= 0 || height <= 0; }
};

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

}  // namespace kivo
