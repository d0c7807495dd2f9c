// SPDX-License-Identifier: MIT
// Where the live picture's pictures go: the grab into a buffer or a BMP file.
#pragma once

#include "frame/bitmap.h"

#include <cstdint>
#include <optional>

namespace kivo {

// Copies the grab's pixels into a buffer: their size, or 0 when there is no
// grab or it does not fit.
std::int32_t CopyGrab(const std::optional<GrabbedFrame>& grab, void* buffer, std::int32_t size);
// Writes the grab as a BMP file: 1, or 0 with the path left as it was.
std::int32_t WriteGrab(const std::optional<GrabbedFrame>& grab, const char* path);

}  // namespace kivo
