// SPDX-License-Identifier: MIT
// The board on a V4L2 device: the same device back after it was unplugged.
#include "v4l2_source.h"

#include "base/trace.h"
#include "nodes.h"

#include <algorithm>

namespace kivo {

// A node holds the same device when it is the stable name it was opened by
// (which tells the device whatever port it is on now), or shows the same
// card on the same bus. Leaves the device open on that node, or closed.
bool V4l2Source::OpenSameDevice(const std::string& node) {
    if (device_.Open(node) != 0) return false;
    if ((IsStableName(path_) && node == path_) || DeviceSectionName(device_.Card(), device_.BusInfo()) == identity_)
        return true;
    device_.Close();
    return false;
}

// The same device back: opened again, with the board's input, standards,
// controls and viewport put back on it, and its stream started again.
bool V4l2Source::Reopen() {
    bool found = OpenSameDevice(path_);
    if (!found)
        for (const std::string& node : CaptureNodes())
            if (node != path_ && (found = OpenSameDevice(node))) break;
    if (!found) return false;
    inputs_ = device_.Inputs();
    inputOf_ = MapConnectors(inputs_);
    formats_ = device_.Formats();
    WatchSources();
    const auto input = inputOf_[static_cast<std::size_t>(connector_)];
    if (!input || device_.SetInput(*input) != 0) {
        device_.Close();
        return false;
    }
    const std::array<std::int32_t, kControls> values = values_;
    gone_ = false;
    ActiveInputChanged();
    for (int i = 0; i < kControls; ++i)
        if (const auto& info = controls_[static_cast<std::size_t>(i)])
            ApplyControl(i, std::clamp(values[static_cast<std::size_t>(i)], info->min, info->max));
    TraceNote("the device is back");
    if (wantStream_) Stream();
    return !gone_;
}

}  // namespace kivo
