// SPDX-License-Identifier: MIT
// Y'CbCr by the textbook formulas, for the tests to encode frames with and
// to decode what a frame holds, apart from the conversion under test:
//   Y' = Kr R' + (1 - Kr - Kb) G' + Kb B',  Pb = (B' - Y') / (2 (1 - Kb)),
//   Pr = (R' - Y') / (2 (1 - Kr)),
// in 8 bits Y = 16 + 219 Y', C = 128 + 224 P at limited range and
// Y = 255 Y', C = 128 + 255 P at full range.
#pragma once

#include <linux/videodev2.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace kivo::test {

struct YuvMatrix {
    const char* name;
    double kr, kb;
    bool full;
    std::uint32_t encoding;      // V4L2_YCBCR_ENC_* a device says it with
    std::uint32_t quantization;  // V4L2_QUANTIZATION_*
};

constexpr YuvMatrix kBt601{"BT.601 limited", 0.299, 0.114, false, V4L2_YCBCR_ENC_601, V4L2_QUANTIZATION_LIM_RANGE};
constexpr YuvMatrix kBt601Full{"BT.601 full", 0.299, 0.114, true, V4L2_YCBCR_ENC_601, V4L2_QUANTIZATION_FULL_RANGE};
constexpr YuvMatrix kBt709{"BT.709 limited", 0.2126, 0.0722, false, V4L2_YCBCR_ENC_709, V4L2_QUANTIZATION_LIM_RANGE};
constexpr YuvMatrix kBt709Full{"BT.709 full", 0.2126, 0.0722, true, V4L2_YCBCR_ENC_709, V4L2_QUANTIZATION_FULL_RANGE};
constexpr YuvMatrix kBt2020{"BT.2020 limited", 0.2627, 0.0593, false, V4L2_YCBCR_ENC_BT2020,
                            V4L2_QUANTIZATION_LIM_RANGE};
constexpr YuvMatrix kBt2020Full{"BT.2020 full", 0.2627, 0.0593, true, V4L2_YCBCR_ENC_BT2020,
                                V4L2_QUANTIZATION_FULL_RANGE};
constexpr YuvMatrix kAllMatrices[] = {kBt601, kBt601Full, kBt709, kBt709Full, kBt2020, kBt2020Full};

struct Ycbcr {
    int y, cb, cr;
};

inline int Clamp8(double v) { return static_cast<int>(std::clamp(std::lround(v), 0L, 255L)); }

// 0xRRGGBB to 8-bit Y'CbCr.
inline Ycbcr Encode(std::uint32_t rgb, const YuvMatrix& m) {
    const double r = (rgb >> 16 & 255) / 255.0, g = (rgb >> 8 & 255) / 255.0, b = (rgb & 255) / 255.0;
    const double y = m.kr * r + (1 - m.kr - m.kb) * g + m.kb * b;
    const double pb = (b - y) / (2 * (1 - m.kb)), pr = (r - y) / (2 * (1 - m.kr));
    if (m.full) return {Clamp8(255 * y), Clamp8(128 + 255 * pb), Clamp8(128 + 255 * pr)};
    return {Clamp8(16 + 219 * y), Clamp8(128 + 224 * pb), Clamp8(128 + 224 * pr)};
}

// 8-bit Y'CbCr to 0xRRGGBB, each channel clamped into 0..255.
inline std::uint32_t Decode(Ycbcr c, const YuvMatrix& m) {
    const double y = m.full ? c.y / 255.0 : (c.y - 16) / 219.0;
    const double pb = (c.cb - 128) / (m.full ? 255.0 : 224.0), pr = (c.cr - 128) / (m.full ? 255.0 : 224.0);
    const double r = y + 2 * (1 - m.kr) * pr, b = y + 2 * (1 - m.kb) * pb;
    const double g = (y - m.kr * r - m.kb * b) / (1 - m.kr - m.kb);
    return static_cast<std::uint32_t>(Clamp8(255 * r)) << 16 | static_cast<std::uint32_t>(Clamp8(255 * g)) << 8 |
           static_cast<std::uint32_t>(Clamp8(255 * b));
}

inline int Channel(std::uint32_t rgb, int shift) { return static_cast<int>(rgb >> shift & 255); }

// The largest difference of red or green between two 0xRRGGBB colours.
inline int RedGreenDistance(std::uint32_t a, std::uint32_t b) {
    return std::max(std::abs(Channel(a, 16) - Channel(b, 16)), std::abs(Channel(a, 8) - Channel(b, 8)));
}

// libyuv's fixed point holds the weight of Cb in blue to at most 2.0, where
// BT.709 and BT.2020 at limited range need 2.112 and 2.141: their blue may
// land up to 5% of Cb's swing off, 12 levels at the most saturated colours.
inline int BlueSlack(const YuvMatrix& m) { return m.full || m.kb > 0.1 ? 0 : 12; }

// Whether `got` is `want` within `tolerance` a channel, blue within the
// matrix's slack more.
inline bool Near(std::uint32_t got, std::uint32_t want, int tolerance, const YuvMatrix& m) {
    return RedGreenDistance(got, want) <= tolerance &&
           std::abs(Channel(got, 0) - Channel(want, 0)) <= tolerance + BlueSlack(m);
}

}  // namespace kivo::test
