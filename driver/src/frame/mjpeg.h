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

// libjpeg-turbo decodes a frame at M/8 of its size, M from 1 to 8: its
// inverse transforms then make fewer pixels, so a frame shown small costs
// less. The whole size is 8/8.
constexpr int kJpegWholeScale = 8;

// A side of `side` pixels less `trim` (rounded down to even, as for every
// device format) decoded at scale/8: the side decoded, less the trim at
// that scale (to the nearest pixel).
int ScaledJpegSide(int side, int trim, int scale);

// The least of the scales 2/8, 4/8 and 8/8 at which a frame of the format,
// less its trims, decodes to at least width x height. These are the scales
// libjpeg-turbo decodes fast: the others cost more than the next of them. An
// eighth is never chosen: its colours are too coarse for the window.
int JpegScaleFor(const DeviceFormat& format, int trimLeft, int trimTop, int width, int height);

// Decodes a JPEG frame of `used` bytes at scale/8 of its size (1 to 8), less
// `trimLeft` columns and `trimTop` rows (each rounded down to even, then
// taken at that scale, see ScaledJpegSide), into `out`, which it decodes in, keeping its memory.
// True only when the whole frame decodes without a fault, its header giving
// exactly the format's width x height; otherwise false, with `out` untouched
// when the frame was refused before decoding (not JPEG, of another size,
// progressive, a scale out of range) and else left empty. Each frame decodes
// on its own: tables it lacks are the standard ones, never those of a frame
// before it.
bool DecodeJpegFrame(const DeviceFormat& format, const std::uint8_t* data, std::size_t used, int trimLeft,
                     int trimTop, int scale, Picture& out);

}  // namespace kivo
