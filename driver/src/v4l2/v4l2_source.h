// SPDX-License-Identifier: MIT
// The board on a V4L2 video capture device: connectors are the device's
// inputs, standards its standard families, the picture controls its
// controls, the viewport its crop (or a trim in software), and the live
// picture a stream of frames by mmap, converted by the shared frame path.
// Its parts, a file each: the inputs (v4l2_source.cpp), the settings
// (v4l2_settings.cpp), the stream and what the window shows in place of
// frames (v4l2_stream.cpp), the device coming back (v4l2_reopen.cpp).
#pragma once

#include "base/settings.h"
#include "base/virtual_settings.h"
#include "frame/paint.h"
#include "format_choice.h"
#include "input_mapping.h"
#include "live/source.h"
#include "v4l2_device.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace kivo {

// A device without sharpness gets the frame path's filter, with its range.
inline constexpr ControlInfo kSoftSharpness{kSharpnessMin, kSharpnessMax, 1, 0};

class V4l2Source final : public Source {
public:
    // Opens the device at `path`: 0, or minus the errno that says why it
    // cannot be used (-ENODEV: not a video capture device).
    static int Open(DeviceCalls& calls, const std::string& path, BoardFiles files, std::unique_ptr<Source>& source);

    // The inputs and their controls (v4l2_source.cpp), the board's settings
    // for the device (v4l2_settings.cpp).
    int SetConnector(int connector) override;
    int Connector() override;
    int SetStandard(int connector, int standard) override;
    int Standard(int connector) override;
    int SetControl(int control, std::int32_t value) override;
    ControlValue Control(int control) override;
    int SetViewport(const RECT& rect) override;
    RECT Viewport() override;
    bool ReadSettings() override;
    bool SaveSettings() override;
    bool Gone() override;
    void Release() override;

    // The stream, and what the window shows in its place (v4l2_stream.cpp).
    std::unique_ptr<Frame> NewFrame() const override;
    void ShowAt(int width, int height) override;
    int StartStream(bool keep) override;
    int NextFrame(Frame& frame) override;
    void Lose(int error) override;
    Notice Watch() override;

private:
    V4l2Source(DeviceCalls& calls, BoardFiles files);

    // The device side; with lock_ held.
    int Setup(const std::string& path);
    int ActiveInputChanged();
    void FollowSourceTimings();
    void WatchSources();
    void SourceChanged();
    void ReadControls();
    int ApplyViewport();
    int Negotiate();
    // The user's size and rate for the device, from its section of the settings file.
    void ReadWish();
    int Stream();
    // Runs a change the device refuses while streaming (EBUSY): with the
    // stream stopped, then reads the input's state anew and restarts it.
    int Restarting(const std::function<int()>& change);
    // Stops the stream for a change, with the frame thread kept off the
    // device until HoldPolls ends (see v4l2_stream.cpp).
    void StopStreamForChange();
    int SwitchConnector(int connector);
    int ApplyControl(int control, std::int32_t value);
    RECT ViewportLocked() const;
    int Dropped(const char* why);
    PixelAspect PixelAspectLocked() const;
    bool Reopen();
    bool OpenSameDevice(const std::string& node);

    const BoardFiles files_;

    // Every device call and what describes the device, shared by the
    // operations and the frame thread (which takes it to dequeue and
    // convert a frame, never while it waits on the device).
    std::mutex lock_;
    V4l2Device device_;
    std::vector<DeviceInput> inputs_;
    ConnectorMap inputOf_;
    int connector_ = 0;
    std::array<std::optional<int>, kConnectors> standards_;  // chosen or read; absent: not known yet
    std::array<std::optional<ControlInfo>, kControls> controls_;
    std::array<std::int32_t, kControls> values_{};
    std::vector<std::uint32_t> formats_;
    DeviceFormat format_;
    FrameWish wish_;
    bool hasCrop_ = false;
    CropRect bounds_, crop_;
    int viewLeft_ = 0, viewTop_ = 0;  // the viewport's trim of the left and top edges
    int trimLeft_ = 0, trimTop_ = 0;  // the same in software, for a device without crop
    int sharpness_ = 0;               // the software sharpness, for a device without it
    bool stretch_ = false;            // the picture fills the window whatever its shape (aspect=stretch)
    int shownWidth_ = 0, shownHeight_ = 0;  // the window's size, 0 x 0 for none
    std::string path_;                // the node opened, tried first when it comes back
    std::string identity_;            // the device's name in the settings file, and when it comes back
    bool gone_ = false;
    bool wantStream_ = false;  // a window wants the live picture
    std::chrono::steady_clock::time_point lastFrame_, nextWatch_;
    Notice watched_ = Notice::None;
    std::uint64_t dropped_ = 0;
    std::uint64_t streams_ = 0;  // streams started, so a wait can tell it outlived its stream
    bool polling_ = false;       // the frame thread waits on the device, without lock_
    bool holdPolls_ = false;     // a change stopped the stream: the frame thread waits on nothing
    std::condition_variable_any pollEnded_;
};

}  // namespace kivo
