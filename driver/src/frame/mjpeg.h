// SPDX-License-Identifier: MIT
// Compressed device frames: motion JPEG (and plain JPEG, the same data)
// decoded with libjpeg-turbo into the frame path's picture.
#pragma once

#include "picture.h"

#include <cstddef>
#include <cstdint>

namespace kivo {

// Whether a device format is a JPEG one, whose frames have no fixed size.
bool IsJpegFormat(std::uint32_t fourcc);

// Decodes a JPEG frame of `used` bytes, less `trimLeft` columns and
// `trimTop` rows (each rounded down to even, as for every device format),
// into `out`, which it decodes in, keeping its memory. True only when the
// whole frame decodes without a fault at exactly the format's width x height;
// otherwise false, with `out` untouched when the frame was refused before
// decoding (not JPEG, of another size, progressive) and else left empty. Each
// frame decodes on its own: tables it lacks are the standard ones, never
// those of a frame before it.
bool DecodeJpegFrame(const DeviceFormat& format, const std::uint8_t* data, std::size_t used, int trimLeft,
                     int trimTop, Picture& out);

}  // namespace kivo
