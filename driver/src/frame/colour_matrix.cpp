// SPDX-License-Identifier: MIT
#include "colour_matrix.h"

#include "mjpeg.h"

#include <linux/videodev2.h>

#include <libyuv/convert_argb.h>

namespace kivo {
namespace {

// The device's Y'CbCr encoding (V4L2_YCBCR_ENC_*): where it left it unset
// or gave one unknown here, its colorspace's default; a JPEG frame's is
// JPEG's own.
std::uint32_t EncodingOf(const DeviceFormat& f) {
    const std::uint32_t encoding = f.ycbcrEncoding;
    if (encoding != V4L2_YCBCR_ENC_DEFAULT && encoding <= V4L2_YCBCR_ENC_SMPTE240M) return encoding;
    return IsJpegFormat(f.fourcc) ? V4L2_YCBCR_ENC_601 : V4L2_MAP_YCBCR_ENC_DEFAULT(f.colorspace);
}

}  // namespace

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

}  // namespace kivo
