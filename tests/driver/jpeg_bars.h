// SPDX-License-Identifier: MIT
// Motion JPEG frames the tests encode themselves with libjpeg: eight bars,
// 16 pixels each, whole blocks of colour at every sampling. The 0xC0 and
// 0x10 levels read differently when a decoder takes JPEG's full range for
// video's limited one (0xC0 as 0xCD, 0x10 as 0x00).
#pragma once

#include "yuv_matrices.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace kivo::test {

constexpr std::uint32_t kBars[8] = {0xFFFFFF, 0xC0C000, 0x00C0C0, 0x00C000, 0xC000C0, 0xC00000, 0x0000C0, 0x101010};

inline std::uint32_t BarAt(int x) { return kBars[x / 16 % 8]; }

struct Encoding {
    int hSampling = 2, vSampling = 2;  // the luma's, against the chroma's 1 x 1: 4:2:0
    bool grey = false;
    bool progressive = false;
    bool ownTables = false;  // Huffman tables fitted to the picture, not the standard ones
    // The Y'CbCr the frame holds: by this matrix, not JPEG's own.
    const YuvMatrix* matrix = nullptr;
};

// The bars at width x height as a JPEG file.
std::vector<std::uint8_t> EncodeBars(int width, int height, Encoding e = {});

// The picture whose pixel at (x, y) is `pixel(x, y)` (0xRRGGBB), as a JPEG file.
std::vector<std::uint8_t> EncodePicture(int width, int height, const std::function<std::uint32_t(int, int)>& pixel,
                                        Encoding e = {});

}  // namespace kivo::test
