// SPDX-License-Identifier: MIT
#include "notices.h"

#include "notice_pictures.h"

#include <algorithm>

namespace kivo {

// Each name sits at its enumerator's value, so the list keeps the enum's order: None, NoSignal,
// DeviceLost, DeviceBusy.
const char* NoticeName(Notice notice) {
    static const char* const kNames[] = {"none", "no signal", "device lost", "device busy"};
    return kNames[static_cast<int>(notice)];
}

const NoticeMask& NoticeMaskOf(Notice notice) {
    const NoticeMasks& masks = NoticesInUserLanguage();
    // Any notice other than NoSignal and DeviceLost gets the deviceBusy words.
    return notice == Notice::NoSignal ? masks.noSignal : notice == Notice::DeviceLost ? masks.deviceLost : masks.deviceBusy;
}

void DrawNotice(const NoticeMask& mask, int width, int height, Picture& out) {
    constexpr std::uint32_t kBackground = 0xFF202830, kWords = 0xFFFFFFFF;
    out.width = width;
    out.height = height;
    out.pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), kBackground);
    // Output pixels a mask pixel takes: the words fill 80% of the width at
    // most, and a third of the height.
    const double scale = std::min(0.8 * width / mask.width, height / 3.0 / mask.height);
    const int wordsWidth = static_cast<int>(mask.width * scale), wordsHeight = static_cast<int>(mask.height * scale);
    const int left = (width - wordsWidth) / 2, top = (height - wordsHeight) / 2;
    // Mask rows hold one bit a pixel, padded to whole bytes: a width of 100 gives 13 bytes.
    const int rowBytes = (mask.width + 7) / 8;
    for (int y = 0; y < wordsHeight; ++y) {
        // Nearest mask pixel, clamped so that rounding never reads past the last row.
        const int my = std::min(static_cast<int>(y / scale), mask.height - 1);
        std::uint32_t* row = out.pixels.data() + static_cast<std::size_t>(top + y) * width + left;
        for (int x = 0; x < wordsWidth; ++x) {
            const int mx = std::min(static_cast<int>(x / scale), mask.width - 1);
            // The leftmost pixel is the byte's highest bit.
            if (mask.bits[my * rowBytes + mx / 8] & (0x80 >> (mx % 8))) row[x] = kWords;
        }
    }
}

}  // namespace kivo
