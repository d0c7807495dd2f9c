// SPDX-License-Identifier: MIT
#include "format_choice.h"

#include "frame/frame_path.h"

#include <algorithm>
#include <cerrno>
#include <optional>

namespace kivo {

int SetCheckedFormat(V4l2Device& device, const std::vector<std::uint32_t>& announced, DeviceFormat& format) {
    DeviceFormat taken = format;
    int result = device.SetFormat(taken);
    if (result != 0) return result;
    if (taken.bytesPerLine == 0) taken.bytesPerLine = MinBytesPerLine(taken.fourcc, taken.width);
    if (std::find(announced.begin(), announced.end(), taken.fourcc) == announced.end() || !UsableFormat(taken))
        return -EPROTO;
    format = taken;
    return 0;
}

int ChooseFormat(V4l2Device& device, const std::vector<std::uint32_t>& announced, int width, int height,
                 DeviceFormat& chosen) {
    width = std::clamp(width, 1, kMaxFrameSide);
    height = std::clamp(height, 1, kMaxFrameSide);
    int result = -EINVAL;
    std::optional<DeviceFormat> other;  // the first format taken at another size
    for (std::uint32_t fourcc : ConvertibleFormats()) {
        if (std::find(announced.begin(), announced.end(), fourcc) == announced.end()) continue;
        DeviceFormat wanted{fourcc, width, height, 0};
        result = SetCheckedFormat(device, announced, wanted);
        if (result == -EBUSY || result == -ENODEV) return result;
        if (result != 0) continue;
        if (wanted.width == width && wanted.height == height) {
            chosen = wanted;
            return 0;
        }
        if (!other) other = wanted;
    }
    if (!other) return result;
    result = SetCheckedFormat(device, announced, *other);
    if (result == 0) chosen = *other;
    return result;
}

}  // namespace kivo
