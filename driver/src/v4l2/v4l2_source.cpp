// SPDX-License-Identifier: MIT
#include "v4l2_source.h"

#include "base/rules.h"
#include "base/trace.h"
#include "base/virtual_settings.h"
#include "format_choice.h"
#include "frame/frame_path.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace kivo {
namespace {

constexpr std::uint32_t kControlIds[kControls] = {V4L2_CID_BRIGHTNESS, V4L2_CID_SATURATION, V4L2_CID_HUE,
                                                  V4L2_CID_SHARPNESS, V4L2_CID_CONTRAST};
// The least of a picture a trim leaves, a side.
constexpr int kLeastTrimmed = 16;

}  // namespace

// ---- opening ---------------------------------------------------------------

V4l2Source::V4l2Source(DeviceCalls& calls, BoardFiles files) : files_(std::move(files)), device_(calls) {}

int V4l2Source::Open(DeviceCalls& calls, const std::string& path, BoardFiles files, std::unique_ptr<Source>& source) {
    std::unique_ptr<V4l2Source> opened(new V4l2Source(calls, std::move(files)));
    int result = 0;
    {
        std::lock_guard lock(opened->lock_);
        result = opened->Setup(path);
    }
    if (result == 0) source = std::move(opened);
    return result;
}

void V4l2Source::Release() {
    std::lock_guard lock(lock_);
    device_.Close();
}

bool V4l2Source::Gone() {
    std::lock_guard lock(lock_);
    return gone_;
}

int V4l2Source::Setup(const std::string& path) {
    path_ = path;
    int result = device_.Open(path);
    if (result != 0) return result;
    if (device_.HeldByAnother()) return -EBUSY;
    inputs_ = device_.Inputs();
    if (inputs_.empty()) return -ENODEV;
    inputOf_ = MapConnectors(inputs_);
    formats_ = device_.Formats();
    if (std::none_of(formats_.begin(), formats_.end(), IsConvertible)) return -ENODEV;
    std::uint32_t input = 0;
    device_.GetInput(input);
    auto active = std::find(inputOf_.begin(), inputOf_.end(), std::optional<std::uint32_t>(input));
    if (active == inputOf_.end()) {
        // The device's input serves no connector: take the first that has one.
        active = std::find_if(inputOf_.begin(), inputOf_.end(), [](const auto& i) { return i.has_value(); });
        if (active == inputOf_.end() || device_.SetInput(**active) != 0) return -ENODEV;
    }
    connector_ = static_cast<int>(active - inputOf_.begin());
    identity_ = DeviceSectionName(device_.Card(), device_.BusInfo());
    ReadWish();
    WatchSources();
    TraceNote("device \"" + device_.Card() + "\" (" + device_.BusInfo() + "): " + DescribeMapping(inputs_, inputOf_));
    return ActiveInputChanged();
}

// After the device's input or standard changed: its standard, controls,
// crop and frame format are read anew, the viewport put back.
int V4l2Source::ActiveInputChanged() {
    const DeviceInput* input = InputOf(inputs_, inputOf_[static_cast<std::size_t>(connector_)]);
    auto& standard = standards_[static_cast<std::size_t>(connector_)];
    if (input && input->standards) {
        v4l2_std_id id = 0;
        if (standard && StandardsToSet(*standard, input->standards))
            device_.SetStandard(StandardsToSet(*standard, input->standards));
        if (device_.GetStandard(id) == 0) standard = StandardFamily(id);
    }
    if (input && input->HasTimings()) FollowSourceTimings();
    ReadControls();
    hasCrop_ = device_.CropBounds(bounds_) == 0;
    ApplyViewport();
    return Negotiate();
}

// An input with DV timings (HDMI, say) takes the timings its source sends
// now, so that the frame has the source's size; without a source (no
// signal, no lock) it keeps the ones it has.
void V4l2Source::FollowSourceTimings() {
    v4l2_dv_timings source{}, current{};
    if (device_.QueryTimings(source) != 0) {
        TraceNote("source timings: none (no signal)");
        return;
    }
    if (device_.GetTimings(current) == 0 && std::memcmp(&current.bt, &source.bt, sizeof source.bt) == 0) return;
    const int result = device_.SetTimings(source);
    TraceNote("source timings " + std::to_string(source.bt.width) + "x" + std::to_string(source.bt.height) + ": " +
              (result == 0 ? std::string("taken") : std::string(std::strerror(-result))));
}

