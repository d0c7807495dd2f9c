// SPDX-License-Identifier: MIT
// The frame format a device streams in: among those it announces, the best
// the frame path converts, at the size the picture needs.
#pragma once

#include "v4l2_device.h"

#include <cstdint>
#include <vector>

namespace kivo {

// Sets `format` on the device and takes back what it took, checked: a size
// of 1..kMaxFrameSide, a pixel format it announced and the frame path
// converts, rows long enough (a device may leave their length 0 for packed
// or compressed rows: the least that holds a row). -EPROTO when the device
// answered nonsense.
int SetCheckedFormat(V4l2Device& device, const std::vector<std::uint32_t>& announced, DeviceFormat& format);

// Formats best first (motion JPEG last): the first the device takes at
// width x height; else the first it took at all, at the size it chose.
// 0 with `chosen` set, or minus the errno of the device's last answer.
int ChooseFormat(V4l2Device& device, const std::vector<std::uint32_t>& announced, int width, int height,
                 DeviceFormat& chosen);

}  // namespace kivo
