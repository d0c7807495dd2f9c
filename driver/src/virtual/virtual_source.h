// SPDX-License-Identifier: MIT
// The virtual board: a source of synthetic, moving scenes, one per
// connector, at the standards' sizes and rates, with its settings in the
// library's settings file.
#pragma once

#include "base/settings.h"
#include "live/source.h"
#include "scene.h"

#include <cstdint>
#include <mutex>
#include <optional>

namespace kivo {

class VirtualSource final : public Source {
public:
    // KIVO_FIXED_FRAME, a frame number, holds the scene still.
    explicit VirtualSource(BoardFiles files);

    std::unique_ptr<Frame> NewFrame() const override;
    bool ReadSettings() override;
    bool SaveSettings() override;

    int SetConnector(int connector) override;
    int Connector() override;
    int SetStandard(int connector, int standard) override;
    int Standard(int connector) override;
    int SetControl(int control, std::int32_t value) override;
    ControlValue Control(int control) override;
    int SetViewport(const RECT& rect) override;
    RECT Viewport() override;

    int StartStream(bool) override { return 0; }
    std::optional<Clock::time_point> NextFrameDue() override;
    int NextFrame(Frame& frame) override;
    bool FrameNow(Frame& frame) override;
    bool Freeze(const Frame& newest, Frame& frozen) override;

private:
    // With lock_ held.
    Shot LiveShot() const;
    void ActiveStandardChanged(int before);
    std::chrono::nanoseconds Period() const;

    const BoardFiles files_;
    const std::optional<std::int64_t> fixedFrame_;
    const Clock::time_point epoch_;

    // The settings, shared with the frame thread.
    std::mutex lock_;
    VirtualSettings settings_;

    std::optional<Clock::time_point> next_;  // the frame thread's: when its next frame is due
};

}  // namespace kivo
