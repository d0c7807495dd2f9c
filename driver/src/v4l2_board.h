// SPDX-License-Identifier: MIT
// The board on a V4L2 video capture device: connectors are the device's
// inputs, standards its standard families, the picture controls its
// controls, the viewport its crop (or a trim in software), and the live
// picture a stream of frames by mmap, converted and scaled by the shared
// frame path.
#pragma once

#include "live_board.h"
#include "frame_path.h"
#include "picture.h"
#include "v4l2_device.h"

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

namespace kivo {

// Which device input serves each connector (CCD, VIDEO, S-VIDEO): by the
// input's name where it tells ("S-Video", "Y/C"; "Composite", "Video",
// "CVBS"), a tuner as VIDEO, a camera as CCD; connectors still free take the
// input of their own index when no other connector has it.
std::array<std::optional<std::uint32_t>, kConnectors> MapConnectors(const std::vector<DeviceInput>& inputs);

// The standard family (0 NTSC, 1 PAL, 2 SECAM) of a device standard, and
// the device standards of a family.
int StandardFamily(v4l2_std_id standard);
v4l2_std_id FamilyStandards(int family);

class V4l2Board final : public LiveBoard {
public:
    // Opens the device at `path`: 0, or minus the errno that says why it
    // cannot be used (-ENODEV: not a video capture device).
    static int Open(DeviceCalls& calls, const std::string& path, BoardFiles files, std::unique_ptr<Board>& board);
    ~V4l2Board() override;

    std::int32_t ReadSettings(std::optional<std::int32_t> injected) override;
    std::int32_t SaveSettings() override;

    std::int32_t SetActiveSource(std::int32_t connector) override;
    std::int32_t GetActiveSource() override;
    std::int32_t SetSourceSystem(std::int32_t connector, std::int32_t standard) override;
    std::int32_t GetSourceSystem(std::int32_t connector) override;
    std::int32_t SetVideoColor(std::int32_t control, std::int32_t value) override;
    std::int32_t GetVideoColor(std::int32_t control, std::int32_t* value, std::int32_t* max,
                               std::int32_t* min) override;
    std::int32_t SetInputViewport(const RECT* rect) override;
    std::int32_t GetInputViewport(RECT* rect) override;

    std::int32_t SetOutputWindow(HWND window, const std::int32_t* x, const std::int32_t* y, const std::int32_t* width,
                                 const std::int32_t* height) override;
    std::int32_t UnFreeze() override;
    std::int32_t FreezeAndGrab(std::int32_t format) override;

private:
    V4l2Board(DeviceCalls& calls, BoardFiles files);

    // The device side; with deviceLock_ held.
    int Setup(const std::string& path);
    int ActiveInputChanged();
    void ReadControls();
    int ApplyViewport();
    int Negotiate();
    int StartStream();
    // Runs a change the device refuses while streaming (EBUSY): with the
    // stream stopped, then reads the input's state anew and restarts it.
    int Restarting(const std::function<int()>& change);
    int SwitchConnector(int connector);
    int ApplyStandard(int connector, int family);
    int ApplyControl(int control, std::int32_t value);
    RECT ViewportLocked() const;
    void Describe() const;

    // The picture side.
    void ThreadMain();
    // Converts the next frame of the device into `picture`: 1 one came, 0
    // none (or it was dropped), kIdle no stream, negative the device failed.
    int NextFrame(Picture& picture);
    void Show(Picture& picture, Picture& scaled);
    int Dropped(const char* why);

    // What the live window shows in place of frames.
    enum class Notice { None, NoSignal, DeviceLost, DeviceBusy };
    void Lose(int error);
    Notice Watch();
    bool Reopen();
    void SetNotice(Notice notice);
    void PaintNotice(Picture& scaled);
    void FreezeLocked(std::unique_lock<std::mutex>& state) override;
    void Released() override;
    bool CaptureOne();

    const BoardFiles files_;

    // Every device call and what describes the device, under deviceLock_;
    // the frame thread takes it to dequeue and convert a frame.
    std::mutex deviceLock_;
    V4l2Device device_;
    std::vector<DeviceInput> inputs_;
    std::array<std::optional<std::uint32_t>, kConnectors> inputOf_;
    int connector_ = 0;
    std::array<std::optional<int>, kConnectors> standards_;  // chosen or read; absent: not known yet
    std::array<std::optional<ControlInfo>, kControls> controls_;
    std::array<std::int32_t, kControls> values_{};
    std::vector<std::uint32_t> formats_;
    DeviceFormat format_;
    bool hasCrop_ = false;
    CropRect bounds_, crop_;
    int viewLeft_ = 0, viewTop_ = 0;  // the viewport's trim of the left and top edges
    std::string path_;      // the node opened, tried first when it comes back
    std::string identity_;  // the device's name in the settings file, and when it comes back
    bool gone_ = false;
    bool wantStream_ = false;  // a window wants the live picture
    std::chrono::steady_clock::time_point lastFrame_, nextWatch_;
    Notice watched_ = Notice::None;
    std::uint64_t dropped_ = 0;
    std::uint64_t streams_ = 0;  // streams started, so a wait can tell it outlived its stream

    // Shared with the frame thread under stateLock_.
    int trimLeft_ = 0, trimTop_ = 0;  // the software trim, for a device without crop
    int sharpness_ = 0;               // the software sharpness, for a device without it
    std::uint64_t frames_ = 0;        // frames converted so far
    Picture latest_;                  // the newest complete frame; the frame thread alone writes it
    Picture frozenPicture_;
    Notice notice_ = Notice::None;
    bool noticeShown_ = false;  // the notice is in the window at its size
};

}  // namespace kivo
