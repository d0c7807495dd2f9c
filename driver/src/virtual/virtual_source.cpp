// SPDX-License-Identifier: MIT
#include "virtual_source.h"

#include "base/knobs.h"
#include "frame/paint.h"
#include "win/surface.h"

#include <cerrno>

namespace kivo {
namespace {

// A frame of the virtual board: what the scene depends on, painted at any
// size straight into the window's surface, with no copy on the way.
class ShotFrame final : public Frame {
public:
    std::optional<Shot> shot;

    bool Empty() const override { return !shot; }
    void Clear() override { shot.reset(); }
    void CopyFrom(const Frame& other) override { shot = static_cast<const ShotFrame&>(other).shot; }

    void Paint(const Output& output) override {
        if (!shot || !output.window) return;
        // As an overlay board does, the picture is made in the window's
        // surface itself; through a device context where the window's
        // surface cannot take it in place (not of the output's size).
        if (win::PaintSurfaceInPlace(output.window, output.width, output.height, [&](std::uint32_t* surface) {
                return renderer_.RenderInto(*shot, output.width, output.height, surface);
            }))
            return;
        const std::uint32_t* pixels = renderer_.Render(*shot, output.width, output.height);
        if (pixels) PaintPicture(output.window, pixels, output.width, output.height);
    }

    std::optional<GrabbedFrame> Grab(int format) override {
        if (!shot) return std::nullopt;
        const RECT& v = shot->viewport;
        const std::uint32_t* pixels = renderer_.Render(*shot, v.right - v.left, v.bottom - v.top);
        if (!pixels) return std::nullopt;
        return ConvertFrame(pixels, v.right - v.left, v.bottom - v.top, format);
    }

private:
    Renderer renderer_;  // its buffers, kept from one paint to the next
};

ShotFrame& AsShot(Frame& frame) { return static_cast<ShotFrame&>(frame); }
const ShotFrame& AsShot(const Frame& frame) { return static_cast<const ShotFrame&>(frame); }

std::optional<std::int64_t> FixedFrame() {
    auto frame = KnobInteger<std::int64_t>("KIVO_FIXED_FRAME");
    if (frame && *frame < 0) frame.reset();
    return frame;
}

}  // namespace

VirtualSource::VirtualSource(BoardFiles files)
    : files_(std::move(files)), fixedFrame_(FixedFrame()), epoch_(Clock::now()) {}

std::unique_ptr<Frame> VirtualSource::NewFrame() const { return std::make_unique<ShotFrame>(); }

// ---- settings --------------------------------------------------------------

bool VirtualSource::ReadSettings() {
    const std::optional<SettingsFile> file = ReadBoardSettings(files_);
    if (!file) return false;
    std::lock_guard lock(lock_);
    settings_ = file->board;
    return true;
}

bool VirtualSource::SaveSettings() {
    VirtualSettings settings;
    {
        std::lock_guard lock(lock_);
        settings = settings_;
    }
    return SaveBoardSettings(files_, [&](SettingsFile& file) { file.board = settings; });
}

// ---- input -----------------------------------------------------------------

void VirtualSource::ActiveStandardChanged(int before) {
    // The viewport follows the size of the standard now shown, from the
    // same corner.
    int now = settings_.standards[static_cast<std::size_t>(settings_.connector)];
    VideoSize a = StandardSize(before), b = StandardSize(now);
    if (a.width != b.width || a.height != b.height)
        settings_.viewport = StandardViewport(now, settings_.viewport.left, settings_.viewport.top);
}

int VirtualSource::SetConnector(int connector) {
    std::lock_guard lock(lock_);
    int before = settings_.standards[static_cast<std::size_t>(settings_.connector)];
    settings_.connector = connector;
    ActiveStandardChanged(before);
    return 0;
}

int VirtualSource::Connector() {
    std::lock_guard lock(lock_);
    return settings_.connector;
}

int VirtualSource::SetStandard(int connector, int standard) {
    std::lock_guard lock(lock_);
    int before = settings_.standards[static_cast<std::size_t>(settings_.connector)];
    settings_.standards[static_cast<std::size_t>(connector)] = standard;
    ActiveStandardChanged(before);
    return 0;
}

int VirtualSource::Standard(int connector) {
    std::lock_guard lock(lock_);
    return settings_.standards[static_cast<std::size_t>(connector)];
}

int VirtualSource::SetControl(int control, std::int32_t value) {
    const ControlRange& range = kVirtualControlRanges[static_cast<std::size_t>(control)];
    if (!InRange(value, range.min, range.max)) return -EINVAL;
    std::lock_guard lock(lock_);
    settings_.controls[static_cast<std::size_t>(control)] = value;
    return 0;
}

ControlValue VirtualSource::Control(int control) {
    const ControlRange& range = kVirtualControlRanges[static_cast<std::size_t>(control)];
    std::lock_guard lock(lock_);
    return {settings_.controls[static_cast<std::size_t>(control)], range.min, range.max};
}

int VirtualSource::SetViewport(const RECT& rect) {
    if (!IsValidViewport(rect)) return -EINVAL;
    std::lock_guard lock(lock_);
    settings_.viewport = rect;
    return 0;
}

RECT VirtualSource::Viewport() {
    std::lock_guard lock(lock_);
    return settings_.viewport;
}

// ---- the picture -----------------------------------------------------------

Shot VirtualSource::LiveShot() const {
    Shot shot;
    shot.connector = settings_.connector;
    shot.standard = settings_.standards[static_cast<std::size_t>(settings_.connector)];
    shot.viewport = settings_.viewport;
    shot.controls = settings_.controls;
    shot.frame = fixedFrame_ ? *fixedFrame_
                             : FrameAt(shot.standard,
                                       std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - epoch_));
    return shot;
}

std::chrono::nanoseconds VirtualSource::Period() const {
    return FramePeriod(settings_.standards[static_cast<std::size_t>(settings_.connector)]);
}

std::optional<Source::Clock::time_point> VirtualSource::NextFrameDue() {
    if (!next_) {
        std::lock_guard lock(lock_);
        next_ = Clock::now() + Period();
    }
    return next_;
}

int VirtualSource::NextFrame(Frame& frame) {
    const auto now = Clock::now();
    if (next_ && now < *next_) return 0;
    std::lock_guard lock(lock_);
    next_ = next_.value_or(now) + Period();
    if (*next_ <= now) *next_ = now + Period();  // late: skip, do not catch up
    AsShot(frame).shot = LiveShot();
    return 1;
}

bool VirtualSource::FrameNow(Frame& frame) {
    std::lock_guard lock(lock_);
    AsShot(frame).shot = LiveShot();
    return true;
}

bool VirtualSource::Freeze(const Frame& newest, Frame& frozen) {
    // The frozen picture is the frame the window shows, with the settings as
    // they are now: where they changed since that frame went out, it differs
    // from it, so that the window and a grab agree.
    const std::optional<Shot>& shown = AsShot(newest).shot;
    std::optional<Shot>& shot = AsShot(frozen).shot;
    {
        std::lock_guard lock(lock_);
        shot = LiveShot();
    }
    if (shown) shot->frame = shown->frame;
    return !shown || !(*shown == *shot);
}

}  // namespace kivo
