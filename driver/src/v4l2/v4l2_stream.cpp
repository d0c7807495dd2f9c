// SPDX-License-Identifier: MIT
// The board on a V4L2 device: its stream of frames, and what the window
// shows in place of frames when none can come.
#include "v4l2_source.h"

#include "base/trace.h"
#include "live/picture_frame.h"

#include <cerrno>
#include <cstring>
#include <numeric>

namespace kivo {
namespace {

// How long the frame thread waits on the device at a time, so that it sees
// a stop soon.
constexpr int kPollMs = 100;
// How often the frame thread looks at the device's state, and how long
// without a frame means no signal.
constexpr auto kWatchPeriod = std::chrono::milliseconds(500);
constexpr auto kSignalWait = std::chrono::seconds(1);
// Buffers streamed; the device may give fewer.
constexpr std::uint32_t kBuffers = 4;

}  // namespace

std::unique_ptr<Frame> V4l2Source::NewFrame() const { return std::make_unique<PictureFrame>(); }

int V4l2Source::Stream() {
    if (gone_) return -ENODEV;
    ++streams_;
    lastFrame_ = std::chrono::steady_clock::now();  // a second for the first frame
    int result = device_.StartStreaming(kBuffers);
    if (result == -ENODEV) gone_ = true;
    TraceNote("stream " + std::to_string(format_.width) + "x" + std::to_string(format_.height) + ": " +
              (result == 0 ? std::string("started") : std::string(std::strerror(-result))));
    return result;
}

int V4l2Source::StartStream(bool keep) {
    std::lock_guard lock(lock_);
    if (keep) wantStream_ = true;
    if (gone_) return -ENODEV;
    return device_.Streaming() ? 0 : Stream();
}

// A wait on a device that has no buffers starts the kernel's read()
// emulation on the board's own descriptor (where the device offers read()),
// and from then on the device refuses buffers: every later stream would be
// "busy". So a change that gives the buffers back first ends any wait under
// way (a stream turned off wakes it), waits for the frame thread to leave
// the device, and keeps it off until the stream is up again.
void V4l2Source::StopStreamForChange() {
    holdPolls_ = true;
    device_.StreamOff();
    pollEnded_.wait_for(lock_, std::chrono::milliseconds(2 * kPollMs), [&] { return !polling_; });
    device_.StopStreaming();
}

int V4l2Source::NextFrame(Frame& frame) {
    std::uint64_t stream = 0;
    {
        std::lock_guard lock(lock_);
        if (gone_ || holdPolls_ || !device_.Streaming()) return kNoStream;
        stream = streams_;
        polling_ = true;
    }
    int ready = device_.WaitForFrame(kPollMs);
    std::lock_guard lock(lock_);
    polling_ = false;
    pollEnded_.notify_all();
    // Stopped (or restarted) while waiting: what the wait saw is no failure.
    if (!device_.Streaming() || streams_ != stream) return kNoStream;
    if (ready < 0) return ready;
    if (ready == 0) return 0;
    if (ready == kDeviceEvent) {
        if (device_.TakeSourceChanges()) SourceChanged();
        return 0;
    }
    const std::uint8_t* data = nullptr;
    std::size_t used = 0;
    std::uint32_t index = 0;
    int result = device_.Dequeue(data, used, index);
    if (result == -EAGAIN) return 0;
    if (result == -EBADMSG) return Dropped("a buffer the device flagged or described wrongly");
    if (result != 0) return result;
    const FrameSetup setup{trimLeft_, trimTop_,   sharpness_,  PixelAspectLocked(),
                           stretch_,  shownWidth_, shownHeight_};
    const bool converted = static_cast<PictureFrame&>(frame).Take(format_, data, used, setup);
    result = device_.Requeue(index);
    if (result != 0) return result;
    if (!converted) return Dropped("a frame shorter than its format, or one that does not decode");
    lastFrame_ = std::chrono::steady_clock::now();
    return 1;
}

void V4l2Source::ShowAt(int width, int height) {
    std::lock_guard lock(lock_);
    shownWidth_ = width;
    shownHeight_ = height;
}

// A camera's or a computer's pixels are square. An analog frame is 4:3 at
// the standard's whole size, whatever its pixels' count (720 x 576 for PAL),
// so its pixels are as wide as that makes them.
PixelAspect V4l2Source::PixelAspectLocked() const {
    const DeviceInput* input = InputOf(inputs_, inputOf_[static_cast<std::size_t>(connector_)]);
    const int width = hasCrop_ ? bounds_.width : format_.width;
    const int height = hasCrop_ ? bounds_.height : format_.height;
    if (!input || !input->standards || width < 1 || height < 1) return {};
    const int common = std::gcd(4 * height, 3 * width);
    return {4 * height / common, 3 * width / common};
}

// The sources at inputs with DV timings tell when they change.
void V4l2Source::WatchSources() {
    for (const DeviceInput& input : inputs_)
        if (input.HasTimings()) device_.WatchSourceChanges(input.index);
}

// The source at the input changed its timings (a new size, say) or lost its
// signal: the stream starts again with the timings it sends now, at its size.
void V4l2Source::SourceChanged() {
    TraceNote("the source changed");
    Restarting([] { return 0; });
}

// Counts a dropped frame in the trace: the first ones each, then every
// hundredth, so that a flood of bad frames cannot flood the trace.
int V4l2Source::Dropped(const char* why) {
    ++dropped_;
    if (dropped_ <= 10 || dropped_ % 100 == 0) TraceNote("dropped frame " + std::to_string(dropped_) + ": " + why);
    return 0;
}

// The device failed under the stream (unplugged): it is closed, so that its
// node is free to come back.
void V4l2Source::Lose(int error) {
    std::lock_guard lock(lock_);
    if (gone_ && device_.Descriptor() < 0) return;
    gone_ = true;
    device_.Close();
    TraceNote("the device is gone: " + std::string(std::strerror(-error)));
}

// What the window should show instead of frames, looked at twice a second:
// a device gone (and tried again), a device busy (and its stream tried
// again), an input without signal or no frame for a second.
Notice V4l2Source::Watch() {
    std::lock_guard lock(lock_);
    const auto now = std::chrono::steady_clock::now();
    if (now < nextWatch_ || holdPolls_) return watched_;  // a change has the device
    nextWatch_ = now + kWatchPeriod;
    if (gone_ && device_.Descriptor() >= 0) {
        device_.Close();  // failed in an operation: released here, as by the thread
        TraceNote("the device is gone");
    }
    if (gone_ && !Reopen()) return watched_ = Notice::DeviceLost;
    if (wantStream_ && !device_.Streaming() && Stream() == -EBUSY) return watched_ = Notice::DeviceBusy;
    if (!device_.Streaming()) return watched_ = Notice::None;
    const DeviceInput* input = InputOf(inputs_, inputOf_[static_cast<std::size_t>(connector_)]);
    std::uint32_t status = 0;
    const bool noSignal = input && device_.InputStatus(input->index, status) == 0 &&
                          (status & (V4L2_IN_ST_NO_SIGNAL | V4L2_IN_ST_NO_H_LOCK));
    return watched_ = noSignal || now - lastFrame_ > kSignalWait ? Notice::NoSignal : Notice::None;
}

}  // namespace kivo
