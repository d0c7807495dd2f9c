// SPDX-License-Identifier: MIT
#include "v4l2_board.h"

#include "device_choice.h"
#include "notice_pictures.h"
#include "settings.h"
#include "trace.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <functional>
#include <system_error>

namespace kivo {
namespace {

// How long the frame thread waits on the device at a time, so that it sees
// a stop soon; and how long a grab without a live picture waits for a frame.
constexpr int kPollMs = 100;
constexpr auto kCaptureWait = std::chrono::seconds(2);
// How often the frame thread looks at the device's state, and how long
// without a frame means no signal.
constexpr auto kWatchPeriod = std::chrono::milliseconds(500);
constexpr auto kSignalWait = std::chrono::seconds(1);
// Buffers streamed; the device may give fewer.
constexpr std::uint32_t kBuffers = 4;
// The least of a picture a trim leaves, a side.
constexpr int kLeastTrimmed = 16;
// What NextFrame answers when there is no stream to wait on.
constexpr int kIdle = 2;

constexpr std::uint32_t kControlIds[kControls] = {V4L2_CID_BRIGHTNESS, V4L2_CID_SATURATION, V4L2_CID_HUE,
                                                  V4L2_CID_SHARPNESS, V4L2_CID_CONTRAST};
// A device without sharpness gets the frame path's filter, with its range.
constexpr ControlInfo kSoftSharpness{-8, 8, 1, 0};
constexpr const char* kConnectorNames[kConnectors] = {"CCD", "VIDEO", "S-VIDEO"};

bool InRange(std::int32_t value, std::int32_t low, std::int32_t high) { return value >= low && value <= high; }

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool Mentions(const std::string& name, std::initializer_list<const char*> words) {
    return std::any_of(words.begin(), words.end(), [&](const char* w) { return name.find(w) != std::string::npos; });
}

// The connector an input's type and name tell, if they tell one.
std::optional<int> ConnectorOf(const DeviceInput& input) {
    const std::string name = Lower(input.name);
    if (Mentions(name, {"s-video", "svideo", "s video", "y/c"})) return 2;
    if (input.type == V4L2_INPUT_TYPE_TUNER || Mentions(name, {"composite", "video", "cvbs"})) return 1;
    if (input.type == V4L2_INPUT_TYPE_CAMERA) return 0;
    return std::nullopt;
}

const DeviceInput* InputOf(const std::vector<DeviceInput>& inputs, std::optional<std::uint32_t> index) {
    if (!index) return nullptr;
    for (const DeviceInput& input : inputs)
        if (input.index == *index) return &input;
    return nullptr;
}

// The standards to set for a family on an input: its main variants (PAL
// B/G/D/K/I, not the 525-line PAL-M and PAL-60, which a device would take for
// a 480-line picture), else any variant of the family the input takes.
v4l2_std_id StandardsToSet(int family, v4l2_std_id supported) {
    const v4l2_std_id main[kStandards] = {V4L2_STD_NTSC, V4L2_STD_PAL, V4L2_STD_SECAM};
    const v4l2_std_id preferred = main[family] & supported;
    return preferred ? preferred : FamilyStandards(family) & supported;
}

}  // namespace

std::array<std::optional<std::uint32_t>, kConnectors> MapConnectors(const std::vector<DeviceInput>& inputs) {
    std::array<std::optional<std::uint32_t>, kConnectors> map;
    std::vector<bool> taken(inputs.size(), false);
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        auto connector = ConnectorOf(inputs[i]);
        if (connector && !map[static_cast<std::size_t>(*connector)]) {
            map[static_cast<std::size_t>(*connector)] = inputs[i].index;
            taken[i] = true;
        }
    }
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const std::uint32_t c = inputs[i].index;
        if (!taken[i] && c < map.size() && !map[c]) {
            map[c] = c;
            taken[i] = true;
        }
    }
    return map;
}

int StandardFamily(v4l2_std_id standard) {
    if (standard & FamilyStandards(0)) return 0;
    if (standard & FamilyStandards(1)) return 1;
    if (standard & FamilyStandards(2)) return 2;
    return 0;
}

