// SPDX-License-Identifier: MIT
// One V4L2 video capture node: opened through the system-call seam, with
// what the board asks of it (its stream in v4l2_buffers.cpp). Every call answers 0 or minus the errno; every
// value the device reports is checked before it is used.
#pragma once

#include "device_calls.h"
#include "frame/picture.h"

#include <linux/videodev2.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kivo {

struct DeviceInput {
    std::uint32_t index = 0;
    std::string name;
    std::uint32_t type = 0;  // V4L2_INPUT_TYPE_*
    v4l2_std_id standards = 0;
    std::uint32_t capabilities = 0;  // V4L2_IN_CAP_*: DV timings, say

    // An input whose source sets its timings (HDMI, DVI), and may change them.
    bool HasTimings() const { return (capabilities & V4L2_IN_CAP_DV_TIMINGS) != 0; }
};

// What a wait on the device saw besides a frame (1) or nothing (0).
constexpr int kDeviceEvent = 2;

struct ControlInfo {
    std::int32_t min = 0, max = 0, step = 1, standard = 0;
};

struct CropRect {
    std::int32_t left = 0, top = 0, width = 0, height = 0;
};

class V4l2Device {
public:
    explicit V4l2Device(DeviceCalls& calls) : calls_(calls) {}
    ~V4l2Device();
    V4l2Device(const V4l2Device&) = delete;
    V4l2Device& operator=(const V4l2Device&) = delete;

    // Opens a video capture node that streams: -ENODEV for a node that is
    // not one (or no V4L2 node at all), the open's own error otherwise.
    int Open(const std::string& path);
    void Close();
    int Descriptor() const { return fd_; }
    const std::string& Card() const { return card_; }
    const std::string& BusInfo() const { return busInfo_; }
    // The node speaks the multiplanar calls only (its frames in one plane).
    bool Multiplanar() const { return V4L2_TYPE_IS_MULTIPLANAR(type_); }

    std::vector<DeviceInput> Inputs();
    // The input's V4L2_IN_ST_* flags (no signal, no lock, ...).
    int InputStatus(std::uint32_t index, std::uint32_t& status);
    int GetInput(std::uint32_t& index);
    int SetInput(std::uint32_t index);
    int GetStandard(v4l2_std_id& standard);
    int SetStandard(v4l2_std_id standard);

    // Nothing when the device lacks the control, has it disabled, or reports
    // a range that makes no sense (minimum above maximum).
    std::optional<ControlInfo> QueryControl(std::uint32_t id);
    int GetControl(std::uint32_t id, std::int32_t& value);
    int SetControl(std::uint32_t id, std::int32_t value);

    int CropBounds(CropRect& bounds);
    int GetCrop(CropRect& crop);
    int SetCrop(CropRect& crop);  // the rectangle the device took comes back

    // The pixel formats the device announces for capture.
    std::vector<std::uint32_t> Formats();
    // Sets the format; what the device took comes back, as it said it.
    int SetFormat(DeviceFormat& format);
    int GetFormat(DeviceFormat& format);
    // The frame sizes the device lists for `fourcc` at its input, entry by
    // entry as it answers them, at most `limit` (a device may never say it
    // is done); a range ends the list.
    std::vector<v4l2_frmsizeenum> FrameSizes(std::uint32_t fourcc, std::uint32_t limit);
    // The frame intervals it lists for `fourcc` at a size, the same way.
    std::vector<v4l2_frmivalenum> FrameIntervals(std::uint32_t fourcc, std::uint32_t width, std::uint32_t height,
                                                 std::uint32_t limit);
    // Sets the time between frames; the interval it runs at comes back, read
    // anew and checked (-EPROTO for one of 0 in either part). -ENOTTY when
    // the device does not let its rate be set.
    int SetFrameInterval(v4l2_fract& interval);

    // Another program streams from the device: it owns the buffers.
    bool HeldByAnother();
    // Streaming by mmap with up to `count` buffers (the device may give
    // fewer, at least 2).
    int StartStreaming(std::uint32_t count);
    // Stops the stream, keeping its buffers: a wait on the device ends.
    void StreamOff();
    // Stops the stream and gives its buffers back.
    void StopStreaming();
    bool Streaming() const { return streaming_; }
    // The timings of the source at an input with DV timings: what it sends
    // now, and what the device takes.
    int QueryTimings(v4l2_dv_timings& timings);
    int GetTimings(v4l2_dv_timings& timings);
    int SetTimings(v4l2_dv_timings& timings);
    // Asks for an event when the source at `input` changes (its timings, or
    // its signal).
    int WatchSourceChanges(std::uint32_t input);
    // Takes the events waiting: true when one said the source changed.
    bool TakeSourceChanges();

    // Waits up to `timeoutMs` for a frame: 1 ready, 0 none yet, kDeviceEvent
    // an event waits, negative an error (-ENODEV when the device is gone).
    int WaitForFrame(int timeoutMs);
    // Dequeues a frame: its bytes (checked against its buffer) and its index
    // for Requeue. -EAGAIN when none is ready; -EBADMSG for a buffer the
    // device flagged or described wrongly, already given back.
    int Dequeue(const std::uint8_t*& data, std::size_t& used, std::uint32_t& index);
    int Requeue(std::uint32_t index);

    int Ioctl(unsigned long request, void* argument);

private:
    struct Mapping {
        void* start = nullptr;
        std::size_t length = 0;
    };
    void Unmap();
    DeviceFormat FromKernelFormat(const v4l2_format& format) const;

    DeviceCalls& calls_;
    int fd_ = -1;
    std::uint32_t type_ = V4L2_BUF_TYPE_VIDEO_CAPTURE;  // the buffer type of its calls
    std::string card_, busInfo_;
    std::vector<Mapping> buffers_;
    bool streaming_ = false;
};

}  // namespace kivo
