// SPDX-License-Identifier: MIT
#include "virtual_board.h"

#include "frame_path.h"
#include "win/surface.h"
#include "win/win.h"

#include <system_error>

namespace kivo {
namespace {

using Clock = std::chrono::steady_clock;

// Both bounds are inclusive, so InRange(c, 0, kConnectors - 1) accepts every valid index and
// nothing past the last.
bool InRange(std::int32_t value, std::int32_t low, std::int32_t high) { return value >= low && value <= high; }

}  // namespace

// epoch_ is the time origin from which LiveShot counts frames whenever no fixed frame is given.
VirtualBoard::VirtualBoard(BoardFiles files, std::optional<std::int64_t> fixedFrame)
    : files_(std::move(files)), fixedFrame_(fixedFrame), epoch_(Clock::now()) {}

VirtualBoard::~VirtualBoard() { Close(); }

// ---- settings --------------------------------------------------------------

std::int32_t VirtualBoard::ReadSettings(std::optional<std::int32_t> injected) {
    std::lock_guard api(apiLock_);
    // An injected value of 0 fails at once without touching the file. A failed read also returns 0
    // and leaves settings_ as it was. On success the result is the injected value or, without one,
    // 1; for example, injected 5 loads the file and returns 5.
    if (closed_) return 0;
    if (injected && *injected == 0) return 0;
    // The file is read while holding only apiLock_, so the frame thread, which takes only
    // stateLock_, keeps running during the disk access.
    const std::optional<SettingsFile> file = ReadBoardSettings(files_);
    if (!file) return 0;
    {
        std::lock_guard state(stateLock_);
        settings_ = file->board;
    }
    return injected ? *injected : 1;
}

std::int32_t VirtualBoard::SaveSettings() {
    std::lock_guard api(apiLock_);
    if (closed_) return 0;
    BoardSettings settings;
    {
        std::lock_guard state(stateLock_);
        // The settings are copied under stateLock_ and written to disk after it is released, so
        // saving never holds the lock the frame thread needs.
        settings = settings_;
    }
    return SaveBoardSettings(files_, [&](SettingsFile& file) { file.board = settings; }) ? 1 : 0;
}

// ---- input -----------------------------------------------------------------

void VirtualBoard::ActiveStandardChanged(int before) {
    // The viewport follows the size of the standard now shown, from the
    // same corner.
    int now = settings_.standards[static_cast<std::size_t>(settings_.connector)];
    // The caller holds stateLock_ and passes the standard shown before the change. When both
    // standards have the same size, the viewport is kept as it is.
    VideoSize a = StandardSize(before), b = StandardSize(now);
    if (a.width != b.width || a.height != b.height)
        settings_.viewport = StandardViewport(now, settings_.viewport.left, settings_.viewport.top);
}

std::int32_t VirtualBoard::SetActiveSource(std::int32_t connector) {
    std::lock_guard api(apiLock_);
    if (closed_ || !InRange(connector, 0, kConnectors - 1)) return 0;
    std::lock_guard state(stateLock_);
    // The old active standard must be read before connector changes, or ActiveStandardChanged
    // would compare the new standard with itself.
    int before = settings_.standards[static_cast<std::size_t>(settings_.connector)];
    settings_.connector = connector;
    ActiveStandardChanged(before);
    return 1;
}

std::int32_t VirtualBoard::GetActiveSource() {
    std::lock_guard api(apiLock_);
    if (closed_) return -1;
    std::lock_guard state(stateLock_);
    return settings_.connector;
}

std::int32_t VirtualBoard::SetSourceSystem(std::int32_t connector, std::int32_t standard) {
    std::lock_guard api(apiLock_);
    if (closed_ || !InRange(connector, 0, kConnectors - 1) || !InRange(standard, 0, kStandards - 1)) return 0;
    std::lock_guard state(stateLock_);
    // `before` is the standard of the active connector. Changing the standard of another connector
    // leaves the shown standard, and so the viewport, unchanged.
    int before = settings_.standards[static_cast<std::size_t>(settings_.connector)];
    settings_.standards[static_cast<std::size_t>(connector)] = standard;
    ActiveStandardChanged(before);
    return 1;
}

std::int32_t VirtualBoard::GetSourceSystem(std::int32_t connector) {
    std::lock_guard api(apiLock_);
    if (closed_ || !InRange(connector, 0, kConnectors - 1)) return -1;
    std::lock_guard state(stateLock_);
    return settings_.standards[static_cast<std::size_t>(connector)];
}

std::int32_t VirtualBoard::SetVideoColor(std::int32_t control, std::int32_t value) {
    std::lock_guard api(apiLock_);
    if (closed_ || !InRange(control, 0, kControls - 1)) return 0;
    const ControlRange& range = kControlRanges[static_cast<std::size_t>(control)];
    // Each control has its own min..max range. An out-of-range value returns 0 and the stored
    // value is unchanged.
    if (!InRange(value, range.min, range.max)) return 0;
    std::lock_guard state(stateLock_);
    settings_.controls[static_cast<std::size_t>(control)] = value;
    return 1;
}

std::int32_t VirtualBoard::GetVideoColor(std::int32_t control, std::int32_t* value, std::int32_t* max, std::int32_t* min) {
    std::lock_guard api(apiLock_);
    // All three out-pointers are required; if any is null, nothing is written and 0 is returned.
    if (closed_ || !InRange(control, 0, kControls - 1) || !value || !max || !min) return 0;
    const ControlRange& range = kControlRanges[static_cast<std::size_t>(control)];
    std::lock_guard state(stateLock_);
    *value = settings_.controls[static_cast<std::size_t>(control)];
    *max = range.max;
    *min = range.min;
    return 1;
}

std::int32_t VirtualBoard::SetInputViewport(const RECT* rect) {
    std::lock_guard api(apiLock_);
    // A rejected rectangle leaves the current viewport in place.
    if (closed_ || !rect || !IsValidViewport(*rect)) return 0;
    std::lock_guard state(stateLock_);
    settings_.viewport = *rect;
    return 1;
}

std::int32_t VirtualBoard::GetInputViewport(RECT* rect) {
    std::lock_guard api(apiLock_);
    if (closed_ || !rect) return 0;
    std::lock_guard state(stateLock_);
    *rect = settings_.viewport;
    return 1;
}

// ---- overlay ---------------------------------------------------------------

Shot VirtualBoard::LiveShot() const {
    Shot shot;
    shot.connector = settings_.connector;
    shot.standard = settings_.standards[static_cast<std::size_t>(settings_.connector)];
    shot.viewport = settings_.viewport;
    shot.controls = settings_.controls;
    // With no fixed frame, the frame number comes from the time elapsed since construction, at the
    // rate of the active standard.
    shot.frame = fixedFrame_ ? *fixedFrame_
                                    : FrameAt(shot.standard, std::chrono::duration_cast<std::chrono::nanoseconds>(
                                                                 Clock::now() - epoch_));
    return shot;
}

void VirtualBoard::Paint(const Output& output, Renderer& renderer, const Shot& shot) {
    if (!output.window) return;
    // As an overlay board does, the picture is made in the window's surface
    // itself, with no copy on the way; through a device context where the
    // window's surface cannot take it in place (not of the output's size).
    if (win::PaintSurfaceInPlace(output.window, output.width, output.height, [&](std::uint32_t* surface) {
            return renderer.RenderInto(shot, output.width, output.height, surface);
        }))
        return;
    const std::uint32_t* pixels = renderer.Render(shot, output.width, output.height);
    if (pixels) PaintPicture(output.window, pixels, output.width, output.height);
}

void VirtualBoard::PaintNow(std::unique_lock<std::mutex>& state, const Shot& shot) {
    if (!output_.window) return;
    // Paints go one at a time, so an older frame never lands over a newer
    // one; the wait is bounded, so a stuck paint cannot hang the caller.
    bool turn = WaitForPainter(state);
    // When the wait times out, turn is false. The paint still happens, but painting_ is neither
    // set nor later cleared, so another painter's flag is left alone.
    if (turn) painting_ = true;
    // output_ is copied while locked because Paint runs after stateLock_ is released.
    Output output = output_;
    // lastShown_ is updated before the paint, so FreezeLocked sees the frame already on its way to
    // the window.
    lastShown_ = shot;
    state.unlock();
    Paint(output, renderer_, shot);
    state.lock();
    if (turn) painting_ = false;
    // Wakes the frame thread and any operation waiting for its turn to paint.
    changed_.notify_all();
}

void VirtualBoard::StartThread() {
    if (thread_.joinable()) return;
    thread_ = std::thread(&VirtualBoard::ThreadMain, this);
}

void VirtualBoard::ThreadMain() {
    // The thread renders with its own Renderer, so it never shares renderer_, which operations use
    // under apiLock_.
    Renderer renderer;
    std::unique_lock state(stateLock_);
    // The period is recomputed at each tick, so a change of standard affects the next deadline.
    auto period = [&] { return FramePeriod(settings_.standards[static_cast<std::size_t>(settings_.connector)]); };
    auto next = Clock::now() + period();
    while (!stop_) {
        // With no window, or while frozen, the thread sleeps until notified and then restarts its
        // schedule from now, so missed frames do not come out in a burst.
        if (!output_.window || frozen_) {
            changed_.wait(state);
            next = Clock::now() + period();
            continue;
        }
        auto now = Clock::now();
        if (now < next) {
            // The wait can end early on a notify, so the loop re-checks stop_, the window and
            // frozen_ before painting.
            changed_.wait_until(state, next);
            continue;
        }
        next += period();
        // Example with a period of 40 ms: next was 100, now is 250, and next += 40 gives 140 ≤
        // 250, so next becomes 290.
        if (next <= now) next = now + period();  // late: skip, do not catch up
        // The deadline has already moved forward, so this tick is simply dropped while an
        // operation paints.
        if (painting_) continue;                 // an operation paints this one
        Shot shot = LiveShot();
        lastShown_ = shot;
        PaintUnlocked(state, [&](const Output& output) { Paint(output, renderer, shot); });
    }
}

std::int32_t VirtualBoard::SetOutputWindow(HWND window, const std::int32_t* x, const std::int32_t* y,
                                    const std::int32_t* width, const std::int32_t* height) {
    std::lock_guard api(apiLock_);
    if (closed_) return 0;
    std::optional<Output> checked = CheckedOutput(window, x, y, width, height);
    // A rejected window or size returns 0 and leaves the current output unchanged.
    if (!checked) return 0;
    const Output output = *checked;
    std::unique_lock state(stateLock_);
    // Wait for a paint of the frame thread into the old window to land.
    WaitForPainter(state);
    output_ = output;
    // Forgetting the old window's last picture stops FreezeLocked from taking a frame that was
    // never shown in the new window.
    lastShown_.reset();
    // While frozen, the new window receives the frozen picture rather than a live one.
    if (output_.window) PaintNow(state, frozen_ ? frozenShot_ : LiveShot());
    changed_.notify_all();
    state.unlock();
    // With no window, the thread is not started; a running thread stays asleep until a window is
    // set.
    if (!output.window) return 1;
    try {
        StartThread();
    } catch (const std::system_error&) {
        // std::thread throws std::system_error when it cannot start a thread.
        return 0;  // the window shows the one frame; no live picture
    }
    return 1;
}

void VirtualBoard::FreezeLocked(std::unique_lock<std::mutex>& state) {
    // A repeated freeze changes nothing and keeps the first frozen picture.
    if (frozen_) return;
    frozen_ = true;
    // The frozen picture is the frame the window shows (or is being sent
    // now), with the settings as they are now.
    frozenShot_ = LiveShot();
    if (!output_.window) return;
    // Waiting for an in-flight paint makes lastShown_ final before its frame is taken.
    WaitForPainter(state);
    if (lastShown_) frozenShot_.frame = lastShown_->frame;
    // Settings changed since that frame went out: show the frozen picture
    // itself, so the window and a grab agree.
    if (!lastShown_ || !(*lastShown_ == frozenShot_)) PaintNow(state, frozenShot_);
}

std::int32_t VirtualBoard::UnFreeze() {
    std::lock_guard api(apiLock_);
    if (closed_) return 0;
    std::unique_lock state(stateLock_);
    // UnFreeze succeeds even when nothing is frozen, and still paints a live frame into the
    // window.
    frozen_ = false;
    if (output_.window) PaintNow(state, LiveShot());
    changed_.notify_all();
    return 1;
}

// ---- grabs -----------------------------------------------------------------

std::int32_t VirtualBoard::FreezeAndGrab(std::int32_t format) {
    std::lock_guard api(apiLock_);
    if (closed_) return 0;
    Shot shot;
    {
        std::unique_lock state(stateLock_);
        FreezeLocked(state);
        // The shot is copied under stateLock_ and rendered after the lock is released, using
        // renderer_ under apiLock_.
        shot = frozenShot_;
    }
    const RECT& v = shot.viewport;
    // The grab is rendered at the viewport's size, not the window's; for example, a viewport {0,
    // 0, 640, 480} gives 640 by 480.
    const std::uint32_t* pixels = renderer_.Render(shot, v.right - v.left, v.bottom - v.top);
    // A failed render returns 0, but the board stays frozen and grab_ keeps its previous contents.
    if (!pixels) return 0;
    grab_ = ConvertFrame(pixels, v.right - v.left, v.bottom - v.top, format);
    return 1;
}

}  // namespace kivo