v4l2_std_id FamilyStandards(int family) {
    switch (family) {
        case 0: return V4L2_STD_NTSC;
        case 1: return V4L2_STD_PAL | V4L2_STD_PAL_M | V4L2_STD_PAL_N | V4L2_STD_PAL_Nc | V4L2_STD_PAL_60;
        case 2: return V4L2_STD_SECAM;
        default: return 0;
    }
}

// ---- opening ---------------------------------------------------------------

V4l2Board::V4l2Board(DeviceCalls& calls, BoardFiles files) : files_(std::move(files)), device_(calls) {}

int V4l2Board::Open(DeviceCalls& calls, const std::string& path, BoardFiles files, std::unique_ptr<Board>& board) {
    std::unique_ptr<V4l2Board> opened(new V4l2Board(calls, std::move(files)));
    std::lock_guard device(opened->deviceLock_);
    int result = opened->Setup(path);
    if (result == 0) board = std::move(opened);
    return result;
}

V4l2Board::~V4l2Board() { Close(); }

void V4l2Board::Released() {
    std::lock_guard device(deviceLock_);
    device_.Close();
}

int V4l2Board::Setup(const std::string& path) {
    path_ = path;
    int result = device_.Open(path);
    if (result != 0) return result;
    // Another program streaming from the device owns its buffers: asking
    // for none tells, without taking them.
    v4l2_requestbuffers probe{};
    probe.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    probe.memory = V4L2_MEMORY_MMAP;
    if (device_.Ioctl(VIDIOC_REQBUFS, &probe) == -EBUSY) return -EBUSY;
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
    Describe();
    return ActiveInputChanged();
}

// Shows in the trace how the connectors map to the device's inputs.
void V4l2Board::Describe() const {
    std::string text = "device \"" + device_.Card() + "\" (" + device_.BusInfo() + "):";
    for (int c = 0; c < kConnectors; ++c) {
        text += std::string(" ") + kConnectorNames[c] + "=";
        const auto& input = inputOf_[static_cast<std::size_t>(c)];
        auto found = std::find_if(inputs_.begin(), inputs_.end(), [&](const DeviceInput& i) {
            return input && i.index == *input;
        });
        text += found == inputs_.end() ? std::string("none")
                                       : "input " + std::to_string(found->index) + " \"" + found->name + "\"";
    }
    TraceNote(text);
}

// After the device's input or standard changed: its standard, controls,
// crop and frame format are read anew, the viewport put back.
int V4l2Board::ActiveInputChanged() {
    const DeviceInput* input = InputOf(inputs_, inputOf_[static_cast<std::size_t>(connector_)]);
    auto& standard = standards_[static_cast<std::size_t>(connector_)];
    if (input && input->standards) {
        v4l2_std_id id = 0;
        if (standard && StandardsToSet(*standard, input->standards))
            device_.SetStandard(StandardsToSet(*standard, input->standards));
        if (device_.GetStandard(id) == 0) standard = StandardFamily(id);
    }
    ReadControls();
    hasCrop_ = device_.CropBounds(bounds_) == 0;
    ApplyViewport();
    return Negotiate();
}

void V4l2Board::ReadControls() {
    for (int i = 0; i < kControls; ++i) {
        auto info = device_.QueryControl(kControlIds[i]);
        std::int32_t value = 0;
        if (info && device_.GetControl(kControlIds[i], value) != 0) info.reset();
        controls_[static_cast<std::size_t>(i)] = info;
        if (info) values_[static_cast<std::size_t>(i)] = std::clamp(value, info->min, info->max);
    }
    if (!controls_[kSharpness]) {
        std::lock_guard state(stateLock_);
        values_[kSharpness] = sharpness_;
    }
}

// The viewport's left and top trim the picture: as the device's crop, kept
// inside its bounds, or in software.
int V4l2Board::ApplyViewport() {
    int result = 0;
    if (hasCrop_) {
        CropRect want{bounds_.left + std::clamp(viewLeft_, 0, std::max(bounds_.width - kLeastTrimmed, 0)),
                      bounds_.top + std::clamp(viewTop_, 0, std::max(bounds_.height - kLeastTrimmed, 0)), 0, 0};
        want.width = bounds_.left + bounds_.width - want.left;
        want.height = bounds_.top + bounds_.height - want.top;
        result = device_.SetCrop(want);
        if (device_.GetCrop(crop_) != 0) crop_ = bounds_;
    }
    std::lock_guard state(stateLock_);
    trimLeft_ = hasCrop_ ? 0 : viewLeft_;
    trimTop_ = hasCrop_ ? 0 : viewTop_;
    return result;
}

