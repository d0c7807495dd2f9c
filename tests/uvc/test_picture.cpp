// SPDX-License-Identifier: MIT
#include "test_picture.h"

#include <algorithm>

namespace uvcfeed {
namespace {

// Digits 0 to 9 in a 3 x 5 block font, a row a 3-bit number, top row first.
constexpr std::uint8_t kDigits[10][5] = {
    {7, 5, 5, 5, 7}, {2, 6, 2, 2, 7}, {7, 1, 7, 4, 7}, {7, 1, 7, 1, 7}, {5, 5, 7, 1, 1},
    {7, 4, 7, 1, 7}, {7, 4, 7, 5, 7}, {7, 1, 1, 1, 1}, {7, 5, 7, 5, 7}, {7, 5, 7, 1, 7},
};

// Paints the rectangle [x0, x1) x [y0, y1) of a packed RGB picture, 3 bytes a pixel and width
// pixels a row, with colour given as 0xRRGGBB.
void Fill(std::vector<std::uint8_t>& rgb, int width, int x0, int y0, int x1, int y1, std::uint32_t colour) {
    const std::uint8_t r = colour >> 16 & 0xff, g = colour >> 8 & 0xff, b = colour & 0xff;
    for (int y = y0; y < y1; ++y) {
        std::uint8_t* p = rgb.data() + (static_cast<std::size_t>(y) * width + x0) * 3;
        for (int x = x0; x < x1; ++x, p += 3) {
            p[0] = r;
            p[1] = g;
            p[2] = b;
        }
    }
}

// Shows the low six decimal digits of counter in the band; a block is at most four fifths of the
// band height over five rows and at most width / 25, fitting six digits 3 blocks wide with 1 gap.
// Band 60, width 640: min(9, 25) = 9, and y0 = top + 7 centres it.
void DrawDigits(std::vector<std::uint8_t>& rgb, int width, int top, int bottom, std::uint32_t counter) {
    constexpr int kShown = 6;
    const int block = std::max(1, std::min((bottom - top) * 4 / 5 / 5, width / (kShown * 4 + 1)));
    const int y0 = top + (bottom - top - 5 * block) / 2;
    std::uint32_t rest = counter;
    // The rightmost digit comes first, each step taking the next decimal digit off rest.
    for (int d = kShown - 1; d >= 0; --d, rest /= 10) {
        const int x0 = block + d * 4 * block;
        for (int row = 0; row < 5; ++row)
            for (int col = 0; col < 3; ++col)
                if (kDigits[rest % 10][row] >> (2 - col) & 1)
                    Fill(rgb, width, x0 + col * block, y0 + row * block, x0 + (col + 1) * block, y0 + (row + 1) * block,
                         0x000000);
    }
}

}  // namespace

// The colour bars are drawn only when the buffer is sized anew, on the first frame or a new size;
// the box, digits and counter bits are repainted every frame over them.
void DrawPicture(std::uint32_t counter, int width, int height, std::vector<std::uint8_t>& rgb) {
    const Layout layout = LayoutOf(height);
    const std::size_t size = static_cast<std::size_t>(width) * height * 3;
    if (rgb.size() != size) {
        rgb.assign(size, 0);
        for (int bar = 0; bar < 8; ++bar)
            Fill(rgb, width, bar * width / 8, 0, (bar + 1) * width / 8, layout.barsBottom, kBarColours[bar]);
    }
    // The moving box: an eighth of the width, a 64th of it further each frame.
    Fill(rgb, width, 0, layout.barsBottom, width, layout.boxBottom, 0x404040);
    const int box = width / 8, travel = width - box;
    // counter % 64 is scaled so 63 reaches the right edge: width 640, box 80, travel 560, counter
    // 63 gives 560 and counter 64 returns to 0.
    const int step = static_cast<int>(counter % 64) * travel / 63;
    Fill(rgb, width, step, layout.barsBottom, step + box, layout.boxBottom, 0xF0F0F0);
    Fill(rgb, width, 0, layout.boxBottom, width, layout.digitsBottom, 0xF0F0F0);
    DrawDigits(rgb, width, layout.boxBottom, layout.digitsBottom, counter);
    // The counter's bits as columns, bit 0 rightmost, white when set on a black strip to the
    // bottom.
    const int cell = width / kCounterBits;
    Fill(rgb, width, 0, layout.digitsBottom, width, height, 0x000000);
    for (int bit = 0; bit < kCounterBits; ++bit)
        if (counter >> bit & 1) {
            const int x0 = (kCounterBits - 1 - bit) * cell;
            Fill(rgb, width, x0, layout.digitsBottom, x0 + cell, height, 0xFFFFFF);
        }
}

}  // namespace uvcfeed
