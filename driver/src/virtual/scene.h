// SPDX-License-Identifier: MIT
// The virtual board's scene renderer: three synthetic scenes (one per
// connector), cut from a raw area by the input viewport, scaled to an output
// size and passed through the five picture controls.
#pragma once

#include "base/virtual_settings.h"
#include "win/win.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <vector>

namespace kivo {

struct VideoSize {
    int width, height;
};
VideoSize StandardSize(int standard);
// Frames per second as a fraction: NTSC 30000/1001, PAL and SECAM 25/1.
struct FrameRate {
    std::int64_t numerator, denominator;
};
FrameRate StandardRate(int standard);
std::chrono::nanoseconds FramePeriod(int standard);
// The number of the frame shown `elapsed` after the board started.
std::int64_t FrameAt(int standard, std::chrono::nanoseconds elapsed);

// The default viewport of a standard, and the viewport of `from`'s corner
// resized to a standard, moved back into the raw area if needed.
RECT StandardViewport(int standard, LONG left, LONG top);

// Everything one picture depends on.
struct Shot {
    int connector = 0;
    int standard = 0;
    RECT viewport{16, 16, 736, 496};
    std::array<std::int32_t, kControls> controls{0, 256, 0, 0, 256};
    std::int64_t frame = 0;

    friend bool operator==(const Shot& a, const Shot& b) {
        return a.connector == b.connector && a.standard == b.standard && a.viewport.left == b.viewport.left &&
               a.viewport.top == b.viewport.top && a.viewport.right == b.viewport.right &&
               a.viewport.bottom == b.viewport.bottom && a.controls == b.controls && a.frame == b.frame;
    }
};

// Renders pictures; holds its buffers from one frame to the next, so a
// steady stream of frames of one size allocates nothing.
class Renderer {
public:
    // The picture of `shot` at width x height: 32-bit pixels 0xXXRRGGBB
    // (blue in the lowest byte, as a 32-bit DIB), rows top first, exactly
    // `width` pixels a row. Null when the size is outside 1..kMaxOutputSide
    // or the shot is not valid. Valid until the next call.
    const std::uint32_t* Render(const Shot& shot, int width, int height);
    // The same picture made in `pixels` (width x height, rows top first);
    // false, with nothing written, where Render gives null.
    bool RenderInto(const Shot& shot, int width, int height, std::uint32_t* pixels);

private:
    static bool CanRender(const Shot& shot, int width, int height);
    void Scene(const Shot& shot, int width, int height, std::uint32_t* frame);

    std::vector<std::uint32_t> frame_;
    std::vector<int> columns_;                      // raw x of each output column
    std::vector<std::uint32_t> tableA_, tableB_, tableC_;  // per-column colours of a scene
    std::vector<std::uint8_t> tableD_;             // per-column values of a scene
    std::vector<std::uint8_t> diagonal_;           // S-VIDEO: a wave along raw x + y
    std::vector<std::size_t> grid_;                // S-VIDEO: the columns of the grid
    std::vector<std::uint32_t> row_;                // one row, for the sharpness filter
};

// True when the shot's controls leave the colours as the scene makes them.
bool ColourIsNeutral(const std::array<std::int32_t, kControls>& controls);

}  // namespace kivo