// The best format the device offers, at the crop's size (a device that
// scales would otherwise stretch the trimmed picture back to its old size),
// else at the size it gives for its input and standard now.
int V4l2Board::Negotiate() {
    DeviceFormat current;
    int result = device_.GetFormat(current);
    if (result != 0) return result;
    if (hasCrop_) {
        current.width = crop_.width;
        current.height = crop_.height;
    }
    const int width = std::clamp(current.width, 1, kMaxFrameSide), height = std::clamp(current.height, 1, kMaxFrameSide);
    // Formats best first (motion JPEG last): the first the device takes at
    // the size; else the first it took at all, at the size it chose.
    std::optional<DeviceFormat> smaller;
    for (std::uint32_t fourcc : ConvertibleFormats()) {
        if (std::find(formats_.begin(), formats_.end(), fourcc) == formats_.end()) continue;
        DeviceFormat wanted{fourcc, width, height, 0};
        result = device_.SetFormat(wanted, formats_);
        if (result == -EBUSY || result == -ENODEV) return result;
        if (result != 0) continue;
        if (wanted.width == width && wanted.height == height) {
            format_ = wanted;
            return 0;
        }
        if (!smaller) smaller = wanted;
    }
    if (!smaller) return result;
    result = device_.SetFormat(*smaller, formats_);
    if (result == 0) format_ = *smaller;
    return result;
}

int V4l2Board::StartStream() {
    if (gone_) return -ENODEV;
    ++streams_;
    lastFrame_ = std::chrono::steady_clock::now();  // a second for the first frame
    int result = device_.StartStreaming(kBuffers);
    if (result == -ENODEV) gone_ = true;
    TraceNote("stream " + std::to_string(format_.width) + "x" + std::to_string(format_.height) + ": " +
              (result == 0 ? std::string("started") : std::string(std::strerror(-result))));
    return result;
}

int V4l2Board::Restarting(const std::function<int()>& change) {
    const bool streaming = device_.Streaming();
    device_.StopStreaming();
    int result = change();
    int changed = ActiveInputChanged();
    if (streaming) StartStream();
    if (result == -ENODEV || changed == -ENODEV) gone_ = true;
    return result;
}

// ---- settings --------------------------------------------------------------

std::int32_t V4l2Board::ReadSettings(std::optional<std::int32_t> injected) {
    std::lock_guard api(apiLock_);
    if (closed_) return 0;
    if (injected && *injected == 0) return 0;
    const std::optional<SettingsFile> file = ReadBoardSettings(files_);
    if (!file) return 0;
    std::lock_guard device(deviceLock_);
    auto saved = file->devices.find(identity_);
    if (saved == file->devices.end()) return injected ? *injected : 1;  // another device's values stay off this one
    const DeviceSettings& d = saved->second;
    for (int c = 0; c < kConnectors; ++c)
        if (auto standard = d.standards[static_cast<std::size_t>(c)]) standards_[static_cast<std::size_t>(c)] = standard;
    if (d.viewport) {
        viewLeft_ = d.viewport->left;
        viewTop_ = d.viewport->top;
    }
    int connector = d.connector && inputOf_[static_cast<std::size_t>(*d.connector)] ? *d.connector : connector_;
    SwitchConnector(connector);
    for (int i = 0; i < kControls; ++i)
        if (auto value = d.controls[static_cast<std::size_t>(i)]) {
            const ControlInfo range = controls_[static_cast<std::size_t>(i)].value_or(kSoftSharpness);
            ApplyControl(i, std::clamp(*value, range.min, range.max));
        }
    return injected ? *injected : 1;
}

