// SPDX-License-Identifier: MIT
#include "bitmap.h"

#include <cstring>

namespace kivo {
namespace {

// Stores the low 16 bits of `v` low byte first, the little-endian order of every BMP header field,
// whatever the host's order.
void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// Low half first, so the four bytes come out least significant first: 0x00000036 gives 36 00 00
// 00.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

}  // namespace

// Bits a pixel takes in a grabbed frame: 16 for formats 0 and 1, 32 for format 3, and 24 for 2 and
// for any other value, out-of-range ones included.
int BitsPerPixel(int format) {
    switch (format) {
        case 0:
        case 1: return 16;
        case 3: return 32;
        default: return 24;
    }
}

GrabbedFrame ConvertFrame(const std::uint32_t* pixels, int width, int height, int format) {
    GrabbedFrame frame;
    // An out-of-range format becomes the default here, so `Stride`, `BitsPerPixel` and the switch
    // below all see the same value.
    frame.format = format >= 0 && format < kFormats ? format : kDefaultFormat;
    frame.width = width;
    frame.height = height;
    const std::size_t stride = frame.Stride();
    // Zero-filled, so the padding at each row's end stays zero: width 3 at 24 bits is 9 bytes a
    // row in a stride of (72 + 31) / 32 * 4 = 12.
    frame.bits.assign(stride * static_cast<std::size_t>(height), 0);
    const std::size_t w = static_cast<std::size_t>(width);
    for (int y = 0; y < height; ++y) {
        const std::uint32_t* in = pixels + static_cast<std::size_t>(y) * w;
        // Input row y lands in output row height - 1 - y, which turns top-first rows into the
        // bottom-first order of a DIB.
        std::uint8_t* out = frame.bits.data() + stride * static_cast<std::size_t>(height - 1 - y);
        switch (frame.format) {
            case 0:
                for (std::size_t x = 0; x < w; ++x) {
                    std::uint32_t p = in[x];
                    // 5-5-5: the top five bits of red (23..19) shift to 14..10, of green (15..11)
                    // to 9..5, of blue (7..3) to 4..0; pure red 0x00FF0000 gives 0x7C00.
                    std::uint32_t v = (p >> 9 & 0x7C00) | (p >> 6 & 0x03E0) | (p >> 3 & 0x001F);
                    out[2 * x] = static_cast<std::uint8_t>(v);
                    out[2 * x + 1] = static_cast<std::uint8_t>(v >> 8);
                }
                break;
            case 1:
                for (std::size_t x = 0; x < w; ++x) {
                    std::uint32_t p = in[x];
                    // 5-6-5: red's top five bits go to 15..11, green's top six to 10..5 and blue's
                    // top five to 4..0; white 0x00FFFFFF gives 0xFFFF.
                    std::uint32_t v = (p >> 8 & 0xF800) | (p >> 5 & 0x07E0) | (p >> 3 & 0x001F);
                    out[2 * x] = static_cast<std::uint8_t>(v);
                    out[2 * x + 1] = static_cast<std::uint8_t>(v >> 8);
                }
                break;
            case 3:
                for (std::size_t x = 0; x < w; ++x) {
                    std::uint32_t p = in[x] | 0xFF000000u;
                    std::memcpy(out + 4 * x, &p, 4);  // blue, green, red, 0xFF on this little-endian host
                }
                break;
            default:
                for (std::size_t x = 0; x < w; ++x) {
                    std::uint32_t p = in[x];
                    // Blue, green, red from the low byte up, the byte order of a 24-bit BMP pixel.
                    out[3 * x] = static_cast<std::uint8_t>(p);
                    out[3 * x + 1] = static_cast<std::uint8_t>(p >> 8);
                    out[3 * x + 2] = static_cast<std::uint8_t>(p >> 16);
                }
                break;
        }
    }
    return frame;
}

// Only format 1 carries masks. The file size is headers plus pixel bytes, and the pixel array
// starts right after the headers: 640x480 at 24 bits is 54 + 921600 = 921654 bytes.
std::vector<std::uint8_t> BmpHeaders(const GrabbedFrame& frame) {
    const bool masks = frame.format == 1;
    // 14 bytes of file header, 40 of BITMAPINFOHEADER and, for BI_BITFIELDS, three 4-byte masks.
    const std::uint32_t headers = 14 + 40 + (masks ? 12 : 0);
    const auto imageSize = static_cast<std::uint32_t>(frame.bits.size());
    std::vector<std::uint8_t> out;
    out.reserve(headers);
    // BITMAPFILEHEADER
    Put16(out, 0x4D42);  // "BM"
    Put32(out, headers + imageSize);
    Put16(out, 0);
    Put16(out, 0);
    // The offset of the pixel array from the file's start.
    Put32(out, headers);
    // BITMAPINFOHEADER; a positive height: rows bottom first, as every reader takes them
    Put32(out, 40);
    Put32(out, static_cast<std::uint32_t>(frame.width));
    Put32(out, static_cast<std::uint32_t>(frame.height));
    Put16(out, 1);
    Put16(out, static_cast<std::uint32_t>(BitsPerPixel(frame.format)));
    Put32(out, masks ? 3u /* BI_BITFIELDS */ : 0u /* BI_RGB */);
    Put32(out, imageSize);
    Put32(out, 2835);  // 72 dots an inch
    Put32(out, 2835);
    // No palette: colours used and important are both zero.
    Put32(out, 0);
    Put32(out, 0);
    // The red, green and blue masks in that order, matching the bits that ConvertFrame's format 1
    // writes.
    if (masks) {
        Put32(out, 0xF800);
        Put32(out, 0x07E0);
        Put32(out, 0x001F);
    }
    return out;
}

}  // namespace kivo
