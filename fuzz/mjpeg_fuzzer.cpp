// SPDX-License-Identifier: MIT
// Motion JPEG frames from a device. The input is a frame's format and trim
// (six bytes: width - 1 and height - 1, 16-bit big-endian, each taken modulo
// 512; the left and top trims) and then the frame's bytes. A frame decodes to
// a picture of exactly the trimmed size, the same however often and under
// either JPEG format, with the trim cutting the whole picture; or it is
// refused and the picture is untouched, or empty once its decoding began. A
// device's own matrix (BT.709) decodes the same frames. Decoded smaller, at a
// scale of libjpeg-turbo's (one the input picks, and the one chosen for a
// window), a frame decodes exactly when it decodes whole, at the scaled size
// less the scaled trim: a frame broken for the whole decode is never shown
// small. Never a crash, a hang or a runaway allocation.
#include "scratch.h"

#include "frame/frame_path.h"
#include "frame/mjpeg.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <string>

namespace {

using fuzz::Check;
using kivo::DeviceFormat;
using kivo::Picture;

constexpr int kLargestSide = 512;  // a few frames of this size stay far under the run's memory bound
constexpr std::size_t kPrefix = 6;

int Side(const std::uint8_t* bytes) { return 1 + (bytes[0] << 8 | bytes[1]) % kLargestSide; }

Picture Sentinel() {
    Picture p;
    p.width = 2;
    p.height = 1;
    p.pixels = {0xDEAD, 0xBEEF};
    return p;
}

std::string Size(const Picture& p) { return std::to_string(p.width) + "x" + std::to_string(p.height); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < kPrefix) return 0;
    const DeviceFormat format{V4L2_PIX_FMT_MJPEG, Side(data), Side(data + 2), 0};
    const int trimLeft = data[4], trimTop = data[5];
    const std::uint8_t* frame = data + kPrefix;
    const std::size_t used = size - kPrefix;

    Picture trimmed = Sentinel();
    const bool decoded = kivo::ConvertDeviceFrame(format, frame, used, trimLeft, trimTop, trimmed);
    // A scale the input picks (from its length), and the one chosen for a
    // window a third of the frame's size.
    const int scales[] = {1 + static_cast<int>(used % kivo::kJpegWholeScale),
                          kivo::JpegScaleFor(format, trimLeft, trimTop, format.width / 3, format.height / 3)};
    for (int scale : scales) {
        Picture small = Sentinel();
        const bool decodedSmall = kivo::DecodeJpegFrame(format, frame, used, trimLeft, trimTop, scale, small);
        Check(decodedSmall == decoded, "a frame decodes at a scale exactly when it decodes whole",
              std::to_string(scale) + "/8: " + (decodedSmall ? "decoded" : "refused"));
        if (!decodedSmall) continue;
        Check(small.width == kivo::ScaledJpegSide(format.width, trimLeft, scale) &&
                  small.height == kivo::ScaledJpegSide(format.height, trimTop, scale),
              "decoded at a scale: the scaled size less the scaled trim", std::to_string(scale) + "/8: " + Size(small));
        Check(small.pixels.size() == static_cast<std::size_t>(small.width) * static_cast<std::size_t>(small.height),
              "the picture decoded at a scale holds its pixels");
    }
    if (!decoded) {
        const Picture untouched = Sentinel();
        const bool same = trimmed.width == untouched.width && trimmed.height == untouched.height &&
                          trimmed.pixels == untouched.pixels;
        Check(same || (trimmed.width == 0 && trimmed.height == 0),
              "a refused frame leaves the picture untouched, or empty once its decoding began");
        return 0;
    }
    const int left = std::clamp(trimLeft, 0, format.width - 1) & ~1;
    const int top = std::clamp(trimTop, 0, format.height - 1) & ~1;
    Check(trimmed.width == format.width - left && trimmed.height == format.height - top,
          "the picture is the format's size less the trim", Size(trimmed));
    Check(trimmed.pixels.size() == static_cast<std::size_t>(trimmed.width) * static_cast<std::size_t>(trimmed.height),
          "the picture holds its pixels");

    Picture whole;
    Check(kivo::ConvertDeviceFrame({V4L2_PIX_FMT_JPEG, format.width, format.height, 0}, frame, used, 0, 0, whole),
          "a frame that decoded decodes again, as plain JPEG too");
    Check(whole.width == format.width && whole.height == format.height, "untrimmed, the whole format", Size(whole));
    // A device that says its frames hold BT.709 gets them through libyuv's
    // matrix rather than libjpeg's: the same frames decode, at the same size.
    DeviceFormat bt709{V4L2_PIX_FMT_MJPEG, format.width, format.height, 0};
    bt709.ycbcrEncoding = V4L2_YCBCR_ENC_709;
    Picture byMatrix;
    Check(kivo::ConvertDeviceFrame(bt709, frame, used, 0, 0, byMatrix), "a frame that decoded decodes by BT.709 too");
    Check(byMatrix.width == format.width && byMatrix.height == format.height &&
              byMatrix.pixels.size() == whole.pixels.size(),
          "by BT.709, the whole format", Size(byMatrix));
    for (int y = 0; y < trimmed.height; ++y)
        Check(std::equal(trimmed.pixels.begin() + static_cast<std::ptrdiff_t>(y) * trimmed.width,
                         trimmed.pixels.begin() + static_cast<std::ptrdiff_t>(y + 1) * trimmed.width,
                         whole.pixels.begin() + static_cast<std::ptrdiff_t>(y + top) * whole.width + left),
              "the trimmed picture is the whole one less its left columns and top rows", std::to_string(y));
    return 0;
}