std::int32_t V4l2Board::SaveSettings() {
    std::lock_guard api(apiLock_);
    if (closed_) return 0;
    DeviceSettings d;
    std::string name;
    {
        std::lock_guard device(deviceLock_);
        name = identity_;
        d.connector = connector_;
        for (int c = 0; c < kConnectors; ++c) {
            const DeviceInput* input = InputOf(inputs_, inputOf_[static_cast<std::size_t>(c)]);
            if (input && input->standards) d.standards[static_cast<std::size_t>(c)] = standards_[static_cast<std::size_t>(c)];
        }
        for (int i = 0; i < kControls; ++i)
            if (controls_[static_cast<std::size_t>(i)] || i == kSharpness)
                d.controls[static_cast<std::size_t>(i)] = values_[static_cast<std::size_t>(i)];
        d.viewport = ViewportLocked();
    }
    return SaveBoardSettings(files_, [&](SettingsFile& file) { file.devices[name] = d; }) ? 1 : 0;
}

// ---- input -----------------------------------------------------------------

int V4l2Board::SwitchConnector(int connector) {
    const auto input = inputOf_[static_cast<std::size_t>(connector)];
    if (!input) return -EINVAL;
    return Restarting([&] {
        int result = device_.SetInput(*input);
        if (result == 0) connector_ = connector;
        return result;
    });
}

std::int32_t V4l2Board::SetActiveSource(std::int32_t connector) {
    std::lock_guard api(apiLock_);
    if (closed_ || !InRange(connector, 0, kConnectors - 1)) return 0;
    std::lock_guard device(deviceLock_);
    if (gone_ || !inputOf_[static_cast<std::size_t>(connector)]) return 0;  // the device lacks it
    if (connector == connector_) return 1;
    return SwitchConnector(connector) == 0 ? 1 : 0;
}

std::int32_t V4l2Board::GetActiveSource() {
    std::lock_guard api(apiLock_);
    if (closed_) return -1;
    std::lock_guard device(deviceLock_);
    return connector_;
}

