// SPDX-License-Identifier: MIT
// The picture the webcam test bed streams, and how a test reads it back:
// eight colour bars of known colours over the top five eighths, a box that
// moves a step each frame, the frame counter in digits a person reads and,
// across the bottom eighth, the same counter as 16 black or white cells
// (the most significant bit leftmost) that a test reads.
#pragma once

#include <cstdint>
#include <vector>

namespace uvcfeed {

// Left to right, 0xRRGGBB: grey, yellow, cyan, green, magenta, red, blue, near black.
inline constexpr std::uint32_t kBarColours[8] = {0xC0C0C0, 0xC0C000, 0x00C0C0, 0x00C000,
                                                 0xC000C0, 0xC00000, 0x0000C0, 0x101010};
inline constexpr int kCounterBits = 16;

struct Layout {
    int barsBottom;
    int boxBottom;
    int digitsBottom;  // the counter's cells run from here to the bottom
};

inline Layout LayoutOf(int height) { return {height * 5 / 8, height * 3 / 4, height * 7 / 8}; }

// Where a test samples a bar's colour: the middle of the bar.
inline int BarSampleX(int bar, int width) { return (2 * bar + 1) * width / 16; }
inline int BarSampleY(int height) { return height * 5 / 16; }

// Where a test samples a counter cell: the middle of the cell.
inline int CounterCellX(int bit, int width) {
    const int cell = width / kCounterBits;
    return (kCounterBits - 1 - bit) * cell + cell / 2;
}
inline int CounterSampleY(int height) { return (LayoutOf(height).digitsBottom + height) / 2; }

// The counter a picture shows, read through `luma(x, y)` (0..255); -1
// when a cell is neither clearly dark nor clearly light.
template <typename LumaAt>
int ReadCounter(LumaAt luma, int width, int height) {
    int value = 0;
    for (int bit = kCounterBits - 1; bit >= 0; --bit) {
        const double l = luma(CounterCellX(bit, width), CounterSampleY(height));
        if (l > 80 && l < 170) return -1;
        value = value << 1 | (l >= 170 ? 1 : 0);
    }
    return value;
}

// Draws frame `counter` in 8-bit RGB, 3 bytes a pixel. The bars are drawn
// only when `rgb` does not yet hold a picture of this size; the rest each
// time.
void DrawPicture(std::uint32_t counter, int width, int height, std::vector<std::uint8_t>& rgb);

}  // namespace uvcfeed
