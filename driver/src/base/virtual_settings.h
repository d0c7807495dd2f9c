// SPDX-License-Identifier: MIT
// The virtual board's settings, as its settings file's [KIVO] section keeps
// them, and the ranges they take.
#pragma once

#include "kivo/vocabulary.h"
#include "rules.h"

#include <array>
#include <cstdint>

namespace kivo {

// The raw area a viewport is cut from. The program keeps the viewport's X and
// Y in 1..255 and its size at the standard's (up to 768 x 576), so the raw
// area reaches at least to 255 + 768 and 255 + 576.
constexpr int kRawWidth = 1024;
constexpr int kRawHeight = 832;

// The software sharpness filter's range, the virtual board's and that of a
// device without sharpness of its own: below 0 softens, above 0 peaks edges.
constexpr std::int32_t kSharpnessMin = -8, kSharpnessMax = 8;

struct ControlRange {
    std::int32_t min, max, standard;
};
// The ranges the virtual board reports; `standard` is the neutral value.
inline constexpr std::array<ControlRange, kControls> kVirtualControlRanges{{
    {-128, 127, 0},                  // brightness: added to every channel
    {0, 511, 256},                   // saturation: 256 = as the scene is
    {-128, 127, 0},                  // hue: 128 steps = 180 degrees
    {kSharpnessMin, kSharpnessMax, 0},  // sharpness
    {0, 511, 256},                   // contrast: 256 = as the scene is
}};

// A viewport is usable when it is not empty and lies inside the raw area.
constexpr bool IsValidViewport(const RECT& r) { return IsOrderedRect(r) && r.right <= kRawWidth && r.bottom <= kRawHeight; }

struct VirtualSettings {
    int connector = 0;
    std::array<int, kConnectors> standards{0, 0, 0};
    std::array<std::int32_t, kControls> controls{0, 256, 0, 0, 256};
    RECT viewport{16, 16, 736, 496};

    friend bool operator==(const VirtualSettings& a, const VirtualSettings& b) {
        return a.connector == b.connector && a.standards == b.standards && a.controls == b.controls &&
               a.viewport.left == b.viewport.left && a.viewport.top == b.viewport.top &&
               a.viewport.right == b.viewport.right && a.viewport.bottom == b.viewport.bottom;
    }
};

bool IsValid(const VirtualSettings& settings);

}  // namespace kivo