int V4l2Board::ApplyStandard(int connector, int family) {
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

std::int32_t V4l2Board::SetSourceSystem(std::int32_t connector, std::int32_t standard) {
    std::lock_guard api(apiLock_);
    if (closed_ || !InRange(connector, 0, kConnectors - 1) || !InRange(standard, 0, kStandards - 1)) return 0;
    std::lock_guard device(deviceLock_);
    if (gone_) return 0;
    return ApplyStandard(connector, standard) == 0 ? 1 : 0;
}

std::int32_t V4l2Board::GetSourceSystem(std::int32_t connector) {
    std::lock_guard api(apiLock_);
    if (closed_ || !InRange(connector, 0, kConnectors - 1)) return -1;
    std::lock_guard device(deviceLock_);
    if (!inputOf_[static_cast<std::size_t>(connector)]) return -1;
    // An input without standards (a camera) reports NTSC.
    return standards_[static_cast<std::size_t>(connector)].value_or(0);
}

int V4l2Board::ApplyControl(int control, std::int32_t value) {
    const auto& info = controls_[static_cast<std::size_t>(control)];
    if (!info) {
        if (control != kSharpness || !InRange(value, kSoftSharpness.min, kSoftSharpness.max)) return -EINVAL;
        std::lock_guard state(stateLock_);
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

std::int32_t V4l2Board::SetVideoColor(std::int32_t control, std::int32_t value) {
    std::lock_guard api(apiLock_);
    if (closed_ || !InRange(control, 0, kControls - 1)) return 0;
    std::lock_guard device(deviceLock_);
    if (gone_) return 0;
    return ApplyControl(control, value) == 0 ? 1 : 0;
}

std::int32_t V4l2Board::GetVideoColor(std::int32_t control, std::int32_t* value, std::int32_t* max,
                                      std::int32_t* min) {
    std::lock_guard api(apiLock_);
    if (closed_ || !InRange(control, 0, kControls - 1) || !value || !max || !min) return 0;
    std::lock_guard device(deviceLock_);
    const auto& info = controls_[static_cast<std::size_t>(control)];
    // A control the device lacks: 0 in 0..0, but for the software sharpness.
    const ControlInfo range = info ? *info : control == kSharpness ? kSoftSharpness : ControlInfo{0, 0, 1, 0};
    *value = info || control == kSharpness ? values_[static_cast<std::size_t>(control)] : 0;
    *max = range.max;
    *min = range.min;
    return 1;
}

RECT V4l2Board::ViewportLocked() const {
    if (hasCrop_) {
        const LONG left = crop_.left - bounds_.left, top = crop_.top - bounds_.top;
        return {left, top, left + crop_.width, top + crop_.height};
    }
    const LONG left = std::min(viewLeft_, std::max(format_.width - kLeastTrimmed, 0)) & ~1;
    const LONG top = std::min(viewTop_, std::max(format_.height - kLeastTrimmed, 0)) & ~1;
    return {left, top, std::max<LONG>(format_.width, left + 1), std::max<LONG>(format_.height, top + 1)};
}

std::int32_t V4l2Board::SetInputViewport(const RECT* rect) {
    std::lock_guard api(apiLock_);
    if (closed_ || !rect || rect->left < 0 || rect->top < 0 || rect->left >= rect->right || rect->top >= rect->bottom)
        return 0;
    std::lock_guard device(deviceLock_);
    if (gone_) return 0;
    viewLeft_ = std::min<LONG>(rect->left, kMaxFrameSide);
    viewTop_ = std::min<LONG>(rect->top, kMaxFrameSide);
    // Moving the crop may need a new frame size, which a streaming device
    // refuses (or takes, so that its buffers no longer fit): then the stream
    // stops for it.
    DeviceFormat now;
    int result = ApplyViewport();
    if (result == 0 && (device_.GetFormat(now) != 0 || now.width != format_.width || now.height != format_.height))
        result = -EBUSY;
    if (result == -EBUSY) result = Restarting([] { return 0; });
    if (result == -ENODEV) gone_ = true;
    return result == 0 ? 1 : 0;
}

std::int32_t V4l2Board::GetInputViewport(RECT* rect) {
    std::lock_guard api(apiLock_);
    if (closed_ || !rect) return 0;
    std::lock_guard device(deviceLock_);
    *rect = ViewportLocked();
    return 1;
}

// ---- the live picture ------------------------------------------------------

int V4l2Board::NextFrame(Picture& picture) {
    std::uint64_t stream = 0;
    {
        std::lock_guard device(deviceLock_);
        if (gone_ || !device_.Streaming()) return kIdle;
        stream = streams_;
    }
    int ready = device_.WaitForFrame(kPollMs);
    std::lock_guard device(deviceLock_);
    // Stopped (or restarted) while waiting: what the wait saw is no failure.
    if (!device_.Streaming() || streams_ != stream) return kIdle;
    if (ready < 0) return ready;
    if (ready == 0) return 0;
    const std::uint8_t* data = nullptr;
    std::size_t used = 0;
    std::uint32_t index = 0;
    int result = device_.Dequeue(data, used, index);
    if (result == -EAGAIN) return 0;
    if (result == -EBADMSG) return Dropped("a buffer the device flagged or described wrongly");
    if (result != 0) return result;
    int left = 0, top = 0;
    {
        std::lock_guard state(stateLock_);
        left = trimLeft_;
        top = trimTop_;
    }
    bool converted = ConvertDeviceFrame(format_, data, used, left, top, picture);
    result = device_.Requeue(index);
    if (result != 0) return result;
    if (!converted) return Dropped("a frame shorter than its format, or one that does not decode");
    lastFrame_ = std::chrono::steady_clock::now();
    return 1;
}

// Counts a dropped frame in the trace: the first ones each, then every
// hundredth, so that a flood of bad frames cannot flood the trace.
int V4l2Board::Dropped(const char* why) {
    ++dropped_;
    if (dropped_ <= 10 || dropped_ % 100 == 0) TraceNote("dropped frame " + std::to_string(dropped_) + ": " + why);
    return 0;
}

void V4l2Board::ThreadMain() {
    Picture work, scaled;
    std::vector<std::uint32_t> row;
    for (;;) {
        {
            std::unique_lock state(stateLock_);
            if (stop_) return;
        }
        int result = NextFrame(work);
        if (result == 1) {
            int sharpness = 0;
            {
                std::lock_guard state(stateLock_);
                sharpness = sharpness_;
            }
            if (sharpness != 0) Sharpen(work.pixels.data(), work.width, work.height, sharpness, row);
            Show(work, scaled);
        } else if (result < 0 && result != kIdle) {
            Lose(result);
        }
        SetNotice(Watch());
        PaintNotice(scaled);
        if (result == kIdle) {
            // No stream to wait on: wait for one or the stop, without spinning.
            std::unique_lock state(stateLock_);
            changed_.wait_for(state, std::chrono::milliseconds(kPollMs), [&] { return stop_; });
        }
    }
}

// Takes a converted frame as the newest one (trading buffers with it, so a
// steady stream allocates nothing) and paints it, unless frozen or a notice
// stands in the window. Only this thread writes latest_, so it reads it
// unlocked while it paints.
void V4l2Board::Show(Picture& picture, Picture& scaled) {
    std::unique_lock state(stateLock_);
    if (notice_ != Notice::None) return;
    std::swap(latest_, picture);
    ++frames_;
    changed_.notify_all();
    if (!output_.window || frozen_ || painting_) return;
    PaintUnlocked(state, [&](const Output& output) {
        PaintScaled(output.window, latest_, output.width, output.height, scaled);
    });
}

// The device failed under the stream (unplugged): it is closed, so that its
// node is free to come back.
void V4l2Board::Lose(int error) {
    std::lock_guard device(deviceLock_);
    if (gone_ && device_.Descriptor() < 0) return;
    gone_ = true;
    device_.Close();
    TraceNote("the device is gone: " + std::string(std::strerror(-error)));
}

// What the window should show instead of frames, looked at twice a second:
// a device gone (and tried again), a device busy (and its stream tried
// again), an input without signal or no frame for a second.
V4l2Board::Notice V4l2Board::Watch() {
    std::lock_guard device(deviceLock_);
    const auto now = std::chrono::steady_clock::now();
    if (now < nextWatch_) return watched_;
    nextWatch_ = now + kWatchPeriod;
    if (gone_ && device_.Descriptor() >= 0) {
        device_.Close();  // failed in an operation: released here, as by the thread
        TraceNote("the device is gone");
    }
    if (gone_ && !Reopen()) return watched_ = Notice::DeviceLost;
    if (wantStream_ && !device_.Streaming() && StartStream() == -EBUSY) return watched_ = Notice::DeviceBusy;
    if (!device_.Streaming()) return watched_ = Notice::None;
    const DeviceInput* input = InputOf(inputs_, inputOf_[static_cast<std::size_t>(connector_)]);
    std::uint32_t status = 0;
    const bool noSignal = input && device_.InputStatus(input->index, status) == 0 &&
                          (status & (V4L2_IN_ST_NO_SIGNAL | V4L2_IN_ST_NO_H_LOCK));
    return watched_ = noSignal || now - lastFrame_ > kSignalWait ? Notice::NoSignal : Notice::None;
}

// The same device back (at its stable /dev/v4l/by-id/ name, or at a node
// with the same card and bus): opened again, with the board's input,
// standards, controls and viewport put back on it, and its stream started
// again.
bool V4l2Board::Reopen() {
    // A stable name tells the device whatever port it is on now; any other
    // node must show the same card on the same bus.
    const bool stable = path_.starts_with("/dev/v4l/by-id/");
    auto same = [&](const std::string& node) {
        if (device_.Open(node) != 0) return false;
        if ((stable && node == path_) || DeviceSectionName(device_.Card(), device_.BusInfo()) == identity_) return true;
        device_.Close();
        return false;
    };
    bool found = same(path_);
    if (!found)
        for (const std::string& node : CaptureNodes())
            if (node != path_ && (found = same(node))) break;
    if (!found) return false;
    inputs_ = device_.Inputs();
    inputOf_ = MapConnectors(inputs_);
    formats_ = device_.Formats();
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
    if (wantStream_) StartStream();
    return !gone_;
}

void V4l2Board::SetNotice(Notice notice) {
    std::lock_guard state(stateLock_);
    if (notice == notice_) return;
    static const char* const kNames[] = {"none", "no signal", "device lost", "device busy"};
    TraceNote(std::string("notice: ") + kNames[static_cast<int>(notice)]);
    notice_ = notice;
    noticeShown_ = false;
    if (notice == Notice::None) return;
    // No frame of before passes for live, nor is grabbed.
    latest_ = {};
}

void V4l2Board::PaintNotice(Picture& scaled) {
    std::unique_lock state(stateLock_);
    if (notice_ == Notice::None || noticeShown_ || !output_.window || frozen_ || painting_) return;
    const NoticeMask& mask = notice_ == Notice::NoSignal     ? NoticesInUserLanguage().noSignal
                             : notice_ == Notice::DeviceLost ? NoticesInUserLanguage().deviceLost
                                                              : NoticesInUserLanguage().deviceBusy;
    noticeShown_ = true;
    PaintUnlocked(state, [&](const Output& output) {
        DrawNotice(mask, output.width, output.height, scaled);
        PaintPicture(output.window, scaled.pixels.data(), output.width, output.height);
    });
}

std::int32_t V4l2Board::SetOutputWindow(HWND window, const std::int32_t* x, const std::int32_t* y,
                                        const std::int32_t* width, const std::int32_t* height) {
    std::lock_guard api(apiLock_);
    if (closed_) return 0;
    std::optional<Output> checked = CheckedOutput(window, x, y, width, height);
    if (!checked) return 0;
    {
        std::unique_lock state(stateLock_);
        WaitForPainter(state);  // a paint into the old window lands first
        output_ = *checked;
        noticeShown_ = false;  // a notice shows again at the new size
        if (output_.window && frozen_ && !frozenPicture_.Empty()) {
            // The frozen frame at the new size.
            Picture scaled;
            PaintScaled(output_.window, frozenPicture_, output_.width, output_.height, scaled);
        }
    }
    if (!checked->window) return 1;
    {
        std::lock_guard device(deviceLock_);
        wantStream_ = true;
        if (!gone_ && !device_.Streaming()) StartStream();  // refused (busy): the frame thread tries again
    }
    try {
        if (!thread_.joinable()) thread_ = std::thread(&V4l2Board::ThreadMain, this);
    } catch (const std::system_error&) {
        return 0;
    }
    changed_.notify_all();
    return 1;
}

void V4l2Board::FreezeLocked(std::unique_lock<std::mutex>& state) {
    if (frozen_) return;
    frozen_ = true;
    WaitForPainter(state);
    // The newest frame: the one on the screen, as a frame is painted as it
    // comes unless a paint is under way (waited for above).
    frozenPicture_ = latest_;
}

std::int32_t V4l2Board::UnFreeze() {
    std::lock_guard api(apiLock_);
    if (closed_) return 0;
    std::lock_guard state(stateLock_);
    frozen_ = false;
    frozenPicture_ = {};
    changed_.notify_all();
    return 1;
}

// Without a live picture, streams until one frame came (or the wait ends).
bool V4l2Board::CaptureOne() {
    {
        std::lock_guard device(deviceLock_);
        if (gone_) return false;
        if (!device_.Streaming() && StartStream() != 0) return false;
    }
    try {
        if (!thread_.joinable()) thread_ = std::thread(&V4l2Board::ThreadMain, this);
    } catch (const std::system_error&) {
        return false;
    }
    std::unique_lock state(stateLock_);
    const std::uint64_t before = frames_;
    return changed_.wait_for(state, kCaptureWait, [&] { return frames_ != before || stop_; }) && frames_ != before;
}

std::int32_t V4l2Board::FreezeAndGrab(std::int32_t format) {
    std::lock_guard api(apiLock_);
    if (closed_) return 0;
    grab_.reset();
    bool window = false;
    {
        std::lock_guard state(stateLock_);
        window = output_.window != nullptr;
    }
    if (!window && !CaptureOne()) return 0;
    std::unique_lock state(stateLock_);
    if (!window && frozen_ && frozenPicture_.Empty()) frozen_ = false;
    FreezeLocked(state);
    // No frame, or a notice in its place: nothing to grab.
    if (frozenPicture_.Empty() || notice_ != Notice::None) return 0;
    grab_ = ConvertFrame(frozenPicture_.pixels.data(), frozenPicture_.width, frozenPicture_.height, format);
    return 1;
}

}  // namespace kivo