void V4l2Source::ReadControls() {
    for (int i = 0; i < kControls; ++i) {
        auto info = device_.QueryControl(kControlIds[i]);
        std::int32_t value = 0;
        if (info && device_.GetControl(kControlIds[i], value) != 0) info.reset();
        controls_[static_cast<std::size_t>(i)] = info;
        if (info) values_[static_cast<std::size_t>(i)] = std::clamp(value, info->min, info->max);
    }
    if (!controls_[kSharpness]) values_[kSharpness] = sharpness_;
}

// The viewport's left and top trim the picture: as the device's crop, kept
// inside its bounds, or in software.
int V4l2Source::ApplyViewport() {
    int result = 0;
    if (hasCrop_) {
        CropRect want{bounds_.left + std::clamp(viewLeft_, 0, std::max(bounds_.width - kLeastTrimmed, 0)),
                      bounds_.top + std::clamp(viewTop_, 0, std::max(bounds_.height - kLeastTrimmed, 0)), 0, 0};
        want.width = bounds_.left + bounds_.width - want.left;
        want.height = bounds_.top + bounds_.height - want.top;
        result = device_.SetCrop(want);
        if (device_.GetCrop(crop_) != 0) crop_ = bounds_;
    }
    trimLeft_ = hasCrop_ ? 0 : viewLeft_;
    trimTop_ = hasCrop_ ? 0 : viewTop_;
    return result;
}

// An input with a standard or with DV timings takes the best format the
// device offers at the crop's size (a device that scales would otherwise
// stretch the trimmed picture back to its old size), else at the size it
// gives for its standard or timings now. A camera's size and rate are chosen
// for the picture from what it offers, or as the user wished; one that lists
// no sizes keeps its current one.
int V4l2Source::Negotiate() {
    const DeviceInput* input = InputOf(inputs_, inputOf_[static_cast<std::size_t>(connector_)]);
    std::string why = input && input->HasTimings() ? "the source's timings"
                      : hasCrop_                   ? "the standard's size, as the viewport crops it"
                                                   : "the standard's size";
    if (input && !input->standards && !input->HasTimings()) {
        int result = ChooseForPicture(device_, formats_, wish_, format_);
        if (result == 0 || result == -ERANGE || result == -ENODEV || result == -EBUSY) return result;
        why = result == kNothingListed
                  ? "the device lists no frame sizes: its current size"
                  : "the device refused the frame chosen (" + std::string(std::strerror(-result)) + "): its current size";
    }
    DeviceFormat current;
    int result = device_.GetFormat(current);
    if (result != 0) return result;
    if (hasCrop_) {
        current.width = crop_.width;
        current.height = crop_.height;
    }
    result = ChooseFormat(device_, formats_, current.width, current.height, format_);
    if (result == 0)
        TraceNote("format: " + FourccName(format_.fourcc) + " " + std::to_string(format_.width) + "x" +
                  std::to_string(format_.height) + " (" + why + ")");
    return result;
}

int V4l2Source::Restarting(const std::function<int()>& change) {
    const bool streaming = device_.Streaming();
    StopStreamForChange();
    int result = change();
    int changed = ActiveInputChanged();
    if (streaming) Stream();
    holdPolls_ = false;
    if (result == -ENODEV || changed == -ENODEV) gone_ = true;
    return result;
}

// ---- input -----------------------------------------------------------------

int V4l2Source::SwitchConnector(int connector) {
    const auto input = inputOf_[static_cast<std::size_t>(connector)];
    if (!input) return -EINVAL;
    return Restarting([&] {
        int result = device_.SetInput(*input);
        if (result == 0) connector_ = connector;
        return result;
    });
}

