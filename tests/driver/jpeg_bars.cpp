// SPDX-License-Identifier: MIT
#include "jpeg_bars.h"

#include <cstdio>  // jpeglib.h uses FILE without including it
#include <cstdlib>

#include <jpeglib.h>

namespace kivo::test {
namespace {

// Takes the green byte of a 0xRRGGBB pixel, which the grey encoding uses as its level.
int G(std::uint32_t p) { return static_cast<int>(p >> 8 & 255); }

}  // namespace

// The colour depends only on the column, repeating every 128 pixels.
std::vector<std::uint8_t> EncodeBars(int width, int height, Encoding e) {
    return EncodePicture(width, height, [](int x, int) { return BarAt(x); }, e);
}

std::vector<std::uint8_t> EncodePicture(int width, int height, const std::function<std::uint32_t(int, int)>& pixel,
                                        Encoding e) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates and grows `buffer` itself, and `size` holds the final length once
    // compression finishes. That is why the buffer is copied and then freed below.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    // There are three input layouts. Grey uses one byte. With a matrix, the row holds Y'CbCr
    // computed here, so libjpeg applies no colour conversion of its own. Otherwise the row holds
    // four bytes B, G, R, X, taken straight from the pixel.
    info.input_components = e.grey ? 1 : e.matrix ? 3 : 4;
    info.in_color_space = e.grey ? JCS_GRAYSCALE : e.matrix ? JCS_YCbCr : JCS_EXT_BGRX;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    if (!e.grey) {
        // Only the luma's factors change, and chroma keeps 1 x 1. So 2, 2 gives 4:2:0 and 2, 1
        // gives 4:2:2.
        info.comp_info[0].h_samp_factor = e.hSampling;
        info.comp_info[0].v_samp_factor = e.vSampling;
    }
    if (e.progressive) jpeg_simple_progression(&info);
    info.optimize_coding = e.ownTables ? TRUE : FALSE;
    jpeg_start_compress(&info, TRUE);
    // The row is sized for four bytes a pixel, the largest layout. The smaller layouts fill only
    // its start.
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 4);
    while (info.next_scanline < info.image_height) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p = pixel(x, static_cast<int>(info.next_scanline));
            const std::size_t at = static_cast<std::size_t>(x);
            if (e.grey) {
                row[at] = static_cast<std::uint8_t>(G(p));
            } else if (e.matrix) {
                const Ycbcr c = Encode(p, *e.matrix);
                row[at * 3] = static_cast<std::uint8_t>(c.y);
                row[at * 3 + 1] = static_cast<std::uint8_t>(c.cb);
                row[at * 3 + 2] = static_cast<std::uint8_t>(c.cr);
            } else {
                // Byte c takes bits 8c to 8c+7, so blue, green, red and the top byte land in BGRX
                // order.
                for (int c = 0; c < 4; ++c) row[at * 4 + c] = static_cast<std::uint8_t>(p >> (8 * c));
            }
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<std::uint8_t> file(buffer, buffer + size);
    std::free(buffer);
    return file;
}

}  // namespace kivo::test
