// SPDX-License-Identifier: MIT
// How a device's Y'CbCr values stand for colours: the matrix and range of
// its format, as V4L2 describes them.
#pragma once

#include "picture.h"

namespace libyuv {
struct YuvConstants;
}

namespace kivo {

// The matrix and range that turn the format's Y'CbCr values into RGB, as
// libyuv's constants: BT.601, BT.709 or BT.2020, limited or full range. What
// the device leaves unset (or sets to a value unknown here) is its
// colorspace's default; a JPEG format's is JPEG's own, full-range BT.601.
const libyuv::YuvConstants& YuvMatrixOf(const DeviceFormat& format);

// Whether the format's values span all of 0..255 rather than video's
// 16..235 (and 16..240 for colour), by the same rules.
bool RangeIsFull(const DeviceFormat& format);

}  // namespace kivo
