// SPDX-License-Identifier: MIT
// The software sharpness filter, for a board without sharpness of its own.
#pragma once

#include <cstdint>
#include <vector>

namespace kivo {

// A horizontal peaking filter in place; `row` is scratch memory kept by the
// caller. Sharpness kSharpnessMin..kSharpnessMax (-8..8): below 0 softens
// edges, above 0 steepens them.
void Sharpen(std::uint32_t* pixels, int width, int height, int sharpness, std::vector<std::uint32_t>& row);

}  // namespace kivo
