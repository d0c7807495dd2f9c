// SPDX-License-Identifier: MIT
// The frame format a device streams in: among those it announces, the best
// the frame path converts; at the size the picture needs, or for a camera
// the size and rate that give the best picture.
#pragma once

#include "base/settings.h"
#include "v4l2_device.h"

#include <cstdint>
#include <optional>
#include <string>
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

// A pixel format at one size, with the frame intervals the device offers
// there (seconds a frame; empty when it does not say).
struct FrameOffer {
    std::uint32_t fourcc = 0;
    int width = 0, height = 0;
    std::vector<v4l2_fract> intervals;
};

// What the device lists for its input in the formats the frame path
// converts, each value checked: sizes of 1..kMaxFrameSide, intervals with
// neither part 0 and at most kFastestListedRate frames a second, lists
// bounded. `listed` counts the sizes the device named, sane or not.
struct DeviceOffers {
    std::vector<FrameOffer> offers;
    std::size_t listed = 0;
};
inline constexpr int kFastestListedRate = 1000;
DeviceOffers ListOffers(V4l2Device& device, const std::vector<std::uint32_t>& announced);

// The user's own size and rate for the device ("size=", "rate=").
struct FrameWish {
    std::optional<FrameSize> size;
    std::optional<int> rate;
};

struct FrameChoice {
    std::uint32_t fourcc = 0;
    int width = 0, height = 0;
    std::optional<v4l2_fract> interval;  // none: the device names no rate there
    std::string why;                     // for the trace
};

// The frame for the picture's sake, from non-empty `offers`: the largest
// size up to 1920x1080 that the device gives at full rate, and at that size
// the format at the fastest rate there, uncompressed first at equal rates.
// "Full rate" is the fastest rate the device offers at any of those sizes,
// but 25 frames a second is enough: a device that gives 60 at 1280x720 and
// 30 at 1920x1080 gets 1920x1080. Sizes without rates count as slowest,
// unless no size has one. A wish overrides: a size the nearest offered, a
// rate the bar to reach and, at the size chosen, the nearest offered.
FrameChoice ChooseFrame(const std::vector<FrameOffer>& offers, const FrameWish& wish);

// Lists the offers, chooses and sets the frame and its interval, with a
// trace line that names what was chosen and why. 0 with `chosen` set;
// kNothingListed when the device lists no frame size (the caller keeps to
// its current size); -ERANGE when every size it lists is absurd; else minus
// the errno of the device's answer.
inline constexpr int kNothingListed = 1;
int ChooseForPicture(V4l2Device& device, const std::vector<std::uint32_t>& announced, const FrameWish& wish,
                     DeviceFormat& chosen);

// "YUYV", "MJPEG", ...: a pixel format's name for the trace.
std::string FourccName(std::uint32_t fourcc);

}  // namespace kivo
