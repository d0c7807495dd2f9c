// SPDX-License-Identifier: MIT
// The board's index vocabularies and limits, as the library and the programs
// that drive it both count them.
#pragma once

#include <cstddef>

namespace kivo {

constexpr int kConnectors = 3;  // 0 CCD, 1 VIDEO, 2 S-VIDEO
constexpr int kStandards = 3;   // 0 NTSC, 1 PAL, 2 SECAM
constexpr int kControls = 5;    // 0 brightness, 1 saturation, 2 hue, 3 sharpness, 4 contrast
constexpr int kBrightness = 0, kSaturation = 1, kHue = 2, kSharpness = 3, kContrast = 4;

// Pixel formats of a grab: 0 16-bit 5-5-5, 1 16-bit 5-6-5, 2 24-bit, 3 32-bit.
constexpr int kFormats = 4;
constexpr int kDefaultFormat = 2;  // what a format outside 0..3 takes

// The output window's size the board paints, a side.
constexpr int kMaxOutputSide = 2048;
// A device frame's size the board takes, a side.
constexpr int kMaxFrameSide = 8192;

// The buffer a program hands the settings calls, in bytes.
constexpr std::size_t kSettingsBufferSize = 128;

}  // namespace kivo