int V4l2Source::SetConnector(int connector) {
    std::lock_guard lock(lock_);
    if (!inputOf_[static_cast<std::size_t>(connector)]) return -EINVAL;  // the device lacks it
    if (connector == connector_) return 0;
    return SwitchConnector(connector);
}

int V4l2Source::Connector() {
    std::lock_guard lock(lock_);
    return connector_;
}

int V4l2Source::SetStandard(int connector, int family) {
    std::lock_guard lock(lock_);
    const DeviceInput* input = InputOf(inputs_, inputOf_[static_cast<std::size_t>(connector)]);
    if (!input || !(FamilyStandards(family) & input->standards)) return -EINVAL;
    if (connector != connector_) {
        standards_[static_cast<std::size_t>(connector)] = family;  // set when the connector is chosen
        return 0;
    }
    return Restarting([&] {
        int result = device_.SetStandard(StandardsToSet(family, input->standards));
        if (result == 0) standards_[static_cast<std::size_t>(connector)] = family;
        return result;
    });
}

int V4l2Source::Standard(int connector) {
    std::lock_guard lock(lock_);
    if (!inputOf_[static_cast<std::size_t>(connector)]) return -1;
    // An input without standards (a camera) reports NTSC.
    return standards_[static_cast<std::size_t>(connector)].value_or(0);
}

int V4l2Source::ApplyControl(int control, std::int32_t value) {
    const auto& info = controls_[static_cast<std::size_t>(control)];
    if (!info) {
        if (control != kSharpness || !InRange(value, kSoftSharpness.min, kSoftSharpness.max)) return -EINVAL;
        sharpness_ = value;
        values_[kSharpness] = value;
        return 0;
    }
    if (!InRange(value, info->min, info->max)) return -EINVAL;
    int result = device_.SetControl(kControlIds[control], value);
    if (result == 0) {
        std::int32_t taken = value;
        device_.GetControl(kControlIds[control], taken);
        values_[static_cast<std::size_t>(control)] = std::clamp(taken, info->min, info->max);
    }
    if (result == -ENODEV) gone_ = true;
    return result;
}

int V4l2Source::SetControl(int control, std::int32_t value) {
    std::lock_guard lock(lock_);
    return ApplyControl(control, value);
}

ControlValue V4l2Source::Control(int control) {
    std::lock_guard lock(lock_);
    const auto& info = controls_[static_cast<std::size_t>(control)];
    // A control the device lacks: 0 in 0..0, but for the software sharpness.
    const ControlInfo range = info ? *info : control == kSharpness ? kSoftSharpness : ControlInfo{0, 0, 1, 0};
    return {info || control == kSharpness ? values_[static_cast<std::size_t>(control)] : 0, range.min, range.max};
}

RECT V4l2Source::ViewportLocked() const {
    if (hasCrop_) {
        const LONG left = crop_.left - bounds_.left, top = crop_.top - bounds_.top;
        return {left, top, left + crop_.width, top + crop_.height};
    }
    const LONG left = EvenTrim(viewLeft_, std::max(format_.width - kLeastTrimmed, 0) + 1);
    const LONG top = EvenTrim(viewTop_, std::max(format_.height - kLeastTrimmed, 0) + 1);
    return {left, top, std::max<LONG>(format_.width, left + 1), std::max<LONG>(format_.height, top + 1)};
}

int V4l2Source::SetViewport(const RECT& rect) {
    std::lock_guard lock(lock_);
    viewLeft_ = std::min<LONG>(rect.left, kMaxFrameSide);
    viewTop_ = std::min<LONG>(rect.top, kMaxFrameSide);
    // Moving the crop may need a new frame size, which a streaming device
    // refuses (or takes, so that its buffers no longer fit): then the stream
    // stops for it.
    DeviceFormat now;
    int result = ApplyViewport();
    if (result == 0 && (device_.GetFormat(now) != 0 || now.width != format_.width || now.height != format_.height))
        result = -EBUSY;
    if (result == -EBUSY) result = Restarting([] { return 0; });
    if (result == -ENODEV) gone_ = true;
    return result;
}

RECT V4l2Source::Viewport() {
    std::lock_guard lock(lock_);
    return ViewportLocked();
}

}  // namespace kivo
