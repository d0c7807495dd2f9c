// SPDX-License-Identifier: MIT
#include "sharpness.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kivo {

void Sharpen(std::uint32_t* pixels, int width, int height, int sharpness, std::vector<std::uint32_t>& row) {
    // A horizontal peaking filter, as a video decoder has: each channel
    // moves away from its (1 2 1)/4 blur by sharpness/8 of the difference,
    // so edges steepen above 0 and soften below; at -8 the pixel is the
    // blur itself, at 8 it is twice as far from it as it was.
    //
    // A row is taken as bytes (blue, green, red, unused, ...): a channel's
    // neighbours are 4 bytes away, so one plain loop over the bytes does all
    // channels and vectorises. The unused byte has equal neighbours and stays.
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t bytes = w * 4;
    row.resize(w + 2);
    std::uint8_t* padded = reinterpret_cast<std::uint8_t*>(row.data());
    for (int y = 0; y < height; ++y) {
        std::uint32_t* out32 = pixels + static_cast<std::size_t>(y) * w;
        row[0] = out32[0];
        std::memcpy(row.data() + 1, out32, bytes);
        row[w + 1] = out32[w - 1];
        const std::uint8_t* in = padded + 4;
        std::uint8_t* out = reinterpret_cast<std::uint8_t*>(out32);
        std::size_t i = 0;
#if defined(__SSE2__)
        // 16 bytes at a time in 16-bit lanes: 32c + s(2c - l - r) + 16 lies
        // in -4064..12256, and packing back to bytes clamps to 0..255.
        const __m128i zero = _mm_setzero_si128(), factor = _mm_set1_epi16(static_cast<short>(sharpness)),
                      half = _mm_set1_epi16(16);
        auto lanes = [&](__m128i c, __m128i l, __m128i r) {
            __m128i detail = _mm_sub_epi16(_mm_add_epi16(c, c), _mm_add_epi16(l, r));
            __m128i v = _mm_add_epi16(_mm_slli_epi16(c, 5), _mm_mullo_epi16(detail, factor));
            return _mm_srai_epi16(_mm_add_epi16(v, half), 5);
        };
        for (; i + 16 <= bytes; i += 16) {
            __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
            __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i - 4));
            __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 4));
            __m128i low = lanes(_mm_unpacklo_epi8(c, zero), _mm_unpacklo_epi8(l, zero), _mm_unpacklo_epi8(r, zero));
            __m128i high = lanes(_mm_unpackhi_epi8(c, zero), _mm_unpackhi_epi8(l, zero), _mm_unpackhi_epi8(r, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(low, high));
        }
#endif
        for (; i < bytes; ++i) {
            const int c = in[i];
            int v = (32 * c + sharpness * (2 * c - in[i - 4] - in[i + 4]) + 16) >> 5;
            v = v < 0 ? 0 : v > 255 ? 255 : v;
            out[i] = static_cast<std::uint8_t>(v);
        }
    }
}

}  // namespace kivo
