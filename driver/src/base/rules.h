// SPDX-License-Identifier: MIT
// Small rules every part of the board keeps alike.
#pragma once

#include "win/win.h"

#include <algorithm>
#include <cstdint>

namespace kivo {

constexpr bool InRange(std::int64_t value, std::int64_t low, std::int64_t high) { return value >= low && value <= high; }

// A trim of a picture's left columns or top rows, kept inside a side of
// `side` pixels and rounded down to even: colour is shared by pixel pairs
// (and row pairs) in the formats devices send.
constexpr int EvenTrim(int trim, int side) { return std::clamp(trim, 0, std::max(side - 1, 0)) & ~1; }

// A rectangle with its corner at or right of and below the origin, and
// something inside it.
constexpr bool IsOrderedRect(const RECT& r) { return r.left >= 0 && r.top >= 0 && r.left < r.right && r.top < r.bottom; }

}  // namespace kivo
